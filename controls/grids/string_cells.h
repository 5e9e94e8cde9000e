// The cells of a string grid without a window: a table of GBK texts, every
// row as wide as the column count. The grids on top keep all their texts
// here and show as many of the columns as they like; columns beyond those
// shown hold what the grid needs to know about a row.
#pragma once

#include <string>
#include <vector>

namespace controls {

class TStringCells {
public:
  TStringCells(int colCount, int rowCount) { SetSize(colCount, rowCount); }

  int ColCount() const { return colCount_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Growing adds empty cells, shrinking drops them; never below 0.
  void SetColCount(int count) { SetSize(count, RowCount()); }
  void SetRowCount(int count) { SetSize(colCount_, count); }

  // Outside the table a cell reads as empty and writing it does nothing.
  const std::string &Cells(int col, int row) const;
  void SetCells(int col, int row, const std::string &text);

  // Moves the rows after `row` up by one within its zone (the first
  // `fixedRows` rows, or the rest); the zone's last row keeps its texts and
  // the row count stays.
  void DeleteRowInZone(int row, int fixedRows);

private:
  void SetSize(int colCount, int rowCount);
  bool Inside(int col, int row) const {
    return col >= 0 && col < colCount_ && row >= 0 && row < RowCount();
  }

  int colCount_ = 0;
  std::vector<std::vector<std::string>> rows_;
};

} // namespace controls
