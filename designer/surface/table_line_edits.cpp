/*
 * Turns mouse strokes on a sheet into changes of its table lines, and decides which side of a
 * block an erasing stroke may take away. Drawing straightens the stroke, hands it to the grid and
 * translates the grid's answer into the surface's result codes. For erasing, SideNearPoint looks
 * for the sides close to the mouse and asks ErasableSide about each, which also gives the segment.
 * These two only read the grid; removing the line is left to the caller.
 */
#include "designer/surface/table_line_edits.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "designer/model/model_grid.h"
#include "designer/model/model_grid_lines.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

using model::TRPCell;
using model::TRPdatagrid;

int DrawTableLine(model::TRPForm &sheet, taskmodel::TPoint from, taskmodel::TPoint to,
                  const taskmodel::TLineRecord &style) {
  TRPdatagrid &grid = sheet.Grid();
  const int dx = std::abs(to.X - from.X), dy = std::abs(to.Y - from.Y);
  // The longer extent decides: a stroke 9 pixels wide and 4 high draws nothing, one 10 wide does.
  if (std::max(dx, dy) < MinTableLinePixels || grid.Rows() < 1 || grid.Cols() < 1)
    return tlNothing;
  // The mouse keeps the line on its axis; the grid's tool takes only
  // straight lines.
  if (dx >= dy)
    to.Y = from.Y;
  else
    to.X = from.X;
  // A stroke from (20, 50) to (90, 57) reaches the grid as (20, 50) to (90, 50); equal extents
  // count as horizontal.
  switch (model::DrawGridLine(grid, from, to, style)) {
  case model::glBorders:
    return tlLinesChanged;
  case model::glInserted:
    return tlCellsSplit;
  default:
    return tlNothing;
  }
}

bool ErasableSide(const TRPdatagrid &grid, int row, int col, int side, taskmodel::TRect &segment) {
  const TRPCell *cell = grid.Cell(row, col);
  if (!cell || side < 1 || side > 4)
    return false;
  int mr, mc, fr, fc;
  grid.MergedBounds(row, col, mr, mc, fr, fc);
  const std::uint8_t bit = side == 1   ? model::edLeft
                           : side == 2 ? model::edRight
                           : side == 3 ? model::edTop
                                       : model::edBottom;
  if (!(cell->Edges() & bit))
    return false;
  // The neighbour across the side, and the run of positions along it.
  const bool vertical = side <= 2;
  const int at = side == 1 ? mc - 1 : side == 2 ? fc + 1 : side == 3 ? mr - 1 : fr + 1;
  if (at < 1 || at > (vertical ? grid.Cols() : grid.Rows()))
    return false;
  const int first = vertical ? mr : mc, last = vertical ? fr : fc;
  const int inner = side == 1 ? mc : side == 2 ? fc : side == 3 ? mr : fr;
  const std::uint8_t sideNear = vertical ? model::edTop : model::edLeft;
  const std::uint8_t sideFar = vertical ? model::edBottom : model::edRight;
  for (int k = first; k <= last; ++k) {
    // The first position compares both ends and later ones just the far end, since each near end
    // was the previous far end. For a block over rows 2 to 4, a neighbour with a line below row 2
    // that the block lacks there fails at k = 2.
    const std::uint8_t bits = k == first ? sideNear | sideFar : sideFar;
    const TRPCell *in = vertical ? grid.Cell(k, inner) : grid.Cell(inner, k);
    const TRPCell *out = vertical ? grid.Cell(k, at) : grid.Cell(at, k);
    if ((in->Edges() & bits) != (out->Edges() & bits))
      return false;
  }
  const taskmodel::TRect r = grid.CellRect(row, col);
  segment = side == 1   ? taskmodel::TRect{r.Left, r.Top, r.Left, r.Bottom}
            : side == 2 ? taskmodel::TRect{r.Right, r.Top, r.Right, r.Bottom}
            : side == 3 ? taskmodel::TRect{r.Left, r.Top, r.Right, r.Top}
                        : taskmodel::TRect{r.Left, r.Bottom, r.Right, r.Bottom};
  return true;
}

int SideNearPoint(const TRPdatagrid &grid, int row, int col, taskmodel::TPoint p,
                  taskmodel::TRect &segment) {
  const taskmodel::TRect r = grid.CellRect(row, col);
  // The distances have no lower bound, so the point is expected to lie inside the cell.
  const bool near[] = {p.X - r.Left <= 5, r.Right - p.X <= 5, p.Y - r.Top <= 5,
                       r.Bottom - p.Y <= 5};
  for (int side = 1; side <= 4; ++side)
    if (near[side - 1] && ErasableSide(grid, row, col, side, segment))
      return side;
  return 0;
}

} // namespace designer::surface
