/*
 * Turns a drawn line into border or row and column changes, and prepares text spans and record
 * layouts on the same grid. DrawGridLine finds which line of the grid the stroke touches, then
 * hands over to SetEdgeLines for an edge or CutLine for an interior. Both first call Snap to turn
 * pixels into a range of positions, change the edge bits, call the report's AfterLoad, and only
 * then set up new blocks and pens. TLineAxis swaps rows and columns so that one body of code
 * serves both directions. Edits that go through end in FinishStructureEdit, which the code calls
 * once, after the last change.
 */
#include "designer/model/model_grid_lines.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// A line cutting rows (horizontal) or columns (vertical): "lines" are the
// rows it lies between or cuts, "across" the columns it runs along.
struct TLineAxis {
  bool Horizontal;

  int Lines(const TRPdatagrid &g) const { return Horizontal ? g.Rows() : g.Cols(); }
  int Across(const TRPdatagrid &g) const { return Horizontal ? g.Cols() : g.Rows(); }
  // Positions count from 1. At(g, 3, 2) is row 3, column 2 for a horizontal line, but row 2,
  // column 3 for a vertical one.
  TRPCell *At(const TRPdatagrid &g, int line, int a) const {
    return Horizontal ? g.Cell(line, a) : g.Cell(a, line);
  }
  int LineSize(const TRPdatagrid &g, int line) const {
    return Horizontal ? g.RowHeight(line) : g.ColWidth(line);
  }
  int AcrossSize(const TRPdatagrid &g, int a) const {
    return Horizontal ? g.ColWidth(a) : g.RowHeight(a);
  }
  int LineOrigin(const TRPdatagrid &g) const { return Horizontal ? g.Origin().Y : g.Origin().X; }
  int AcrossOrigin(const TRPdatagrid &g) const { return Horizontal ? g.Origin().X : g.Origin().Y; }
  void SetLineSize(TRPdatagrid &g, int line, int size) const {
    if (Horizontal)
      g.SetRowHeights(line, line, size);
    else
      g.SetColWidths(line, line, size);
  }
  bool InsertAfter(TRPdatagrid &g, int line) const {
    return Horizontal ? g.InsertRows(line, 1, false) : g.InsertCols(line, 1, false);
  }
  // Edge bits: the line's own sides, then the sides along it.
  std::uint8_t Near() const { return Horizontal ? edTop : edLeft; }
  std::uint8_t Far() const { return Horizontal ? edBottom : edRight; }
  std::uint8_t SideNear() const { return Horizontal ? edLeft : edTop; }
  std::uint8_t SideFar() const { return Horizontal ? edRight : edBottom; }
  // Pens belong to the block, while edge bits belong to each position, so callers pass a main cell
  // to these four accessors.
  taskmodel::TLineRecord &NearLine(TRPCell &c) const {
    return Horizontal ? c.TopLine() : c.LeftLine();
  }
  taskmodel::TLineRecord &FarLine(TRPCell &c) const {
    return Horizontal ? c.BottomLine() : c.RightLine();
  }
  taskmodel::TLineRecord &SideNearLine(TRPCell &c) const {
    return Horizontal ? c.LeftLine() : c.TopLine();
  }
  taskmodel::TLineRecord &SideFarLine(TRPCell &c) const {
    return Horizontal ? c.RightLine() : c.BottomLine();
  }
};

std::uint8_t EdgesOf(const TLineAxis &axis, const TRPdatagrid &grid, int line, int a) {
  const TRPCell *cell = axis.At(grid, line, a);
  return cell ? cell->Edges() : std::uint8_t{edSingle};
}

// The across position whose span holds the pixel; 0 when none does.
int AcrossAt(const TLineAxis &axis, const TRPdatagrid &grid, int pixel) {
  // Spans are half open: with origin 0 and widths 50 and 50, pixel 49 gives 1, pixel 50 gives 2
  // and pixel 100 gives 0.
  int start = axis.AcrossOrigin(grid);
  for (int a = 1; a <= axis.Across(grid); ++a) {
    const int end = start + axis.AcrossSize(grid, a);
    if (pixel >= start && pixel < end)
      return a;
    start = end;
  }
  return 0;
}

// Fills first and last with an inclusive range; when it returns false they may hold no usable
// position, so callers must stop there.
bool Snap(const TLineAxis &axis, const TRPdatagrid &grid, bool raw, bool extend, int line, int p1,
          int p2, int &first, int &last) {
  const int a = std::min(p1, p2), b = std::max(p1, p2);
  const int start = axis.AcrossOrigin(grid), n = axis.Across(grid);
  if (n < 1 || b < start)
    return false;
  // An end before the grid is pulled in to position 1, but a line that starts past the far side
  // covers nothing and is turned down below.
  first = a < start ? 1 : AcrossAt(axis, grid, a);
  if (first == 0)
    return false;
  last = AcrossAt(axis, grid, b);
  // The test on b above has ruled out a pixel before the grid, so 0 here means past the far side.
  if (last == 0)
    last = n;
  if (extend) {
    // Both walks look only at this line's own edge bits and stop at the grid's limits, so a merged
    // block is taken whole or not at all.
    while (last < n && !(EdgesOf(axis, grid, line, last) & axis.SideFar()))
      ++last;
    while (first > 1 && !(EdgesOf(axis, grid, line, first) & axis.SideNear()))
      --first;
  } else if (!raw && line > 1) {
    const auto meets = [&](int at, std::uint8_t bit) {
      return ((EdgesOf(axis, grid, line, at) | EdgesOf(axis, grid, line - 1, at)) & bit) != 0;
    };
    while (last < n && !meets(last, axis.SideFar()))
      ++last;
    while (first > 1 && !meets(first, axis.SideNear()))
      --first;
  }
  return true;
}

// A position that has just become the main cell of a block: an empty
// fixed cell on a locked sheet, else a data cell of the sheet's default
// type with an id of its own.
void MakeNewBlockCell(TRPCell &cell, bool locked) {
  taskmodel::TMainCell &main = *cell.Main();
  main.Font.Name = "宋体";
  main.Font.Size = 11;
  // Gives all sides a solid line first; the callers set the drawn pen afterwards, and in the other
  // order it would be lost.
  main.Borders.fill(SolidLine);
  if (locked) {
    cell.SetKind(ckFixed);
    cell.MakeFixed(std::string(), false);
    return;
  }
  cell.SetKind(ckDataCell);
  cell.SetDataKind(cell.DefaultKindLetter(), true);
  cell.AssignNewId();
}

// Sets `pen` on the edge at the near side of `line` (the grid's far edge
// when line is one past the last) over the covered positions.
int SetEdgeLines(const TLineAxis &axis, TRPdatagrid &grid, int line, bool lastEdge, int p1, int p2,
                 const taskmodel::TLineRecord &pen, bool locked) {
  int first = 0, last = 0;
  if (!Snap(axis, grid, lastEdge, false, line, p1, p2, first, last))
    return glNothing;
  // Taken after Snap has succeeded and before the first change, so a line that covers nothing
  // records no undo step.
  RecordSheetUndo(grid.Sheet());
  // The outer edge already bounds its blocks, so only pens change here and no edge bits or new
  // blocks are involved.
  if (lastEdge) {
    for (int a = first; a <= last; ++a)
      axis.FarLine(*axis.At(grid, line, a)->MainCell()) = pen;
    grid.FinishStructureEdit();
    return glBorders;
  }
  std::vector<int> fresh;
  for (int a = first; a <= last; ++a) {
    TRPCell &cell = *axis.At(grid, line, a);
    // Must be read before SetEdges, since the new edge can split a block and turn this position
    // into a main cell.
    const bool wasMain = cell.IsMainCell();
    cell.SetEdges(static_cast<std::uint8_t>(cell.Edges() | axis.Near()));
    // The shared edge is stored on both neighbours, so the far bit of the line before has to be
    // set along with the near bit.
    if (line > 1) {
      TRPCell &before = *axis.At(grid, line - 1, a);
      before.SetEdges(static_cast<std::uint8_t>(before.Edges() | axis.Far()));
    }
    if (!wasMain && cell.IsMainCell())
      fresh.push_back(a);
  }
  grid.Sheet().Report().AfterLoad();
  for (int a : fresh)
    MakeNewBlockCell(*axis.At(grid, line, a), locked);
  // Runs after the new blocks are set up, so MainCell gives the blocks as they are after the
  // split. Both blocks at the edge get the same pen.
  for (int a = first; a <= last; ++a) {
    TRPCell &main = *axis.At(grid, line, a)->MainCell();
    axis.NearLine(main) = pen;
    main.ApplyScheme();
    if (line > 1) {
      TRPCell &before = *axis.At(grid, line - 1, a)->MainCell();
      axis.FarLine(before) = pen;
      before.ApplyScheme();
    }
  }
  grid.FinishStructureEdit();
  return glBorders;
}

// Cuts `line` at `at` pixels from its start (its size `size`) over the
// covered positions.
int CutLine(const TLineAxis &axis, TRPdatagrid &grid, int line, int at, int size, int p1, int p2,
            const taskmodel::TLineRecord &pen, bool locked) {
  int first = 0, last = 0;
  // Extending to whole blocks keeps the cut from ending in the middle of a merged cell.
  if (!Snap(axis, grid, false, true, line, p1, p2, first, last))
    return glNothing;
  if (!axis.InsertAfter(grid, line))
    return glNothing;
  // Each part is held to MinSplitSize, so the total may grow: size 40 cut at 10 gives 15 and 25,
  // but size 20 cut at 10 gives 15 and 15.
  const int upper = std::max(at, MinSplitSize);
  const int lower = size - upper <= MinSplitSize - 1 ? MinSplitSize : size - upper;
  axis.SetLineSize(grid, line, upper);
  axis.SetLineSize(grid, line + 1, lower);
  const int n = axis.Across(grid);
  // One entry more than there are positions, because the index starts at 1.
  std::vector<bool> wasMain(static_cast<std::size_t>(n + 1));
  for (int a = 1; a <= n; ++a) {
    TRPCell &up = *axis.At(grid, line, a);
    TRPCell &down = *axis.At(grid, line + 1, a);
    wasMain[static_cast<std::size_t>(a)] = down.IsMainCell();
    const bool covered = a >= first && a <= last;
    // Covered positions get an edge between the two parts; elsewhere it is removed from both
    // sides, so the old block runs on through the inserted line.
    up.SetEdges(
        static_cast<std::uint8_t>(covered ? up.Edges() | axis.Far() : up.Edges() & ~axis.Far()));
    down.SetEdges(static_cast<std::uint8_t>(covered ? down.Edges() | axis.Near()
                                                    : down.Edges() & ~axis.Near()));
  }
  grid.Sheet().Report().AfterLoad();
  for (int a = 1; a <= n; ++a) {
    TRPCell &down = *axis.At(grid, line + 1, a);
    if (!down.IsMainCell())
      continue;
    if (!wasMain[static_cast<std::size_t>(a)])
      MakeNewBlockCell(down, locked);
    // A new block keeps the side lines of the block above it.
    TRPCell &above = *axis.At(grid, line, a)->MainCell();
    axis.SideNearLine(down) = axis.SideNearLine(above);
    axis.SideFarLine(down) = axis.SideFarLine(above);
  }
  // Comes last because MakeNewBlockCell resets the borders of the new blocks.
  for (int a = first; a <= last; ++a) {
    axis.FarLine(*axis.At(grid, line, a)->MainCell()) = pen;
    axis.NearLine(*axis.At(grid, line + 1, a)->MainCell()) = pen;
  }
  grid.FinishStructureEdit();
  return glInserted;
}

} // namespace

bool SnapColumns(const TRPdatagrid &grid, bool raw, bool extend, int row, int x1, int x2,
                 int &firstCol, int &lastCol) {
  return Snap(TLineAxis{true}, grid, raw, extend, row, x1, x2, firstCol, lastCol);
}

bool SnapRows(const TRPdatagrid &grid, bool raw, bool extend, int col, int y1, int y2,
              int &firstRow, int &lastRow) {
  return Snap(TLineAxis{false}, grid, raw, extend, col, y1, y2, firstRow, lastRow);
}

int DrawGridLine(TRPdatagrid &grid, taskmodel::TPoint from, taskmodel::TPoint to,
                 const taskmodel::TLineRecord &pen) {
  const bool locked = !grid.MayChangeStructure();
  int length = 0;
  // A slanted line matches neither test and keeps length 0, so the minimum length turns it down as
  // well.
  if (from.X == to.X)
    length = std::abs(to.Y - from.Y);
  else if (from.Y == to.Y)
    length = std::abs(to.X - from.X);
  if (length < MinGridLineLength)
    return glNothing;
  const TLineAxis axis{from.Y == to.Y};
  // Where the line lies, and its extent along the grid shortened by 2 at
  // each end.
  const int at = axis.Horizontal ? from.Y : from.X;
  // Pulling the ends in keeps a slight overshoot into the next row or column from counting. The
  // minimum length leaves p1 below p2.
  const int p1 = std::min(axis.Horizontal ? from.X : from.Y, axis.Horizontal ? to.X : to.Y) + 2;
  const int p2 = std::max(axis.Horizontal ? from.X : from.Y, axis.Horizontal ? to.X : to.Y) - 2;
  const int lines = axis.Lines(grid);
  int o = axis.LineOrigin(grid);
  int total = 0;
  for (int line = 1; line <= lines; ++line)
    total += axis.LineSize(grid, line);
  if (at < o - GridLineEdgeReach || at > o + total + GridLineEdgeReach)
    return glNothing;
  for (int line = 1; line <= lines; ++line) {
    const int h = axis.LineSize(grid, line);
    // Tested before the near edge, so in a last line only 6 pixels high a stroke in its middle
    // acts on the outer edge.
    if (line == lines && std::abs(at - (o + h)) <= GridLineEdgeReach)
      return SetEdgeLines(axis, grid, line, true, p1, p2, pen, locked);
    if (std::abs(at - o) <= GridLineEdgeReach)
      return SetEdgeLines(axis, grid, line, false, p1, p2, pen, locked);
    // A stroke close to the far edge fails this test and is caught as the near edge of the next
    // line: with heights of 20, pixel 17 acts on the edge at 20.
    if (at > o + GridLineEdgeReach && at < o + h - GridLineEdgeReach)
      return CutLine(axis, grid, line, at - o, h, p1, p2, pen, locked);
    o += h;
  }
  // A grid without rows or columns ends up here.
  return glNothing;
}

void AutoSpanTexts(TRPdatagrid &grid, const taskmodel::ITextMeasure &measure) {
  bool changed = false;
  for (int row = 1; row <= grid.Rows(); ++row)
    for (int col = 1; col <= grid.Cols(); ++col) {
      TRPCell &cell = *grid.Cell(row, col);
      if (!cell.IsSingle() || !cell.IsFixed() || !cell.Main())
        continue;
      const int textWidth = measure.TextWidth(cell.Main()->Font, rtl::Trim(cell.Text()));
      int width = grid.ColWidth(col);
      // With columns of 40 and a text of 100, the width goes 40, 80, 120 and two cells are taken
      // in. If a cell blocks the way, the span reached so far stays.
      for (int next = col + 1; width < textWidth && next <= grid.Cols(); ++next) {
        TRPCell &swallowed = *grid.Cell(row, next);
        if (!swallowed.IsSingle() || swallowed.IsFixed())
          break;
        TRPCell &previous = *grid.Cell(row, next - 1);
        // Joining two cells means clearing the shared edge on both sides.
        previous.SetEdges(static_cast<std::uint8_t>(previous.Edges() & ~edRight));
        swallowed.SetEdges(static_cast<std::uint8_t>(swallowed.Edges() & ~edLeft));
        width += grid.ColWidth(next);
        changed = true;
      }
    }
  if (changed)
    grid.FinishStructureEdit();
}

void InitRecordLayout(TRPdatagrid &grid, bool withTotal) {
  const int rows = grid.Rows();
  // With a total and 3 rows the data row is 2; with a single row there is no room for a total and
  // row 1 holds the data.
  const int dataRow = withTotal && rows > 1 ? rows - 1 : rows;
  const TColorScheme scheme = grid.Sheet().Scheme();
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= grid.Cols(); ++col) {
      TRPCell &cell = *grid.Cell(row, col);
      if (row == dataRow) {
        if (cell.IsFixed())
          cell.MakeDataCell();
        cell.Data().Reset(false);
        cell.Layout().SetBkColor(scheme.NumberColor);
        continue;
      }
      // Passes the cell's present text back in, so headings already entered are kept.
      cell.MakeFixed(cell.Text(), false);
      cell.Layout().SetHorizontal(1);
      cell.Layout().SetVertical(5);
      cell.SetWrap(!(withTotal && rows > 1 && row == rows));
      cell.Layout().SetBkColor(scheme.FixedColor);
    }
  grid.FinishStructureEdit();
}

} // namespace designer::model
