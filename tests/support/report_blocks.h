// Merging grid positions of an in-memory report into one block, as the
// report file would store them: the top-left position keeps the main cell.
// Call the report's AfterLoad afterwards to bind the positions again.
#pragma once

#include <cstdint>

#include "taskmodel/reports/report.h"

namespace testsupport {

inline void MergeBlock(taskmodel::TReport &report, int row, int col, int rows, int cols) {
  using namespace taskmodel;
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c) {
      std::uint8_t flags = 0;
      if (r == row)
        flags |= cfTopRow;
      if (r == row + rows - 1)
        flags |= cfBottomRow;
      if (c == col)
        flags |= cfLeftCol;
      if (c == col + cols - 1)
        flags |= cfRightCol;
      TCell *cell = report.CellAt(r, c);
      cell->Flags = flags;
      if (!cell->IsMaincell())
        cell->OwnMainCell.reset();
    }
}

} // namespace testsupport
