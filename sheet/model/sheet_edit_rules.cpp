/*
 * Decides whether a sheet position takes input, and formats cell notes for their balloon.
 * EditRefusal is a ladder in which the first return settles the answer: an empty string ends it as
 * permission, so an exemption hides every refusal below it and moving a step changes the outcome.
 * Its last steps use InAnalysisArea and IsSummaryInputCell to judge the position itself.
 */
#include "sheet/model/sheet/sheet_edit_state.h"

#include "platform/gbk/gbk.h"

namespace sheet::model {

bool IsWritableSameUnitSet(const std::string &name) {
  return name == "地税" || name == "国税" || name == "外税";
}

std::string WithoutBytes(std::string_view text, std::string_view drop) {
  std::string out;
  for (char c : text)
    if (drop.find(c) == std::string_view::npos)
      out += c;
  return out;
}

std::string NoteBalloonText(std::string_view note, int width, bool dropBlanks) {
  const std::string joined = WithoutBytes(note, dropBlanks ? "\r\n " : "\r\n");
  if (width <= 0)
    return joined;
  std::string text;
  // With width 4, "ABCDEF" becomes "ABCD" and "EF", each with its CR LF. Every pass must take at
  // least one byte, or the loop would not end.
  for (std::string_view rest = joined; !rest.empty();) {
    std::string_view piece = gbk::Cut(rest, static_cast<std::size_t>(width));
    if (piece.empty()) // a width of one still takes a whole character
      piece = rest.substr(0, gbk::CharLen(rest, 0));
    text.append(piece).append("\r\n");
    rest.remove_prefix(piece.size());
  }
  return text;
}

bool InAnalysisArea(const taskmodel::TReport &report, int row, int col) {
  // Areas keep 1-based first and last rows and columns.
  for (const auto &area : report.AnalysisAreas) {
    const taskmodel::TRect &r = area->FxqRect;
    // The row and column passed in count from 0, hence the + 1; both edges belong to the area.
    // Left 2 and Right 3 match col 1 and 2.
    if (col + 1 >= r.Left && col + 1 <= r.Right && row + 1 >= r.Top && row + 1 <= r.Bottom)
      return true;
  }
  return false;
}

bool IsSummaryInputCell(taskmodel::TReport &report, taskmodel::TCell *position) {
  if (!position)
    return false;
  taskmodel::TMainCell *main = position->LinkedMaincell();
  if (!main || main->IsLabel())
    return false;
  taskmodel::TDataCell *data = main->DataCell();
  if (!data)
    return false;
  if (data->IsAutoSum() && report.IsAutoSum)
    return false;
  // A formula alone does not bar input; the report must also count the cell as computed.
  const bool hasFormula = !data->FormulaZz.empty() || !data->FormulaHz.empty();
  return !(hasFormula && report.IsComputedCell(*data));
}

bool CanEditCell(taskmodel::TReport &report, taskmodel::TMainCell *cell) {
  if (!cell || cell->IsLabel() || !cell->IsVisible())
    return false;
  taskmodel::TDataCell *data = cell->DataCell();
  if (!data || data->DataType == taskmodel::dtGraphic)
    return false;
  // Query input opens formula cells too, but labels, hidden cells and graphics were already turned
  // away above.
  if (report.IsQueryInputMode())
    return true;
  const bool hasFormula = !data->FormulaZz.empty() || !data->FormulaHz.empty();
  return !(hasFormula && report.MayCalculate(*data));
}

std::string EditRefusal(const TSheetEditState &state, const TReportOrigin &origin,
                        taskmodel::TReport &report, taskmodel::TCell *position) {
  // Protection and the login's role hold whatever the data set or report.
  if (state.Protected)
    return ProtectedTaskText;
  if (state.ReadonlyLogin)
    return ReadonlyUserText;
  if (state.ReadonlyState)
    return ReadonlyStateText;
  // The data set name counts only on a data report, while query input exempts any report. Either
  // one also skips the period and unit checks below.
  if ((gbk::SameText(state.DataSetName, taskmodel::BalancedDataSetName) &&
       report.IsDataReport()) ||
      state.QueryInput)
    return {};
  if (origin.TemporaryIndicatorTable || origin.SameUnitComparison)
    return {};
  if (state.SameUnitDataSet && !IsWritableSameUnitSet(state.DataSetName))
    return ReadonlyDataSetText;
  if (state.CurrentBbq.empty())
    return NoPeriodText;
  // Placed between the two checks: a pivot report needs a period but no current unit.
  if (origin.PivotReport)
    return {};
  if (state.CurrentUnitId.empty())
    return NoUnitText;
  const bool summaryRecord = state.CurrentUnitType == SummaryUnitType;
  // A null position passes the first branch, but is refused in the second because
  // IsSummaryInputCell answers false for it.
  if (!summaryRecord || report.IsUnitReportName() || report.IsBalancing()) {
    if (position && !state.RoundingBalance && InAnalysisArea(report, position->Row, position->Col))
      return AnalysisAreaCellText;
  } else if (!IsSummaryInputCell(report, position)) {
    return SummaryReportText;
  }
  if (report.IsPlanar() && report.D2GatherType == 1 && state.RoundingBalance && summaryRecord)
    return ListedTotalsText;
  return {};
}

} // namespace sheet::model
