#include "designer/surface/cell_keys.h"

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

} // namespace designer::surface
