/*
 * Keeps the table rectangular through every resize, tests each read and write against the same
 * bounds, and closes up rows by copying texts within one zone.
 */
#include "controls/grids/string_cells.h"

#include <algorithm>

namespace controls {

namespace {
// Cells returns a reference, so a read outside the table needs a string that outlives the call.
const std::string kEmpty;
}

void TStringCells::SetSize(int colCount, int rowCount) {
  colCount_ = std::max(colCount, 0);
  rows_.resize(static_cast<std::size_t>(std::max(rowCount, 0)));
  for (auto &row : rows_)
    row.resize(static_cast<std::size_t>(colCount_));
}

const std::string &TStringCells::Cells(int col, int row) const {
  if (!Inside(col, row))
    return kEmpty;
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TStringCells::SetCells(int col, int row, const std::string &text) {
  if (Inside(col, row))
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
}

void TStringCells::DeleteRowInZone(int row, int fixedRows) {
  if (row < 0 || row >= RowCount())
    return;
  const int zoneEnd = row < fixedRows ? std::min(fixedRows, RowCount()) : RowCount();
  // With 5 rows, fixedRows 2 and row 2, rows 3 and 4 are copied to 2 and 3, and row 4 stays as it
  // was.
  for (int r = row; r + 1 < zoneEnd; ++r)
    rows_[static_cast<std::size_t>(r)] = rows_[static_cast<std::size_t>(r) + 1];
}

} // namespace controls
