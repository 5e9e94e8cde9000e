// The horizontal list (kind 4): the report's last columns, from its
// FirstBlockCol on, are one block of cells; the list analysis runs over
// the report and each record it lists is laid into a copy of the block
// appended to the right, in the order of the key cell's indicator. With
// TotalBlock the definition's own block stays as the totals block: its
// numeric cells add the same cell of every record block (not the totals
// record's block, which would count everything twice), computed in the
// report's second phase.
//
// Life cycle: one builder per run on a report the caller made for it (a
// copy of the definition); Setup, then Compute. A block that is not
// closed by cell edges, or is one merged cell, cannot be repeated:
// Compute gives false and the report keeps the blocks made so far.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace calc {
class TCalcReport;
class TTaskCalc;
} // namespace calc
namespace taskmodel {
class TCell;
class THoriList;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *HoriTotalCaption = "合计";

class THoriListCalcFactory {
public:
  explicit THoriListCalcFactory(calc::TTaskCalc &calc) : Calc(calc) {}

  // Only for a horizontal list with its list object; false otherwise.
  bool Setup(calc::TCalcReport &report);
  bool Compute(std::function<std::vector<long>()> selected = nullptr);
  // Appends a copy of the columns from `lastCol` to the last one; false
  // when they are not closed by cell edges or are one merged cell.
  bool AddBlock(int &lastCol);
  // The position in block `block` that stands where `position` stands in
  // the definition's block; nullptr outside it.
  taskmodel::TCell *BlockCell(const taskmodel::TCell &position, int block) const;

  calc::TTaskCalc &Calc;
  calc::TCalcReport *Report = nullptr;
  taskmodel::THoriList *ListObj = nullptr;
  int FirstCol = 0;
  int BlockWidth = 0;
  // Row and column of every data cell with a linked object, in data-cell
  // order.
  std::vector<std::pair<int, int>> BoundCells;
};

inline constexpr const char *HoriReportName = "sub_Hor";

// The horizontal list computed into a copy of its definition, a temporary
// report named "sub_Hor" with the first free number, registered with the
// task (report list and index, never in the task file) and marked
// changed; nullptr when the definition is no horizontal list or its block
// cannot be repeated (the copy is discarded, the sheet keeps the
// definition). The list calculation's exceptions pass on.
calc::TCalcReport *MakeHoriListReport(calc::TTaskCalc &calc, calc::TCalcReport &definition,
                                      std::function<std::vector<long>()> selected = nullptr);

} // namespace analysis
