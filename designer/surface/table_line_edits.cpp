#include "designer/surface/table_line_edits.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "designer/model/model_formula_tags.h"
#include "designer/model/model_grid.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

using model::TRPCell;
using model::TRPdatagrid;

namespace {

// The seams of one direction: seam i lies after line i (0 before the
// first).
std::vector<int> Seams(int origin, const std::vector<std::int32_t> &sizes, int count) {
  std::vector<int> seams{origin};
  for (int i = 0; i < count; ++i)
    seams.push_back(seams.back() + sizes[static_cast<std::size_t>(i)]);
  return seams;
}

int NearestSeam(const std::vector<int> &seams, int at) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(seams.size()); ++i)
    if (std::abs(seams[static_cast<std::size_t>(i)] - at) <
        std::abs(seams[static_cast<std::size_t>(best)] - at))
      best = i;
  return best;
}

// One direction of the grid: rows when the seam is horizontal.
struct TSeamAxis {
  bool Horizontal;
  TRPCell *At(const TRPdatagrid &grid, int along, int across) const {
    return Horizontal ? grid.Cell(along, across) : grid.Cell(across, along);
  }
  std::uint8_t Far() const { return Horizontal ? model::edBottom : model::edRight; }
  std::uint8_t Near() const { return Horizontal ? model::edTop : model::edLeft; }
};

void AddEdges(TRPCell &cell, std::uint8_t bits) {
  cell.SetEdges(static_cast<std::uint8_t>(cell.Edges() | bits));
}

} // namespace

int DrawTableLine(model::TRPForm &sheet, taskmodel::TPoint from, taskmodel::TPoint to,
                  const taskmodel::TLineRecord &style) {
  TRPdatagrid &grid = sheet.Grid();
  const int dx = std::abs(to.X - from.X), dy = std::abs(to.Y - from.Y);
  if (std::max(dx, dy) < MinTableLinePixels || grid.Rows() < 1 || grid.Cols() < 1)
    return tlNothing;
  const TSeamAxis axis{dx >= dy};
  const taskmodel::TReport &report = sheet.Report();
  const taskmodel::TPoint origin = grid.Origin();
  const std::vector<int> rowSeams = Seams(origin.Y, report.RowHeights, grid.Rows());
  const std::vector<int> colSeams = Seams(origin.X, report.ColWidths, grid.Cols());
  const std::vector<int> &seams = axis.Horizontal ? rowSeams : colSeams;
  const std::vector<int> &cross = axis.Horizontal ? colSeams : rowSeams;
  const int seam = NearestSeam(seams, axis.Horizontal ? from.Y : from.X);
  const int lineCount = axis.Horizontal ? grid.Rows() : grid.Cols();
  const int lo = axis.Horizontal ? std::min(from.X, to.X) : std::min(from.Y, to.Y);
  const int hi = axis.Horizontal ? std::max(from.X, to.X) : std::max(from.Y, to.Y);
  bool split = false, changed = false;
  for (int j = 1; j < static_cast<int>(cross.size()); ++j) {
    const int middle =
        (cross[static_cast<std::size_t>(j - 1)] + cross[static_cast<std::size_t>(j)]) / 2;
    if (middle < lo || middle > hi)
      continue;
    TRPCell *before = seam >= 1 ? axis.At(grid, seam, j) : nullptr;
    TRPCell *after = seam < lineCount ? axis.At(grid, seam + 1, j) : nullptr;
    if (before && after && !(before->Edges() & axis.Far())) {
      // The seam runs through a block: it becomes two along the seam.
      int mr, mc, fr, fc;
      grid.MergedBounds(before->Row(), before->Col(), mr, mc, fr, fc);
      const int first = axis.Horizontal ? mc : mr, last = axis.Horizontal ? fc : fr;
      for (int k = first; k <= last; ++k) {
        AddEdges(*axis.At(grid, seam, k), axis.Far());
        AddEdges(*axis.At(grid, seam + 1, k), axis.Near());
      }
      TRPCell &newMain = *axis.At(grid, seam + 1, first);
      newMain.SetKind(model::ckFixed);
      newMain.ApplyScheme();
      split = true;
    }
    if (before) {
      TRPCell &main = *before->MainCell();
      (axis.Horizontal ? main.BottomLine() : main.RightLine()) = style;
    }
    if (after) {
      TRPCell &main = *after->MainCell();
      (axis.Horizontal ? main.TopLine() : main.LeftLine()) = style;
    }
    changed = true;
  }
  if (!changed)
    return tlNothing;
  sheet.Report().AfterLoad();
  if (sheet.CellIndexing())
    sheet.RebuildCellIdIndex();
  sheet.SetModified(true);
  if (split)
    model::FollowCellTags(sheet);
  return split ? tlCellsSplit : tlLinesChanged;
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
  const bool near[] = {p.X - r.Left <= 5, r.Right - p.X <= 5, p.Y - r.Top <= 5,
                       r.Bottom - p.Y <= 5};
  for (int side = 1; side <= 4; ++side)
    if (near[side - 1] && ErasableSide(grid, row, col, side, segment))
      return side;
  return 0;
}

} // namespace designer::surface
