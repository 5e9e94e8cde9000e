/*
 * Adjusts numeric cells by a number or by a formula typed as text. AdjustTextRefusal checks the
 * text, AdjustableSelectedCells or AdjustableRowCell finds the targets, and AdjustCellValues or
 * AdjustRowCellValue changes them. Text that parses as a number scales the old value; other text
 * is compiled and evaluated for each cell. Both paths report changes to the calculation through
 * CellChanged, after the new value is set.
 */
#include "totals/indicators/cell_adjust.h"

#include <cctype>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "totals/sums/magnitude_scale.h"

namespace totals {

namespace {

// The refusal message spells this limit out as "0.000001", so the two must be changed together.
constexpr double kAdjustLimit = 0.000001;

bool AdjustNumber(const std::string &text, double &value) {
  return rtl::TryStrToFloat(rtl::Trim(text), value);
}

// Gives the trailing digits of a name, "12" for "B12", or an empty text if there are none. The
// cast is needed because isdigit is undefined for negative char values, which bytes of non-ASCII
// text can have.
std::string CellRowDigits(const std::string &cellName) {
  std::size_t start = cellName.size();
  while (start > 0 && std::isdigit(static_cast<unsigned char>(cellName[start - 1])))
    --start;
  return cellName.substr(start);
}

bool IsAdjustableCell(taskmodel::TMainCell *main) {
  if (!main || main->IsLabel())
    return false;
  taskmodel::TDataCell *data = main->DataCell();
  return data && data->IsNumeric() && data->NeedAdjust();
}

} // namespace

// An empty result means accepted. Zero and negative numbers fall below the limit and are refused,
// while text that is no number passes here and is tested only when it is compiled.
std::string AdjustTextRefusal(const std::string &text) {
  double value = 0;
  if (AdjustNumber(text, value) && value < kAdjustLimit)
    return sheet::model::FillPlaceholders(AdjustTooSmallText, {"0.000001"});
  return {};
}

// The result is in row order, then column order, and holds pointers to the report's own cells, so
// it must not outlive them.
std::vector<taskmodel::TMainCell *> AdjustableSelectedCells(taskmodel::TReport &report) {
  std::vector<taskmodel::TMainCell *> cells;
  for (int row = 0; row < report.RowCount; ++row)
    for (int col = 0; col < report.ColCount; ++col) {
      if (!report.IsMainCellAt(row, col))
        continue;
      taskmodel::TCell *cell = report.CellAt(row, col);
      taskmodel::TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
      if (!main || !main->Selected)
        continue;
      if (IsAdjustableCell(main))
        cells.push_back(main);
    }
  return cells;
}

taskmodel::TMainCell *AdjustableRowCell(sheet::model::IPlanarGrid &grid) {
  taskmodel::TMainCell *cell = grid.CurrentCell();
  return IsAdjustableCell(cell) ? cell : nullptr;
}

// The cell must have a data cell, which is dereferenced without a test; AdjustableRowCell returns
// only such cells or null.
void AdjustRowCellValue(calc::TTaskCalc &calc, taskmodel::TReport &report,
                        sheet::model::IPlanarGrid &grid, taskmodel::TMainCell &cell,
                        const std::string &text) {
  taskmodel::TDataCell &data = *cell.DataCell();
  // Formulas read the row shown in the grid.
  auto cells = calc.Task().Context().WithValuesInCells(true);
  const std::string previous = rtl::Trim(grid.RowCellValue(data));
  double divisor = 0;
  std::string value;
  if (AdjustNumber(text, divisor)) {
    value = ScaledValueText(previous, divisor, data.Dec);
  } else {
    // "$" stands for the row of the adjusted cell: for cell "B12", "C$*2" becomes "C12*2".
    const std::string source = common::ReplaceAllText(text, "$", CellRowDigits(cell.CellName()));
    const std::string compiled = calc.CompileQuiet(report, source, "计算调整公式：" + source);
    if (compiled.empty() || calc::IsFailedCompile(compiled))
      throw rtl::Exception(AdjustRowFormulaText);
    value = rtl::Trim(calc.EvaluateFormula(report, compiled, &data));
  }
  // Compared as text, so "5" and "5.0" count as different; an equal value ends here with nothing
  // posted or written.
  if (value == previous)
    return;
  // The value goes into the grid before the calculation is told of it, and the row is posted only
  // after that.
  grid.SetRowCellValue(data, value);
  calc.CellChanged(report, data);
  grid.PostRow();
  grid.WriteTotalsRecord();
}

void AdjustCellValues(calc::TTaskCalc &calc, taskmodel::TReport &report,
                      const std::vector<taskmodel::TMainCell *> &cells, const std::string &text) {
  double divisor = 0;
  const bool number = AdjustNumber(text, divisor);
  std::vector<taskmodel::TDataCell *> changed;
  for (taskmodel::TMainCell *main : cells) {
    taskmodel::TDataCell &cell = *main->DataCell();
    std::string value;
    if (number) {
      value = ScaledValueText(rtl::Trim(cell.Value()), divisor, cell.Dec);
    } else {
      const std::string source = common::ReplaceAllText(text, "$", CellRowDigits(main->CellName()));
      const std::string compiled = calc.CompileQuiet(report, source, "计算调整公式:" + source);
      if (compiled.empty() || calc::IsFailedCompile(compiled))
        throw rtl::Exception(AdjustFormulaText);
      value = rtl::Trim(calc.EvaluateFormula(report, compiled, &cell));
    }
    cell.SetValue(value);
    changed.push_back(&cell);
  }
  // Runs after the first loop so that CellChanged is first called when all the cells hold their
  // new values.
  for (taskmodel::TDataCell *cell : changed)
    calc.CellChanged(report, *cell);
}

} // namespace totals
