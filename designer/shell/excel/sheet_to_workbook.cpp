/*
 * Turns report sheets into worksheets of one workbook built in memory. WriteWorkbook passes the
 * same book to WritePage for one sheet after another and saves it after the last, so a stop from
 * either callback leaves before anything reaches the path. WritePage adds its page, writes an
 * optional title row, sets the sizes and then walks the grid, building a format for each cell.
 * Grid rows and columns count from 1 and page ones from 0, and a title pushes the grid one row
 * further down.
 */
#include "designer/shell/excel/sheet_to_workbook.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "designer/model/model_grid.h"
#include "designer/model/model_grid_paint.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/text_case.h"
#include "platform/xls/xlsx_book.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::shell::excel {

namespace {

// What a page starts with: 宋体 10, right, centred.
xls::TXlsFormat PageFormat() {
  xls::TXlsFormat format;
  format.Font.Name = "宋体";
  format.Font.Size = 10;
  format.Horizontal = xls::THorzAlign::Right;
  format.Vertical = xls::TVertAlign::Centre;
  return format;
}

// Leaves the colour alone, so a caller that needs a certain one sets it after this call.
void TakeFont(xls::TXlsFont &to, const taskmodel::TCellFont &font) {
  to.Size = font.Size;
  to.Name = font.Name;
  to.Bold = font.Style & taskmodel::fsBold;
  to.Italic = font.Style & taskmodel::fsItalic;
  to.Underline = font.Style & taskmodel::fsUnderline;
  to.StrikeOut = font.Style & taskmodel::fsStrikeOut;
}

// The text as a page cell takes it: single line feeds, no blanks at either
// end. A view into `text` when only blanks go; `changed` holds it else.
std::string_view Written(const std::string &text, std::string &changed) {
  // Any CR sends the text through a copy held in `changed`; otherwise nothing is copied. The
  // result points into `text` or `changed`, so both must stay alive and unaltered until it has
  // been written.
  if (text.find('\r') != std::string::npos) {
    changed = rtl::Trim(ToExcelLineBreaks(text));
    return changed;
  }
  std::string_view view(text);
  // Without the cast, bytes of 0x80 and above would be negative where char is signed, and the ends
  // of Chinese text would be cut off as blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!view.empty() && blank(view.front()))
    view.remove_prefix(1);
  while (!view.empty() && blank(view.back()))
    view.remove_suffix(1);
  return view;
}

} // namespace

std::string PageSheetName(const model::TRPForm &sheet) {
  const taskmodel::TReport &report = sheet.Report();
  const std::string &name = report.Alias.empty() ? report.DetailName : report.Alias;
  return name.empty() ? sheet.SheetCode() : sheet.SheetCode() + "(" + name + ")";
}

std::string ToExcelLineBreaks(std::string text) {
  // A CR before the pair's CR makes a new pair one place back.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos;
       at = text.find("\r\n", at > 0 ? at - 1 : 0))
    text.erase(at, 1);
  return text;
}

std::string CellDescription(const model::TRPCell &cell, int mode) {
  // A mode outside the range gives no text, and WritePage then writes the data cell as a blank
  // that keeps its format.
  if (mode < model::dmType || mode > model::dmAreaIndicator)
    return std::string();
  return model::DataCellModeText(cell, mode);
}

bool TitleOf(const model::TRPForm &sheet, std::string &text, taskmodel::TCellFont &font) {
  const taskmodel::TMainCell *chosen = nullptr;
  for (const auto &head : sheet.Report().HeadCells) {
    const taskmodel::TMainCell *main = head->MainCell();
    // Size alone decides, and the text is looked at only afterwards: a largest cell without text
    // means no title, even if a smaller one has some. On false, `text` and `font` are left as they
    // came.
    if (main && (!chosen || main->Font.Size > chosen->Font.Size))
      chosen = main;
  }
  if (!chosen || chosen->Text.empty())
    return false;
  text = chosen->Text;
  font = chosen->Font;
  return true;
}

xls::TXlsBorder PageSideOf(const taskmodel::TLineRecord &line) {
  xls::TXlsBorder side;
  bool medium = false;
  // The width picks the solid style first and the line style may then replace it. Width 2 with
  // style 1 gives lsMediumDashed, and so does width 3, as broken lines have no thick form; width 3
  // with style 0 stays lsThick. Other widths return the side as constructed.
  switch (line.Width) {
  case 1:
    side.Style = xls::lsThin;
    break;
  case 2:
    side.Style = xls::lsMedium;
    medium = true;
    break;
  case 3:
    side.Style = xls::lsThick;
    medium = true;
    break;
  default:
    return side;
  }
  switch (line.Style) {
  case 0:
    break;
  case 1:
    side.Style = medium ? xls::lsMediumDashed : xls::lsDashed;
    break;
  case 3:
    side.Style = medium ? xls::lsMediumDashDot : xls::lsDashDot;
    break;
  case 4:
    side.Style = medium ? xls::lsMediumDashDotDot : xls::lsDashDotDot;
    break;
  default: // dotted, and no line
    side.Style = xls::lsNone;
    break;
  }
  return side;
}

bool WritePage(xls::TXlsxBook &book, model::TRPForm &sheet, const TPageProgress &progress) {
  model::TRPdatagrid &grid = sheet.Grid();
  const int rows = grid.Rows(), cols = grid.Cols();
  const int page = book.AddSheet(PageSheetName(sheet));

  std::string title;
  taskmodel::TCellFont titleFont;
  // Added to every grid row below, so row 1 lands on page row 1 under a title and on page row 0
  // without one.
  const int offset = TitleOf(sheet, title, titleFont) ? 1 : 0;
  if (offset) {
    xls::TXlsFormat format;
    format.Horizontal = xls::THorzAlign::Centre;
    format.Vertical = xls::TVertAlign::Centre;
    TakeFont(format.Font, titleFont);
    const int index = book.FormatIndex(format);
    book.SetRowHeight(page, 0, 40);
    // A grid of one column has nothing to merge the title across.
    if (cols > 1)
      book.Merge(page, 0, 0, 0, cols - 1, index);
    book.WriteText(page, 0, 0, title, index);
  }
  // A grid height of 20 becomes 15 and one of 30 becomes 22.5; a column width of 85 becomes 10.
  // The floating-point factors keep the fractions.
  for (int r = 1; r <= rows; ++r)
    book.SetRowHeight(page, r - 1 + offset, grid.RowHeight(r) * 15.0 / 20);
  for (int c = 1; c <= cols; ++c)
    book.SetColumnWidth(page, c - 1, grid.ColWidth(c) * 10.0 / 85);

  const int cells = rows * cols;
  const xls::TXlsFormat page0 = PageFormat();
  std::string description, changed; // what a cell's text view may point into
  for (int r = 1; r <= rows; ++r) {
    // Asked once per row, with the cells already done: in a grid of 10 columns, row 3 reports 20.
    // A stop leaves the page half filled in the book, so the caller must not save it.
    if (progress && !progress((r - 1) * cols, cells))
      return false;
    for (int c = 1; c <= cols; ++c) {
      // Text, font, alignment and lines come from the block's main cell. In a block over rows 2 to
      // 3 and columns 2 to 4, the place (3, 4) reads cell (2, 2).
      int mainRow = r, mainCol = c, farRow = r, farCol = c;
      grid.MergedBounds(r, c, mainRow, mainCol, farRow, farCol);
      model::TRPCell &main = *grid.Cell(mainRow, mainCol);
      const taskmodel::TMainCell *stored = main.Main();
      xls::TXlsFormat format = page0;
      std::string_view text;
      const int h = main.Layout().Horizontal(), v = main.Layout().Vertical();
      // Other values keep the right and centred alignment of the page format.
      if (h == 0)
        format.Horizontal = xls::THorzAlign::Left;
      else if (h == 1)
        format.Horizontal = xls::THorzAlign::Centre;
      if (v == 4)
        format.Vertical = xls::TVertAlign::Top;
      else if (v == 6)
        format.Vertical = xls::TVertAlign::Bottom;
      const bool isData = grid.IsDataCell(mainRow, mainCol);
      // A cell that is neither fixed nor data keeps the page font and gets no text, but its
      // alignment and lines still apply.
      if (stored && (main.Kind() == model::ckFixed || isData)) {
        TakeFont(format.Font, stored->Font);
        format.Font.Color = 0;
        if (isData) {
          description = CellDescription(main, sheet.DisplayMode);
          text = Written(description, changed);
          if (sheet.DisplayMode == model::dmFieldName)
            format.Font.Color = 0xFF0000;
        } else {
          text = Written(main.Text(), changed);
        }
      }
      // A block's outer sides from its main cell's lines; sides inside the
      // page are drawn by the cells to the right and below.
      if (stored) {
        // In a grid of 5 columns a block over columns 4 and 5 gets its left line at column 4 and
        // its right line at column 5, both from the main cell.
        if (c == mainCol)
          format.Borders[xls::SideLeft] = PageSideOf(stored->Borders[taskmodel::bdLeft]);
        if (r == mainRow)
          format.Borders[xls::SideTop] = PageSideOf(stored->Borders[taskmodel::bdTop]);
        if (c == cols)
          format.Borders[xls::SideRight] = PageSideOf(stored->Borders[taskmodel::bdRight]);
        if (r == rows)
          format.Borders[xls::SideBottom] = PageSideOf(stored->Borders[taskmodel::bdBottom]);
      }
      const int index = book.FormatIndex(format);
      const int row = r - 1 + offset, col = c - 1;
      // Merged once, from the main cell. Under a title, a block over rows 2 to 3 and columns 2 to
      // 4 covers page rows 2 to 3 and columns 1 to 3. Its other places are written as blanks,
      // which carry the outer lines.
      if (r == mainRow && c == mainCol && (farRow > r || farCol > c))
        book.Merge(page, row, col, farRow - 1 + offset, farCol - 1, index);
      if (r == mainRow && c == mainCol && !text.empty())
        book.WriteText(page, row, col, text, index);
      else
        book.WriteBlank(page, row, col, index);
    }
  }
  // The closing report can still stop the write, although the page is complete.
  return !progress || progress(cells, cells);
}

bool WriteWorkbook(const std::vector<model::TRPForm *> &sheets, std::string_view path,
                   const TWriteProgress &progress) {
  xls::TXlsxBook book;
  const int pages = static_cast<int>(sheets.size());
  for (int i = 0; i < pages; ++i) {
    if (progress.Page && !progress.Page(i + 1, pages))
      return false;
    // The pointers must not be null, since each is dereferenced here.
    if (!WritePage(book, *sheets[static_cast<std::size_t>(i)], progress.Cell))
      return false;
  }
  book.Save(path);
  return true;
}

} // namespace designer::shell::excel
