/*
 * Turns clicks on a sheet into cell names and decides whether such names may be taken. A clicked
 * block leads to a main cell, either a head item or the cell that covers a grid position, and that
 * cell supplies the name. TCellListPick gathers names in its public Text: Picked applies the
 * single-cell and other-sheet rules, AppendCellName adds a name once ValidateCellText has passed
 * the resulting list, and Accept checks the text again, since it may have been edited in between.
 * The fixed-text lookup and the single-cell check keep no state.
 */
#include "designer/formula/cell_pick_rules.h"

#include <algorithm>

#include "designer/formula/indicator_refs.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace designer::formula {

namespace {

bool OptionHolds(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

// The block's main cell at a position: the cell itself or the one whose
// block covers it.
taskmodel::TMainCell *PickMainCellAt(const taskmodel::TReport &report, int row, int col) {
  // A position outside the grid comes back as null and is passed on as no cell. The result can
  // also be null for a position that is not a main cell and has no covering one.
  taskmodel::TCell *position = report.CellAt(row, col);
  if (position == nullptr)
    return nullptr;
  return position->IsMaincell() ? position->MainCell() : position->CoveringMainCell;
}

std::string PickedPartName(const taskmodel::TReport &target, const taskmodel::TReport &clicked,
                           const taskmodel::TMainCell &cell) {
  const std::string name = cell.GetName();
  // Sheets are compared by address, so target and clicked must be the same report object for the
  // short name to be used.
  return &target == &clicked ? name : clicked.Name + "->" + name;
}

} // namespace

taskmodel::TRpSheet *HubSheetOfReport(taskmodel::TReport *report) {
  // The cast only changes the pointer's type so that the hub can carry it as an identity. The
  // result must not be used as a real TRpSheet; ReportOfHubSheet turns it back.
  return reinterpret_cast<taskmodel::TRpSheet *>(report);
}

taskmodel::TReport *ReportOfHubSheet(taskmodel::TRpSheet *sheet) {
  return reinterpret_cast<taskmodel::TReport *>(sheet);
}

taskmodel::TCellRange HeadItemPick(const taskmodel::TReport &report,
                                   const taskmodel::THeadMainCell &item) {
  // Slots of HeadCells may be null. The index counts them too, because PickedHeadItem uses the row
  // directly as an index into the same list.
  for (std::size_t i = 0; i < report.HeadCells.size(); ++i)
    if (report.HeadCells[i] && report.HeadCells[i]->MainCell() == &item)
      return {-1, static_cast<std::int32_t>(i), 1, 1};
  return {-1, -1, 0, 0};
}

taskmodel::THeadMainCell *PickedHeadItem(const taskmodel::TReport &clicked,
                                         const taskmodel::TCellRange &block) {
  // The order of the tests matters: the row is known to be non-negative before the cast to size_t,
  // and within the list before the slot is read.
  if (block.Col != -1 || block.Row < 0 ||
      static_cast<std::size_t>(block.Row) >= clicked.HeadCells.size() ||
      !clicked.HeadCells[block.Row])
    return nullptr;
  return clicked.HeadCells[block.Row]->HeadMainCell();
}

taskmodel::TMainCell *PickedMainCell(const taskmodel::TReport &clicked,
                                     const taskmodel::TCellRange &block) {
  // The head item has to be tried first, since its column of -1 is no grid position.
  if (taskmodel::THeadMainCell *item = PickedHeadItem(clicked, block))
    return item;
  return PickMainCellAt(clicked, block.Row, block.Col);
}

std::string PickedCellName(const taskmodel::TReport &target, const taskmodel::TReport &clicked,
                           const taskmodel::TCellRange &block) {
  if (const taskmodel::THeadMainCell *item = PickedHeadItem(clicked, block))
    return PickedPartName(target, clicked, *item);
  const taskmodel::TMainCell *first = PickMainCellAt(clicked, block.Row, block.Col);
  // The last position is inclusive, and a span below 1 counts as 1. A block at row 2 with RowSpan
  // 3 ends at row 2 + 3 - 1 = 4; with RowSpan 0 it ends at row 2.
  const taskmodel::TMainCell *last =
      PickMainCellAt(clicked, block.Row + std::max(block.RowSpan, 1) - 1,
                     block.Col + std::max(block.ColSpan, 1) - 1);
  if (first == nullptr)
    return std::string();
  std::string name = PickedPartName(target, clicked, *first);
  // Both corners of a pick inside one merged block lead to the same main cell, which gives a
  // single name without ":". An end corner with no cell is dropped as well.
  if (last != nullptr && last != first)
    name += ":" + PickedPartName(target, clicked, *last);
  return name;
}

std::string FixedCellText(const taskmodel::TReport &sheet, std::string_view name) {
  if (gbk::Find(name, "->") != std::string_view::npos)
    return std::string();
  taskmodel::TCell *position = sheet.CellByRef(name);
  taskmodel::TMainCell *cell = position == nullptr      ? nullptr
                               : position->IsMaincell() ? position->MainCell()
                                                        : position->CoveringMainCell;
  // A main cell without a data part is what counts as fixed here; a covered position gives the
  // text of the cell covering it.
  if (cell == nullptr || cell->DataCell() != nullptr)
    return std::string();
  return cell->Text;
}

// --- TCellListPick ---------------------------------------------------------------------

TCellListPick::TCellListPick(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             std::string optionSet, bool multiple, std::string initial)
    : Text(std::move(initial)), compiler_(compiler), sheet_(sheet),
      optionSet_(std::move(optionSet)), multiple_(multiple) {}

bool TCellListPick::CalcItemsAllowed() const {
  return OptionHolds(optionSet_, 'Z');
}

std::vector<std::string> TCellListPick::CalcItemNames() const {
  std::vector<std::string> names;
  const taskmodel::TTaskHeader &task = compiler_.Sheets().Header();
  for (std::size_t i = 0; i < task.CalcItems.size(); ++i) {
    const std::string &name = task.CalcItems[i].Name;
    // With "*" in the set the type letter is not looked at, so all the task's items are listed.
    if (OptionHolds(optionSet_, '*') || OptionHolds(optionSet_, CalcItemTypeLetter(task, name)))
      names.push_back(name);
  }
  return names;
}

std::string TCellListPick::Picked(const std::string &name) {
  // Emptied before the refusal below, so in single-cell mode a refused name leaves the text empty
  // too.
  if (!multiple_)
    Text.clear();
  // A planar sheet refuses names with "->" even when the set holds "O".
  const bool othersAllowed = sheet_.Kind != taskmodel::rkPlanar && OptionHolds(optionSet_, 'O');
  if (!othersAllowed && gbk::Find(name, "->") != std::string::npos)
    return PickOtherSheetText;
  AppendCellName(name);
  return std::string();
}

bool TCellListPick::ValidateCellText(std::string_view text, std::vector<std::string> *names) const {
  std::vector<std::string> parsed;
  // Parsing is told whether calculated items are barred, which follows from "Z" in the option set.
  // The type check then works on the parsed names, not on the raw text.
  if (!ParseCellNameList(compiler_, sheet_, text, parsed, true, !CalcItemsAllowed(), false))
    return false;
  std::string failing;
  if (!CheckIndicatorListTypes(compiler_, sheet_, parsed, optionSet_, failing, true))
    return false;
  // The caller's list is replaced only when both checks pass, and may be null when just the
  // verdict is wanted.
  if (names)
    *names = std::move(parsed);
  return true;
}

bool TCellListPick::AppendCellName(const std::string &picked) {
  std::string name = rtl::Trim(picked);
  const std::size_t colon = gbk::Find(name, ':');
  // A range whose two ends are the same name, ignoring case, is cut down to that name, so the
  // comparison below can find it in the list.
  if (colon != std::string::npos && gbk::SameText(name.substr(0, colon), name.substr(colon + 1)))
    name = name.substr(0, colon);
  if (name.empty())
    return true;
  // Whole names are compared: a list holding "DWB->B2" or "B21" does not
  // hold "B2".
  for (const std::string &listed : taskmodel::CommaListItems(Text))
    if (gbk::SameText(listed, name))
      return true;
  std::string list = rtl::Trim(Text);
  if (!list.empty() && list.back() == ',')
    list.pop_back();
  std::vector<std::string> listed, added;
  // The joined list is checked before Text is touched, which is what keeps a refused name from
  // leaving a trace.
  if (!ValidateCellText(list.empty() ? name : list + "," + name))
    return false;
  // Both sides are expanded to single names to find overlaps between ranges. An empty list is not
  // parsed, so listed stays empty.
  if (!list.empty())
    ValidateCellText(list, &listed);
  ValidateCellText(name, &added);
  std::vector<std::string> remaining;
  for (const std::string &one : added)
    if (std::find(listed.begin(), listed.end(), one) == listed.end())
      remaining.push_back(one);
  // The first name is stored with a trailing comma, which the next append removes before adding
  // its own; Result drops one that is left at the end.
  const auto append = [this](const std::string &item) {
    Text = rtl::Trim(Text);
    if (Text.empty()) {
      Text = item + ",";
      return;
    }
    if (Text.back() == ',')
      Text.pop_back();
    Text += "," + item;
  };
  // On an overlap only the missing single names are added: with "B2" in the text, picking "B2:B4"
  // in one column adds B3 and B4. Without an overlap the name goes in as picked, so a range stays
  // a range.
  if (remaining.size() < added.size())
    for (const std::string &one : remaining)
      append(one);
  else
    append(name);
  return true;
}

bool TCellListPick::Accept(std::string &refusal) const {
  refusal.clear();
  std::vector<std::string> names;
  if (!ValidateCellText(Text, &names))
    return false;
  // The parsed names are counted, not the commas, so one range over several cells is refused as
  // well.
  if (!multiple_ && names.size() > 1) {
    refusal = PickSeveralCellsText;
    return false;
  }
  return true;
}

std::string TCellListPick::Result() const {
  std::string result = Text;
  if (!result.empty() && result.back() == ',')
    result.pop_back();
  return result;
}

// --- TPickUpRpCEllForm's check ---------------------------------------------------------

std::string CheckPickedCell(taskmodel::TReport &sheet, std::string_view text,
                            std::string_view typeSet) {
  const std::string name = rtl::Trim(text);
  if (name.empty())
    return std::string();
  // A blank text has already been accepted above; from here on the name must lead to a position on
  // this sheet.
  taskmodel::TCell *position = sheet.CellByRef(name);
  if (position == nullptr)
    return "表元名:" + std::string(text) + "不合法!";
  const std::size_t arrow = gbk::Find(name, "->");
  // A prefix is allowed when it is this sheet's own code, ignoring case and surrounding blanks.
  if (arrow != std::string::npos && !gbk::SameText(rtl::Trim(name.substr(0, arrow)), sheet.Name))
    return PickForeignCellText;
  taskmodel::TMainCell *cell =
      position->IsMaincell() ? position->MainCell() : position->CoveringMainCell;
  taskmodel::TDataCell *data = cell ? cell->DataCell() : nullptr;
  if (data == nullptr)
    return PickDataCellText;
  // An empty type set accepts a data cell of whatever type.
  if (typeSet.empty() || OptionHolds(typeSet, data->TypeLetter()))
    return std::string();
  return "表元数据类型不和法,只能是" + sheet.Name + "的" + TypeSetWords(typeSet, "、") + "表元!";
}

} // namespace designer::formula
