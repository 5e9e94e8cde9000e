/*
 * Decides which cells may be entered, edited, shown or selected, moves between them, and requests
 * the repaints that follow. The task's conditions are texts with markers, which are filled in and
 * evaluated as formulas; a cell condition that comes out true denies the cell. Movement runs
 * through one walk class that numbers a range's positions by rows or by columns and gets a test
 * for the cells it may stop at. SetSelection keeps in step the report's Selection, the Selected
 * marks on main cells and the task's last selection mode, which the next call reads to clear other
 * reports.
 */
#include "taskmodel/reports/report_cell_rules.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/text/task_option_texts.h"

namespace taskmodel {

namespace {

bool CellRulesTrueResult(std::string_view result) {
  return result == "T" || result == "TRUE";
}

// Conditions of analysis reports read the unit list.
TReport &CellRulesEvalReport(TReport &report) {
  if (report.IsAnalysisReport() && report.Task)
    if (TReport *units = report.Task->ReportByName(report.Task->UnitReportName()))
      return *units;
  return report;
}

// The formatted result of a compiled condition with its markers filled;
// false when a value has no literal.
bool CellRulesEvaluate(TReport &report, std::string_view compiled,
                       const std::vector<TCodeMarker> &markers, std::string &result) {
  std::string text;
  if (!FillCodeMarkers(compiled, markers, false, text))
    return false;
  result = CellRulesEvalReport(report).EvaluateFormula(text);
  // The long words are shortened so that the results stored for rows and columns use one spelling.
  if (result == "TRUE")
    result = "T";
  else if (result == "FALSE")
    result = "F";
  return true;
}

// True unless the task's cell condition holds for the cell.
bool CellRulesConditionAllows(TReport &report, const TExp TVisibilityExps::*which,
                              std::string_view cellName) {
  // The condition states when the cell is refused, hence the negation at the end. No task, an
  // empty condition or a marker that cannot be filled leaves the cell allowed.
  const TVisibilityExps *exps = report.Task ? report.Task->VisibilityConditions() : nullptr;
  if (!exps || (exps->*which).hzexp.empty())
    return true;
  const std::string name(cellName);
  std::string result;
  if (!CellRulesEvaluate(report, (exps->*which).hzexp, {{"@rpt", report.Name}, {"@cell", name}},
                         result))
    return true;
  return !CellRulesTrueResult(result);
}

// Fills `hidden` (count + 1 entries) from a row or column condition.
void CellRulesEvaluateLines(TReport &report, const TExp &exp, std::string_view marker, int count,
                            std::vector<std::string> &hidden) {
  // Lines are numbered from 1, so entry 0 stays blank; a blank entry also stands for a line
  // without an expression or whose markers could not be filled.
  hidden.assign(static_cast<std::size_t>(count) + 1, std::string());
  if (exp.hzexp.empty())
    return;
  const common::TTextEntryIndex keys(exp.hzexp, ";", "=");
  std::string common;
  // Without an "all" entry the whole text serves as the shared expression, unless zzexp mentions
  // ".exp", the sign of entries per line.
  if (!keys.Get("all", common) && rtl::LowerCase(exp.zzexp).find(".exp") == std::string::npos)
    common = exp.hzexp;
  for (int n = 1; n <= count; ++n) {
    std::string expression;
    if (!keys.Get(report.Name + ".exp" + std::to_string(n), expression) || expression.empty())
      expression = common;
    if (expression.empty())
      continue;
    const std::string number = std::to_string(n);
    std::string result;
    if (CellRulesEvaluate(report, expression,
                          {{"@rpt", report.Name}, {marker, number, /*Numeric=*/true}}, result))
      hidden[static_cast<std::size_t>(n)] = result;
  }
}

// One walk over the positions of a range in a fixed order.
class CellRulesWalk {
public:
  CellRulesWalk(const TReport &report, const TCellRange &range, bool byColumns)
      : report_(report), range_(range), byColumns_(byColumns) {}

  int Count() const { return IsValidRange(range_) ? range_.RowSpan * range_.ColSpan : 0; }
  // Count must be above zero here, since the code divides by `across`. In a range of 2 rows and 3
  // columns, index 4 by rows is the second row, second column; by columns it is the first row,
  // third column.
  TCell *At(int index) const {
    const int across = byColumns_ ? range_.RowSpan : range_.ColSpan;
    const int major = index / across, minor = index % across;
    return byColumns_ ? report_.CellAt(range_.Row + minor, range_.Col + major)
                      : report_.CellAt(range_.Row + major, range_.Col + minor);
  }
  // The index of a grid position inside the range; -1 outside it.
  int IndexOf(const TCell *cell) const {
    if (!cell || cell->IsHeadCell())
      return -1;
    const int r = cell->Row - range_.Row, c = cell->Col - range_.Col;
    if (r < 0 || c < 0 || r >= range_.RowSpan || c >= range_.ColSpan)
      return -1;
    return byColumns_ ? c * range_.RowSpan + r : r * range_.ColSpan + c;
  }

  // step +1 or -1; without wrap a step past either end ends the walk.
  template <typename Qualifies>
  TCell *Find(TCell *start, int step, bool wrap, Qualifies qualifies) const {
    const int count = Count();
    if (count == 0)
      return nullptr;
    int from = IndexOf(start);
    // A start that is null or outside the range makes position 0 the first candidate and then the
    // point to walk from.
    if (from < 0) {
      if (TCell *first = At(0); first && qualifies(*first))
        return first;
      from = 0;
    }
    // Running k up to count brings a wrapped walk back to its start, so a start that is the sole
    // match is returned again.
    for (int k = 1; k <= count; ++k) {
      int j = from + step * k;
      if (j >= count || j < 0) {
        if (!wrap)
          return nullptr;
        // C++ gives a negative remainder for a negative j, hence the second step: with 6
        // positions, -1 becomes (-1 + 6) % 6 = 5.
        j = (j % count + count) % count;
      }
      TCell *cell = At(j);
      if (cell && qualifies(*cell))
        return cell;
    }
    return nullptr;
  }

private:
  const TReport &report_;
  TCellRange range_;
  bool byColumns_;
};

// A main position whose main cell may be entered.
auto CellRulesEnterableAt(TReport &report) {
  return
      [&report](TCell &cell) { return cell.IsMaincell() && IsEnterable(report, *cell.MainCell()); };
}

void CellRulesForMainPositions(const TReport &report, const TCellRange &range,
                               const std::function<void(TCell &)> &visit) {
  if (!IsValidRange(range))
    return;
  // Clipped to the grid's last row and column. Positions covered by a merged block are skipped, so
  // a block is visited just where its main position lies in the range.
  const int endRow = std::min<int>(range.Row + range.RowSpan, report.RowCount);
  const int endCol = std::min<int>(range.Col + range.ColSpan, report.ColCount);
  for (int r = range.Row; r < endRow; ++r)
    for (int c = range.Col; c < endCol; ++c)
      if (TCell *cell = report.CellAt(r, c); cell && cell->IsMaincell())
        visit(*cell);
}

} // namespace

// --- Entering and editing --------------------------------------------------------------------

bool IsEnterable(TReport &report, TMainCell &cell) {
  if (cell.IsHidden() || cell.IsLabel())
    return false;
  TDataCell *data = cell.DataCell();
  // A cell the report calculates can be entered in input mode 1 or while balancing; without a task
  // the mode counts as 0.
  if (data && !data->FormulaHz.empty() && report.MayCalculate(*data)) {
    const int inputMode = report.Task ? report.Task->InputMode() : 0;
    return inputMode == 1 || report.IsBalancing();
  }
  return true;
}

bool IsTotalsRecord(const TReport &report) {
  if (!report.Task || report.Task->CurrentBtype() != "9")
    return false;
  return report.IsDataReport() && !report.IsQueryInputMode() && !report.IsUnitReportName() &&
         !report.IsBalancing();
}

bool CanEditCell(TReport &report, TMainCell &cell) {
  TDataCell *data = cell.IsLabel() ? nullptr : cell.DataCell();
  // In the balanced data set this answer comes first and overrides the locks below.
  if (data && report.IsDataReport() && gbk::SameText(report.DataSetName(), BalancedDataSetName))
    return true;
  bool open = data != nullptr;
  if (data && data->IsAutoSum() && report.IsAutoSum)
    open = false;
  if (data && !data->FormulaHz.empty() && report.IsComputedCell(*data))
    open = false;
  // `open` matters just on totals records, where auto-sum and computed cells are refused.
  // Elsewhere such a cell passes this part and IsEnterable decides. Labels fail in IsEnterable.
  if (!(open || !IsTotalsRecord(report)) || !IsEnterable(report, cell) || report.IsTemporary)
    return false;
  if (!report.IsTempIndicator && !report.IsPivotReport && data && data->LinkedObject)
    return false;
  // The pivot's unit columns say whose row it is: typed over, the row
  // would be written back into another unit.
  if (report.IsPivotReport && data)
    if (const auto *zb = dynamic_cast<const TZb *>(data->LinkedObject.get())) {
      const std::string expression = gbk::UpperCase(rtl::Trim(zb->Name));
      if (expression == "ID()" || expression == "USERID()" || expression == "NAME()")
        return false;
    }
  return true;
}

TDataCell *FindUserIdCell(const TReport &report) {
  for (TDataCell *cell : report.DataCells) {
    const auto *zb = dynamic_cast<const TZb *>(cell->LinkedObject.get());
    if (!zb)
      continue;
    const std::string expression = gbk::UpperCase(rtl::Trim(zb->Name));
    if (expression == "ID()" || expression == "USERID()")
      return cell;
  }
  return nullptr;
}

bool IsPlanarSumCell(const TCell &position) {
  const TReport *report = position.Report;
  if (!report || position.IsHeadCell() || !position.IsMaincell() || !report->HasPlanarSumRow())
    return false;
  const int dataRow = report->DataRowIndex();
  // The sum row is the one straight below the data row: data row 4 makes it row 5.
  if (position.Row != dataRow + 1)
    return false;
  TCell *source = report->CellAt(dataRow, position.Col);
  TMainCell *sourceMain = source && source->IsMaincell() ? source->MainCell() : nullptr;
  if (!sourceMain || sourceMain->IsLabel() || !sourceMain->DataCell()->IsAutoSum())
    return false;
  const std::string text = rtl::Trim(position.OwnMainCell ? position.OwnMainCell->Text : "");
  // Text that is not a valid value for the source cell keeps the position from being a sum cell.
  return text.empty() || sourceMain->DataCell()->IsValidValue(text);
}

// --- Moving ----------------------------------------------------------------------------------

TCell *NextAcross(TReport &report, const TCellRange &range, TCell *start, bool enterableOnly,
                  bool includeLabels, bool wrap) {
  return CellRulesWalk(report, range, false).Find(start, 1, wrap, [&](TCell &cell) {
    if (!cell.IsMaincell())
      return false;
    TMainCell &main = *cell.MainCell();
    // With enterableOnly set, includeLabels changes nothing, because IsEnterable refuses labels as
    // well.
    if (main.IsLabel() && !includeLabels)
      return false;
    return !enterableOnly || IsEnterable(report, main);
  });
}

TCell *NextDown(TReport &report, const TCellRange &range, TCell *start) {
  return CellRulesWalk(report, range, true).Find(start, 1, true, CellRulesEnterableAt(report));
}

TCell *PriorAcross(TReport &report, const TCellRange &range, TCell *start) {
  return CellRulesWalk(report, range, false).Find(start, -1, true, CellRulesEnterableAt(report));
}

TCell *PriorDown(TReport &report, const TCellRange &range, TCell *start) {
  return CellRulesWalk(report, range, true).Find(start, -1, true, CellRulesEnterableAt(report));
}

// --- Selecting -------------------------------------------------------------------------------

TCell *CurrentCell(const TReport &report) {
  // The grid selection goes before a focused head cell; its top left position stands for the whole
  // range.
  if (report.Selection.RowSpan > 0 && report.Selection.ColSpan > 0)
    return report.CellAt(report.Selection.Row, report.Selection.Col);
  for (const auto &head : report.HeadCells)
    if (head->HeadMainCell()->Focused)
      return head.get();
  return nullptr;
}

void MarkRange(TReport &report, const TCellRange &range, bool mark, bool repaint) {
  CellRulesForMainPositions(report, range, [&](TCell &cell) {
    TMainCell &main = *cell.MainCell();
    const bool changed = main.Selected != mark;
    main.Selected = mark;
    if (repaint && changed)
      RepaintCell(report, main);
  });
}

bool RangeHasNoLabels(const TReport &report, const TCellRange &range) {
  bool none = true;
  CellRulesForMainPositions(report, range, [&](TCell &cell) {
    // Sum positions under the data row do not count as labels here, so they can be part of a range
    // selection. An invalid range visits no positions and gives true.
    if (none && cell.MainCell()->IsLabel() && !IsPlanarSumCell(cell))
      none = false;
  });
  return none;
}

void SetSelection(TReport &report, const TCellRange &range, bool rangeMode) {
  // Taken before Selection changes, because the old cell must be repainted later, when CurrentCell
  // no longer finds it.
  TCell *oldCurrent = CurrentCell(report);
  IReportTask *task = report.Task;
  if (rangeMode) {
    // A range holding a label is refused before anything has changed.
    if (!RangeHasNoLabels(report, range))
      return;
    if (!RangeHasNoLabels(report, report.Selection))
      MarkRange(report, report.Selection, false, true);
  }
  const bool lastRangeMode = task && task->LastSelectionInRangeMode();
  // Other reports keep their selections and marks just when one range selection follows another in
  // range mode.
  if (!rangeMode || rangeMode != lastRangeMode) {
    if (task)
      for (TReport *other : task->TaskReports()) {
        if (!other || other == &report)
          continue;
        // After range mode the marks can lie outside Selection, so the whole editable range has to
        // be cleared.
        MarkRange(*other, lastRangeMode ? EditableRange(*other) : other->Selection, false, true);
        other->Selection = TCellRange{};
      }
    if (rangeMode)
      InvalidateRange(report, report.Selection);
    if (task)
      task->SetLastSelectionInRangeMode(rangeMode);
  }
  // Single mode drops the marks of the whole editable range. In range mode the marks of earlier
  // label-free ranges stay, so several ranges can be marked while Selection holds the newest.
  if (!rangeMode)
    MarkRange(report, EditableRange(report), false, true);
  report.Selection = range;
  MarkRange(report, range, true, false);
  InvalidateRange(report, range);
  if (oldCurrent)
    RepaintCell(report, *oldCurrent->LinkedMaincell());
  if (report.Window)
    report.Window->Update();
  if (TCell *current = CurrentCell(report))
    RepaintCell(report, *current->LinkedMaincell());
  if (report.OnSelect)
    report.OnSelect(report, range);
  Messenger().NotifyReportChanged(&report);
}

void SelectCell(TReport &report, TCell *position) {
  TCellRange range;
  // A null or head position leaves the range as constructed; SetSelection still runs and clears
  // the old marks.
  if (position && !position->IsHeadCell())
    if (TMainCell *main = position->LinkedMaincell())
      range = main->CellRange();
  SetSelection(report, range, false);
}

TCellRange WholeBlockRange(const TReport &report, const TCellRange &range) {
  TMainCell *first = report.CoveringMainCellAt(range.Row, range.Col);
  if (!first)
    return range;
  const TCellRange firstBlock = first->CellRange();
  TMainCell *last =
      report.CoveringMainCellAt(range.Row + range.RowSpan - 1, range.Col + range.ColSpan - 1);
  if (!last)
    return firstBlock;
  const TCellRange lastBlock = last->CellRange();
  // The braces fill row span before column span. A first block at row 2 and a last one at row 4
  // with two rows give a row span of 4 + 2 - 2 = 4.
  TCellRange whole{firstBlock.Col, firstBlock.Row,
                   lastBlock.Row + lastBlock.RowSpan - firstBlock.Row,
                   lastBlock.Col + lastBlock.ColSpan - firstBlock.Col};
  if (!IsValidRange(whole) || !report.Geometry().IsBlockAligned(whole))
    return firstBlock;
  return whole;
}

// --- Repainting ------------------------------------------------------------------------------

void InvalidatePixelRect(TReport &report, const TRect &rect) {
  if (report.Window)
    report.Window->InvalidatePixelRect(rect);
}

void InvalidateRange(TReport &report, const TCellRange &range) {
  if (!report.Window || !IsValidRange(range))
    return;
  TRect rect = report.Geometry().RangePixelRect(range);
  // Moves the rectangle of a lone cell by one pixel without resizing it: 10 to 50 becomes 11 to
  // 51.
  if (!report.Geometry().RangeNotOneCell(range)) {
    rect.Left += 1;
    rect.Top += 1;
    rect.Right += 1;
    rect.Bottom += 1;
  }
  InvalidatePixelRect(report, rect);
}

void RepaintCell(TReport &report, TMainCell &cell) {
  InvalidatePixelRect(report, cell.PixelRect());
}

// --- Conditions ------------------------------------------------------------------------------

bool IsCellEditAllowed(TReport &report, std::string_view cellName) {
  return CellRulesConditionAllows(report, &TVisibilityExps::CellEdit, cellName);
}

bool IsCellShownByCondition(TReport &report, std::string_view cellName) {
  return CellRulesConditionAllows(report, &TVisibilityExps::CellVisible, cellName);
}

void EvaluateHideConditions(TReport &report) {
  if (!report.IsDataReport() && report.Kind != rkView)
    return;
  const TVisibilityExps *exps = report.Task ? report.Task->VisibilityConditions() : nullptr;
  const TVisibilityExps none;
  // An empty set of conditions still runs the two calls below, which resize both lists and blank
  // the results from before.
  if (!exps)
    exps = &none;
  CellRulesEvaluateLines(report, exps->RowVisible, "@row", report.RowCount, report.RowHidden);
  CellRulesEvaluateLines(report, exps->ColVisible, "@col", report.ColCount, report.ColHidden);
}

// --- Style dependents ------------------------------------------------------------------------

bool PushStyleCell(TReport &report, const TMainCell &cell) {
  const std::string name = cell.FullName();
  // A name already held marks a cell whose dependents are being handled; false ends a circle of
  // cells that refer to one another. The caller pops after true only.
  for (const std::string &held : report.RepaintGuard)
    if (held == name)
      return false;
  report.RepaintGuard.push_back(name);
  return true;
}

void PopStyleCell(TReport &report) {
  if (!report.RepaintGuard.empty())
    report.RepaintGuard.pop_back();
}

void RepaintStyleDependents(TReport &report, TMainCell &cell) {
  if (cell.GetName().empty() || !PushStyleCell(report, cell))
    return;
  // Declared after a successful push, it pops on every way out, exceptions included. PopStyleCell
  // removes the newest name, so pushes and pops have to nest.
  struct PopGuard {
    TReport &report;
    ~PopGuard() { PopStyleCell(report); }
  } pop{report};
  for (const TStyleExpSequence &sequence : report.StyleSequences)
    RepaintStyleTargets(report, cell.FullName(), sequence);
}

void RepaintStyleTargets(TReport &report, std::string_view cellName,
                         const TStyleExpSequence &sequence) {
  if (rtl::Trim(cellName).empty())
    return;
  // Targets that CellByRef cannot resolve are skipped.
  for (const std::string &target : sequence.TargetsReading(report.Name, cellName))
    if (TCell *cell = report.CellByRef(target))
      if (TMainCell *main = cell->LinkedMaincell())
        RepaintCell(report, *main);
}

} // namespace taskmodel
