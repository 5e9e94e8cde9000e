// Grid geometry of a report: stored sizes to zoomed pixels and back, pixel
// rectangles of ranges, pixels to positions, blocks and frozen parts.
#include <algorithm>
#include <cmath>
#include <set>

#include "common/text/numeral_text.h"
#include "taskmodel/reports/report_geometry.h"

#include "taskmodel/reports/report.h"

namespace taskmodel {

namespace {

// A stored 75 at zoom 1.5 is 112.5 and becomes 113 pixels.
int Zoomed(double stored, double zoom) {
  return static_cast<int>(common::RoundHalfAwayInt(stored * zoom));
}

// A zoom of zero gives 0 instead of a division by zero. Going to pixels and back can change a
// size: 10 at zoom 0.25 shows as 3 pixels, which convert back to 12.
int Unzoomed(int pixels, double zoom) {
  return static_cast<int>(common::RoundHalfAwayInt(zoom != 0 ? pixels / zoom : 0));
}

// The mark of line i sits at entry i + 1, and entry 0 is never read. A list too short for the
// index, or a negative index, means the line is shown.
bool IsHiddenMark(const std::vector<std::string> &marks, int index) {
  const std::size_t i = static_cast<std::size_t>(index) + 1;
  return index >= 0 && i < marks.size() && marks[i] == "T";
}

// The walk of ColAtPixel / RowAtPixel: step 0 is the offset, step i the
// size of line i - 1.
template <typename SizeOf> int LineAtPixel(int coordinate, int offset, int count, SizeOf sizeOf) {
  for (int i = 0; i <= count; ++i) {
    const int size = i == 0 ? offset : sizeOf(i - 1);
    if (size >= coordinate)
      return i - 1;
    coordinate -= size;
  }
  return count;
}

} // namespace

// One factor for both axes: the smaller zoom.
float TReportGeometry::ZoomFactor() const {
  return r_.ZoomX < r_.ZoomY ? r_.ZoomX : r_.ZoomY;
}

bool TReportGeometry::HasFrozenRowsCols() const {
  return r_.FixCols > 0 || r_.FixRows > 0;
}

bool TReportGeometry::IsColHidden(int col) const {
  return IsHiddenMark(r_.ColHidden, col);
}

bool TReportGeometry::IsRowHidden(int row) const {
  return IsHiddenMark(r_.RowHidden, row);
}

// An index outside the stored sizes counts as 0 pixels, just like a hidden column, so summing
// loops need no check of their own.
int TReportGeometry::ColWidthPixels(int col) const {
  if (col < 0 || static_cast<std::size_t>(col) >= r_.ColWidths.size() || IsColHidden(col))
    return 0;
  return Zoomed(r_.ColWidths[col], r_.ZoomX);
}

int TReportGeometry::RowHeightPixels(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= r_.RowHeights.size() || IsRowHidden(row))
    return 0;
  return Zoomed(r_.RowHeights[row], r_.ZoomY);
}

// An index without a stored width is ignored; the list is never extended. A hidden column takes
// the new width too, but shows it only once its mark is gone.
void TReportGeometry::SetColWidthPixels(int col, int pixels) {
  if (col >= 0 && static_cast<std::size_t>(col) < r_.ColWidths.size())
    r_.ColWidths[col] = Unzoomed(pixels, r_.ZoomX);
}

void TReportGeometry::SetRowHeightPixels(int row, int pixels) {
  if (row >= 0 && static_cast<std::size_t>(row) < r_.RowHeights.size())
    r_.RowHeights[row] = Unzoomed(pixels, r_.ZoomY);
}

// Floored, unlike the sizes: an origin of 5 at zoom 1.5 gives 7 pixels, where Zoomed would give 8.
TPoint TReportGeometry::GridOffsetPixels() const {
  return {static_cast<int>(std::floor(r_.GridOriginX * static_cast<double>(r_.ZoomX))),
          static_cast<int>(std::floor(r_.GridOriginY * static_cast<double>(r_.ZoomY)))};
}

// The offset is stored unzoomed, so what GridOffsetPixels returns may differ from what was set: 11
// pixels at zoom 1.5 are stored as 7 and read back as 10.
void TReportGeometry::SetGridOffset(TPoint pixels) {
  SetGridOffsetY(pixels.Y);
  SetGridOffsetX(pixels.X);
}

void TReportGeometry::SetGridOffsetX(int pixels) {
  r_.GridOriginX = Unzoomed(pixels, r_.ZoomX);
}

void TReportGeometry::SetGridOffsetY(int pixels) {
  r_.GridOriginY = Unzoomed(pixels, r_.ZoomY);
}

// The offset is included, and n at or past ColCount gives the grid's right edge. Each width is
// rounded before it is added, so edges agree with the drawn columns: three columns of 15 at zoom
// 1.5 take 3 * 23 = 69 pixels, not the 68 of their rounded total.
int TReportGeometry::ColLeftPixels(int n) const {
  int x = GridOffsetPixels().X;
  for (int c = 0; c < n && c < r_.ColCount; ++c)
    x += ColWidthPixels(c);
  return x;
}

int TReportGeometry::RowTopPixels(int n) const {
  int y = GridOffsetPixels().Y;
  for (int r = 0; r < n && r < r_.RowCount; ++r)
    y += RowHeightPixels(r);
  return y;
}

// Leaves the grid offset out; SheetExtent adds it.
TPoint TReportGeometry::GridExtent() const {
  TPoint size;
  for (int c = 0; c < r_.ColCount; ++c)
    size.X += ColWidthPixels(c);
  for (int r = 0; r < r_.RowCount; ++r)
    size.Y += RowHeightPixels(r);
  return size;
}

// Unzoomed and with hidden columns counted, unlike ColWidthSum.
int TReportGeometry::StoredColWidthSum() const {
  int sum = 0;
  for (int w : r_.ColWidths)
    sum += w;
  return sum;
}

TPoint TReportGeometry::SheetExtent() const {
  TPoint extent = GridExtent();
  const TPoint offset = GridOffsetPixels();
  extent.X += offset.X;
  extent.Y += offset.Y;
  // Visible head cells can only push the bottom down; one that reaches past the grid on the right
  // does not widen the extent.
  for (const auto &cell : r_.HeadCells) {
    THeadMainCell *main = cell->HeadMainCell();
    if (main->IsVisible())
      extent.Y = std::max(extent.Y, main->PixelRect().Bottom);
  }
  return extent;
}

// The offset cancels out in the differences, and parts of the range beyond the grid add nothing.
TPoint TReportGeometry::RangePixelSize(const TCellRange &range) const {
  return {ColLeftPixels(range.Col + range.ColSpan) - ColLeftPixels(range.Col),
          RowTopPixels(range.Row + range.RowSpan) - RowTopPixels(range.Row)};
}

TRect TReportGeometry::RangePixelRect(const TCellRange &range) const {
  const int left = ColLeftPixels(range.Col);
  const int top = RowTopPixels(range.Row);
  const TPoint size = RangePixelSize(range);
  return {left, top, left + size.X, top + size.Y};
}

int TReportGeometry::ColAtPixel(int x) const {
  return LineAtPixel(x, GridOffsetPixels().X, r_.ColCount,
                     [this](int c) { return ColWidthPixels(c); });
}

int TReportGeometry::RowAtPixel(int y) const {
  return LineAtPixel(y, GridOffsetPixels().Y, r_.RowCount,
                     [this](int r) { return RowHeightPixels(r); });
}

TPoint TReportGeometry::CellPosAtPixel(TPoint pixel) const {
  return {ColAtPixel(pixel.X), RowAtPixel(pixel.Y)};
}

bool TReportGeometry::PixelRectToRange(const TRect &rect, TCellRange &range) const {
  int c1 = ColAtPixel(rect.Left), r1 = RowAtPixel(rect.Top);
  int c2 = ColAtPixel(rect.Right), r2 = RowAtPixel(rect.Bottom);
  // The corners may come in either order, as when a rectangle is dragged up or to the left.
  if (c1 > c2)
    std::swap(c1, c2);
  if (r1 > r2)
    std::swap(r1, r2);
  // The walks answer -1 before the grid and the count after it. Clamping just one end on each side
  // leaves a rectangle wholly outside with its ends crossed: columns -1 to -1 become 0 to -1, and
  // the result is false with the range untouched.
  c1 = std::max(c1, 0);
  r1 = std::max(r1, 0);
  c2 = std::min(c2, r_.ColCount - 1);
  r2 = std::min(r2, r_.RowCount - 1);
  if (c1 > c2 || r1 > r2)
    return false;
  range = {c1, r1, r2 - r1 + 1, c2 - c1 + 1};
  return true;
}

// Repeats until a pass adds nothing, since a block taken in may touch further blocks that stick
// out of the range.
TCellRange TReportGeometry::BlockRange(const TCellRange &range) const {
  TCellRange grown = range;
  for (bool changed = true; changed;) {
    changed = false;
    for (int r = grown.Row; r < grown.Row + grown.RowSpan; ++r)
      for (int c = grown.Col; c < grown.Col + grown.ColSpan; ++c) {
        TCell *cell = r_.CellAt(r, c);
        TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
        if (!main)
          continue;
        TCellRange block = main->CellRange();
        TCellRange both = UnionRanges(grown, block);
        if (!(both == grown)) {
          // The running loops see the new far edges at once, but rows above or columns to the left
          // of the current position are reached only by the next pass, which the flag forces.
          grown = both;
          changed = true;
        }
      }
  }
  return grown;
}

bool TReportGeometry::PixelRectToBlockRange(const TRect &rect, TCellRange &range) const {
  if (!PixelRectToRange(rect, range))
    return false;
  range = BlockRange(range);
  return true;
}

// Right and bottom edges are outside, so of two adjoining cells only one is hit. Where cells
// overlap, the earlier one in HeadCells wins.
THeadMainCell *TReportGeometry::HeadCellAtPixel(TPoint pixel) const {
  for (const auto &cell : r_.HeadCells) {
    THeadMainCell *main = cell->HeadMainCell();
    if (!main->IsVisible())
      continue;
    const TRect r = main->PixelRect();
    if (pixel.X >= r.Left && pixel.X < r.Right && pixel.Y >= r.Top && pixel.Y < r.Bottom)
      return main;
  }
  return nullptr;
}

// With includeHead a head cell hides the grid cell under the same pixel.
TMainCell *TReportGeometry::MainCellAtPixel(TPoint pixel, bool includeHead) const {
  if (includeHead)
    if (THeadMainCell *head = HeadCellAtPixel(pixel))
      return head;
  const TPoint pos = CellPosAtPixel(pixel);
  return r_.CoveringMainCellAt(pos.Y, pos.X);
}

// Adds to the list without clearing it and does not test visibility.
void TReportGeometry::HeadCellsInPixelRect(const TRect &rect,
                                           std::vector<THeadCell *> &cells) const {
  for (const auto &cell : r_.HeadCells) {
    THeadMainCell *main = cell->HeadMainCell();
    TRect r = main->PixelRect();
    // A focused cell counts as larger, by 3 pixels at the left and top and 5 at the right and
    // bottom.
    if (main->Focused)
      r = {r.Left - 4 + 1, r.Top - 4 + 1, r.Right + 4 + 1, r.Bottom + 4 + 1};
    if (r.Left < rect.Right && rect.Left < r.Right && r.Top < rect.Bottom && rect.Top < r.Bottom)
      cells.push_back(cell.get());
  }
}

// Looks only at the border positions: if each outer edge is also a block edge, no block can stick
// out. A border position without a cell makes the answer false.
bool TReportGeometry::IsBlockAligned(const TCellRange &range) const {
  const int lastRow = range.Row + range.RowSpan - 1;
  const int lastCol = range.Col + range.ColSpan - 1;
  for (int c = range.Col; c <= lastCol; ++c) {
    TCell *top = r_.CellAt(range.Row, c);
    TCell *bottom = r_.CellAt(lastRow, c);
    if (!top || !bottom || !(top->Flags & cfTopRow) || !(bottom->Flags & cfBottomRow))
      return false;
  }
  for (int r = range.Row; r <= lastRow; ++r) {
    TCell *left = r_.CellAt(r, range.Col);
    TCell *right = r_.CellAt(r, lastCol);
    if (!left || !right || !(left->Flags & cfLeftCol) || !(right->Flags & cfRightCol))
      return false;
  }
  return true;
}

// Only the spans are compared with those of the block covering the top left position; without such
// a block the answer is true.
bool TReportGeometry::RangeNotOneCell(const TCellRange &range) const {
  TMainCell *main = r_.CoveringMainCellAt(range.Row, range.Col);
  if (!main)
    return true;
  const TCellRange block = main->CellRange();
  return !(block.RowSpan == range.RowSpan && block.ColSpan == range.ColSpan);
}

// An empty range adds nothing, whatever its position, so a union can be started from an empty one.
// The result is the bounding range: columns 1 to 2 joined with column 4 give 1 to 4, column 3
// included.
TCellRange TReportGeometry::UnionRanges(const TCellRange &a, const TCellRange &b) {
  const bool aEmpty = a.RowSpan <= 0 || a.ColSpan <= 0;
  const bool bEmpty = b.RowSpan <= 0 || b.ColSpan <= 0;
  if (bEmpty)
    return a;
  if (aEmpty)
    return b;
  const int left = std::min(a.Col, b.Col), top = std::min(a.Row, b.Row);
  const int right = std::max(a.Col + a.ColSpan, b.Col + b.ColSpan);
  const int bottom = std::max(a.Row + a.RowSpan, b.Row + b.RowSpan);
  // The row span comes before the column span in TCellRange, although the column comes before the
  // row.
  return {left, top, bottom - top, right - left};
}

// Ranges that merely adjoin have nothing in common, and common is left as it was when the result
// is false.
bool TReportGeometry::IntersectRanges(const TCellRange &a, const TCellRange &b,
                                      TCellRange &common) {
  const int left = std::max(a.Col, b.Col), top = std::max(a.Row, b.Row);
  const int right = std::min(a.Col + a.ColSpan, b.Col + b.ColSpan);
  const int bottom = std::min(a.Row + a.RowSpan, b.Row + b.RowSpan);
  if (left >= right || top >= bottom)
    return false;
  common = {left, top, bottom - top, right - left};
  return true;
}

// Frozen lines are the leading ones, so the rest starts at FixCols and FixRows. If all rows or
// columns are frozen, that span is 0 and the range is empty.
TCellRange TReportGeometry::ScrollRange() const {
  if (!HasFrozenRowsCols())
    return {0, 0, r_.RowCount, r_.ColCount};
  return {r_.FixCols, r_.FixRows, r_.RowCount - r_.FixRows, r_.ColCount - r_.FixCols};
}

// Moves the cell without resizing it. Rect is stored unzoomed, so dx and dy must be unzoomed as
// well.
void TReportGeometry::OffsetHeadCell(THeadMainCell &cell, int dx, int dy) {
  cell.Rect.Left += dx;
  cell.Rect.Right += dx;
  cell.Rect.Top += dy;
  cell.Rect.Bottom += dy;
}

std::vector<TMainCell *> TReportGeometry::MainCellsInPaintOrder(const TCellRange &range) const {
  std::vector<TMainCell *> cells;
  std::set<TMainCell *> seen;
  for (int r = range.Row; r < range.Row + range.RowSpan; ++r)
    for (int c = range.Col; c < range.Col + range.ColSpan; ++c) {
      TMainCell *main = r_.CoveringMainCellAt(r, c);
      // A block spanning several positions is met at each of them; the set lets it in once.
      if (main && seen.insert(main).second)
        cells.push_back(main);
    }
  // Cells whose rows overlap go left to right, the others top to bottom.
  // That order is not transitive, so no sort can take it: each cell is
  // inserted before the first one it precedes.
  auto precedes = [](TMainCell *a, TMainCell *b) {
    const TCellRange ra = a->CellRange(), rb = b->CellRange();
    const bool overlap = ra.Row < rb.Row + rb.RowSpan && rb.Row < ra.Row + ra.RowSpan;
    // A block in rows 0 to 2 at column 3 and one in row 1 at column 0 overlap in rows, so the
    // second goes first although it starts lower.
    return overlap ? ra.Col < rb.Col : ra.Row < rb.Row;
  };
  std::vector<TMainCell *> ordered;
  ordered.reserve(cells.size());
  for (TMainCell *cell : cells) {
    auto at = std::find_if(ordered.begin(), ordered.end(),
                           [&](TMainCell *placed) { return precedes(cell, placed); });
    // A cell that precedes none of those placed goes to the end.
    ordered.insert(at, cell);
  }
  cells.swap(ordered);
  return cells;
}

} // namespace taskmodel
