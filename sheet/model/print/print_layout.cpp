/*
 * Turns a report's print options, a page rectangle and a record count into scales, records per
 * page, margins and page slices. PreparePrintInfo fills in the inputs and LayoutPages works out
 * the rest; a linked table takes the same path with its cell's rectangle as the page. TPrintInfo
 * carries the state between the steps, and each step reads fields an earlier one wrote, so their
 * order matters. PageContentExtent is the shared measure and works at whatever zoom the report
 * has, so the zoom must be set before it is called.
 */
#include "sheet/model/print/print_layout.h"

#include <algorithm>
#include <cmath>

#include "common/text/numeral_text.h"
#include "platform/rtl/exception.h"
#include "taskmodel/reports/report_links.h"

namespace sheet::model {

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr int kDefaultDataRowHeight = 30;

int PageWidth(const TPrintInfo &info) {
  return info.PageRect.Right - info.PageRect.Left;
}

int PageHeight(const TPrintInfo &info) {
  return info.PageRect.Bottom - info.PageRect.Top;
}

// Overwrites the zoom without saving it, so the callers here hold a TReportPrintGuard first.
void SetZoom(taskmodel::TReport &report, float x, float y) {
  report.ZoomX = x;
  report.ZoomY = y;
}

// Rows (or columns) of the fixed corner plus those of a slice, in pixels.
int SpanPixels(int fixedCount, int first, int count, int lineCount, auto sizeOf) {
  int size = 0;
  // Both loops stop at lineCount because the counts come from stored options and may exceed the
  // grid.
  for (int i = 0; i < fixedCount && i < lineCount; ++i)
    size += sizeOf(i);
  for (int i = first; i < first + count && i < lineCount; ++i)
    size += sizeOf(i);
  return size;
}

// Groups of `perGroup` visible lines from `fixed` on: first line and span.
std::vector<std::pair<int, int>> LineGroups(int fixed, int lineCount, int perGroup,
                                            auto isVisible) {
  std::vector<std::pair<int, int>> groups;
  // A stored 0 would never close a group: one line each at least.
  perGroup = std::max(1, perGroup);
  int first = -1, last = -1, taken = 0;
  for (int i = std::max(0, fixed); i < lineCount; ++i) {
    if (!isVisible(i))
      continue;
    if (first < 0)
      first = i;
    last = i;
    if (++taken == perGroup) {
      groups.emplace_back(first, last - first + 1);
      first = -1;
      taken = 0;
    }
  }
  // The last group may be short; hidden lines after its last visible line are left out of the
  // span.
  if (first >= 0)
    groups.emplace_back(first, last - first + 1);
  // Keeps the result non-empty, so a grid with no visible floating line still yields a page
  // holding the fixed corner.
  if (groups.empty())
    groups.emplace_back(0, 0);
  return groups;
}

bool IsPlanarWithTable(const taskmodel::TReport &report) {
  return report.IsPlanar();
}

void BuildLinkedInfo(taskmodel::TReport &linked, const taskmodel::TlinkInfor &link,
                     const taskmodel::TRect &cellRect, TPrintInfo &info, IPrintTask &task) {
  info.PageRect = cellRect;
  info.Margins = {0, 0, 0, 0};
  info.PreviewRate = 1.0;
  info.ScaleX = info.ScaleY = 1.0f;
  // A count of 0 makes LayoutPages work out how many records fit the cell.
  info.RowsPerPage = link.PrintRowCount;
  info.DrawHeadArea = false;
  info.VCenter = info.HCenter = false;
  info.PrintPageNumber = false;
  info.NoOuterFrame = true;
  info.DrawRowsBelowData = link.IsPlanarLink() && linked.HasPlanarSumRow();
  info.SumMode = 2;
  info.AlwaysHead = linked.PrintOption.AlwaysHead;
  // The table stretches to fill the cell whatever its own scale mode.
  taskmodel::TPrintOption &options = linked.PrintOption;
  const bool fit = options.AutoFit, fill = options.FillScreen;
  // LayoutPages reads these flags from the report itself, not from info, so they are switched for
  // the call and put back on both the normal and the throwing path.
  options.AutoFit = options.FillScreen = true;
  try {
    LayoutPages(linked, info, task.PlanarTable(linked));
  } catch (...) {
    options.AutoFit = fit;
    options.FillScreen = fill;
    throw;
  }
  options.AutoFit = fit;
  options.FillScreen = fill;
}

} // namespace

std::string TDatasetPrintTable::FieldText(std::string_view field) {
  return table_.Fields().FieldByName(field) ? table_.GetFieldText(field) : std::string();
}

TReportPrintGuard::TReportPrintGuard(taskmodel::TReport &report)
    : report_(report), zoomX_(report.ZoomX), zoomY_(report.ZoomY), originX_(report.GridOriginX),
      originY_(report.GridOriginY), rowHeights_(report.RowHeights), colWidths_(report.ColWidths) {
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i)
    headRects_.push_back(report.Labels().HeadCellAt(i)->HeadMainCell()->Rect);
}

TReportPrintGuard::~TReportPrintGuard() {
  report_.ZoomX = zoomX_;
  report_.ZoomY = zoomY_;
  report_.GridOriginX = originX_;
  report_.GridOriginY = originY_;
  report_.RowHeights = rowHeights_;
  report_.ColWidths = colWidths_;
  // Rectangles are matched by position, so the second bound covers a head cell count that grew
  // since the constructor ran.
  for (int i = 0; i < report_.Labels().HeadCellCount() && i < static_cast<int>(headRects_.size());
       ++i)
    report_.Labels().HeadCellAt(i)->HeadMainCell()->Rect = headRects_[static_cast<std::size_t>(i)];
}

taskmodel::TRect MillimetresToPixels(const taskmodel::TRect &mm) {
  // The product is taken before the division: 10 mm gives 960 / 25.4 = 37.8, rounded to 38.
  auto px = [](int v) {
    return static_cast<int>(common::RoundHalfAwayInt(v * kLogicalDpi / kMillimetresPerInch));
  };
  return {px(mm.Left), px(mm.Top), px(mm.Right), px(mm.Bottom)};
}

std::uint8_t SumModeOf(const taskmodel::TPrintOption &options) {
  // Flag set with byte 2 gives 2; when they disagree the flag wins, so flag clear with byte 2
  // gives 0 and flag set with byte 0 gives 1.
  if (options.SumOnPerPage == (options.SumOnPerPageByte != 0))
    return options.SumOnPerPageByte;
  return options.SumOnPerPage ? 1 : 0;
}

int DataRowHeight(const taskmodel::TReport &report) {
  return report.Planar_DataRowHeight == 0 ? kDefaultDataRowHeight : report.Planar_DataRowHeight;
}

taskmodel::TPoint PageContentExtent(const taskmodel::TReport &report, const TPrintInfo &info,
                                    int page) {
  taskmodel::TPoint grid = report.Geometry().GridExtent();
  if (info.MultiPage) {
    auto rowPixels = [&](int r) { return report.Geometry().RowHeightPixels(r); };
    auto colPixels = [&](int c) { return report.Geometry().ColWidthPixels(c); };
    if (page >= 0 && page < static_cast<int>(info.Pages.size())) {
      const TPageSlice &slice = info.Pages[static_cast<std::size_t>(page)];
      grid.X = SpanPixels(info.FixColCount, slice.Col, slice.ColCount, report.ColCount, colPixels);
      grid.Y = SpanPixels(info.FixRowCount, slice.Row, slice.RowCount, report.RowCount, rowPixels);
    } else {
      // LayoutPages measures before the slices exist, so page 0 lands here and is taken as the
      // fixed lines plus the first floating ones, hidden or not.
      const int cols = std::min<int>(info.FixColCount + info.FloatColCount, report.ColCount);
      const int rows = std::min<int>(info.FixRowCount + info.FloatRowCount, report.RowCount);
      grid = {SpanPixels(cols, 0, 0, report.ColCount, colPixels),
              SpanPixels(rows, 0, 0, report.RowCount, rowPixels)};
    }
  }
  taskmodel::TPoint extent = grid;
  if (info.DrawHeadArea) {
    const taskmodel::TPoint offset = report.Geometry().GridOffsetPixels();
    extent.X += offset.X;
    extent.Y += offset.Y;
    // Head and tail cells can only push the bottom edge down; the width stays that of the grid and
    // its offset.
    for (int i = 0; i < report.Labels().HeadCellCount(); ++i) {
      const taskmodel::THeadMainCell *cell = report.Labels().HeadCellAt(i)->HeadMainCell();
      if (cell->IsVisible())
        extent.Y = std::max(extent.Y, cell->PixelRect().Bottom);
    }
  }
  // The data row is a template for the records. Callers add the height of the records themselves,
  // so leaving it in would count one row too many.
  if (IsPlanarWithTable(report)) {
    const int dataRow = report.DataRowIndex();
    extent.Y -= report.Geometry().RowHeightPixels(dataRow);
    if (!info.DrawRowsBelowData && report.HasPlanarSumRow())
      extent.Y -= report.Geometry().RowHeightPixels(dataRow + 1);
  }
  return extent;
}

// Expects the report at zoom 1.0, since the record height added below is in unzoomed pixels.
// RowsPerPage must already hold its value; while it is 0 only the parts around the records are
// fitted.
void FitPageScales(taskmodel::TReport &report, TPrintInfo &info, int page) {
  const int freeWidth = PageWidth(info) - info.Margins.Left - info.Margins.Right;
  const int freeHeight = PageHeight(info) - info.Margins.Top - info.Margins.Bottom;
  taskmodel::TPoint content = PageContentExtent(report, info, page);
  if (IsPlanarWithTable(report))
    content.Y += DataRowHeight(report) * info.RowsPerPage;
  // An empty report keeps its size rather than an endless scale.
  info.ScaleX = content.X > 0 ? static_cast<float>(freeWidth) / content.X : 1.0f;
  info.ScaleY = content.Y > 0 ? static_cast<float>(freeHeight) / content.Y : 1.0f;
}

// At a free height of 900, a row height of 30 and ScaleY 0.8, a record takes 24 and 37 fit. The
// result is negative when the other content alone overflows the page, so callers clamp it to 0.
int RowsThatFit(taskmodel::TReport &report, const TPrintInfo &info) {
  if (!IsPlanarWithTable(report))
    return 0;
  TReportPrintGuard guard(report);
  SetZoom(report, info.ScaleX, info.ScaleY);
  const double rowHeight = DataRowHeight(report) * static_cast<double>(info.ScaleY);
  // Avoids a division by zero when the vertical scale is 0.
  if (rowHeight == 0)
    return 1;
  const int free = PageHeight(info) - info.Margins.Top - info.Margins.Bottom -
                   PageContentExtent(report, info, 0).Y;
  return static_cast<int>(std::floor(free / rowHeight));
}

std::vector<TPageSlice> BuildPageSlices(const taskmodel::TReport &report, const TPrintInfo &info) {
  const auto rows = LineGroups(info.FixRowCount, report.RowCount, info.FloatRowCount, [&](int r) {
    return !report.Geometry().IsRowHidden(r) && report.RowHeights[r] > 0;
  });
  const auto cols = LineGroups(info.FixColCount, report.ColCount, info.FloatColCount, [&](int c) {
    return !report.Geometry().IsColHidden(c) && report.ColWidths[c] > 0;
  });
  std::vector<TPageSlice> pages;
  for (const auto &row : rows)
    for (const auto &col : cols)
      pages.push_back({col.first, row.first, row.second, col.second});
  return pages;
}

void LayoutPages(taskmodel::TReport &report, TPrintInfo &info, IPrintTable *table) {
  TReportPrintGuard guard(report);
  SetZoom(report, 1.0f, 1.0f);
  const taskmodel::TPrintOption &options = report.PrintOption;
  const bool planar = IsPlanarWithTable(report);
  info.FloatRowCount = options.FloatRows;
  info.FloatColCount = options.FloatCols;
  info.FixRowCount = options.FixedRows;
  info.FixColCount = options.FixedCols;
  // A variable-length table is paged by records, never by slices.
  info.MultiPage = options.MultiPage && !planar;
  info.Pages.clear();

  const bool fit = options.AutoFit || options.FillScreen;
  // Noted now because the fitting below fills RowsPerPage in, after which a given count and a
  // computed one look alike.
  const bool rowsGiven = info.RowsPerPage != 0;
  if (fit) {
    FitPageScales(report, info, 0);
    if (planar && info.RowsPerPage == 0) {
      // The first fit ignores records, so ScaleY may be huge; the smaller scale gives them natural
      // proportions. With 700 x 1000 free and 1000 x 200 of other content, the scales are 0.7 and
      // 5, so 0.7 is used. Records of height 30 then take 21 each, 40 fit, and the second fit sets
      // ScaleY to 1000 / 1400 = 0.71 to fill the page.
      info.ScaleY = std::min(info.ScaleX, info.ScaleY);
      info.RowsPerPage = std::max(0, RowsThatFit(report, info));
      FitPageScales(report, info, 0);
    }
    if (!options.FillScreen) {
      // Without FillScreen both axes share one scale, which may shrink the report but never
      // enlarge it. A computed record count is then redone, as the scale may have changed.
      const float scale = std::min({1.0f, info.ScaleX, info.ScaleY});
      info.ScaleX = info.ScaleY = scale;
      if (!rowsGiven)
        info.RowsPerPage = std::max(0, RowsThatFit(report, info));
    }
  } else if (planar && info.RowsPerPage == 0) {
    info.RowsPerPage = std::max(0, RowsThatFit(report, info));
  }

  info.PageCount = 1;
  if (planar) {
    const long records = table ? table->CountRecords() : 0;
    // Rounds up: 101 records at 40 per page make 3 pages. No records, no table or no room for a
    // record still gives one page through the clamp below.
    const long pages =
        info.RowsPerPage > 0 ? (records + info.RowsPerPage - 1) / info.RowsPerPage : 0;
    info.PageCount = static_cast<int>(std::max(1L, pages));
  }

  if (info.VCenter || info.HCenter) {
    // Free space must be measured at the print scales, unlike the fitting above, which needs zoom
    // 1.0.
    SetZoom(report, info.ScaleX, info.ScaleY);
    taskmodel::TPoint content = PageContentExtent(report, info, 0);
    if (planar)
      content.Y += static_cast<int>(
          std::floor(DataRowHeight(report) * static_cast<double>(info.ScaleY) * info.RowsPerPage));
    SetZoom(report, 1.0f, 1.0f);
    if (info.HCenter) {
      const int free = PageWidth(info) - info.Margins.Left - info.Margins.Right - content.X;
      // Content larger than the page keeps its margins. Halving drops an odd unit, so 101 free
      // adds 50 to each side.
      if (free > 0) {
        info.Margins.Left += free / 2;
        info.Margins.Right += free / 2;
      }
    }
    if (info.VCenter) {
      const int free = PageHeight(info) - info.Margins.Top - info.Margins.Bottom - content.Y;
      if (free > 0) {
        info.Margins.Top += free / 2;
        info.Margins.Bottom += free / 2;
      }
    }
    if (info.EmptyForm)
      info.PageCount = 1;
  }

  if (info.MultiPage) {
    // Comes last, and its slice count replaces the page count set above.
    info.Pages = BuildPageSlices(report, info);
    info.PageCount = static_cast<int>(info.Pages.size());
  }
}

taskmodel::TMainCell *SingleLinkedCell(const taskmodel::TReport &report) {
  std::vector<taskmodel::TMainCell *> cells;
  taskmodel::LinkCellsOf(report, cells);
  // Counts link cells of every kind before looking at the target, so two links give nullptr even
  // if only one leads to a variable-length report.
  if (cells.size() != 1)
    return nullptr;
  taskmodel::TReport *linked = cells.front()->Link->LinkedReport();
  return linked && linked->IsPlanar() && linked->IsDataReport() ? cells.front() : nullptr;
}

void BuildLinkedPrintInfo(taskmodel::TReport &linked, const taskmodel::TlinkInfor &link,
                          const taskmodel::TRect &cellRect, TPrintInfo &info, IPrintTask &task) {
  BuildLinkedInfo(linked, link, cellRect, info, task);
  info.FillBackground = false;
  info.FullEmptyRows = true;
  info.KeepBottomFrame = false;
  info.EmptyForm = task.PrintEmptyForms();
}

void BuildLinkedSheetInfo(taskmodel::TReport &linked, const taskmodel::TlinkInfor &link,
                          const taskmodel::TRect &cellRect, TPrintInfo &info, IPrintTask &task) {
  BuildLinkedInfo(linked, link, cellRect, info, task);
  info.FillBackground = true;
  info.FullEmptyRows = false;
  info.KeepBottomFrame = true;
  info.EmptyForm = false;
}

void PreparePrintInfo(taskmodel::TReport &report, TPrintInfo &info, taskmodel::TPoint pageSize,
                      IPrintTask &task) {
  try {
    IPrintTable *table = report.IsPlanar() ? task.PlanarTable(report) : nullptr;
    const taskmodel::TPrintOption &options = report.PrintOption;
    info.FillBackground = false;
    info.DrawHeadArea = true;
    info.FullEmptyRows = true;
    info.NoOuterFrame = false;
    info.PrintPageNumber = false;
    info.FirstPageNumber = 1;
    info.DocumentFace = task.DocumentFaces();
    // LayoutPages reads the margins, scales, record count, centring flags and page rectangle, so
    // they are set before it runs. With AutoFit or FillScreen the scales from PrintRate are
    // replaced there.
    info.Margins = MillimetresToPixels(options.Margins);
    info.PreviewRate = options.PreViewRate / 100.0;
    info.ScaleX = info.ScaleY = static_cast<float>(options.PrintRate / 100.0);
    info.RowsPerPage = options.RowsPerPage;
    info.HCenter = options.HCenter;
    info.VCenter = options.VCenter;
    info.AlwaysHead = options.AlwaysHead;
    info.SumMode = SumModeOf(options);
    info.DrawRowsBelowData = true;
    info.PageRect = {0, 0, pageSize.X, pageSize.Y};
    LayoutPages(report, info, table);
    if (taskmodel::TMainCell *cell = SingleLinkedCell(report)) {
      taskmodel::TReport *linked = cell->Link->LinkedReport();
      taskmodel::TRect rect;
      {
        // The cell is measured at the print scales so the linked table fills it as it appears on
        // paper; the guard's block ends before the linked layout starts.
        TReportPrintGuard guard(report);
        SetZoom(report, info.ScaleX, info.ScaleY);
        rect = cell->PixelRect();
      }
      TPrintInfo linkedInfo;
      BuildLinkedPrintInfo(*linked, *cell->Link, rect, linkedInfo, task);
      info.PageCount = linkedInfo.PageCount;
    }
  } catch (const std::exception &) {
    // The original message is dropped, and info may be left partly filled.
    throw rtl::Exception(PrinterAccessFailedText);
  }
}

} // namespace sheet::model
