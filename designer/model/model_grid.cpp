/*
 * Treats a sheet as blocks of cell positions: finds where a block starts and ends, which pixels it
 * covers, what is selected and where the cursor goes next. Counts, sizes and origin are read from
 * the report at each call, while the cell objects sit in a table that Bind builds from it. Merging
 * is known here only from the edge bits of each position, so the block walks follow those bits,
 * and a loaded sheet is refused unless EdgesValid finds them whole. Selection and cursor moves
 * build on these walks.
 */
#include "designer/model/model_grid.h"

#include <algorithm>

#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

// Leaves spare room above the count: 254 lines still give 256, 255 give 265.
int GridCapacity(int count) {
  return count > 254 ? count + 10 : 256;
}

std::string ColumnLetters(int col) {
  if (col < 1 || col > MaxGridCols)
    return std::string();
  if (col <= 26)
    return std::string(1, static_cast<char>('A' + col - 1));
  // The letters have no zero digit, hence the shift by one: column 27 gives 26 / 26 - 1 = 0 and 26
  // % 26 = 0, "AA"; column 52 gives 0 and 25, "AZ".
  return {static_cast<char>('A' + (col - 1) / 26 - 1), static_cast<char>('A' + (col - 1) % 26)};
}

std::string CellNameOf(int row, int col) {
  return ColumnLetters(col) + std::to_string(row);
}

// --- Construction -----------------------------------------------------------

TRPdatagrid::TRPdatagrid(TRPForm &sheet) : sheet_(&sheet) {
  taskmodel::TReport &report = sheet.Report();
  if (report.ColCount > MaxGridCols)
    throw rtl::Exception(GridTooWideText + sheet.SheetCode());
  // EdgesValid reads the table, so the cells have to be bound first. Either exception leaves no
  // grid behind.
  Bind();
  std::string where;
  if (!EdgesValid(where))
    throw rtl::Exception(GridEdgesDamagedText + sheet.SheetCode() + "->" + where);
}

TRPdatagrid::TRPdatagrid(TRPForm &sheet, int rows, int cols, int rowHeight, int colWidth)
    : sheet_(&sheet) {
  taskmodel::TReport &report = sheet.Report();
  cols = std::clamp(cols, 1, MaxGridCols);
  rows = std::clamp(rows, 1, 65535);
  // The report gets its size and positions before Bind, which takes both from it.
  report.SetGridSize(rows, cols, rowHeight, colWidth);
  report.GridOriginX = 5;
  report.GridOriginY = 90;
  report.AfterLoad();
  Bind();
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      TRPCell &cell = *Cell(r, c);
      cell.SetKind(ckDataCell);
      cell.AssignNewId();
      cell.Layout().Font().Name = "宋体";
      cell.Layout().Font().Size = 11;
      cell.SetWrap(false);
      cell.ApplyNumericDefaults(true);
      taskmodel::TMainCell &main = *cell.Main();
      // Each cell gets solid lines on its four sides; the cells on the rim then have their outer
      // side set to width 2. In a grid of one row, the same cell takes both the top and the
      // bottom.
      main.Borders.fill(SolidLine);
      if (r == 1)
        main.Borders[taskmodel::bdTop].Width = 2;
      if (r == rows)
        main.Borders[taskmodel::bdBottom].Width = 2;
      if (c == 1)
        main.Borders[taskmodel::bdLeft].Width = 2;
      if (c == cols)
        main.Borders[taskmodel::bdRight].Width = 2;
    }
}

TRPdatagrid::~TRPdatagrid() = default;

// Rebuilds the whole table and destroys the old cell objects, so a TRPCell pointer taken before is
// dead afterwards. Row 0 and column 0 stay empty to let indexes start at 1, while the report's
// CellAt counts from 0. A position the report lacks stays null, which EdgesValid later refuses.
void TRPdatagrid::Bind() {
  taskmodel::TReport &report = sheet_->Report();
  const int rows = report.RowCount;
  const int cols = report.ColCount;
  rowCapacity_ = GridCapacity(rows);
  colCapacity_ = GridCapacity(cols);
  cells_.clear();
  cells_.resize(static_cast<std::size_t>(rows + 1));
  for (auto &row : cells_)
    row.resize(static_cast<std::size_t>(cols + 1));
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c)
      if (taskmodel::TCell *position = report.CellAt(r - 1, c - 1))
        cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = NewCell(*position, r, c);
}

// The object is placed in the report's cell store, while the table's unique_ptr owns it.
std::unique_ptr<TRPCell> TRPdatagrid::NewCell(taskmodel::TCell &position, int row, int col) {
  return std::unique_ptr<TRPCell>(new (sheet_->Report().CellStore())
                                      TRPCell(*this, position, row, col));
}

int TRPdatagrid::Rows() const {
  return sheet_->Report().RowCount;
}
int TRPdatagrid::Cols() const {
  return sheet_->Report().ColCount;
}

TRPCell *TRPdatagrid::Cell(int row, int col) const {
  // The limits come from the report but the table was sized by Bind, so after the report's size
  // changes the table must be brought into step before a cell is asked for.
  if (row < 1 || col < 1 || row > Rows() || col > Cols())
    return nullptr;
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].get();
}

// A position outside the grid reads as a block of its own, so walks along the edge bits end there.
std::uint8_t TRPdatagrid::EdgesAt(int row, int col) const {
  const TRPCell *cell = Cell(row, col);
  return cell ? cell->Edges() : std::uint8_t{edSingle};
}

taskmodel::TPoint TRPdatagrid::Origin() const {
  return {sheet_->Report().GridOriginX, sheet_->Report().GridOriginY};
}

int TRPdatagrid::RowHeight(int row) const {
  const auto &heights = sheet_->Report().RowHeights;
  return row >= 1 && row <= static_cast<int>(heights.size())
             ? heights[static_cast<std::size_t>(row - 1)]
             : 0;
}

int TRPdatagrid::ColWidth(int col) const {
  const auto &widths = sheet_->Report().ColWidths;
  return col >= 1 && col <= static_cast<int>(widths.size())
             ? widths[static_cast<std::size_t>(col - 1)]
             : 0;
}

// --- Blocks -----------------------------------------------------------------

bool TRPdatagrid::IsMainCell(int row, int col) const {
  const TRPCell *cell = Cell(row, col);
  return cell && cell->IsMainCell();
}

// Walks left along the given row to a left edge, then up along the given column to a top edge. In
// a block B2:C3, C3 first finds column B on row 3, then row 2 on column C. A position outside the
// grid is returned as it came.
void TRPdatagrid::MainCellOf(int row, int col, int &mainRow, int &mainCol) const {
  mainRow = row;
  mainCol = col;
  const std::uint8_t edges = EdgesAt(row, col);
  if (edges == edSingle || edges == (edLeft | edTop))
    return;
  while (mainCol > 1 && !(EdgesAt(row, mainCol) & edLeft))
    --mainCol;
  while (mainRow > 1 && !(EdgesAt(mainRow, col) & edTop))
    --mainRow;
}

// Starts over from the main cell and follows the block's top row to a right edge and its first
// column to a bottom edge, so it may be asked from inside the block.
void TRPdatagrid::MergedBounds(int row, int col, int &mainRow, int &mainCol, int &farRow,
                               int &farCol) const {
  MainCellOf(row, col, mainRow, mainCol);
  farCol = mainCol;
  while (farCol < Cols() && !(EdgesAt(mainRow, farCol) & edRight))
    ++farCol;
  farRow = mainRow;
  while (farRow < Rows() && !(EdgesAt(farRow, mainCol) & edBottom))
    ++farRow;
}

// Finds the end by looking one position ahead for the edge that opens the next block, where
// MergedBounds reads the closing edge of the block itself. It starts at the given position without
// looking up the main cell.
void TRPdatagrid::BlockFarCorner(int row, int col, int &farRow, int &farCol) const {
  farRow = row;
  while (farRow < Rows() && !(EdgesAt(farRow + 1, col) & edTop))
    ++farRow;
  farCol = col;
  while (farCol < Cols() && !(EdgesAt(farRow, farCol + 1) & edLeft))
    ++farCol;
}

// Every position on the rim must carry the edge facing outward, otherwise a block would stick out.
// With B2:C3 merged, the rectangle B1:C2 fails because B2 has no bottom edge.
bool TRPdatagrid::IsBlockAligned(int top, int bottom, int left, int right) const {
  if (top > Rows() || bottom > Rows() || left > Cols() || right > Cols() || top < 1 || left < 1)
    return false;
  for (int r = top; r <= bottom; ++r)
    if (!(EdgesAt(r, left) & edLeft) || !(EdgesAt(r, right) & edRight))
      return false;
  for (int c = left; c <= right; ++c)
    if (!(EdgesAt(top, c) & edTop) || !(EdgesAt(bottom, c) & edBottom))
      return false;
  return true;
}

bool TRPdatagrid::SpansSeveralBlocks(int top, int bottom, int left, int right) const {
  // Reversed bounds are refused first, because the loops of IsBlockAligned could find nothing to
  // test and agree.
  if (bottom < top || right < left || !IsBlockAligned(top, bottom, left, right))
    return false;
  // The top left corner of an aligned rectangle is a main cell itself, so one more main cell
  // proves a second block.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if ((r != top || c != left) && IsMainCell(r, c))
        return true;
  return false;
}

bool TRPdatagrid::IsDataCell(int row, int col) const {
  const TRPCell *cell = Cell(row, col);
  return cell && cell->IsMainCell() && cell->Kind() == ckDataCell;
}

// Only blocks starting in column 1 count. Without a data cell there the last row is returned,
// which is 0 for a grid without rows.
int TRPdatagrid::FirstDataRow() const {
  for (int r = 1; r <= Rows(); ++r)
    if (IsDataCell(r, 1))
      return r;
  return Rows();
}

bool TRPdatagrid::EdgesValid(std::string &where) const {
  // One pass in reading order. A position that starts no block must be
  // covered by then: its block's main cell lies above or left of it, and
  // no later block reaches back. The first one not covered is named only
  // when every block is whole.
  const int rows = Rows(), cols = Cols();
  const auto width = static_cast<std::size_t>(cols) + 1;
  std::vector<char> covered(static_cast<std::size_t>(rows + 1) * width, 0);
  auto at = [&](int r, int c) -> char & {
    return covered[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c)];
  };
  auto edges = [this](int r, int c) {
    return cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]->Edges();
  };
  std::string uncovered;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      if (!cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) {
        where = CellNameOf(r, c);
        return false;
      }
      const std::uint8_t own = edges(r, c);
      // Without both a left and a top edge the position starts no block; it must already have been
      // marked by one.
      if ((own & (edLeft | edTop)) != (edLeft | edTop)) {
        if (!at(r, c) && uncovered.empty())
          uncovered = CellNameOf(r, c);
        continue;
      }
      // A single cell that is already marked lies inside an earlier block, so the two overlap.
      if (own == edSingle) {
        if (at(r, c)) {
          where = CellNameOf(r, c);
          return false;
        }
        at(r, c) = 1;
        continue;
      }
      // A missing position ends the walk as a block edge would.
      const auto edgesOrSingle = [&](int br, int bc) {
        const TRPCell *cell =
            cells_[static_cast<std::size_t>(br)][static_cast<std::size_t>(bc)].get();
        return cell ? cell->Edges() : std::uint8_t{edSingle};
      };
      int farRow = r, farCol = c;
      while (farCol < cols && !(edgesOrSingle(r, farCol) & edRight))
        ++farCol;
      while (farRow < rows && !(edgesOrSingle(farRow, c) & edBottom))
        ++farRow;
      for (int br = r; br <= farRow; ++br)
        for (int bc = c; bc <= farCol; ++bc) {
          // The bits a position must have follow from its place in the block. In B2:D4, B2 needs
          // left and top, C2 only top, C3 none and D4 right and bottom; one bit more or less makes
          // the grid invalid, as does a position marked before.
          const std::uint8_t want =
              static_cast<std::uint8_t>((bc == c ? edLeft : 0) | (bc == farCol ? edRight : 0) |
                                        (br == r ? edTop : 0) | (br == farRow ? edBottom : 0));
          if (edgesOrSingle(br, bc) != want || at(br, bc)) {
            where = CellNameOf(br, bc);
            return false;
          }
          at(br, bc) = 1;
        }
    }
  if (!uncovered.empty()) {
    where = uncovered;
    return false;
  }
  return true;
}

// --- Geometry ---------------------------------------------------------------

namespace {

// Indexes count from 1 and are cut to the list; a last index below the first gives 0, which
// AreaPixelRect relies on for the first row and column.
int SumOf(const std::vector<std::int32_t> &sizes, int first, int last) {
  int sum = 0;
  for (int i = std::max(first, 1); i <= last && i <= static_cast<int>(sizes.size()); ++i)
    sum += sizes[static_cast<std::size_t>(i - 1)];
  return sum;
}

bool Contains(const taskmodel::TRect &rect, int x, int y) {
  return x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
}

} // namespace

// The result starts one pixel inside the grid line. With the origin at 5 and columns 60 wide,
// column 2 gets Left 5 + 60 + 1 = 66 and Right 126; CellRect and UnitRect take the pixel off again
// and give 65 and 125.
taskmodel::TRect TRPdatagrid::AreaPixelRect(int top, int bottom, int left, int right) const {
  const taskmodel::TReport &report = sheet_->Report();
  const taskmodel::TPoint origin = Origin();
  taskmodel::TRect rect;
  rect.Left = origin.X + SumOf(report.ColWidths, 1, left - 1) + 1;
  rect.Top = origin.Y + SumOf(report.RowHeights, 1, top - 1) + 1;
  rect.Right = rect.Left + SumOf(report.ColWidths, left, right);
  rect.Bottom = rect.Top + SumOf(report.RowHeights, top, bottom);
  return rect;
}

taskmodel::TRect TRPdatagrid::CellRect(int row, int col) const {
  int mainRow, mainCol, farRow, farCol;
  MergedBounds(row, col, mainRow, mainCol, farRow, farCol);
  taskmodel::TRect rect = AreaPixelRect(mainRow, farRow, mainCol, farCol);
  rect.Left -= 1;
  rect.Top -= 1;
  rect.Right -= 1;
  rect.Bottom -= 1;
  return rect;
}

// Measures the one position even when it is part of a merged block, unlike CellRect.
taskmodel::TRect TRPdatagrid::UnitRect(int row, int col) const {
  taskmodel::TRect rect = AreaPixelRect(row, row, col, col);
  rect.Left -= 1;
  rect.Top -= 1;
  rect.Right -= 1;
  rect.Bottom -= 1;
  return rect;
}

// Shrinks the cell's rectangle past its lines and leaves one more pixel free at the left and top.
// A cell from 65 to 125 gives 67 to 124. Width 3 takes another pixel on any side, width 2 only at
// the right and bottom. Without a main cell, the line widths are left out of account.
taskmodel::TRect BlockTextRect(const taskmodel::TRect &cellRect, const taskmodel::TMainCell *main) {
  taskmodel::TRect rect{cellRect.Left + 1, cellRect.Top + 1, cellRect.Right - 1,
                        cellRect.Bottom - 1};
  if (main) {
    const auto width = [&](int side) {
      return main->Borders[static_cast<std::size_t>(side)].Width;
    };
    if (width(taskmodel::bdLeft) == 3)
      rect.Left += 1;
    if (width(taskmodel::bdTop) == 3)
      rect.Top += 1;
    if (width(taskmodel::bdRight) == 2 || width(taskmodel::bdRight) == 3)
      rect.Right -= 1;
    if (width(taskmodel::bdBottom) == 2 || width(taskmodel::bdBottom) == 3)
      rect.Bottom -= 1;
  }
  rect.Left += 1;
  rect.Top += 1;
  return rect;
}

// The line widths are those of the block's main cell, whichever of its positions was asked for.
taskmodel::TRect TRPdatagrid::TextRect(int row, int col) const {
  int mainRow, mainCol;
  MainCellOf(row, col, mainRow, mainCol);
  const TRPCell *main = Cell(mainRow, mainCol);
  return BlockTextRect(CellRect(row, col), main ? main->Main() : nullptr);
}

int TRPdatagrid::TotalWidth() const {
  return SumOf(sheet_->Report().ColWidths, 1, Cols());
}

int TRPdatagrid::TotalHeight() const {
  return SumOf(sheet_->Report().RowHeights, 1, Rows());
}

taskmodel::TRect TRPdatagrid::GridRect() const {
  const taskmodel::TPoint origin = Origin();
  return {origin.X, origin.Y, origin.X + TotalWidth(), origin.Y + TotalHeight()};
}

taskmodel::TRect TRPdatagrid::SelectionPixelRect() const {
  return AreaPixelRect(sel_.Top, sel_.Bottom, sel_.Left, sel_.Right);
}

taskmodel::TRect TRPdatagrid::SelectionArea() const {
  return HasBlockSelection() ? SelectionPixelRect() : CellRect(curRow_, curCol_);
}

bool TRPdatagrid::CellAtPixel(int x, int y, int &row, int &col) const {
  if (!Contains(GridRect(), x, y))
    return false;
  const taskmodel::TPoint origin = Origin();
  int top = origin.Y;
  for (int r = 1; r <= Rows(); ++r) {
    const int bottom = top + RowHeight(r);
    if (y >= top && y < bottom) {
      int left = origin.X;
      for (int c = 1; c <= Cols(); ++c) {
        const int right = left + ColWidth(c);
        if (x >= left && x < right) {
          // The first and last pixel of each span count as grid line, not as cell: in a column
          // from 65 up to 125, only 66 to 123 hit. The position found is not turned into its
          // block's main cell, and row and col stay untouched on false.
          if (!Contains({left + 1, top + 1, right - 1, bottom - 1}, x, y))
            return false;
          row = r;
          col = c;
          return true;
        }
        left = right;
      }
      return false;
    }
    top = bottom;
  }
  return false;
}

void TRPdatagrid::SetRowHeights(int first, int last, int height) {
  auto &heights = sheet_->Report().RowHeights;
  // Lines outside the grid are skipped silently, so a caller may pass a range that runs past the
  // end.
  for (int r = std::max(first, 1); r <= last && r <= static_cast<int>(heights.size()); ++r)
    heights[static_cast<std::size_t>(r - 1)] = height;
}

void TRPdatagrid::SetColWidths(int first, int last, int width) {
  auto &widths = sheet_->Report().ColWidths;
  for (int c = std::max(first, 1); c <= last && c <= static_cast<int>(widths.size()); ++c)
    widths[static_cast<std::size_t>(c - 1)] = width;
}

// --- Selection --------------------------------------------------------------

void TRPdatagrid::SetCurrent(int row, int col) {
  // The current cell carries the frame: it moves with it.
  TRPCell *old = Cell(curRow_, curCol_);
  const bool framed = old && old->Focused;
  // The inner max keeps the upper limit at 1 for a grid without rows; std::clamp must not be given
  // a limit below its lower one.
  curRow_ = std::clamp(row, 1, std::max(Rows(), 1));
  curCol_ = std::clamp(col, 1, std::max(Cols(), 1));
  CollapseSelection();
  TRPCell *now = Cell(curRow_, curCol_);
  // The old cell gives up the frame in any case, but the new one takes it only while its text is
  // not active. When the cell stays the same, the frame is only added where it was missing.
  if (old && now != old) {
    old->Focused = 0;
    if (now && !now->TextActive)
      now->Focused = 1;
  } else if (now && !framed && !now->TextActive) {
    now->Focused = 1;
  }
}

bool TRPdatagrid::HasBlockSelection() const {
  return sel_.Bottom > sel_.Top || sel_.Right > sel_.Left;
}

void TRPdatagrid::CollapseSelection() {
  sel_ = {curRow_, curRow_, curCol_, curCol_};
}

// A rectangle that cuts a block or holds just one falls back to the current cell. An accepted one
// moves the current cell to its top left corner and takes frame and active text from the previous
// one; no cell is framed instead.
void TRPdatagrid::SetSelection(int top, int bottom, int left, int right) {
  if (!SpansSeveralBlocks(top, bottom, left, right)) {
    CollapseSelection();
    return;
  }
  sel_ = {top, bottom, left, right};
  if (TRPCell *current = Cell(curRow_, curCol_)) {
    current->Focused = 0;
    current->TextActive = 0;
  }
  curRow_ = top;
  curCol_ = left;
}

namespace {

// The index (from 1) whose span holds `pixel`; 0 before the first, count
// + 1 beyond the last.
int IndexAtPixel(const std::vector<std::int32_t> &sizes, int count, int start, int pixel) {
  if (pixel < start)
    return 0;
  // With start 5 and two sizes of 60, pixel 64 gives 1, 65 gives 2 and 125 gives 3.
  int edge = start;
  for (int i = 1; i <= count; ++i) {
    edge += sizes[static_cast<std::size_t>(i - 1)];
    if (pixel < edge)
      return i;
  }
  return count + 1;
}

} // namespace

// The two points may come in any order and are cut to the grid. A rectangle wholly outside it
// returns false and leaves the selection as it was.
bool TRPdatagrid::SelectByPixels(taskmodel::TPoint p1, taskmodel::TPoint p2) {
  const int leftX = std::min(p1.X, p2.X), rightX = std::max(p1.X, p2.X);
  const int topY = std::min(p1.Y, p2.Y), bottomY = std::max(p1.Y, p2.Y);
  const taskmodel::TReport &report = sheet_->Report();
  const taskmodel::TPoint origin = Origin();
  const int rows = Rows(), cols = Cols();
  if (rows < 1 || cols < 1)
    return false;
  int left = IndexAtPixel(report.ColWidths, cols, origin.X, leftX);
  if (left > cols || rightX < origin.X)
    return false;
  left = std::max(left, 1);
  // The right pixel is known not to lie before the origin, so the index is at least 1 and only its
  // upper end needs a limit.
  int right = std::min(IndexAtPixel(report.ColWidths, cols, origin.X, rightX), cols);
  int top = IndexAtPixel(report.RowHeights, rows, origin.Y, topY);
  if (top > rows || bottomY < origin.Y)
    return false;
  top = std::max(top, 1);
  int bottom = std::min(IndexAtPixel(report.RowHeights, rows, origin.Y, bottomY), rows);
  // The points may fall inside blocks, so each side moves outward to the next block edge. Each
  // walk looks along one row or column only; SetSelection still tests the whole rim and collapses
  // the selection when another block is cut.
  while (right < cols && !(EdgesAt(top, right) & edRight))
    ++right;
  while (bottom < rows && !(EdgesAt(bottom, left) & edBottom))
    ++bottom;
  while (left > 1 && !(EdgesAt(top, left) & edLeft))
    --left;
  while (top > 1 && !(EdgesAt(top, left) & edTop))
    --top;
  SetSelection(top, bottom, left, right);
  return HasBlockSelection();
}

void TRPdatagrid::ClampCurrent() {
  CollapseSelection();
  curRow_ = std::clamp(curRow_, 1, std::max(Rows(), 1));
  curCol_ = std::clamp(curCol_, 1, std::max(Cols(), 1));
  // The selection has to be taken again from the clamped position, or it could still name a row or
  // column that is gone.
  CollapseSelection();
  if (TRPCell *current = Cell(curRow_, curCol_);
      current && !current->Focused && !current->TextActive)
    current->Focused = 1;
}

// Gives 1 for a column of blocks, 2 for a row of blocks and 0 for anything else, including no
// block selection.
int TRPdatagrid::SelectionLineKind() const {
  if (!HasBlockSelection())
    return 0;
  if (sel_.Top == sel_.Bottom)
    return 2;
  if (sel_.Left == sel_.Right)
    return 1;
  int farRow, farCol;
  BlockFarCorner(sel_.Top, sel_.Left, farRow, farCol);
  // Several columns still make one column of blocks when each block starting at the left side
  // reaches the right side, as B2:C2 above B3:C3 does. Positions that are no main cell are
  // skipped, since their block was already measured.
  if (farCol == sel_.Right) {
    bool same = true;
    for (int r = sel_.Top; r <= sel_.Bottom && same; ++r)
      if (IsMainCell(r, sel_.Left)) {
        int fr, fc;
        BlockFarCorner(r, sel_.Left, fr, fc);
        same = fc == sel_.Right;
      }
    if (same)
      return 1;
  }
  // The same test turned round: each block starting in the top row must end in the bottom row.
  if (farRow == sel_.Bottom) {
    bool same = true;
    for (int c = sel_.Left; c <= sel_.Right && same; ++c)
      if (IsMainCell(sel_.Top, c)) {
        int fr, fc;
        BlockFarCorner(sel_.Top, c, fr, fc);
        same = fr == sel_.Bottom;
      }
    if (same)
      return 2;
  }
  return 0;
}

// Steps position by position until the main cell differs, so a merged block is crossed in one
// move: from B2 in a block B2:C2, a step right passes C2 and lands on the block holding D2. At the
// rim it returns false and leaves toRow and toCol alone.
bool TRPdatagrid::StepToOtherBlock(int row, int col, int dRow, int dCol, int &toRow,
                                   int &toCol) const {
  int mainRow, mainCol;
  MainCellOf(row, col, mainRow, mainCol);
  for (int r = row + dRow, c = col + dCol; r >= 1 && c >= 1 && r <= Rows() && c <= Cols();
       r += dRow, c += dCol) {
    int r2, c2;
    MainCellOf(r, c, r2, c2);
    if (r2 != mainRow || c2 != mainCol) {
      toRow = r2;
      toCol = c2;
      return true;
    }
  }
  return false;
}

bool TRPdatagrid::NextRight(int row, int col, int &toRow, int &toCol) const {
  if (col < Cols())
    return StepToOtherBlock(row, col, 0, 1, toRow, toCol);
  // From the last column the move goes on at the first column of the next row; in the last row it
  // returns to the start of that same row.
  MainCellOf(row < Rows() ? row + 1 : row, 1, toRow, toCol);
  return true;
}

bool TRPdatagrid::NextDown(int row, int col, int &toRow, int &toCol) const {
  if (row < Rows())
    return StepToOtherBlock(row, col, 1, 0, toRow, toCol);
  // From the last row the move goes on at the top of the next column, and in the last column at
  // the top of that same column.
  MainCellOf(1, col < Cols() ? col + 1 : col, toRow, toCol);
  return true;
}

bool TRPdatagrid::NextLeft(int row, int col, int &toRow, int &toCol) const {
  if (col > 1)
    return StepToOtherBlock(row, col, 0, -1, toRow, toCol);
  // With five columns, A3 leads to the block holding E2, and A1 to the one holding E1.
  MainCellOf(row > 1 ? row - 1 : row, Cols(), toRow, toCol);
  return true;
}

bool TRPdatagrid::NextUp(int row, int col, int &toRow, int &toCol) const {
  if (row > 1)
    return StepToOtherBlock(row, col, -1, 0, toRow, toCol);
  // From row 1 the move goes on at the bottom of the column before, and in column 1 at the bottom
  // of column 1.
  MainCellOf(Rows(), col > 1 ? col - 1 : col, toRow, toCol);
  return true;
}

// Accepts fixed heading rows followed by one row of value cells, which is either the last row or
// has one fixed total row below it. The kind of the block at the start of the last row decides
// which of the two shapes is tested.
bool TRPdatagrid::IsRecordLayout() const {
  const int rows = Rows(), cols = Cols();
  if (rows < 1)
    return false;
  // With lastRow 0 there is nothing to test and the answer is true, so a data row needs no heading
  // above it.
  auto fixedAbove = [&](int lastRow) {
    for (int r = 1; r <= lastRow; ++r)
      for (int c = 1; c <= cols; ++c)
        if (IsMainCell(r, c) && !Cell(r, c)->IsFixed())
          return false;
    return true;
  };
  int dataRow;
  const TRPCell *first = Cell(rows, 1);
  if (first && first->IsMainCell() && first->IsValueCell()) {
    dataRow = rows;
    for (int c = 1; c <= cols; ++c) {
      const TRPCell *cell = Cell(rows, c);
      // The top edge is asked of every position, covered ones too, so no block may reach into the
      // data row from above.
      if (!(cell->Edges() & edTop) || (cell->IsMainCell() && !cell->IsValueCell()))
        return false;
    }
    if (!fixedAbove(rows - 1))
      return false;
  } else {
    if (rows < 2)
      return false;
    dataRow = rows - 1;
    for (int c = 1; c <= cols; ++c) {
      const TRPCell *data = Cell(dataRow, c);
      const TRPCell *total = Cell(rows, c);
      if (!(data->Edges() & edTop) || (data->IsMainCell() && !data->IsValueCell()))
        return false;
      if (!(total->Edges() & edTop) || (total->IsMainCell() && !total->IsFixed()))
        return false;
      // Both rows carry top edges here, so equal bits mean that each total block spans the same
      // columns as the data block above it.
      if (data->Edges() != total->Edges())
        return false;
    }
    if (!fixedAbove(rows - 2))
      return false;
  }
  // The designer gives no cell a field number, so a locked list sheet
  // always stops here.
  if (sheet_->ListStructureLocked && dataRow >= 1) {
    // Reached only when the layout has passed every test; the caller then gets an exception
    // instead of true, while an unfit layout still returns false.
    ShowErrorTopmost(ListStructureLockedText);
    throw rtl::ECancelException();
  }
  return true;
}

std::vector<int> TRPdatagrid::FloatLines() const {
  std::vector<int> lines;
  const taskmodel::TFxqList &areas = sheet_->Report().AnalysisAreas;
  if (areas.empty())
    return lines;
  // The direction of the first area decides for the whole sheet.
  const bool byRow = areas.front()->RowisCondition;
  for (int row = 1; row <= Rows(); ++row)
    for (int col = 1; col <= Cols(); ++col) {
      const TRPCell *cell = Cell(row, col);
      // One entry is added per cell, so two float cells in row 4 give 4 twice. Column numbers
      // follow reading order and need not ascend.
      if (cell && cell->IsMainCell() && cell->IsFloatIndicatorCell())
        lines.push_back(byRow ? row : col);
    }
  return lines;
}

} // namespace designer::model
