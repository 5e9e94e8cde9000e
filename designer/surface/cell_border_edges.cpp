#include "designer/surface/cell_border_edges.h"

#include <vector>

#include "designer/model/model_cell.h"

namespace designer::surface {

namespace {

bool SameLine(const taskmodel::TLineRecord &a, const taskmodel::TLineRecord &b) {
  return a.Color == b.Color && a.Width == b.Width && a.Style == b.Style;
}

taskmodel::TLineRecord &SideOf(model::TRPCell &cell, int side) {
  switch (side) {
  case beLeft:
    return cell.LeftLine();
  case beRight:
    return cell.RightLine();
  case beTop:
    return cell.TopLine();
  default:
    return cell.BottomLine();
  }
}

// The common line of one side along the rectangle, else no line.
taskmodel::TLineRecord CommonSide(const model::TRPdatagrid &grid, const model::TSel &rect,
                                  int side) {
  const bool vertical = side == beLeft || side == beRight;
  const int fixed = side == beLeft    ? rect.Left
                    : side == beRight ? rect.Right
                    : side == beTop   ? rect.Top
                                      : rect.Bottom;
  const int from = vertical ? rect.Top : rect.Left;
  const int to = vertical ? rect.Bottom : rect.Right;
  bool first = true;
  taskmodel::TLineRecord line = NoBorderLine;
  for (int i = from; i <= to; ++i) {
    model::TRPCell *cell = vertical ? grid.Cell(i, fixed) : grid.Cell(fixed, i);
    if (!cell)
      continue;
    const taskmodel::TLineRecord &own = SideOf(*cell, side);
    if (first)
      line = own;
    else if (!SameLine(line, own))
      return NoBorderLine;
    first = false;
  }
  return line;
}

// Sets the side of the main cell at (row, col), and the facing side of
// the main cell across it when that lies in the grid.
// Most cells of a sheet are blocks of their own: no search for those.
model::TRPCell *MainOf(model::TRPCell *cell) {
  return cell->IsMainCell() ? cell : cell->MainCell();
}

// Records a cell once: the main cells within the rectangle the caller
// recorded already, those outside it here.
void RecordOnce(model::TRPCell &cell, const model::TSel &rect,
                std::set<const model::TRPCell *> &recorded) {
  const bool inside = cell.Row() >= rect.Top && cell.Row() <= rect.Bottom &&
                      cell.Col() >= rect.Left && cell.Col() <= rect.Right;
  if (!inside && recorded.insert(&cell).second)
    cell.RecordUndo();
}

void WriteSide(model::TRPdatagrid &grid, const model::TSel &rect, int row, int col, int side,
               const taskmodel::TLineRecord &line, std::set<const model::TRPCell *> &recorded) {
  model::TRPCell *cell = grid.Cell(row, col);
  if (!cell)
    return;
  model::TRPCell *main = MainOf(cell);
  RecordOnce(*main, rect, recorded);
  SideOf(*main, side) = line;
  const int r = side == beTop ? row - 1 : side == beBottom ? row + 1 : row;
  const int c = side == beLeft ? col - 1 : side == beRight ? col + 1 : col;
  if (r < 1 || c < 1 || r > grid.Rows() || c > grid.Cols())
    return;
  model::TRPCell *other = grid.Cell(r, c);
  if (!other || (other = MainOf(other)) == main)
    return;
  RecordOnce(*other, rect, recorded);
  const int facing = side == beLeft    ? beRight
                     : side == beRight ? beLeft
                     : side == beTop   ? beBottom
                                       : beTop;
  SideOf(*other, facing) = line;
}

} // namespace

void TBordersdef::SetLine(int edge, const taskmodel::TLineRecord &line) {
  if (!HasEdge(edge))
    return;
  Lines.at(static_cast<std::size_t>(edge - 1)) = line;
  Changed.at(static_cast<std::size_t>(edge - 1)) = true;
}

bool TBordersdef::BordersChanged() const {
  for (const bool changed : Changed)
    if (changed)
      return true;
  return false;
}

TBordersdef BordersOf(const model::TRPdatagrid &grid, const model::TSel &rect, bool block) {
  TBordersdef def;
  def.Block = block;
  for (int side = beLeft; side <= beBottom; ++side)
    def.Lines.at(static_cast<std::size_t>(side - 1)) = CommonSide(grid, rect, side);
  def.Lines[beInnerH - 1] = NoBorderLine;
  def.Lines[beInnerV - 1] = NoBorderLine;
  return def;
}

void ApplyBorders(model::TRPdatagrid &grid, const model::TSel &rect, const TBordersdef &def,
                  std::set<const model::TRPCell *> &recorded) {
  if (!def.BordersChanged())
    return;
  const bool innerH = def.EdgeChanged(beInnerH) && def.HasEdge(beInnerH);
  const bool innerV = def.EdgeChanged(beInnerV) && def.HasEdge(beInnerV);
  // An inner line between two blocks: the lower (right) one's top (left)
  // side and the facing side of the one above (before) it.
  const auto writeInner = [&](model::TRPCell &main, model::TRPCell &other, int side, int facing,
                              const taskmodel::TLineRecord &line) {
    RecordOnce(main, rect, recorded);
    SideOf(main, side) = line;
    RecordOnce(other, rect, recorded);
    SideOf(other, facing) = line;
  };
  // The main cells of the row above, by column of the rectangle: each
  // position is looked up once.
  const std::size_t width = rect.Right >= rect.Left ? std::size_t(rect.Right - rect.Left + 1) : 0;
  std::vector<model::TRPCell *> above(width, nullptr), row(width, nullptr);
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    model::TRPCell *before = nullptr;
    for (int c = rect.Left; c <= rect.Right; ++c) {
      const auto write = [&](int edge, int side, bool along) {
        if (along && def.EdgeChanged(edge) && def.HasEdge(edge))
          WriteSide(grid, rect, r, c, side, def.Line(edge), recorded);
      };
      write(beTop, beTop, r == rect.Top);
      write(beBottom, beBottom, r == rect.Bottom);
      write(beLeft, beLeft, c == rect.Left);
      write(beRight, beRight, c == rect.Right);
      // Inside a merged block the positions share one main cell, which
      // keeps its own outer lines.
      model::TRPCell *cell = grid.Cell(r, c);
      model::TRPCell *main = cell ? MainOf(cell) : nullptr;
      model::TRPCell *up = r > rect.Top ? above[std::size_t(c - rect.Left)] : nullptr;
      if (innerH && main && up && up != main)
        writeInner(*main, *up, beTop, beBottom, def.Line(beInnerH));
      if (innerV && main && before && before != main)
        writeInner(*main, *before, beLeft, beRight, def.Line(beInnerV));
      row[std::size_t(c - rect.Left)] = main;
      before = main;
    }
    above.swap(row);
  }
}

} // namespace designer::surface
