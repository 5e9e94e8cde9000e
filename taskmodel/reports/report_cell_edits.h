// Edits over a report's cells that the sheet and the commands share:
// borders of a block, moving head/tail cells, clearing the values.
#pragma once

#include <array>
#include <functional>

#include "taskmodel/reports/report.h"

namespace taskmodel {

// Side mask bits of ApplyCellBorders.
inline constexpr int bmLeft = 1, bmTop = 2, bmRight = 4, bmBottom = 8;
// Sets the borders the mask names (right and bottom only where the block
// ends the grid, else on the neighbours' left and top sides) and repaints.
void ApplyCellBorders(TMainCell &cell, const std::array<TLineRecord, 4> &borders, int mask);

// Moves down by dy every head/tail cell whose pixel bottom lies below y;
// with inPixels dy is first turned into stored units at the vertical zoom.
void ShiftHeadCellsBelow(TReport &report, int y, int dy, bool inPixels);

// Clears every data cell's value; outside analysis reports `recordUndo`
// (when set) first gets every main cell.
void ClearReportValues(TReport &report, const std::function<void(TMainCell &)> &recordUndo = {});

inline int CompareDataCellIds(const TDataCell &a, const TDataCell &b) {
  return a.Id - b.Id;
}

} // namespace taskmodel
