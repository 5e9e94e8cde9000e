/*
 * Builds report sheets from worksheets in two ways. SheetFromWorksheet copies the area from the
 * first row and column on, with all texts and numbers fixed; ImportWorksheet takes the used area,
 * fixes only labels and cuts a variable-length table to its header. Both size the grid, set the
 * merged blocks, and then fill texts, fonts and borders into each block's main cell, an order that
 * matters because the filling relies on the edges and main cells the merging made.
 * FinishStructureEdit comes after the filling to rebuild the lists DropCellLists emptied.
 * Worksheet places count from 0 and grid places from 1, so indexes are shifted throughout.
 */
#include "designer/shell/excel/sheet_from_workbook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "designer/model/model_grid.h"
#include "designer/model/model_grid_lines.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_surface.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xls/workbook_reader.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report_labels.h"

namespace designer::shell::excel {

namespace {

using taskmodel::TLineRecord;

// Pen styles of a border line.
enum : std::uint8_t { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4 };

TLineRecord Line(std::uint8_t width, std::uint8_t style, std::int32_t color) {
  TLineRecord line;
  line.Color = color;
  line.Width = width;
  line.Style = style;
  return line;
}

// A missing name or size falls back to 宋体 and 10. Sizes become whole numbers, with halves going to
// the even one: 10.5 gives 10 and 11.5 gives 12.
taskmodel::TCellFont CellFontOf(const xls::TXlsFont &font) {
  taskmodel::TCellFont cell;
  cell.Name = font.Name.empty() ? std::string("宋体") : font.Name;
  cell.Size = font.Size > 0 ? RoundEven(font.Size) : 10;
  cell.Color = SystemColorOf(font.Color);
  cell.Style = static_cast<std::uint8_t>(
      (font.Italic ? taskmodel::fsItalic : 0) | (font.StrikeOut ? taskmodel::fsStrikeOut : 0) |
      (font.Bold ? taskmodel::fsBold : 0) | (font.Underline ? taskmodel::fsUnderline : 0));
  return cell;
}

// Workbook filling: right → 2, centre → 1, anything else left.
int WorkbookHorizontal(xls::THorzAlign align) {
  return align == xls::THorzAlign::Right ? 2 : align == xls::THorzAlign::Centre ? 1 : 0;
}
// .xls import: general and left → 0, centre → 1, anything else right.
int ImportHorizontal(xls::THorzAlign align) {
  if (align == xls::THorzAlign::General || align == xls::THorzAlign::Left)
    return 0;
  return align == xls::THorzAlign::Centre ? 1 : 2;
}
// The grid's vertical codes are 4 for top, 5 for the middle and 6 for bottom; any other alignment
// of the workbook counts as middle.
int VerticalOf(xls::TVertAlign align) {
  return align == xls::TVertAlign::Top ? 4 : align == xls::TVertAlign::Bottom ? 6 : 5;
}

// Sets every place's edge bits from the merged areas the filter keeps
// (relative to the grid), then links the blocks once.
// The report's lists of data cells are built again from the grid when the
// filling ends (FinishStructureEdit); emptied now, a cell made fixed does
// not search them, which made a large sheet's filling quadratic.
void DropCellLists(model::TRPForm &sheet) {
  sheet.Report().DataCells.clear();
  sheet.Report().FormulaCells.clear();
}

// The callback turns the area's bounds into grid places and may refuse the area by returning
// false. In a block of two by two the first place gets the left and top bits and the last one the
// right and bottom bits; a place inside a larger block gets none.
template <class Place>
void MergeAreas(model::TRPdatagrid &grid, const xls::TSheetLayout &layout, Place place) {
  bool merged = false;
  for (const xls::TMergedArea &area : layout.Merges) {
    // Copies, since the callback rewrites the bounds and the layout must stay as read.
    int top = area.FirstRow, left = area.FirstCol, bottom = area.LastRow, right = area.LastCol;
    if (!place(top, left, bottom, right))
      continue;
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        grid.Cell(r, c)->SetEdges(static_cast<std::uint8_t>(
            (c == left ? model::edLeft : 0) | (c == right ? model::edRight : 0) |
            (r == top ? model::edTop : 0) | (r == bottom ? model::edBottom : 0)));
    merged = true;
  }
  if (merged)
    grid.FinishStructureEdit();
}

} // namespace

// An empty text means the area fits. The product is taken in 64 bits because rows times columns
// could overflow an int.
std::string AreaFault(const xls::TReadSheet &sheet, int rows, int cols) {
  if (rows <= model::MaxGridRows && cols <= model::MaxGridCols &&
      static_cast<std::int64_t>(rows) * cols <= MaxImportCells)
    return std::string();
  return "工作表\"" + sheet.Name() + "\"的使用区域有" + std::to_string(rows) + "行" +
         std::to_string(cols) + "列，超出了报表的范围（最多" + std::to_string(model::MaxGridRows) +
         "行、" + std::to_string(model::MaxGridCols) + "列、" + std::to_string(MaxImportCells) +
         "个单元格），不能读入。";
}

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

// For example 15 points give 20, and with the 2 added 22 pixels, the same as the row height new
// sheets are built with here.
int RowPixelsOfPoints(double points) {
  return RoundEven(points * 20 / 15) + 2;
}

// For example a width of 8 gives 68, and with the 2 added 70 pixels.
int ColumnPixelsOfWidth(double width) {
  return RoundEven(width * 85 / 10) + 2;
}

// Swaps the red and blue bytes and drops anything above 24 bits: 0x112233 becomes 0x332211.
std::int32_t SystemColorOf(std::uint32_t rgb) {
  return static_cast<std::int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// A missing line still yields a thin solid one, so callers must look at the side's style
// themselves to know that there was none. Dotted lines become solid here, unlike in
// ImportSideLine.
TLineRecord WorkbookSideLine(const xls::TXlsBorder &side) {
  const std::int32_t color = SystemColorOf(side.Color);
  switch (side.Style) {
  case xls::lsDashed:
  case xls::lsMediumDashed:
    return Line(1, psDash, color);
  case xls::lsDashDot:
  case xls::lsMediumDashDot:
    return Line(1, psDashDot, color);
  case xls::lsDashDotDot:
  case xls::lsMediumDashDotDot:
    return Line(1, psDashDotDot, color);
  case xls::lsMedium:
  case xls::lsSlantDashDot: // Excel weighs it medium
    return Line(2, psSolid, color);
  case xls::lsThick:
  case xls::lsDouble: // Excel weighs a double line thick; the grid has no double line
    return Line(3, psSolid, color);
  default: // thin, hair, dotted and none: a thin solid line
    return Line(1, psSolid, color);
  }
}

// The line passed in is the one the cell has now; a side without a style keeps its width and takes
// only the colour and a solid pen. White is turned into 0, black. Medium and double lines come out
// 1 wide, where WorkbookSideLine gives 2 and 3.
TLineRecord ImportSideLine(const xls::TXlsBorder &side, TLineRecord line) {
  line.Color = side.Color == 0xFFFFFF ? 0 : SystemColorOf(side.Color);
  switch (side.Style) {
  case xls::lsNone:
    line.Style = psSolid;
    break;
  case xls::lsDashed:
  case xls::lsMediumDashed:
    line = Line(1, psDash, line.Color);
    break;
  case xls::lsDotted:
    line = Line(1, psDot, line.Color);
    break;
  case xls::lsThick:
    line = Line(3, psSolid, line.Color);
    break;
  case xls::lsDashDot:
  case xls::lsMediumDashDot:
    line = Line(1, psDashDot, line.Color);
    break;
  case xls::lsDashDotDot:
  case xls::lsMediumDashDotDot:
    line = Line(1, psDashDotDot, line.Color);
    break;
  default:
    line = Line(1, psSolid, line.Color);
    break;
  }
  return line;
}

// The grid reaches from the worksheet's first place to its last used one and has at least one row
// and column. Without a measure the texts are not spread over neighbouring cells.
std::unique_ptr<model::TRPForm> SheetFromWorksheet(model::TRpProject *task, const std::string &code,
                                                   int kind, const xls::TReadSheet &sheet,
                                                   const taskmodel::ITextMeasure *measure) {
  const xls::TSheetLayout &layout = sheet.Layout();
  const int rows = std::max(layout.LastRow + 1, 1), cols = std::max(layout.LastCol + 1, 1);
  std::unique_ptr<model::TRPForm> made =
      surface::BuildNewSheet(task, code, kind, rows, cols, 22, 72);
  model::TRPdatagrid &grid = made->Grid();
  for (int r = 1; r <= rows; ++r)
    grid.SetRowHeights(r, r, RowPixelsOfPoints(layout.RowHeight(r - 1)));
  for (int c = 1; c <= cols; ++c)
    grid.SetColWidths(c, c, ColumnPixelsOfWidth(layout.ColumnWidth(c - 1)));
  MergeAreas(grid, layout, [](int &top, int &left, int &bottom, int &right) {
    ++top, ++left, ++bottom, ++right;
    return true;
  });

  DropCellLists(*made);
  // Each place's sides as read; a side without a line takes the line of
  // the side it meets in the place to its left or above.
  std::vector<std::array<TLineRecord, 4>> above(static_cast<std::size_t>(cols) + 1);
  // The read cells are in row order, as the places are visited.
  const std::vector<xls::TReadCell> &read = sheet.Cells();
  // Moves only forward through the read cells, so finding the texts takes one pass over them in
  // all. This depends on the cells being sorted by row and then by column.
  std::size_t next = 0;
  for (int r = 1; r <= rows; ++r) {
    // Starts afresh in each row, while the array for the places above is kept by column and still
    // holds the previous row when a place is reached.
    std::array<TLineRecord, 4> left{};
    for (int c = 1; c <= cols; ++c) {
      const xls::TXlsFormat &format = layout.StyleAt(r - 1, c - 1);
      std::array<TLineRecord, 4> sides;
      for (int s = 0; s < 4; ++s)
        sides[static_cast<std::size_t>(s)] =
            WorkbookSideLine(format.Borders[static_cast<std::size_t>(s)]);
      // For example, if B2 has no left line and A2 has a thick right one, B2's left side becomes 3
      // wide. The first column and row have no neighbour to borrow from.
      if (format.Borders[xls::SideLeft].Style == xls::lsNone && c > 1)
        sides[xls::SideLeft] = left[xls::SideRight];
      if (format.Borders[xls::SideTop].Style == xls::lsNone && r > 1)
        sides[xls::SideTop] = above[static_cast<std::size_t>(c)][xls::SideBottom];
      left = sides;
      above[static_cast<std::size_t>(c)] = sides;

      model::TRPCell &cell = *grid.Cell(r, c);
      const std::uint8_t edges = cell.Edges();
      // Only a place with both its left and top edge begins a block, and it carries the block's
      // text, font and alignment. An unmerged cell has all four edges and passes this test as
      // well.
      if (edges & model::edLeft && edges & model::edTop) {
        taskmodel::TMainCell &main = *cell.Main();
        main.Borders[taskmodel::bdLeft] = sides[xls::SideLeft];
        main.Borders[taskmodel::bdTop] = sides[xls::SideTop];
        model::TRPlayout shape = cell.Layout();
        shape.SetHorizontal(WorkbookHorizontal(format.Horizontal));
        shape.SetVertical(VerticalOf(format.Vertical));
        // Passes over read cells that lie before this place, such as those hidden inside a merged
        // block, which are not fetched themselves.
        while (next < read.size() &&
               (read[next].Row < r - 1 || (read[next].Row == r - 1 && read[next].Col < c - 1)))
          ++next;
        std::string text;
        // Leading blanks are cut from both kinds. If nothing is left the cell is not made fixed
        // and keeps the font it had.
        if (next < read.size() && read[next].Row == r - 1 && read[next].Col == c - 1)
          text = read[next].Kind == xls::TReadKind::Text
                     ? rtl::TrimLeft(read[next].Text)
                     : rtl::TrimLeft(xls::ReadCellText(read[next]));
        if (!text.empty()) {
          cell.MakeFixed(text, false);
          cell.Main()->Font = CellFontOf(format.Font);
        }
      }
      // The right and bottom sides come from the places on those edges of the block but are stored
      // in its main cell. In a block of several rows the right line is written once per row, and
      // the lowest row's line stays.
      taskmodel::TMainCell &main = *cell.MainCell()->Main();
      if (edges & model::edRight)
        main.Borders[taskmodel::bdRight] = sides[xls::SideRight];
      if (edges & model::edBottom)
        main.Borders[taskmodel::bdBottom] = sides[xls::SideBottom];
    }
  }
  // Inner right and bottom lines give way to the neighbour's left and top.
  grid.FinishStructureEdit();
  if (measure)
    model::AutoSpanTexts(grid, *measure);
  return made;
}

namespace {

// A cell the .xls import makes fixed: a text, not a number, not blank.
bool IsLabelCell(const xls::TReadSheet &sheet, int row, int col) {
  const xls::TReadCell *cell = sheet.Cell(row, col);
  if (!cell || cell->Kind != xls::TReadKind::Text)
    return false;
  // The trimmed text is only used for the test. A text such as "12.5" reads as a number and is
  // therefore no label.
  const std::string trimmed = rtl::Trim(cell->Text);
  return !trimmed.empty() && !rtl::IsFloatText(trimmed);
}

// The file's cell records (values and formatted blanks) by place.
bool HoldsRecord(const xls::TSheetLayout &layout, int row, int col) {
  // Needs layout.Cells sorted by row and then by column. The third value of the probe is ignored
  // by the comparison.
  return std::binary_search(layout.Cells.begin(), layout.Cells.end(), xls::TLayoutCell{row, col, 0},
                            [](const xls::TLayoutCell &a, const xls::TLayoutCell &b) {
                              return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
                            });
}

} // namespace

// Sizes count from the first used row and column. A variable-length table counts only its header:
// rows from the top whose first place holds a label or belongs to a merged area. With FirstRow 2,
// labels in rows 2 and 3 and a number in row 4, the loop stops at 4 and gives 2 rows.
void ImportArea(const xls::TReadSheet &sheet, int kind, int &rows, int &cols) {
  const xls::TSheetLayout &layout = sheet.Layout();
  rows = layout.UsedRows();
  cols = layout.UsedColumns();
  if (kind != model::skVarLength || layout.Empty())
    return;
  int last = layout.FirstRow;
  while (last <= layout.LastRow &&
         (IsLabelCell(sheet, last, layout.FirstCol) || layout.MergeAt(last, layout.FirstCol)))
    ++last;
  // A table needs one header row at least.
  rows = std::max(last - layout.FirstRow, 1);
}

// Takes its size from the same ImportArea the command checks beforehand, so the area checked is
// the area read. An empty size is raised to one row and one column.
std::unique_ptr<model::TRPForm> ImportWorksheet(model::TRpProject *task, const std::string &code,
                                                int kind, const xls::TReadSheet &sheet,
                                                const taskmodel::ITextMeasure &measure) {
  const xls::TSheetLayout &layout = sheet.Layout();
  int rows = 0, cols = 0;
  ImportArea(sheet, kind, rows, cols);
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  const bool records = kind == model::skVarLength;
  // A variable-length table takes two data rows below its header.
  std::unique_ptr<model::TRPForm> made =
      surface::BuildNewSheet(task, code, kind, rows + (records ? 2 : 0), cols, 22, 72);
  model::TRPdatagrid &grid = made->Grid();
  const int r1 = layout.FirstRow, c1 = layout.FirstCol;
  // Points become pixels at 0.75 points each, so 15 points give 20; nothing is added here, unlike
  // in RowPixelsOfPoints.
  for (int r = 1; r <= rows; ++r)
    grid.SetRowHeights(r, r, RoundEven(layout.RowHeight(r1 + r - 1) / 0.75));
  // The two data rows have no counterpart among the imported rows and take the height of the last
  // header row.
  if (records)
    grid.SetRowHeights(rows + 1, rows + 2, grid.RowHeight(rows));
  // A range may reach beyond the imported columns. With c1 at 1 and 3 columns, a range from 0 to
  // 255 is cut to 1 to 3 and sets grid columns 1 to 3.
  for (const xls::TLayoutColumns &range : layout.Columns) {
    const int first = std::max(range.First, c1), last = std::min(range.Last, c1 + cols - 1);
    if (first > last)
      continue;
    const xls::TXlsFormat &format =
        range.Style >= 0 && range.Style < static_cast<int>(layout.Styles.size())
            ? layout.Styles[static_cast<std::size_t>(range.Style)]
            : layout.Styles.at(static_cast<std::size_t>(layout.DefaultStyle));
    // The file's width counts characters, so it is multiplied by the width of a digit in the
    // range's font: a digit of 7 pixels and a width of 10 give 70.
    const int digit = measure.TextWidth(CellFontOf(format.Font), "8");
    grid.SetColWidths(first - c1 + 1, last - c1 + 1, RoundEven(digit * range.Width));
  }
  // Merged areas from their first cell within the imported rows, cut to
  // the grid.
  MergeAreas(grid, layout, [&](int &top, int &left, int &bottom, int &right) {
    // An area that starts above or to the left of the imported part is left out whole, not cut.
    // One that shrinks to a single place after cutting needs no merging and is refused as well.
    if (top < r1 || top >= r1 + rows || left < c1)
      return false;
    top = top - r1 + 1, left = left - c1 + 1;
    bottom = std::min(bottom - r1 + 1, rows), right = std::min(right - c1 + 1, cols);
    return bottom > top || right > left;
  });

  DropCellLists(*made);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int row = r1 + r - 1, col = c1 + c - 1;
      model::TRPCell &cell = *grid.Cell(r, c);
      if (!cell.IsMainCell())
        continue;
      taskmodel::TMainCell &main = *cell.Main();
      // Borders of the place itself count only if the file has a record for it; a style that
      // StyleAt finds for a place without one is not used for its own sides.
      const bool held = HoldsRecord(layout, row, col);
      const xls::TXlsFormat &format = layout.StyleAt(row, col);
      // The grid draws a line between two cells from the second's left or
      // top side: a side without a line takes the line the first cell has
      // there, so a thick bottom set on the cell above still shows.
      xls::TXlsBorder left = held ? format.Borders[xls::SideLeft] : xls::TXlsBorder{};
      xls::TXlsBorder top = held ? format.Borders[xls::SideTop] : xls::TXlsBorder{};
      if (left.Style == xls::lsNone && c > 1)
        left = layout.StyleAt(row, col - 1).Borders[xls::SideRight];
      if (top.Style == xls::lsNone && r > 1)
        top = layout.StyleAt(row - 1, col).Borders[xls::SideBottom];
      // Such a cell takes just the lines borrowed from its neighbours; its text, font and
      // alignment stay as the new sheet made them.
      if (!held) {
        if (left.Style != xls::lsNone)
          main.Borders[taskmodel::bdLeft] = ImportSideLine(left, main.Borders[taskmodel::bdLeft]);
        if (top.Style != xls::lsNone)
          main.Borders[taskmodel::bdTop] = ImportSideLine(top, main.Borders[taskmodel::bdTop]);
        continue;
      }
      // Numbers and texts that read as numbers are not made fixed. The label is stored as read,
      // with any blanks around it.
      if (IsLabelCell(sheet, row, col))
        cell.MakeFixed(sheet.Cell(row, col)->Text, false);
      model::TRPlayout shape = cell.Layout();
      shape.SetHorizontal(ImportHorizontal(format.Horizontal));
      shape.SetVertical(VerticalOf(format.Vertical));
      main.Font = CellFontOf(format.Font);
      main.Borders[taskmodel::bdLeft] = ImportSideLine(left, main.Borders[taskmodel::bdLeft]);
      main.Borders[taskmodel::bdTop] = ImportSideLine(top, main.Borders[taskmodel::bdTop]);
      main.Borders[taskmodel::bdRight] =
          ImportSideLine(format.Borders[xls::SideRight], main.Borders[taskmodel::bdRight]);
      main.Borders[taskmodel::bdBottom] =
          ImportSideLine(format.Borders[xls::SideBottom], main.Borders[taskmodel::bdBottom]);
      // The outer left and right sides are always 2 wide, even where the file has a thick line.
      // This has to follow the calls above, which set the width anew.
      if (c == 1)
        main.Borders[taskmodel::bdLeft].Width = 2;
      int farRow = r, farCol = c;
      // The far corner is needed because a merged block can begin before the last column and still
      // end in it: a block over columns 3 to 5 of 5 gets the wide right side.
      grid.BlockFarCorner(r, c, farRow, farCol);
      if (farCol == cols)
        main.Borders[taskmodel::bdRight].Width = 2;
    }
  grid.FinishStructureEdit();
  return made;
}

} // namespace designer::shell::excel
