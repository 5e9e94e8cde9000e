/*
 * Paints report pages through a QPainter, for the printer or a preview. PrintPage finds the page's
 * first record and passes it to DrawPage, which sets the transform and the zooms and then chooses
 * between the variable-length page, one slice of a multi-page grid and the whole report. The cells
 * of all three end up in PrintCell. Painting changes the report itself for a while (zooms, sizes,
 * borders), so the order of saving, changing and putting back matters. Linked tables come last and
 * go through PrintPage again, with their index tag set.
 */
#include "sheet/model/print/page_canvas.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/cell_paint.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/reports/report_balance_values.h"
#include "taskmodel/reports/report_cell_edits.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/tables/report_link_steps.h"
#include "taskmodel/text/number_text.h"

namespace sheet::model {

namespace {

constexpr gui::TColor kPrintSilver = 0xC0C0C0;
constexpr gui::TColor kPrintWhite = 0xFFFFFF;
constexpr std::uint8_t kNoLine = 5;
const taskmodel::TLineRecord kNoBorder{0xFFFFFF, 0, kNoLine};
constexpr const char *kPageNumberFont = "宋体";
constexpr int kPageNumberPoints = 9;
// The extents of the printer's mapping: fine enough that the rounded
// ratio stays exact to 1/5000.
constexpr int kMappingExtent = 5000;

// Rounds towards minus infinity, where a plain cast would round towards zero.
int Floor(double value) {
  return static_cast<int>(std::floor(value));
}

// Empty text and text that is no number count as zero too, because the default is 0.
bool IsZeroText(std::string_view text) {
  return rtl::StrToFloatDef(text, 0) == 0;
}

// The floating cell with the largest font, the first of equal sizes.
taskmodel::THeadMainCell *TitleCell(const taskmodel::TReport &report) {
  taskmodel::THeadMainCell *title = nullptr;
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i) {
    taskmodel::THeadMainCell *cell = report.Labels().HeadCellAt(i)->HeadMainCell();
    if (!title || cell->Font.Size > title->Font.Size)
      title = cell;
  }
  return title;
}

std::string FloatingCellText(taskmodel::THeadMainCell &cell) {
  if (cell.IsLabel())
    return cell.Text;
  taskmodel::TDataCell *data = cell.DataCell();
  return data ? data->FormatValue(data->Value()) : std::string();
}

// Floating cells: all, or only the head (above the grid's end) or tail
// ones, shifted down by dy; the title gets the page number when the
// report prints on several pages.
void PaintFloatingCells(taskmodel::TReport &report, QPainter &painter, const TPrintInfo &info,
                        int page, bool heads, bool tails, int dy) {
  // Stays null for a single page, so no cell matches it below and the title is printed without a
  // suffix.
  const taskmodel::THeadMainCell *title = info.PageCount > 1 ? TitleCell(report) : nullptr;
  const int gridBottom = report.Geometry().RowTopPixels(report.RowCount);
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i) {
    taskmodel::THeadMainCell *cell = report.Labels().HeadCellAt(i)->HeadMainCell();
    if (!cell->IsVisible())
      continue;
    taskmodel::TRect rect = cell->PixelRect();
    // The comparison is strict: a cell that starts exactly at the grid's end still belongs to the
    // head.
    const bool tail = rect.Top > gridBottom;
    if (tail ? !tails : !heads)
      continue;
    if (tail) {
      rect.Top += dy;
      rect.Bottom += dy;
    }
    std::string text = FloatingCellText(*cell);
    if (cell == title)
      text = rtl::Trim(text) + TitlePageSuffix(page + 1);
    PrintCell(painter, info, *cell, cell->Borders, rect, text);
  }
}

std::string FixedCellText(taskmodel::TReport &report, taskmodel::TMainCell &cell) {
  if (cell.IsLabel())
    return CellDisplayText(cell);
  taskmodel::TDataCell *data = cell.DataCell();
  if (!data)
    return std::string();
  if (report.IsBalancing()) {
    std::string text = taskmodel::BalanceValueText(*data);
    // Balance text is blanked only if it parses as a number equal to zero; text that does not
    // parse is printed as it is.
    double value = 0;
    if (data->IsNumeric() && !report.PrintZero && rtl::TryStrToFloat(text, value) && value == 0)
      return std::string();
    return text;
  }
  const std::string raw =
      report.SortDisplay && !cell.SortText.empty() ? cell.SortText : data->Value();
  // The raw value is tested, not the formatted one, so 0.004 is still printed even if its format
  // rounds it to 0.00.
  if (data->IsNumeric() && !report.PrintZero && IsZeroText(raw))
    return std::string();
  return data->FormatValue(raw);
}

// Grid cells row by row, each merged cell once.
void PaintGridCells(taskmodel::TReport &report, QPainter &painter, const TPrintInfo &info) {
  std::set<const taskmodel::TMainCell *> painted;
  for (int r = 0; r < report.RowCount; ++r) {
    // Zero height is how PaintPageSlice hides the rows of other pages; zero width does the same
    // for columns.
    if (report.Geometry().RowHeightPixels(r) == 0)
      continue;
    for (int c = 0; c < report.ColCount; ++c) {
      if (report.Geometry().ColWidthPixels(c) == 0)
        continue;
      // Looking up the covering cell from each visible position means a merged block is still
      // printed when its first row or column is hidden.
      taskmodel::TMainCell *cell = report.CoveringMainCellAt(r, c);
      if (!cell || !painted.insert(cell).second)
        continue;
      PrintCell(painter, info, *cell, cell->Borders, cell->PixelRect(),
                FixedCellText(report, *cell));
    }
  }
}

// The canvas of a page: logical units of 1/96 inch (or preview pixels),
// the origin at the top-left corner inside the margins. The rate the
// margins are scaled by.
double SetUpPageCanvas(const TPrintInfo &info, const TPageCanvas &canvas, const QTransform &base) {
  const double rate = canvas.ToPrinter ? 1.0 : info.PreviewRate;
  double sx = 1.0, sy = 1.0;
  if (canvas.ToPrinter) {
    // The ratio is rounded to a multiple of 1/5000: 1.23456 gives 6173/5000, which is 1.2346.
    sx = std::lround(kMappingExtent * canvas.RatioX) / static_cast<double>(kMappingExtent);
    sy = std::lround(kMappingExtent * canvas.RatioY) / static_cast<double>(kMappingExtent);
  }
  // The shift is in device pixels, so it takes the ratio as well: a page edge at 0 and a margin of
  // 96 at rate 1 and ratio 6.25 give 600.
  const double dx = std::lround((info.PageRect.Left + info.Margins.Left) * rate * canvas.RatioX);
  const double dy = std::lround((info.PageRect.Top + info.Margins.Top) * rate * canvas.RatioY);
  // Qt applies the left factor first, so the page's scale and shift work inside whatever transform
  // the painter came with.
  canvas.Painter->setWorldTransform(QTransform(sx, 0, 0, sy, dx, dy) * base);
  return rate;
}

// The index tag of a linked table for the time of its painting.
class TLinkedTagScope {
public:
  TLinkedTagScope(IPrintTable *table, const taskmodel::TlinkInfor &link) : table_(table) {
    if (!table_)
      return;
    // The old tag has to be read before the new one is set, or there would be nothing to go back
    // to.
    tag_ = table_->TagName();
    table_->SetTag(taskmodel::LinkOrderTag(link));
  }
  ~TLinkedTagScope() {
    if (!table_)
      return;
    // An exception leaving a destructor would end the program, so it is caught here.
    try {
      table_->SetTag(tag_);
    } catch (...) {
      // Putting the tag back is best effort: the linked table is only read.
    }
  }
  // A copy would put the tag back a second time, possibly while the table is still being painted.
  TLinkedTagScope(const TLinkedTagScope &) = delete;
  TLinkedTagScope &operator=(const TLinkedTagScope &) = delete;

private:
  IPrintTable *table_;
  std::string tag_;
};

// Expects the painter at its base transform and the report still at its print zooms, since the
// cell rectangles are taken from the zoomed geometry.
void PaintLinkedTables(taskmodel::TReport &report, const TPrintInfo &info,
                       const TPageCanvas &canvas, int page, IPrintTask &task) {
  std::vector<taskmodel::TMainCell *> cells;
  taskmodel::LinkCellsOf(report, cells);
  const double rate = canvas.ToPrinter ? 1.0 : info.PreviewRate;
  for (taskmodel::TMainCell *cell : cells) {
    try {
      taskmodel::TReport *linked = cell->Link->LinkedReport();
      if (!linked)
        continue;
      taskmodel::TRect rect = cell->PixelRect();
      // The base transform does not include the margins, so they are added to the rectangle: 40 at
      // preview rate 0.5 moves it by 20.
      const int dx = static_cast<int>(std::lround(info.Margins.Left * rate));
      const int dy = static_cast<int>(std::lround(info.Margins.Top * rate));
      rect = {rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
      TPrintInfo linkedInfo;
      BuildLinkedPrintInfo(*linked, *cell->Link, rect, linkedInfo, task);
      // The tag must be set before PrintPage, which counts records from the table's start in the
      // order of that tag. It is put back at the end of this pass of the loop, also when painting
      // throws.
      TLinkedTagScope tag(task.PlanarTable(*linked), *cell->Link);
      // Going through PrintPage lets a linked report paint its own linked tables too.
      PrintPage(*linked, linkedInfo, canvas, page, task);
    } catch (...) {
      // One linked table that cannot be painted leaves the page and the
      // other tables as they are.
    }
  }
}

} // namespace

// Walks whole GBK characters, so half of a double-byte character is never taken for a space. Both
// plain and full-width spaces are dropped, and "合 计" is recognized as "合计".
bool IsTotalCaption(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = gbk::CharLen(text, i);
    const std::string_view ch = text.substr(i, len);
    if (ch != " " && ch != "　")
      plain.append(ch);
    i += len;
  }
  return gbk::Find(plain, "合计") != std::string::npos ||
         gbk::Find(plain, "总计") != std::string::npos;
}

std::string TitlePageSuffix(int pageNumber) {
  std::string words = taskmodel::AmountInWords(false, pageNumber);
  // The amount ends in "元", which a page number has not.
  const std::string yuan = "元";
  // The length to cut comes from the literal, not from a fixed byte count. Words without that
  // ending are kept whole.
  if (words.size() >= yuan.size() &&
      words.compare(words.size() - yuan.size(), yuan.size(), yuan) == 0)
    words.resize(words.size() - yuan.size());
  return "（" + words + "）";
}

// Borders and text are taken by value because they are altered here for this one printing; the
// cell keeps its own.
void PrintCell(QPainter &painter, const TPrintInfo &info, taskmodel::TMainCell &cell,
               std::array<taskmodel::TLineRecord, 4> borders, const taskmodel::TRect &rect,
               std::string text) {
  taskmodel::TReport *report = cell.OwnerReport();
  const bool floating = cell.IsHeadTailCell();
  if (info.NoOuterFrame && report && !floating) {
    const taskmodel::TCellRange range = cell.CellRange();
    if (range.Row == 0)
      borders[taskmodel::bdTop] = kNoBorder;
    if (range.Col == 0)
      borders[taskmodel::bdLeft] = kNoBorder;
    // The span counts, so a merged cell that reaches the edge loses its line too: column 3 with
    // span 2 in a grid of 5 columns gives 3 + 2 >= 5.
    if (range.Col + range.ColSpan >= report->ColCount)
      borders[taskmodel::bdRight] = kNoBorder;
    if (range.Row + range.RowSpan >= report->RowCount && !info.KeepBottomFrame)
      borders[taskmodel::bdBottom] = kNoBorder;
  }
  // The place of a link cell is for the linked table, which PaintLinkedTables draws afterwards, so
  // its own text must not show beneath.
  if (cell.Link && taskmodel::IsLinkCell(cell))
    text.clear();
  // A blank form keeps the captions and drops the data values.
  if (info.EmptyForm)
    text = cell.IsLabel() ? cell.Text : std::string();

  taskmodel::TRect fill = rect;
  // With a left line the fill starts one unit further in: a cell at 10 is filled from 11.
  if (borders[taskmodel::bdLeft].Style != kNoLine)
    fill.Left += 1;
  const bool colorRow = report && report->ColorRow;
  // Without row colouring, and for floating cells, the cell's own colour is used and white is
  // skipped. With it, even rows are silver and odd rows white. Data cells of a variable-length
  // report are left out, since PaintVariableLengthPage has already shaded them and a fill here
  // would cover that.
  if (floating || !colorRow) {
    const gui::TColor color = static_cast<gui::TColor>(cell.BkColor);
    if (color != kPrintWhite)
      FillCellBackground(painter, fill, color, Qt::SolidPattern, color);
  } else if (!(report->IsPlanar() && !cell.IsLabel())) {
    const gui::TColor color = cell.CellRange().Row % 2 == 0 ? kPrintSilver : kPrintWhite;
    FillCellBackground(painter, fill, color, Qt::SolidPattern, color);
  }
  // Paints the cell's own colour, white included, over any row colouring from the step above.
  if (info.FillBackground) {
    const gui::TColor color = static_cast<gui::TColor>(cell.BkColor);
    FillCellBackground(painter, fill, color, Qt::SolidPattern, color);
  }
  // Borders follow the fills so that no fill covers them, and the content comes last.
  DrawCellBorders(painter, rect, borders, false);
  TDocumentFace document;
  taskmodel::TDataCell *data = cell.DataCell();
  // The callback is asked last, after the checks that it is set, that the cell holds a document
  // and that the form is not blank.
  const bool hasDocument = data && data->DataType == taskmodel::dtDocument && info.DocumentFace &&
                           !info.EmptyForm && info.DocumentFace(*data, document);
  document.ShowIcon = false;
  PaintCellContent(painter, cell, rect, text, -1, hasDocument ? &document : nullptr);
}

void PaintReportCells(taskmodel::TReport &report, QPainter &painter, int page,
                      const TPrintInfo &info) {
  if (info.DrawHeadArea)
    PaintFloatingCells(report, painter, info, page, true, true, 0);
  PaintGridCells(report, painter, info);
}

void PaintPageSlice(taskmodel::TReport &report, QPainter &painter, int page,
                    const TPrintInfo &info) {
  // A page number outside the planned slices falls back to painting the whole report.
  if (page < 0 || page >= static_cast<int>(info.Pages.size())) {
    PaintReportCells(report, painter, page, info);
    return;
  }
  const TPageSlice &slice = info.Pages[static_cast<std::size_t>(page)];
  TReportPrintGuard guard(report);
  // Measured before any row is hidden; the difference from the later bottom tells how far the tail
  // cells must move up.
  const int oldBottom = report.Geometry().RowTopPixels(report.RowCount);
  // Rows outside the slice get zero height, but the leading fixed rows stay on the page. With 2
  // fixed rows and a slice of 5 rows from row 10, rows 0, 1 and 10 to 14 remain.
  for (int r = info.FixRowCount; r < report.RowCount; ++r)
    if (r < slice.Row || r >= slice.Row + slice.RowCount)
      report.RowHeights[static_cast<std::size_t>(r)] = 0;
  for (int c = info.FixColCount; c < report.ColCount; ++c)
    if (c < slice.Col || c >= slice.Col + slice.ColCount)
      report.ColWidths[static_cast<std::size_t>(c)] = 0;

  // The slice closes with the table's outer frame.
  struct SavedBorder {
    taskmodel::TMainCell *cell;
    int side;
    taskmodel::TLineRecord line;
  };
  std::vector<SavedBorder> saved;
  // A merged cell is met once for each row or column it covers along the edge, so its border may
  // be saved several times, the later copies already changed. Putting the lines back in reverse
  // order makes the first saved, original line the last one written.
  auto takeBorder = [&](taskmodel::TMainCell *cell, int side, const taskmodel::TMainCell *from) {
    if (!cell || !from)
      return;
    saved.push_back({cell, side, cell->Borders[static_cast<std::size_t>(side)]});
    cell->Borders[static_cast<std::size_t>(side)] = from->Borders[static_cast<std::size_t>(side)];
  };
  if (slice.RowCount > 0) {
    // The slice's last row borrows the bottom line of the grid's last row, column by column.
    const int last = slice.Row + slice.RowCount - 1;
    for (int c = 0; c < report.ColCount; ++c)
      takeBorder(report.CoveringMainCellAt(last, c), taskmodel::bdBottom,
                 report.CoveringMainCellAt(report.RowCount - 1, c));
  }
  if (slice.ColCount > 0) {
    const int last = slice.Col + slice.ColCount - 1;
    for (int r = 0; r < report.RowCount; ++r)
      takeBorder(report.CoveringMainCellAt(r, last), taskmodel::bdRight,
                 report.CoveringMainCellAt(r, report.ColCount - 1));
  }
  try {
    // If the grid shrinks from 900 to 400, removed is 500 and the cells below it move up by 500,
    // to follow the shortened table.
    const int removed = oldBottom - report.Geometry().RowTopPixels(report.RowCount);
    taskmodel::ShiftHeadCellsBelow(report, oldBottom, -removed, true);
    report.Labels().AlignHeadCells();
    PaintReportCells(report, painter, page, info);
  } catch (...) {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
      it->cell->Borders[static_cast<std::size_t>(it->side)] = it->line;
    // Passed on once the borders are back, so the caller still learns of the failure.
    throw;
  }
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    it->cell->Borders[static_cast<std::size_t>(it->side)] = it->line;
}

void PaintVariableLengthPage(taskmodel::TReport &report, const TPrintInfo &info, QPainter &painter,
                             IPrintTable *table, long firstRecord, int page) {
  const int dataRow = report.DataRowIndex();
  // Without a data row inside the grid there is nothing to repeat, and the report is painted as a
  // fixed one.
  if (dataRow < 0 || dataRow >= report.RowCount) {
    PaintReportCells(report, painter, page, info);
    return;
  }
  // Kept as a fraction: row bottoms are rounded down from the running total, so errors do not add
  // up. A height of 20.4 gives bottoms at 20, 40, 61 and 81 below the top.
  const double rowHeight = DataRowHeight(report) * static_cast<double>(report.ZoomY);
  const int top = report.Geometry().RowTopPixels(dataRow);
  // The grid already holds one data row, so just the surplus counts: 30 rows of 20 with a data row
  // of 20 give 580. Whatever lies below the data row is moved down by this.
  const int extra =
      Floor(rowHeight * info.RowsPerPage) - report.Geometry().RowHeightPixels(dataRow);
  const bool lastPage = page >= info.PageCount - 1;
  // Page sums are gathered on pages before the last; the last page shows the total row's own
  // values.
  const bool summing = info.SumMode == 1 && report.HasPlanarSumRow() && !lastPage;
  std::vector<double> sums(report.ColCount, 0.0);
  // A first record of -1, as PrintPage passes when the page has no data, leaves this false and the
  // rows without values.
  bool hasRecord = table && firstRecord > 0 && table->GotoRecNo(firstRecord) && !table->AtEnd();

  int rowTop = top;
  for (int i = 0; i < info.RowsPerPage; ++i) {
    const int rowBottom = top + Floor((i + 1) * rowHeight);
    bool excluded = false, subtotal = false;
    if (hasRecord) {
      // The first character marks the row: '1' keeps it out of the page sums, 'A' makes it a
      // subtotal row.
      const std::string option = table->FieldText("OPTION");
      excluded = !option.empty() && option[0] == '1';
      subtotal = !option.empty() && option[0] == 'A';
    }
    // Continues the stripes PrintCell gives the fixed rows, where even rows are silver: with the
    // data row at 3, the first line stays plain and the second is shaded.
    const bool shaded = report.ColorRow ? (i % 2) == (dataRow % 2) : subtotal;
    // The first line is printed even without a record, so an empty table still shows one full row.
    const bool printed = hasRecord || info.FullEmptyRows || i == 0;
    for (int c = 0; c < report.ColCount; ++c) {
      taskmodel::TCell *position = report.CellAt(dataRow, c);
      if (!position || !position->IsMaincell())
        continue;
      taskmodel::TMainCell *cell = position->MainCell();
      const taskmodel::TCellRange range = cell->CellRange();
      const taskmodel::TRect rect{report.Geometry().ColLeftPixels(c), rowTop,
                                  report.Geometry().ColLeftPixels(c + range.ColSpan), rowBottom};
      // The width comes from the column edges, so a cell whose columns are all hidden drops out
      // here.
      if (rect.Right <= rect.Left)
        continue;
      std::string text;
      taskmodel::TDataCell *data = cell->IsLabel() ? nullptr : cell->DataCell();
      if (hasRecord && data) {
        text = table->FieldText(data->FieldName());
        if (c == 0 && report.D2GatherType == 1 && subtotal && !data->IsNumeric())
          text = SubtotalRowText;
        if (data->IsNumeric()) {
          const double value = rtl::StrToFloatDef(text, 0);
          // Adds the field's value before formatting, so rounding for display does not enter the
          // page sum.
          if (summing && !excluded)
            sums[static_cast<std::size_t>(c)] += value;
          text = value == 0 && !report.PrintZero ? std::string() : data->FormatValue(text);
        } else {
          text = data->FormatValue(text);
        }
        // The running number replaces the stored text and goes on across pages: the fifth line of
        // page index 2 with 30 rows a page is 4 + 60 + 1 = 65.
        if (data->IsOrderCell)
          text = std::to_string(i + page * info.RowsPerPage + 1);
      } else if (hasRecord) {
        text = cell->Text;
      }
      // Starts one unit lower to leave the line above visible, and comes before PrintCell so that
      // the text lies on top.
      if (shaded)
        FillCellBackground(painter, {rect.Left, rect.Top + 1, rect.Right, rect.Bottom},
                           kPrintSilver, Qt::SolidPattern, kPrintSilver);
      std::array<taskmodel::TLineRecord, 4> borders = cell->Borders;
      // Lines inside the block are closed with the cell's top line; its own bottom line is kept
      // for the last line of the page.
      if (i < info.RowsPerPage - 1)
        borders[taskmodel::bdBottom] = borders[taskmodel::bdTop];
      if (printed) {
        PrintCell(painter, info, *cell, borders, rect, text);
        continue;
      }
      // Past the data only the two outer lines go on to the page's end.
      const bool first = c == 0, last = c + range.ColSpan >= report.ColCount;
      if (!first && !last)
        continue;
      borders[taskmodel::bdTop] = borders[taskmodel::bdBottom] = kNoBorder;
      if (first)
        borders[taskmodel::bdRight] = kNoBorder;
      if (last)
        borders[taskmodel::bdLeft] = kNoBorder;
      PrintCell(painter, info, *cell, borders, rect, std::string());
    }
    if (hasRecord) {
      // Moves the table itself, one record for each printed line, so the caller's position in it
      // is not kept.
      table->SkipBy(1);
      hasRecord = !table->AtEnd();
    }
    rowTop = rowBottom;
  }

  // The rest of the grid: head rows, and below the data row the total row.
  std::set<const taskmodel::TMainCell *> painted;
  for (int r = 0; r < report.RowCount; ++r) {
    if (r == dataRow || report.Geometry().RowHeightPixels(r) == 0)
      continue;
    const bool below = r > dataRow;
    if (below && !info.DrawRowsBelowData)
      continue;
    for (int c = 0; c < report.ColCount; ++c) {
      taskmodel::TMainCell *cell = report.CoveringMainCellAt(r, c);
      if (!cell || report.Geometry().ColWidthPixels(c) == 0 || !painted.insert(cell).second)
        continue;
      const taskmodel::TCellRange range = cell->CellRange();
      if (range.Row <= dataRow && range.Row + range.RowSpan > dataRow)
        continue; // a block over the data row stands in for it
      taskmodel::TRect rect = cell->PixelRect();
      std::string text = CellDisplayText(*cell);
      if (!cell->IsLabel() && cell->DataCell())
        text = cell->DataCell()->FormatValue(cell->DataCell()->Value());
      if (below) {
        rect.Top += extra;
        rect.Bottom += extra;
        taskmodel::TMainCell *dataCell = report.CoveringMainCellAt(dataRow, c);
        taskmodel::TDataCell *column =
            dataCell && !dataCell->IsLabel() ? dataCell->DataCell() : nullptr;
        const bool numeric = column && column->IsNumeric();
        // In this mode the total row appears on the last page alone. Earlier pages get a single
        // line at its top edge, which closes the table there.
        if (info.SumMode == 0 && !lastPage) {
          DrawLineRecord(painter, {rect.Left, rect.Top}, {rect.Right, rect.Top},
                         cell->Borders[taskmodel::bdBottom]);
          continue;
        }
        // The page's sum takes the place of the stored total, in the format of the column's data
        // cell, and a total caption becomes the page subtotal caption.
        if (summing) {
          if (numeric)
            text = column->FormatValue(rtl::FloatToStr(sums[static_cast<std::size_t>(c)]));
          else if (IsTotalCaption(text))
            text = PageSubtotalText;
        }
        // The text is formatted by now, so it is parsed back to a plain number before the test for
        // zero.
        std::string parsed;
        if (numeric && !report.PrintZero && column->ParseInput(text, parsed) && IsZeroText(parsed))
          text.clear();
      }
      PrintCell(painter, info, *cell, cell->Borders, rect, text);
    }
  }

  if (info.DrawHeadArea) {
    // Head cells belong to the first page and tail cells to the last, unless they are wanted on
    // every page. The tail follows the grown table by the extra height.
    const bool firstPage = page == 0;
    PaintFloatingCells(report, painter, info, page, info.AlwaysHead || firstPage,
                       info.AlwaysHead || lastPage, extra);
  }
}

void PaintPageNumber(const TPrintInfo &info, QPainter &painter, int pageNumber) {
  QFont font = gui::MakeFont({kPageNumberFont, kPageNumberPoints, 0});
  font.setPixelSize(gui::PointsToPixels(kPageNumberPoints));
  // Counted from 1 and shifted to the chosen start: page 1 with a first number of 5 prints as 5.
  const std::string text = "第" + std::to_string(pageNumber + info.FirstPageNumber - 1) + "页";
  const int width = gui::TextWidth(font, text);
  const int height = gui::LineHeight(font);
  const int pageWidth = info.PageRect.Right - info.PageRect.Left;
  // Centred on the whole page, then the margin is taken off because the origin lies inside it:
  // width 800, text 60 and margin 40 give 370 - 40 = 330.
  const int left = info.PageRect.Left + (pageWidth - width) / 2 - info.Margins.Left;
  const int top = info.PageRect.Bottom - static_cast<int>(common::RoundHalfAwayInt(1.5 * height)) -
                  info.Margins.Top;
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(left, top, width + 1, height), Qt::AlignLeft | Qt::AlignTop,
                   gbk::ToQString(text));
  painter.restore();
}

void PrintPage(taskmodel::TReport &report, const TPrintInfo &info, const TPageCanvas &canvas,
               int page, IPrintTask &task) {
  long first = -1;
  if (report.IsPlanar()) {
    if (IPrintTable *table = task.PlanarTable(report)) {
      // The skip is counted from the first record in the table's current order, so the table is
      // rewound for each page.
      table->First();
      if (!table->AtEnd()) {
        const long skip = static_cast<long>(page) * info.RowsPerPage;
        // A skip that falls short means the page lies past the data. With 30 rows a page, page
        // index 2 skips 60 and starts at the 61st record.
        if (table->SkipBy(skip) == skip && !table->AtEnd())
          first = table->RecordNumber();
      }
    }
  }
  DrawPage(report, info, canvas, first, page, task);
}

// The print info is a copy because the scales are fitted to this page below, and other pages must
// start from the original ones.
void DrawPage(taskmodel::TReport &report, TPrintInfo info, const TPageCanvas &canvas,
              long firstRecord, int page, IPrintTask &task) {
  QPainter &painter = *canvas.Painter;
  const QTransform base = painter.worldTransform();
  const double rate = SetUpPageCanvas(info, canvas, base);
  {
    TReportPrintGuard guard(report);
    try {
      // Without the head area the grid moves up to the page origin.
      if (!info.DrawHeadArea)
        report.Geometry().SetGridOffset({0, 0});
      const taskmodel::TPrintOption &options = report.PrintOption;
      if (info.MultiPage && (options.AutoFit || options.FillScreen)) {
        // The zooms are reset first so that the fit starts from the report's unscaled size.
        report.ZoomX = report.ZoomY = 1.0f;
        FitPageScales(report, info, page);
        // Fitting only shrinks, and by the same factor both ways: 0.8 and 0.9 become 0.8, 1.2 and
        // 1.1 become 1. Filling the page keeps the two scales apart.
        if (!options.FillScreen)
          info.ScaleX = info.ScaleY = std::min({1.0f, info.ScaleX, info.ScaleY});
      }
      // A scale of 0.8 at preview rate 0.5 gives a zoom of 0.4. For the printer the rate is 1, as
      // the device ratio is already in the transform.
      report.ZoomX = static_cast<float>(info.ScaleX * rate);
      report.ZoomY = static_cast<float>(info.ScaleY * rate);
      if (report.IsPlanar())
        PaintVariableLengthPage(report, info, painter, task.PlanarTable(report), firstRecord, page);
      else if (info.MultiPage)
        PaintPageSlice(report, painter, page, info);
      else
        PaintReportCells(report, painter, page, info);
      if (info.PrintPageNumber && task.DynamicPageNumber())
        PaintPageNumber(info, painter, page + 1);
      // Linked tables set up their own canvas on top of the painter's transform, so this page's
      // shift and scale must be gone first. They are painted inside the guard's block because
      // their places depend on the zooms set above.
      painter.setWorldTransform(base);
      PaintLinkedTables(report, info, canvas, page, task);
    } catch (...) {
      painter.setWorldTransform(base);
      throw;
    }
  }
  painter.setWorldTransform(base);
}

void DrawLinkedOnSheet(taskmodel::TReport &linked, QPainter &painter,
                       const taskmodel::TlinkInfor &link, long firstRecord,
                       const taskmodel::TRect &cellRect, IPrintTask &task) {
  TPrintInfo info;
  BuildLinkedSheetInfo(linked, link, cellRect, info, task);
  // Set before drawing, so that the given record number is looked up with the link's tag in force.
  TLinkedTagScope tag(task.PlanarTable(linked), link);
  DrawPage(linked, info, {&painter, false, 1.0, 1.0}, firstRecord, 0, task);
}

TPaintLinkedRows LinkedRowsPainter(IPrintTask &task) {
  // The task is held by reference and must outlive the returned function.
  return [&task](QPainter &painter, taskmodel::TMainCell &cell, taskmodel::TReport &linked,
                 const taskmodel::TRect &rect) {
    if (cell.Link)
      DrawLinkedOnSheet(linked, painter, *cell.Link, cell.Link->LinkedRecNo, rect, task);
  };
}

} // namespace sheet::model
