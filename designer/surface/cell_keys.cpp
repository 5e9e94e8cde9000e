/*
 * Holds the decisions behind the surface's keys and scrolling, with no window code. The grid works
 * out where a move lands, plain arithmetic gives the scroll change, and deletion edits the cells
 * of the selection directly. The one piece of state kept here is the process-wide scroll flag.
 * Deletion tries to open an undo operation first and, if that worked, closes it by commit or
 * cancel once the cells are done.
 */
#include "designer/surface/cell_keys.h"

#include "designer/model/model_sheet.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

namespace {
bool scrollChangeAllowed = true;
}

bool ScrollChangeAllowed() {
  return scrollChangeAllowed;
}

void SetScrollChangeAllowed(bool allowed) {
  scrollChangeAllowed = allowed;
}

bool CellMoveTarget(const model::TRPdatagrid &grid, TMoveKey key, int row, int col, int &toRow,
                    int &toCol) {
  switch (key) {
  case TMoveKey::Tab:
  case TMoveKey::Right:
    return grid.NextRight(row, col, toRow, toCol);
  case TMoveKey::Left:
    return grid.NextLeft(row, col, toRow, toCol);
  case TMoveKey::Down:
    return grid.NextDown(row, col, toRow, toCol);
  case TMoveKey::Up:
    return grid.NextUp(row, col, toRow, toCol);
  case TMoveKey::Home:
    grid.MainCellOf(row, 1, toRow, toCol);
    return true;
  case TMoveKey::End:
    grid.MainCellOf(row, grid.Cols(), toRow, toCol);
    return true;
  }
  return false;
}

taskmodel::TPoint RevealShift(const taskmodel::TRect &rect, int clientWidth, int clientHeight,
                              int margin) {
  taskmodel::TPoint shift{0, 0};
  // The near edge is tested first, so a rect past both edges is brought to its left side. In a
  // client 100 wide with margin 2, Right 130 gives 32 and Left -5 gives -7.
  if (rect.Left < 0)
    shift.X = rect.Left - margin;
  else if (rect.Right > clientWidth)
    shift.X = rect.Right - clientWidth + margin;
  if (rect.Top < 0)
    shift.Y = rect.Top - margin;
  else if (rect.Bottom > clientHeight)
    shift.Y = rect.Bottom - clientHeight + margin;
  return shift;
}

bool DeleteIndicatorBindings(model::TRPForm &sheet) {
  const int kind = sheet.SheetKind();
  if (kind != model::skListQuery && kind != model::skHoriList && kind != model::skFloatStat)
    return false;
  taskmodel::TundoFactory &undo = taskmodel::GetUndoFactory();
  undo.Description = kind == model::skFloatStat ? DeleteFloatingUndoText : DeleteIndicatorsUndoText;
  bool recording = false;
  try {
    undo.BeginOperation();
    recording = true;
  } catch (const rtl::Exception &) {
    // No undo kind serves the name: the bindings go without a step.
  }
  const model::TRPdatagrid &grid = sheet.Grid();
  const model::TSel sel = grid.SelectionOrBlock();
  bool removed = false;
  for (int row = sel.Top; row <= sel.Bottom; ++row)
    for (int col = sel.Left; col <= sel.Right; ++col) {
      // A merged block counts once, through its main cell.
      if (!grid.IsMainCell(row, col))
        continue;
      model::TRPCell *cell = grid.Cell(row, col);
      taskmodel::TDataCell *def = cell && !cell->IsFixed() ? cell->Data().Def() : nullptr;
      if (!def || !def->LinkedObject)
        continue;
      // Recorded before the reset, so that the step holds the cell with its binding.
      if (recording)
        cell->RecordUndo();
      def->LinkedObject.reset();
      removed = true;
    }
  if (recording) {
    if (removed)
      undo.Commit();
    else
      undo.Cancel();
  }
  if (removed)
    sheet.SetModified(true);
  return removed;
}

} // namespace designer::surface
