// A worksheet's layout as a workbook file holds it: the used area, merged
// areas, row heights, column widths and each cell's format (font,
// alignment, borders, fill), colours resolved to 0xRRGGBB through the
// workbook's palette or theme. Read beside the values by
// TReadBook::ReadWithLayout (workbook_reader.h).
//
// Everything the file gives is checked against what it holds before it is
// kept: a format or font number past its table, a merged area outside the
// used area or outside the sheet, a column range turned round refuse the
// workbook as damaged. A font without a name is "宋体"; a font size that
// is not a size (none, 0, beyond 409 points) is 10.
//
// Nothing here is sized by the used area: a sheet that claims 65536 rows
// by 256 columns costs no more than the records it brings, and the caller
// decides whether it takes a sheet of that size.
#pragma once

#include <string>
#include <vector>

#include "platform/xls/cell_format.h"

namespace xls {

// Rows and columns are counted from 0; ranges include both ends.
struct TLayoutRow {
  int Row = 0;
  double Height = 0; // points
  bool Hidden = false;
  int Style = -1; // the row's own format, -1 for none
};

struct TLayoutColumns {
  int First = 0, Last = 0;
  // As the file keeps it: characters of the default font's digit, the
  // cell's padding included (an Excel column of 8.43 keeps 9.14).
  double Width = 0;
  bool Hidden = false;
  int Style = -1;
};

struct TMergedArea {
  int FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
  bool Holds(int row, int col) const {
    return row >= FirstRow && row <= LastRow && col >= FirstCol && col <= LastCol;
  }
  bool operator==(const TMergedArea &) const = default;
};

struct TLayoutCell {
  int Row = 0, Col = 0;
  int Style = 0;
};

struct TSheetLayout {
  // The used area: the area the file declares joined with the cells it
  // holds (value or format only). Empty: LastRow and LastCol are -1.
  int FirstRow = 0, FirstCol = 0, LastRow = -1, LastCol = -1;
  double DefaultRowHeight = 15;         // points
  double DefaultColumnWidth = 9.140625; // as TLayoutColumns::Width
  // Rows with a record of their own, in order: in .xls every ROW record,
  // in .xlsx the rows whose height, hiding or format the file sets.
  std::vector<TLayoutRow> Rows;
  std::vector<TLayoutColumns> Columns; // in order
  std::vector<TMergedArea> Merges;     // as the file lists them
  std::vector<TXlsFormat> Styles;      // the workbook's cell formats
  int DefaultStyle = 0;                // what a cell nothing formats shows
  std::vector<TLayoutCell> Cells;      // cells the file holds, in row order

  bool Empty() const { return LastRow < 0; }
  // Rows and columns from the first to the last used one.
  int UsedRows() const { return Empty() ? 0 : LastRow - FirstRow + 1; }
  int UsedColumns() const { return Empty() ? 0 : LastCol - FirstCol + 1; }

  // The row's record, null for a row without one.
  const TLayoutRow *RowRecord(int row) const;
  // Points.
  double RowHeight(int row) const;
  // As TLayoutColumns::Width.
  double StoredColumnWidth(int col) const;
  // In characters as Excel shows a width and TXlsxBook::SetColumnWidth
  // takes it (an Excel column of 8.43).
  double ColumnWidth(int col) const;
  // The number of the cell's format: its own, else its row's, else its
  // column's, else DefaultStyle.
  int StyleIndex(int row, int col) const;
  const TXlsFormat &StyleAt(int row, int col) const {
    return Styles.at(static_cast<std::size_t>(StyleIndex(row, col)));
  }
  // The merged area that holds the cell, null for none.
  const TMergedArea *MergeAt(int row, int col) const;
};

// Colours of the palette numbers 0 to 63 as a workbook without a palette
// of its own shows them.
std::uint32_t DefaultPaletteColor(int index);

namespace detail {
// Puts cells, rows and columns in order and checks the layout: format
// numbers against the table, merged areas against the used area, column
// ranges against each other. False when something is out of place.
bool SettleLayout(TSheetLayout &layout);
// Widens the used area to hold an area, or a cell that it keeps.
void TakeArea(TSheetLayout &layout, int firstRow, int firstCol, int lastRow, int lastCol);
void TakeCell(TSheetLayout &layout, int row, int col, int style);
} // namespace detail

} // namespace xls
