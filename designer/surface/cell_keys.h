// The keyboard rules of the design surface, without its window: which
// current cell a moving key leads to (moves wrap at the grid's edges and
// step over merged blocks), how far the surface scrolls to show a cell,
// and the process-wide switch that holds scroll changes back while an
// in-place editor takes the focus.
#pragma once

#include "designer/model/model_grid.h"
#include "taskmodel/model/model_stream.h"

namespace designer::surface {

// While false the surface changes no scroll position of its own accord
// (an editor that gets the focus must not scroll the sheet); the scroll
// bars, the wheel and the moving keys set it again. True at start.
bool ScrollChangeAllowed();
void SetScrollChangeAllowed(bool allowed);

// The keys that move the current cell (on release).
enum class TMoveKey { Tab, Right, Left, Down, Up, Home, End };

// The main cell the key leads to from (row, col); false when nothing
// moves (Right or Tab on a block that reaches the last column while col
// is not the last one).
bool CellMoveTarget(const model::TRPdatagrid &grid, TMoveKey key, int row, int col, int &toRow,
                    int &toCol);

// The scroll change that shows `rect` (client coordinates) in a client of
// that size with `margin` pixels to spare: 2 for the moving keys, 10 for
// commands.
taskmodel::TPoint RevealShift(const taskmodel::TRect &rect, int clientWidth, int clientHeight,
                              int margin);

// Delete on a list query, horizontal list or floating statistics sheet:
// every main cell of the block selection (the current cell without one)
// drops its indicator binding, all in one undo step "删除指标" ("删除浮动设置"
// on a floating statistics sheet) that stays only when something was
// removed. True when one was.
inline constexpr const char *DeleteIndicatorsUndoText = "删除指标";
inline constexpr const char *DeleteFloatingUndoText = "删除浮动设置";
bool DeleteIndicatorBindings(model::TRPForm &sheet);

} // namespace designer::surface
