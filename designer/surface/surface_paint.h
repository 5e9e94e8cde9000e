// Painting a sheet's design surface, in its order: while a task loads only
// information tables paint; a list-query sheet first writes where its
// indicators come from; then the model's painter (over the runtime's sheet
// painter) draws the grid cells and the header and footer objects inside
// the paint rectangle and the marks; then the outline of a drag (the
// rubber band of states 10 and 11, the table line of state 9) is drawn
// with a not-xor pen, so drawing it again removes it. After painting, the sheet's extent decides
// the scroll ranges; header variables named after themselves do not count.
#pragma once

#include <QPainter>

#include <string>

#include "designer/model/model_grid_paint.h"
#include "designer/surface/sheet_surface.h"
#include "taskmodel/cells/sheet_cell.h"

namespace designer::surface {

inline constexpr const char *ListQuerySourcesText = "指标来源于基本表和变长表:";
inline constexpr const char *ListQueryAllSheetsText = "指标全部来自数据报表";

// Named "HH100", or its data definition holds "@<name>@" (letter case
// ignored): drawn as "@@<name>" and left out of the extent.
bool IsSelfNamedVariable(taskmodel::THeadMainCell &cell);

// The grid from (0, 0) widened by every header and footer object but the
// self-named variables, its right edge moved by the grid's left origin and
// its bottom by 3.
taskmodel::TRect SheetExtent(const TSheetSurface &surface);

struct TScrollRanges {
  int Horizontal = 0;
  int Vertical = 0;
};
// The larger of extent + half the client and the form + 50, each way.
TScrollRanges ScrollRangesFor(const taskmodel::TRect &extent, int clientWidth, int clientHeight,
                              int formWidth, int formHeight);

// The rectangle the next paint covers, in sheet coordinates: the pending
// repaint when set, else the client area moved by the scroll positions and
// grown by 3.
taskmodel::TRect PaintRectOf(const TSheetSurface &surface, int clientWidth, int clientHeight);

// Paints on a painter whose origin is the sheet's (the caller translates by
// minus the scroll positions): the sheet in its display mode with the
// formula dialog's marks and its header and footer objects (`objects`
// gives their selection state), through the model's painter. `sources` is
// a list-query sheet's source list. False when nothing was painted (a
// task is loading and the sheet is no information table). The pending
// repaint is emptied.
bool PaintSurface(QPainter &painter, TSheetSurface &surface, const taskmodel::TRect &paintRect,
                  bool taskLoading, const std::string &sources = {},
                  const model::TGridPaintOptions &objects = {});

} // namespace designer::surface
