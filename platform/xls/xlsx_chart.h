// Native charts of a workbook: what TXlsxBook::InsertChart draws on a
// sheet, its series referring to cell ranges of the book.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xls {

enum class TXlsChartKind : std::uint8_t { Column, Bar, Pie, Line, Area };
enum class TXlsLegend : std::uint8_t { None, Left, Right, Top, Bottom };

struct TXlsChartSeries {
  // Ranges as formulas without "=": "'S'!$A$1:$A$3" (XlsRange).
  std::string Values, Categories, Name;
  std::vector<std::uint32_t> PointColors; // 0xRRGGBB per point; empty: the book's own
  std::vector<std::string> Labels;        // data label texts (GBK) per point; empty: none
};

struct TXlsChart {
  TXlsChartKind Kind = TXlsChartKind::Column;
  std::string Title; // GBK
  TXlsLegend Legend = TXlsLegend::Right;
  // Cells the chart covers, counted from 0, both corners included.
  int FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
  std::vector<TXlsChartSeries> Series;
};

// "'<sheet>'!$<col>$<row1>:$<col>$<row2>" for a column's rows (from 0),
// the sheet name quoted, its apostrophes doubled.
std::string XlsRange(const std::string &sheet, int col, int firstRow, int lastRow);

} // namespace xls
