// Table lines drawn and erased with the mouse. Drawing is the grid's line
// tool (`model::DrawGridLine`): near a row or column edge it sets the lines
// of the blocks along it, splitting blocks the edge crosses, inside a row
// or column it cuts it in two; erasing a side of a block joins the block
// with its neighbour when the two make a rectangle. The caller opens the
// undo operation and records the sheet first.
#pragma once

#include "designer/model/model_sheet.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/model/model_stream.h"

namespace designer::surface {

// Lines shorter than this draw nothing.
inline constexpr int MinTableLinePixels = 10;

enum : int { tlNothing = 0, tlLinesChanged = 1, tlCellsSplit = 2 };
// A line from `from` to `to` (sheet pixels) along its longer extent:
// tlLinesChanged when block lines were set, tlCellsSplit when a row or
// column was cut in two.
int DrawTableLine(model::TRPForm &sheet, taskmodel::TPoint from, taskmodel::TPoint to,
                  const taskmodel::TLineRecord &style);

// Whether the side (1 left, 2 right, 3 top, 4 bottom) of the cell's block
// can be erased: the cell carries that edge, it is not the grid's own edge,
// and the blocks on both sides have matching edges along it. `segment` is
// that side of the block in sheet pixels.
bool ErasableSide(const model::TRPdatagrid &grid, int row, int col, int side,
                  taskmodel::TRect &segment);

// Within 5 pixels inside an edge of the cell's own rectangle: the sides in
// the order left, right, top, bottom, the first that `erasable` accepts; 0
// when none.
int SideNearPoint(const model::TRPdatagrid &grid, int row, int col, taskmodel::TPoint sheetPoint,
                  taskmodel::TRect &segment);

} // namespace designer::surface
