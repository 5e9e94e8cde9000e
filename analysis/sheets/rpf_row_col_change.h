// Inserting and deleting whole rows and columns of a generated (calculated)
// report, with every cell formula, the evaluation order and the merged
// blocks following the moved cells.
//
// After each change the report's cell lists are rebuilt, every formula is
// rewritten for the change and compiled again, and the evaluation order is
// shifted. A reference into a deleted stretch does not slide onto the cell
// that moved in: it becomes InvalidCellRefText, so the formula no longer
// compiles (its compiled form is empty) and the cell stays uncomputed
// rather than reading a neighbour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace calc {
class TCalcReport;
class TTaskCalc;
} // namespace calc
namespace taskmodel {
class TCell;
class TDataCell;
class TMainCell;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *InvalidCellRefText = "无效表元";
inline constexpr const char *AdjustFormulaTitle = "调整公式";
inline constexpr const char *AdjustedFormulaTitle = "调整后公式:";

// A formula's same-report cell references moved for `count` rows or
// columns inserted (count > 0) or deleted (count < 0) at `position`
// (0-based); references into a deleted stretch become InvalidCellRefText.
// A text that does not tokenise comes back unchanged.
std::string AdjustFormula(calc::TTaskCalc &calc, calc::TCalcReport &report,
                          const std::string &formula, bool rows, int count, int position);

class TRpfRowColChange {
public:
  TRpfRowColChange(calc::TTaskCalc &calc, calc::TCalcReport &report)
      : Calc(calc), Report(&report) {}

  void Clear() { NewCells.clear(); }
  // Inserts `count` columns at the position (before) or after it.
  void ShiftLines(int position, bool before, int count);
  // Inserts `count` rows at the position (before) or after it; a position
  // past the last row appends. False, without adjusting, when one fails.
  bool InsertRows(int position, bool before, int count);
  // False when the position lies outside the grid; the count is cut to
  // the lines that remain.
  bool DeleteColumns(int position, int count);
  bool DeleteRows(int position, int count);

  std::vector<taskmodel::TCell *> NewCells;
  int Position = 0;
  int Count = 0;
  bool ByRows = false;
  std::vector<taskmodel::TDataCell *> FormulaCells;
  calc::TTaskCalc &Calc;
  calc::TCalcReport *Report;

private:
  void InsertColumn(int col);
  bool InsertRow(int row);
  bool DeleteLines(int position, int count, bool rows);
  void Adjust();
};

} // namespace analysis
