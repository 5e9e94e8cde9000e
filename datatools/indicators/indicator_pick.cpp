/*
 * Keeps the rows of an indicator picking grid and converts them from and to the caller's lines.
 * Load splits lines into rows; SetCell, Pick and PutCalcItem then change them, with CurrentRow and
 * CurrentCol saying where the next pick lands. CellRefusal screens a cell while it is picked, and
 * Confirm compiles each filled indicator before it hands lines back. The first blank row is the
 * shared pivot: Add fills it, Selectable stops at it, and Add, Pick and PutCalcItem append a new
 * one when none is left.
 */
#include "datatools/indicators/indicator_pick.h"

#include <algorithm>

#include "analysis/areas/indicator_rules.h"
#include "analysis/lists/query_list_task.h"
#include "calc/compiler/formula_compiler.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"

namespace datatools {

namespace {

// For "%x%" the second "%" is at index 2, so one character from index 1 is taken and x is shown.
// In "%%" it is at index 1 with nothing between, and the title stays as it is. An empty title
// falls back to the indicator.
std::string PickTitleOf(const std::string &indicator, const std::string &title) {
  if (title.size() > 1 && title.front() == '%' && title.back() == '%') {
    const std::size_t second = title.find('%', 1);
    if (second > 1)
      return title.substr(1, second - 1);
  }
  return title.empty() ? indicator : title;
}

bool IsNumericLetter(char letter) {
  return letter == 'N' || letter == 'I';
}

} // namespace

// Borrows the task and the report, so both must outlive this object; the letters are copied.
TIndicatorPick::TIndicatorPick(analysis::IQueryListTask &task, taskmodel::TReport &report,
                               std::string_view letters, bool withMethod)
    : task_(&task), report_(report), letters_(letters), withMethod_(withMethod),
      rows_(PickStartRows) {}

// owned_ is declared before task_ in the class and is therefore built first, so task_ can take its
// pointer here. Swapping the two members would break this.
TIndicatorPick::TIndicatorPick(calc::TTaskCalc &calc, taskmodel::TReport &report,
                               std::string_view letters, bool withMethod)
    : owned_(analysis::CalcQueryListTask(calc)), task_(owned_.get()), report_(report),
      letters_(letters), withMethod_(withMethod), rows_(PickStartRows) {}

// Defaulted here because the header only forward-declares the interface that owned_ has to delete.
TIndicatorPick::~TIndicatorPick() = default;
// task_ stays valid after a move: owned_ passes on the heap object without relocating it.
TIndicatorPick::TIndicatorPick(TIndicatorPick &&) noexcept = default;

// Ignores rows outside the list, other columns, and the method column of a list without methods.
// The list does not grow here, even when its last blank row gets text.
void TIndicatorPick::SetCell(int row, int col, const std::string &text) {
  if (row < 0 || row >= static_cast<int>(rows_.size()))
    return;
  TPickRow &entry = rows_[static_cast<std::size_t>(row)];
  if (col == PickIndicatorCol)
    entry.Indicator = text;
  else if (col == PickTitleCol)
    entry.Title = text;
  else if (col == PickMethodCol && withMethod_)
    entry.Method = text;
}

std::string TIndicatorPick::CellText(int row, int col) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()))
    return {};
  const TPickRow &entry = rows_[static_cast<std::size_t>(row)];
  return col == PickIndicatorCol ? entry.Indicator
         : col == PickTitleCol   ? entry.Title
         : col == PickMethodCol  ? entry.Method
                                 : std::string();
}

void TIndicatorPick::Load(const std::vector<std::string> &lines) {
  rows_.assign(PickStartRows, {});
  for (const std::string &line : lines) {
    // "A<2>B<2>C" gives first 1 and second 3, hence A, B and C. With a single separator second is
    // npos, and substr cuts the oversized length at the end of the line, so the rest is the title.
    // Separators after the second stay in the method.
    const std::size_t first = line.find(PickFieldSeparator);
    const std::size_t second =
        first == std::string::npos ? first : line.find(PickFieldSeparator, first + 1);
    Add(line.substr(0, first),
        first == std::string::npos ? std::string() : line.substr(first + 1, second - first - 1),
        second == std::string::npos ? std::string() : line.substr(second + 1));
  }
  CurrentRow = 0;
  CurrentCol = PickIndicatorCol;
}

int TIndicatorPick::FirstBlankRow() const {
  const auto at =
      std::find_if(rows_.begin(), rows_.end(), [](const TPickRow &row) { return row.Blank(); });
  return at == rows_.end() ? -1 : static_cast<int>(at - rows_.begin());
}

void TIndicatorPick::Add(const std::string &indicator, const std::string &title,
                         const std::string &method) {
  if (FirstBlankRow() < 0)
    rows_.emplace_back();
  // The search runs again because the blank row may be the one just appended.
  TPickRow &row = rows_[static_cast<std::size_t>(FirstBlankRow())];
  row.Indicator = indicator;
  row.Title = PickTitleOf(indicator, title);
  if (withMethod_)
    row.Method = method;
  if (FirstBlankRow() < 0)
    rows_.emplace_back();
}

void TIndicatorPick::DeleteRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()))
    return;
  rows_.erase(rows_.begin() + row);
  // Deleting one of ten rows leaves nine, so a blank one is put back at the end.
  if (static_cast<int>(rows_.size()) < PickStartRows)
    rows_.resize(PickStartRows);
  // A cursor that stood past the new end is pulled back to the last row.
  CurrentRow = std::min(CurrentRow, static_cast<int>(rows_.size()) - 1);
}

void TIndicatorPick::InsertRow(int row) {
  // A row equal to the row count is allowed and appends.
  if (row < 0 || row > static_cast<int>(rows_.size()))
    return;
  rows_.insert(rows_.begin() + row, TPickRow{});
}

void TIndicatorPick::Clear() {
  rows_.assign(PickStartRows, {});
  CurrentRow = 0;
  CurrentCol = PickIndicatorCol;
}

void TIndicatorPick::DropDecimals() {
  for (TPickRow &row : rows_) {
    if (rtl::Trim(row.Indicator).empty() || row.Method == PercentMethod)
      continue;
    bool decimals = false;
    // A plain cell reference is judged by the cell's own type and decimal places. Anything else is
    // compiled, and the first character of the result is its type letter; there a numeric letter
    // alone is enough for the wrapping.
    if (const taskmodel::TDataCell *cell = report_.DataCellByRef(row.Indicator)) {
      decimals = IsNumericLetter(cell->TypeLetter()) && cell->Dec != 0;
    } else {
      const std::string compiled = task_->CompileTitled(report_, row.Indicator, "指标");
      decimals =
          !calc::IsFailedCompile(compiled) && !compiled.empty() && IsNumericLetter(compiled[0]);
    }
    if (decimals)
      row.Indicator = "asint(" + row.Indicator + ")";
  }
}

void TIndicatorPick::PutCalcItem(const std::string &name) {
  if (!Selectable(CurrentRow, CurrentCol))
    return;
  TPickRow &row = rows_[static_cast<std::size_t>(CurrentRow)];
  row.Indicator = "%" + name + "%";
  row.Title = name;
  if (FirstBlankRow() < 0)
    rows_.emplace_back();
}

// With rows 0 to 2 filled and row 3 blank, rows 0 to 3 can be selected and row 4 cannot, so
// entries are made without gaps. With no blank row the whole list is open.
bool TIndicatorPick::Selectable(int row, int col) const {
  const int blank = FirstBlankRow();
  return row >= 0 && row < static_cast<int>(rows_.size()) && (blank < 0 || row <= blank) &&
         (col == PickIndicatorCol || col == PickTitleCol || (col == PickMethodCol && withMethod_));
}

std::string TIndicatorPick::RuleText() const {
  return analysis::CellTypeRuleText(analysis::MakeRuleSet(letters_), false);
}

std::string TIndicatorPick::CellRefusal(const std::string &name) const {
  const std::string head = IllegalIndicatorText + name;
  taskmodel::TCell *position = report_.CellByRef(name);
  taskmodel::TMainCell *cell = position ? position->LinkedMaincell() : nullptr;
  if (!cell)
    return head + "。";
  // Labels carry no indicator value to pick, except the total cells of a planar report.
  if (cell->IsLabel() && !analysis::IsPlanarTotalCell(*cell))
    return head + "。" + RuleText();
  const taskmodel::TReport *owner = cell->OwnerReport();
  if (owner && owner->IsAnalysisReport())
    return head + NoAnalysisCellText;
  // Cells of a planar report are accepted only when that report is the one being picked for. The
  // two texts used here begin with their own full stop, so head is joined without one.
  if (owner && owner != &report_ && owner->IsPlanar())
    return head + NoOtherPlanarCellText;
  return {};
}

std::string TIndicatorPick::Pick(taskmodel::TReport &sheetReport,
                                 const taskmodel::TCellRange &block) {
  // An empty result means "nothing to tell", not "picked": an analysis sheet, a position without a
  // cell and an unselectable cursor all leave the rows unchanged.
  if (sheetReport.IsAnalysisReport())
    return {};
  taskmodel::TCell *position = sheetReport.CellAt(block.Row, block.Col);
  taskmodel::TMainCell *cell = position ? position->LinkedMaincell() : nullptr;
  if (!cell || !Selectable(CurrentRow, CurrentCol))
    return {};
  std::string text;
  if (CurrentCol == PickIndicatorCol) {
    text = cell->FullName();
    if (std::string refusal = CellRefusal(text); !refusal.empty())
      return refusal;
  } else if (CurrentCol == PickTitleCol && cell->IsLabel()) {
    text = cell->Text;
  }
  if (text.empty())
    return {};
  // Appended before the reference below is taken, since growing the vector may move its rows. It
  // also keeps CurrentRow + 1 inside the list when the cursor steps down.
  if (CurrentRow == static_cast<int>(rows_.size()) - 1)
    rows_.emplace_back();
  TPickRow &row = rows_[static_cast<std::size_t>(CurrentRow)];
  if (CurrentCol == PickTitleCol) {
    row.Title = text;
    ++CurrentRow;
    CurrentCol = PickIndicatorCol;
  } else {
    row.Indicator = text;
    CurrentCol = PickTitleCol;
    // A data cell with a detail name supplies its own title, so the cursor skips the title column
    // and goes to the next row's indicator. Otherwise it waits in the title column for a label to
    // be picked.
    if (const taskmodel::TDataCell *data = cell->DataCell();
        data && !rtl::Trim(data->DetailName).empty()) {
      row.Title = data->DetailName;
      ++CurrentRow;
      CurrentCol = PickIndicatorCol;
    }
  }
  if (FirstBlankRow() < 0)
    rows_.emplace_back();
  return {};
}

// Lines are gathered apart and moved out at the end, so a refusal leaves the caller's list
// untouched. Rows without an indicator are dropped even if they have a title.
std::string TIndicatorPick::Confirm(std::vector<std::string> &lines) const {
  std::vector<std::string> out;
  for (const TPickRow &row : rows_) {
    const std::string indicator = rtl::Trim(row.Indicator);
    if (indicator.empty())
      continue;
    const std::string compiled = task_->CompileTitled(report_, indicator, "指标:" + indicator);
    if (compiled.empty() || calc::IsFailedCompile(compiled))
      return IllegalIndicatorText + indicator + "。" + RuleText();
    // Both separators are written even without a method, "A<2>B<2>", which Load reads back as the
    // same fields.
    out.push_back(indicator + PickFieldSeparator + rtl::Trim(row.Title) + PickFieldSeparator +
                  (withMethod_ ? rtl::Trim(row.Method) : std::string()));
  }
  lines = std::move(out);
  return {};
}

std::string RecodeZbFileName(const taskmodel::TTask &task) {
  return task.Paths().ResourcePath() + "\\aDefineRecodeZb.txt";
}

} // namespace datatools
