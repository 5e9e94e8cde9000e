/*
 * Changes borders, head-cell positions and values directly on a report's cells. A side shared by
 * two grid cells is stored with the right-hand or lower one, so setting a border can write to
 * neighbours, which are then repainted too.
 */
#include "taskmodel/reports/report_cell_edits.h"

#include <cmath>

#include "taskmodel/reports/report_cell_rules.h"

namespace taskmodel {

void ApplyCellBorders(TMainCell &cell, const std::array<TLineRecord, 4> &borders, int mask) {
  TReport &report = *cell.OwnerReport();
  const TCellRange block = cell.CellRange();
  const int endRow = block.Row + block.RowSpan, endCol = block.Col + block.ColSpan;
  if (mask & bmLeft)
    cell.Borders[bdLeft] = borders[bdLeft];
  if (mask & bmTop)
    cell.Borders[bdTop] = borders[bdTop];
  if ((mask & bmRight) && endCol >= report.ColCount)
    cell.Borders[bdRight] = borders[bdRight];
  if ((mask & bmBottom) && endRow >= report.RowCount)
    cell.Borders[bdBottom] = borders[bdBottom];
  RepaintCell(report, cell);
  // A neighbour's main position or the grid's edge.
  auto edgeOrMain = [&report](int row, int col) {
    return row < 0 || col < 0 || row >= report.RowCount || col >= report.ColCount ||
           report.IsMainCellAt(row, col);
  };
  // The positions beside the first row and just past the last must both start a block or lie off
  // the grid; otherwise a neighbour juts out beyond this cell and its left side is left alone. For
  // rows 2 and 3, rows 2 and 4 of column endCol are tested.
  if ((mask & bmRight) && edgeOrMain(block.Row, endCol) && edgeOrMain(endRow, endCol))
    for (int r = block.Row; r < endRow && endCol < report.ColCount; ++r)
      if (report.IsMainCellAt(r, endCol)) {
        TMainCell *right = report.CellAt(r, endCol)->MainCell();
        right->Borders[bdLeft] = borders[bdRight];
        RepaintCell(report, *right);
      }
  if ((mask & bmBottom) && edgeOrMain(endRow, block.Col) && edgeOrMain(endRow, endCol))
    for (int c = block.Col; c < endCol && endRow < report.RowCount; ++c)
      if (report.IsMainCellAt(endRow, c)) {
        TMainCell *below = report.CellAt(endRow, c)->MainCell();
        below->Borders[bdTop] = borders[bdBottom];
        RepaintCell(report, *below);
      }
}

void ShiftHeadCellsBelow(TReport &report, int y, int dy, bool inPixels) {
  // At ZoomY 2, 15 pixels become 7.5 and round to 8 units; y is compared in pixels either way.
  if (inPixels && report.ZoomY != 0)
    dy = static_cast<int>(std::lround(static_cast<double>(dy) / report.ZoomY));
  for (const auto &head : report.HeadCells) {
    THeadMainCell *main = head->HeadMainCell();
    if (main->PixelRect().Bottom > y)
      report.Geometry().OffsetHeadCell(*main, 0, dy);
  }
}

void ClearReportValues(TReport &report, const std::function<void(TMainCell &)> &recordUndo) {
  // Recorded before the clearing below, so the callback still meets the old values.
  if (recordUndo && !report.IsAnalysisReport())
    for (int r = 0; r < report.RowCount; ++r)
      for (int c = 0; c < report.ColCount; ++c)
        if (report.IsMainCellAt(r, c))
          recordUndo(*report.CellAt(r, c)->MainCell());
  for (TDataCell *cell : report.DataCells)
    cell->ClearValue();
}

} // namespace taskmodel
