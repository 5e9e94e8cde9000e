/*
 * Orders the rows or columns of rectangular areas on a fixed statistics table and lets the user
 * define those areas. Sorting copies an area's cell texts into lines, orders the lines by the keys
 * and writes the texts back as the main cells' SortText. Editing finds its target from the
 * report's selection, works on a copy inside TSortOptionModel and stores that copy when the dialog
 * callback accepts it. Both halves share the SortItems list, and lookups return pointers into it,
 * so such a pointer holds only until the list changes. An edit turns SortDisplay off, and
 * SortAnalyseTable must run again to fill in texts for the new definition.
 */
#include "analysis/areas/sort_areas.h"

#include <algorithm>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_rules.h"

namespace analysis {

namespace {

// Null both for another report kind and for an object that is missing or not a TFormatCal, so
// callers need one test for all three.
const taskmodel::TFormatCal *FormatCalOf(const taskmodel::TReport &report) {
  return report.Kind == taskmodel::rkFormatCalc
             ? dynamic_cast<const taskmodel::TFormatCal *>(report.AnalyseObj.get())
             : nullptr;
}

// One sorted line (a row of the area, or a column when sorted by row).
struct TSortLine {
  std::vector<std::string> Texts; // across the area
  // Parallel to the area's key list: Keys[k] is this line's text at the position key k names.
  std::vector<std::string> Keys;
};

// Position i of line l: rows of the area are lines unless sorted by row.
taskmodel::TCell *AreaCell(taskmodel::TReport &report, const taskmodel::TSortinforItem &area,
                           int line, int i) {
  const int row = area.SortedByRow ? area.CellRect.Top + i : line;
  const int col = area.SortedByRow ? line : area.CellRect.Left + i;
  // The area is stored apart from the grid and may reach past it; null lets SortArea refuse such
  // an area.
  if (row < 0 || col < 0 || row >= report.RowCount || col >= report.ColCount)
    return nullptr;
  return report.CellAt(row, col);
}

// A position without a main cell gives an empty text, which keeps one text per position in each
// line. The cell's own content is read, not SortText, so sorting again starts from the real
// values.
std::string SortCellText(taskmodel::TCell &cell) {
  if (!cell.IsMaincell())
    return std::string();
  taskmodel::TMainCell &main = *cell.MainCell();
  if (main.Kind == taskmodel::ckData)
    return main.DataCell() ? main.DataCell()->Value() : std::string();
  return main.Text;
}

// All checks and reads come before the first write, so an area that raises keeps the sort texts it
// had. With no keys the lines stay in grid order, and their texts are still written.
void SortArea(taskmodel::TReport &report, const taskmodel::TSortinforItem &area) {
  const taskmodel::TRect &r = area.CellRect;
  const int first = area.SortedByRow ? r.Left : r.Top;
  const int last = area.SortedByRow ? r.Right : r.Bottom;
  const int from = area.SortedByRow ? r.Top : r.Left;
  const int to = area.SortedByRow ? r.Bottom : r.Right;
  if (last < first || to < from)
    throw rtl::Exception(BadSortAreaText);
  // Key positions are grid indexes, not offsets into the area: for columns 2 to 5, a key of 0 is
  // refused.
  for (const taskmodel::TSortKeyItem &key : area.Keys)
    if (key.Col < from || key.Col > to)
      throw rtl::Exception(area.SortedByRow ? BadSortRowText : BadSortColText);

  std::vector<TSortLine> lines;
  // Each key starts as numeric and loses that as soon as one line has a cell that is not numeric.
  // The choice must cover the whole column or row, because mixing number and text comparison
  // between lines would give no consistent order.
  std::vector<bool> numeric(area.Keys.size(), true);
  for (int line = first; line <= last; ++line) {
    TSortLine sorted;
    sorted.Keys.resize(area.Keys.size());
    for (int i = 0; i <= to - from; ++i) {
      taskmodel::TCell *cell = AreaCell(report, area, line, i);
      if (!cell)
        throw rtl::Exception(BadSortAreaText);
      sorted.Texts.push_back(SortCellText(*cell));
      for (std::size_t k = 0; k < area.Keys.size(); ++k) {
        if (area.Keys[k].Col != from + i)
          continue;
        // A key position without a main cell leaves an empty key and does not change how the key
        // compares.
        sorted.Keys[k] = sorted.Texts.back();
        // One text cell, or a data cell of another type, makes the key
        // compare as text.
        if (cell->IsMaincell()) {
          taskmodel::TMainCell &main = *cell->MainCell();
          const char type = main.Kind == taskmodel::ckData && main.DataCell()
                                ? main.DataCell()->TypeLetter()
                                : 'C';
          if (type != 'I' && type != 'N')
            numeric[k] = false;
        }
      }
    }
    lines.push_back(std::move(sorted));
  }
  // Later keys count only when the earlier ones tie, and lines equal in every key keep their grid
  // order because the sort is stable.
  std::stable_sort(lines.begin(), lines.end(), [&](const TSortLine &a, const TSortLine &b) {
    for (std::size_t k = 0; k < area.Keys.size(); ++k) {
      int result = 0;
      if (numeric[k]) {
        // Empty or unreadable text counts as 0, so in ascending order it falls after negative
        // numbers and before positive ones.
        const double x = rtl::StrToFloatDef(rtl::Trim(a.Keys[k]), 0);
        const double y = rtl::StrToFloatDef(rtl::Trim(b.Keys[k]), 0);
        result = x < y ? -1 : (x > y ? 1 : 0);
      } else {
        result = gbk::CompareText(a.Keys[k], b.Keys[k]);
        // Reduced to -1, 0 or 1 so that the negation for a descending key cannot overflow.
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
      }
      if (area.Keys[k].descending)
        result = -result;
      if (result != 0)
        return result < 0;
    }
    return false;
  });
  // Line n of the sorted order goes to the n-th place of the area. With keys 30, 10, 20 in rows 4
  // to 6, row 4 gets the texts of row 5, row 5 those of row 6, and row 6 those of row 4. A text
  // that lands on a position without a main cell is dropped.
  for (std::size_t n = 0; n < lines.size(); ++n)
    for (int i = 0; i <= to - from; ++i) {
      taskmodel::TCell *cell = AreaCell(report, area, first + static_cast<int>(n), i);
      if (cell && cell->IsMaincell())
        cell->MainCell()->SortText = lines[n].Texts[static_cast<std::size_t>(i)];
    }
}

} // namespace

bool HasSortAreas(const taskmodel::TReport &report) {
  const taskmodel::TFormatCal *object = FormatCalOf(report);
  return object && !object->SortItems.empty();
}

// Reports of another kind or without an analysis object return quietly, while an object of the
// wrong class raises. Faults are raised again with the report's name in front, and SortDisplay is
// then left as it was.
void SortAnalyseTable(taskmodel::TReport &report) {
  if (report.Kind != taskmodel::rkFormatCalc || !report.AnalyseObj)
    return;
  const taskmodel::TFormatCal *object = FormatCalOf(report);
  try {
    if (!object)
      throw rtl::Exception(SortOnlyFixedText);
    if (object->SortItems.empty())
      return;
    for (const taskmodel::TSortinforItem &area : object->SortItems)
      SortArea(report, area);
  } catch (const rtl::Exception &e) {
    throw rtl::Exception("在对报表" + report.Name + "排序时出现以下错误:" + e.Message);
  }
  report.SortDisplay = true;
}

// All four edges belong to the area. The pointer refers into SortItems and must not be kept across
// an insertion or removal.
const taskmodel::TSortinforItem *SortAreaOfCell(const taskmodel::TReport &report, int row,
                                                int col) {
  const taskmodel::TFormatCal *object = FormatCalOf(report);
  if (!object)
    return nullptr;
  for (const taskmodel::TSortinforItem &area : object->SortItems) {
    const taskmodel::TRect &r = area.CellRect;
    if (r.Left <= col && col <= r.Right && r.Top <= row && row <= r.Bottom)
      return &area;
  }
  return nullptr;
}

std::vector<taskmodel::TRect> SortAreaRects(taskmodel::TReport &report) {
  std::vector<taskmodel::TRect> rects;
  if (const taskmodel::TFormatCal *object = FormatCalOf(report))
    for (const taskmodel::TSortinforItem &area : object->SortItems)
      rects.push_back(area.CellRect);
  return rects;
}

// --- Editing the areas ------------------------------------------------------------------------

namespace {

taskmodel::TFormatCal *MutableFormatCalOf(taskmodel::TReport &report) {
  return report.Kind == taskmodel::rkFormatCalc
             ? dynamic_cast<taskmodel::TFormatCal *>(report.AnalyseObj.get())
             : nullptr;
}

// Marks that no block is selected; compared as a whole, since grid positions are never negative.
constexpr taskmodel::TRect NoBlock{-1, -1, -1, -1};

// The current grid position; false when there is none (a head or tail
// cell, or nothing, is current).
bool CurrentGridCell(const taskmodel::TReport &report, int &row, int &col) {
  const taskmodel::TCellRange &s = report.Selection;
  if (s.RowSpan <= 0 || s.ColSpan <= 0 || s.Row < 0 || s.Col < 0)
    return false;
  row = s.Row;
  col = s.Col;
  return true;
}

const taskmodel::TSortinforItem *AreaOfCurrentCell(const taskmodel::TReport &report) {
  int row = 0, col = 0;
  return CurrentGridCell(report, row, col) ? SortAreaOfCell(report, row, col) : nullptr;
}

std::string SortWord(bool byRow) {
  return byRow ? "行号" : "列号";
}

} // namespace

// Counts main cells only, so the block spans their positions. Main cells selected at row 2, column
// 1 and row 5, column 3 give left 1, top 2, right 3, bottom 5. A single selected cell is no block,
// which leaves the current cell to decide.
taskmodel::TRect SelectedBlock(const taskmodel::TReport &report) {
  for (const auto &head : report.HeadCells)
    if (head->HeadMainCell()->Selected || head->HeadMainCell()->Focused)
      return NoBlock;
  taskmodel::TRect block = NoBlock;
  int selected = 0;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      if (!report.IsMainCellAt(r, c) || !report.CellAt(r, c)->MainCell()->Selected)
        continue;
      if (selected++ == 0) {
        block = {c, r, c, r};
        continue;
      }
      block.Left = std::min(block.Left, c);
      block.Top = std::min(block.Top, r);
      block.Right = std::max(block.Right, c);
      block.Bottom = std::max(block.Bottom, r);
    }
  return selected > 1 ? block : NoBlock;
}

const taskmodel::TSortinforItem *SortAreaInRect(const taskmodel::TReport &report,
                                                const taskmodel::TRect &rect) {
  // The negative test also turns the no-block rectangle into a null result.
  if (!FormatCalOf(report) || rect.Left < 0 || rect.Top < 0)
    return nullptr;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c)
      if (const taskmodel::TSortinforItem *area = SortAreaOfCell(report, r, c))
        return area;
  return nullptr;
}

// A new area that would overlap an existing one is refused; SortAreaOfCell finds only the first
// area holding a cell, so the shared cells would not lead to the other.
bool CanEditSortArea(const taskmodel::TReport &report) {
  if (!FormatCalOf(report))
    return false;
  const taskmodel::TRect block = SelectedBlock(report);
  if (block == NoBlock)
    return AreaOfCurrentCell(report) != nullptr;
  return SortAreaInRect(report, block) == nullptr;
}

bool CanDeleteSortArea(const taskmodel::TReport &report) {
  return FormatCalOf(report) && SelectedBlock(report) == NoBlock &&
         AreaOfCurrentCell(report) != nullptr;
}

bool DeleteSortArea(taskmodel::TReport &report) {
  taskmodel::TFormatCal *object = MutableFormatCalOf(report);
  if (!object || !CanDeleteSortArea(report))
    return false;
  const taskmodel::TSortinforItem *area = AreaOfCurrentCell(report);
  // CanDeleteSortArea has already ensured that the area exists, and its distance from the start of
  // the list is its index.
  object->SortItems.erase(object->SortItems.begin() + (area - object->SortItems.data()));
  return true;
}

std::pair<bool, bool> SortAreaStates(const taskmodel::TReport &report) {
  return {CanEditSortArea(report), CanDeleteSortArea(report)};
}

// Index 25 gives Z, and 27 gives AB: 27 / 26 = 1 is A and 27 % 26 = 1 is B. The two-letter form
// covers 26 (AA) to 701 (ZZ).
std::string SortPositionName(int index, bool byRow) {
  if (byRow)
    return std::to_string(index + 1);
  if (index < 26)
    return std::string(1, static_cast<char>('A' + index));
  return std::string{static_cast<char>('A' - 1 + index / 26), static_cast<char>('A' + index % 26)};
}

// Area and ByRow must be set first, because Positions reads both. A first key outside the area
// falls back to the first position, ascending; a second key outside it is left empty. Further keys
// are not taken into the model, and Confirm drops them.
TSortOptionModel::TSortOptionModel(const taskmodel::TSortinforItem &area)
    : Area(area), ByRow(area.SortedByRow) {
  const auto positions = Positions();
  if (!area.Keys.empty()) {
    const int at = IndexOfName(SortPositionName(area.Keys[0].Col, ByRow));
    if (at >= 0) {
      Primary = positions[at].first;
      PrimaryDescending = area.Keys[0].descending;
    }
  }
  if (Primary.empty() && !positions.empty())
    Primary = positions.front().first;
  if (area.Keys.size() >= 2 && IndexOfName(SortPositionName(area.Keys[1].Col, ByRow)) >= 0) {
    Secondary = SortPositionName(area.Keys[1].Col, ByRow);
    SecondaryDescending = area.Keys[1].descending;
  }
}

std::vector<std::pair<std::string, int>> TSortOptionModel::Positions() const {
  std::vector<std::pair<std::string, int>> positions;
  const taskmodel::TRect &r = Area.CellRect;
  const int first = ByRow ? r.Top : r.Left;
  const int last = ByRow ? r.Bottom : r.Right;
  for (int i = std::max(first, 0); i <= last; ++i)
    positions.emplace_back(SortPositionName(i, ByRow), i);
  return positions;
}

// Ignores case and surrounding blanks, so " d " finds column D. The result is an index into
// Positions, not a grid index.
int TSortOptionModel::IndexOfName(const std::string &name) const {
  const std::string wanted = rtl::UpperCase(rtl::Trim(name));
  const auto positions = Positions();
  for (std::size_t i = 0; i < positions.size(); ++i)
    if (positions[i].first == wanted)
      return static_cast<int>(i);
  return -1;
}

std::string TSortOptionModel::PrimaryCaption() const {
  return " 主关键字" + SortWord(ByRow) + "：";
}

std::string TSortOptionModel::SecondaryCaption() const {
  return " 次关键字" + SortWord(ByRow) + "：";
}

// Names of one direction mean nothing in the other, so both keys are reset; the descending choices
// stay. Area.SortedByRow changes only in Confirm.
void TSortOptionModel::SetByRow(bool byRow) {
  ByRow = byRow;
  const auto positions = Positions();
  Primary = positions.empty() ? std::string() : positions.front().first;
  Secondary.clear();
}

// The primary key is checked first, so the equality test compares against a valid index, and an
// empty secondary key (-1) can never equal it. In an area over columns C to E, the name D has
// position 1 and is stored as grid index 3.
std::string TSortOptionModel::Confirm() {
  const std::string word = SortWord(ByRow);
  const int primary = IndexOfName(Primary);
  if (primary < 0)
    return "主关键字" + word + "不合法！";
  const bool hasSecondary = !rtl::Trim(Secondary).empty();
  const int secondary = hasSecondary ? IndexOfName(Secondary) : -1;
  if (hasSecondary && secondary < 0)
    return "次关键字" + word + "不合法！";
  if (secondary == primary)
    return "主、次关键字" + word + "不能相同！";
  const auto positions = Positions();
  Area.Keys = {{positions[primary].second, PrimaryDescending}};
  if (secondary >= 0)
    Area.Keys.push_back({positions[secondary].second, SecondaryDescending});
  Area.SortedByRow = ByRow;
  return std::string();
}

// `show` has to call Confirm with success before returning true, because Area is what gets stored
// and only Confirm moves the entered keys into it. It must not change SortItems, since `existing`
// points into that list while the dialog runs.
bool EditSortArea(taskmodel::TReport &report,
                  const std::function<bool(TSortOptionModel &model)> &show) {
  taskmodel::TFormatCal *object = MutableFormatCalOf(report);
  if (!object || !CanEditSortArea(report))
    return false;
  const taskmodel::TRect block = SelectedBlock(report);
  taskmodel::TSortinforItem fresh;
  const taskmodel::TSortinforItem *existing = nullptr;
  if (block == NoBlock) {
    // Not null here: without a block, CanEditSortArea passes only when the current cell lies in an
    // area.
    existing = AreaOfCurrentCell(report);
  } else {
    fresh.CellRect = block;
    fresh.Keys = {{block.Left, false}};
  }
  TSortOptionModel model(existing ? *existing : fresh);
  if (!show(model))
    return false;
  // An area under the current cell is rewritten where it stands; only a
  // new one is appended (appending an edited area would keep both).
  if (existing)
    object->SortItems[static_cast<std::size_t>(existing - object->SortItems.data())] = model.Area;
  else
    object->SortItems.push_back(model.Area);
  report.DefinitionChanged = true;
  // The sort texts still follow the earlier definition, so the sorted display goes off until the
  // report is sorted again.
  report.SortDisplay = false;
  return true;
}

} // namespace analysis
