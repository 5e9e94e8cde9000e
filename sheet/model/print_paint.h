// Painting one page of a report from its page description (print_layout.h)
// on a printer, a PDF writer or a preview's screen: the page canvas, the
// three page kinds (a whole fixed table, one slice of a multi-page table,
// one page of records of a variable-length table), the page number and the
// linked tables inside cells. Every cell goes through PrintCell, which
// draws with the sheet's own cell painting (cell_paint.h), so paper and
// screen show a cell alike.
//
// A page changes the report only while it is painted: zoom, grid offset,
// row heights, column widths, the borders of a slice's last row and column
// and the head/tail cells' rectangles are put back on every way out. A
// variable-length page leaves its table at the record after the page.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <QPainter>

#include "sheet/model/print/print_layout.h"
#include "sheet/model/sheet/sheet_paint.h"

namespace sheet::model {

inline constexpr const char *PageSubtotalText = "本页小计";
inline constexpr const char *SubtotalRowText = "小计";

// Where a page is painted. On a printer one logical unit is 1/96 inch:
// the ratios are the device's dots per inch over 96; on a screen they are
// 1 and the page is drawn at the preview zoom.
struct TPageCanvas {
  QPainter *Painter = nullptr;
  bool ToPrinter = false;
  double RatioX = 1.0;
  double RatioY = 1.0;
};

// The text holds "合计" or "总计" once blanks and full-width blanks are gone.
bool IsTotalCaption(std::string_view text);
// The page number in the title: "（" + Chinese numeral + "）".
std::string TitlePageSuffix(int pageNumber);

// One cell on its rectangle with the given borders and text.
void PrintCell(QPainter &painter, const TPrintInfo &info, taskmodel::TMainCell &cell,
               std::array<taskmodel::TLineRecord, 4> borders, const taskmodel::TRect &rect,
               std::string text);

void PaintReportCells(taskmodel::TReport &report, QPainter &painter, int page,
                      const TPrintInfo &info);
void PaintPageSlice(taskmodel::TReport &report, QPainter &painter, int page,
                    const TPrintInfo &info);
// firstRecord -1: the page has no record.
void PaintVariableLengthPage(taskmodel::TReport &report, const TPrintInfo &info, QPainter &painter,
                             IPrintTable *table, long firstRecord, int page);
void PaintPageNumber(const TPrintInfo &info, QPainter &painter, int pageNumber);

// Paints page `page` (from 0); a variable-length table is first moved to
// the page's first record.
void PrintPage(taskmodel::TReport &report, const TPrintInfo &info, const TPageCanvas &canvas,
               int page, IPrintTask &task);
// Paints a page whose first record is known (-1: none).
void DrawPage(taskmodel::TReport &report, TPrintInfo info, const TPageCanvas &canvas,
              long firstRecord, int page, IPrintTask &task);
// A linked variable-length table inside a sheet cell, from a record on.
void DrawLinkedOnSheet(taskmodel::TReport &linked, QPainter &painter,
                       const taskmodel::TlinkInfor &link, long firstRecord,
                       const taskmodel::TRect &cellRect, IPrintTask &task);

// The sheet's hook for cells that show a linked report's rows, painting
// from the link's current record.
TPaintLinkedRows LinkedRowsPainter(IPrintTask &task);

} // namespace sheet::model
