/*
 * Gathers the cells a cross-task fetch would fill and tests whether they may take one.
 * CanGetTaskCells walks the list from CollectSelectedCells and stops at the first cell it refuses,
 * so at most one message appears. A selection without main cells passes.
 */
#include "designer/surface/task_cell_fetch.h"

#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_shell_seams.h"

namespace designer::surface {

std::vector<model::TRPCell *> CollectSelectedCells(const model::TRPdatagrid &grid) {
  std::vector<model::TRPCell *> cells;
  const model::TSel sel = grid.SelectionOrBlock();
  for (int row = sel.Top; row <= sel.Bottom; ++row)
    for (int col = sel.Left; col <= sel.Right; ++col)
      if (model::TRPCell *cell = grid.Cell(row, col); cell && cell->IsMainCell())
        cells.push_back(cell);
  return cells;
}

bool CanGetTaskCells(const model::TRPdatagrid &grid, bool messages) {
  for (const model::TRPCell *cell : CollectSelectedCells(grid)) {
    const char *refusal = nullptr;
    if (cell->IsFixed())
      refusal = FixedCellNoFormulaText;
    else if (const char type = cell->Data().DataKind(); type != 'I' && type != 'N')
      refusal = NumericOnlyFetchText;
    if (refusal) {
      if (messages)
        model::ShowErrorTopmost(refusal);
      return false;
    }
  }
  return true;
}

} // namespace designer::surface
