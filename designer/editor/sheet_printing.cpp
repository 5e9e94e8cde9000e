/*
 * Carries a sheet's print option through to painted pages. The option becomes working settings,
 * LayoutSheet joins these with the printer's metrics and the sheet's extent, and the resulting
 * layout drives the screen views and the print job alike. Two ways of paging run through the code:
 * bands between cut lines, or one page with the sheet fitted to it. The cut lines belong to the
 * caller and are computed when a banded drawing or page list first needs them. A page index counts
 * bands along a row first, then down the rows.
 */
#include "designer/editor/sheet_printing.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <memory>

#include "designer/common/drawing.h"
#include "designer/surface/surface_paint.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "sheet/print/printer_list.h"

namespace designer::editor {

namespace {

// A percentage of zero or less reads as full size, so 85 gives 0.85 and 0 gives 1.0; the rates are
// later used as scales and as a divisor.
double RateOf(std::int32_t percent) {
  return percent > 0 ? percent / 100.0 : 1.0;
}

// The layout view and printing treat "撑满版心" as print by rate; it has
// no geometry of its own.
bool ByBands(int mode) {
  return mode != model::pmFitPaper;
}

// Cuts already marked Computed are kept even if the layout differs from the one they were made
// for, so a change of rate, margins or extent takes effect here only once that flag is cleared.
void EnsurePaginated(model::TCutlines &cuts, const TSheetLayout &layout) {
  if (!cuts.Computed)
    surface::Paginate(cuts, layout.Width, layout.Height, layout.Settings.PrintRate,
                      layout.Geometry);
}

// Right and Bottom are taken as exclusive edges: {10, 10, 60, 40} becomes a rectangle 50 wide and
// 30 high.
QRect ToQRect(const taskmodel::TRect &r) {
  return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

} // namespace

TPrintSettings SettingsOf(const taskmodel::TPrintOption &option) {
  TPrintSettings settings;
  settings.Mode = model::DesignPrintMode(option);
  settings.PrintRate = RateOf(option.PrintRate);
  settings.PreviewRate = RateOf(option.PreViewRate);
  settings.MarginsMm = option.Margins;
  settings.HCentre = option.HCenter;
  settings.VCentre = option.VCenter;
  settings.Landscape = option.Landscape;
  return settings;
}

void StoreSettings(const TPrintSettings &settings, taskmodel::TPrintOption &option) {
  model::SetDesignPrintMode(option, settings.Mode);
  // The option holds whole percents. Rounding matters because 0.29 * 100 falls just under 29 in
  // floating point and a plain cast would store 28; finer fractions of a rate are lost here.
  option.PrintRate = surface::Nearest(settings.PrintRate * 100);
  option.PreViewRate = surface::Nearest(settings.PreviewRate * 100);
  option.Margins = settings.MarginsMm;
  option.HCenter = settings.HCentre;
  option.VCenter = settings.VCentre;
  option.Landscape = settings.Landscape;
}

std::uint8_t PrintFlagsOf(const TPrintSettings &settings) {
  // Vertical centring with landscape but no horizontal centring gives 1 | 4 = 5.
  return static_cast<std::uint8_t>((settings.VCentre ? 1 : 0) | (settings.HCentre ? 2 : 0) |
                                   (settings.Landscape ? 4 : 0));
}

void SetPrintFlags(TPrintSettings &settings, std::uint8_t flags) {
  // Only the three flags change; higher bits are ignored and the mode, rates and margins stay as
  // they were.
  settings.VCentre = (flags & 1) != 0;
  settings.HCentre = (flags & 2) != 0;
  settings.Landscape = (flags & 4) != 0;
}

QPrinter &DesignerPrinter() {
  // Built on the first call, not at program load, because QPrinter needs the application object to
  // exist. The same printer is returned from then on, so changes made through the reference
  // persist.
  static std::unique_ptr<QPrinter> printer = [] {
    auto made = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The margins are the sheet's own: the page is the whole paper.
    made->setFullPage(true);
    return made;
  }();
  return *printer;
}

bool PrinterAvailable() {
  const QPrinter &printer = DesignerPrinter();
  // PDF output counts only once it has a file name; otherwise a current printer must be known to
  // the application's list.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
    return true;
  return !sheet::TPrinterList::Application().CurrentPrinterName().empty();
}

surface::TPrinterMetrics MetricsOf(const QPrinter &printer) {
  surface::TPrinterMetrics metrics;
  metrics.DpiX = metrics.DpiY = printer.resolution();
  const QPageLayout page = printer.pageLayout();
  // The pixel rectangle follows the page's orientation, while the page size in millimetres below
  // does not. For A4 landscape the dots have the long side as width but WidthMm stays 210, and
  // Landscape tells the two cases apart.
  const QRect full = page.fullRectPixels(printer.resolution());
  metrics.PageWidthDots = full.width();
  metrics.PageHeightDots = full.height();
  const QSizeF mm = page.pageSize().size(QPageSize::Millimeter);
  metrics.WidthMm = mm.width();
  metrics.HeightMm = mm.height();
  metrics.Landscape = page.orientation() == QPageLayout::Landscape;
  return metrics;
}

bool LayoutSheet(const surface::TSheetSurface &sheet, const TPrintSettings &settings,
                 const surface::TPrinterMetrics &printer, TSheetLayout &layout,
                 std::string &error) {
  // Settings and extent are filled in before the geometry can fail, so after false the layout is
  // only partly valid and must not be painted from.
  layout.Settings = settings;
  const taskmodel::TRect extent = surface::SheetExtent(sheet);
  layout.Width = extent.Right - extent.Left;
  layout.Height = extent.Bottom - extent.Top;
  return surface::ComputePrintGeometry(printer, settings.MarginsMm, layout.Geometry, error);
}

void PaintSheetAt(QPainter &painter, surface::TSheetSurface &sheet, double scaleX, double scaleY,
                  const taskmodel::TRect *area) {
  painter.save();
  painter.scale(scaleX, scaleY);
  const taskmodel::TRect extent = surface::SheetExtent(sheet);
  // Without an area the whole extent is taken with 3 units to spare around it: an extent ending at
  // 500, 300 is painted from -3, -3 to 503, 303.
  surface::PaintSurface(
      painter, sheet, area ? *area : taskmodel::TRect{-3, -3, extent.Right + 3, extent.Bottom + 3},
      false);
  painter.restore();
}

void PaintPage(QPainter &painter, surface::TSheetSurface &sheet, model::TCutlines &cuts,
               const TSheetLayout &layout, int page, double zoom, double scaleX, double scaleY) {
  const TPrintSettings &s = layout.Settings;
  painter.save();
  if (ByBands(s.Mode)) {
    EnsurePaginated(cuts, layout);
    // The lists hold edges, so there is one band fewer than entries. The test for no columns must
    // come first, since the page is then divided by that count.
    const int columns = cuts.Cols.Count - 1;
    if (columns <= 0 || page < 0 || page / columns >= cuts.Rows.Count - 1) {
      painter.restore();
      return;
    }
    // With 3 columns, page 7 is row 2, column 1, both counted from 0.
    const surface::TPageBand band{page / columns, page % columns};
    const surface::TBandPlacement placed =
        surface::PlaceBand(layout.Geometry, cuts, band, s.HCentre, s.VCentre, zoom, scaleX, scaleY);
    // The clip is set before the translation and scaling, so it is in the coordinates the painter
    // arrived with.
    painter.setClipRect(ToQRect(placed.Clip));
    painter.translate(placed.Origin.X, placed.Origin.Y);
    painter.scale(zoom * s.PrintRate, zoom * s.PrintRate);
    // The clip keeps only the band; what lies outside it is not painted at
    // all, so a long sheet costs each page its own band only.
    const auto at = [](const model::TCutList &list, int i) {
      return list.Entries[static_cast<std::size_t>(i)];
    };
    // Cuts are measured at print rate, so dividing by it leads back to sheet coordinates. At rate
    // 0.5 a band from 400 to 800 covers 800 to 1600 on the sheet and asks for 797 to 1604; the
    // extra unit at the far side makes up for the fraction the cast drops.
    const double rate = s.PrintRate > 0 ? s.PrintRate : 1.0;
    const taskmodel::TRect area{static_cast<int>(at(cuts.Cols, band.Col) / rate) - 3,
                                static_cast<int>(at(cuts.Rows, band.Row) / rate) - 3,
                                static_cast<int>(at(cuts.Cols, band.Col + 1) / rate) + 4,
                                static_cast<int>(at(cuts.Rows, band.Row + 1) / rate) + 4};
    PaintSheetAt(painter, sheet, scaleX, scaleY, &area);
    painter.restore();
    return;
  } else {
    // One factor serves both axes, which keeps the sheet's proportions. The page index plays no
    // part here, as the fitted sheet has a single page.
    const double k = surface::FitFactor(layout.Width, layout.Height, layout.Geometry);
    const taskmodel::TPoint origin = surface::FittedOrigin(
        layout.Geometry, layout.Width, layout.Height, s.HCentre, s.VCentre, zoom, scaleX, scaleY);
    painter.translate(origin.X, origin.Y);
    painter.scale(zoom * k, zoom * k);
  }
  PaintSheetAt(painter, sheet, scaleX, scaleY);
  painter.restore();
}

void PaintLayout(QPainter &painter, surface::TSheetSurface &sheet, model::TCutlines &cuts,
                 const TSheetLayout &layout) {
  const TPrintSettings &s = layout.Settings;
  const double preview = s.PreviewRate;
  const QPen dotted(Qt::black, 1, Qt::DotLine);
  if (ByBands(s.Mode)) {
    EnsurePaginated(cuts, layout);
    painter.save();
    painter.scale(preview * s.PrintRate, preview * s.PrintRate);
    PaintSheetAt(painter, sheet, 1, 1);
    painter.restore();
    // The lines are drawn outside the sheet's scaling, so the pen keeps its width. Cuts already
    // include the print rate and take the preview rate alone: with both rates 0.5, a cut at 400
    // lands on 200, just where sheet position 800 is painted.
    painter.save();
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    const int bottom = surface::Nearest(cuts.Rows.Last() * preview);
    const int right = surface::Nearest(cuts.Cols.Last() * preview);
    painter.drawLine(0, 0, 0, bottom);
    painter.drawLine(0, 0, right, 0);
    // Starts at 1 because the edge at 0 has been drawn above.
    for (int i = 1; i < cuts.Rows.Count; ++i) {
      const int y = surface::Nearest(cuts.Rows.Entries[static_cast<std::size_t>(i)] * preview);
      painter.drawLine(0, y, right, y);
    }
    for (int i = 1; i < cuts.Cols.Count; ++i) {
      const int x = surface::Nearest(cuts.Cols.Entries[static_cast<std::size_t>(i)] * preview);
      painter.drawLine(x, 0, x, bottom);
    }
    painter.restore();
    return;
  }
  const double k = surface::FitFactor(layout.Width, layout.Height, layout.Geometry);
  painter.save();
  painter.scale(preview * k, preview * k);
  PaintSheetAt(painter, sheet, 1, 1);
  painter.restore();
  painter.save();
  painter.setPen(dotted);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(0, 0, surface::Nearest(layout.Geometry.PrintableWidth * preview),
                   surface::Nearest(layout.Geometry.PrintableHeight * preview));
  painter.restore();
}

bool PagesToPrint(model::TCutlines &cuts, const TSheetLayout &layout, int first, int last,
                  std::vector<int> &pages, std::string &error) {
  // Cleared first, so a refused range leaves no pages behind.
  pages.clear();
  if (!ByBands(layout.Settings.Mode)) {
    // The fitted sheet accepts only 0 to 0 or 1 to 1; a range such as 1 to 2 is refused.
    if (!(first == 0 && last == 0) && !(first == 1 && last == 1)) {
      error = surface::PageRangeWrongText;
      return false;
    }
    pages.push_back(0);
    return true;
  }
  EnsurePaginated(cuts, layout);
  std::vector<surface::TPageBand> bands;
  const int used = surface::UsedRowCount(cuts, layout.Height, layout.Settings.PrintRate);
  if (!surface::PagesInRange(cuts, used, first, last, bands)) {
    error = surface::PageRangeWrongText;
    return false;
  }
  const int columns = cuts.Cols.Count - 1;
  // The reverse of the split in PaintPage: row 2, column 1 of 3 columns gives 2 * 3 + 1 = 7.
  for (const surface::TPageBand &band : bands)
    pages.push_back(band.Row * columns + band.Col);
  return true;
}

std::string PageStampText(int page, int count) {
  return "第" + std::to_string(page) + "/" + std::to_string(count) + "页";
}

void StampPageNumber(QPainter &painter, int page, int count) {
  painter.save();
  // Dropping the transform and the clip puts the stamp in the page's corner at its own size,
  // whatever scale or band the painter was set to.
  painter.resetTransform();
  painter.setClipping(false);
  QFont font = gui::MakeFont({"宋体", 9, gui::kFontItalic});
  font.setItalic(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // The point given to drawText is the baseline, so moving down by the ascent keeps the text's top
  // on the page.
  painter.drawText(QPoint(0, painter.fontMetrics().ascent()),
                   gbk::ToQString(PageStampText(page, count)));
  painter.restore();
}

// Closes a document still open, for instance after AddSheet failed halfway; after an explicit End
// it does nothing.
TPrintJob::~TPrintJob() {
  End();
}

bool TPrintJob::AddSheet(surface::TSheetSurface &sheet, model::TCutlines &cuts,
                         const TSheetLayout &layout, int first, int last, std::string &error) {
  error.clear();
  std::vector<int> pages;
  // The range is settled before the painter starts, so a wrong one opens no document.
  if (!PagesToPrint(cuts, layout, first, last, pages, error))
    return false;
  // Lines widen with the printer's dots and fonts keep their sizes, for
  // this run only.
  const common::TPrintDrawingScope switches(surface::Nearest(layout.Geometry.Dpi / 96.0), true);
  // Only the first sheet starts the document; later sheets find the painter active and carry on in
  // it.
  if (!painter_.isActive() && !painter_.begin(&printer_)) {
    error = surface::PrinterInitFailedText;
    return false;
  }
  const int count = ByBands(layout.Settings.Mode)
                        ? surface::PreviewPageCount(layout.Settings.Mode, cuts, layout.Height,
                                                    layout.Settings.PrintRate)
                        : 1;
  for (const int page : pages) {
    // Starting the painter already provides the first page. The count runs across sheets, so a
    // second sheet begins on a new page too.
    if (pages_ > 0 && !printer_.newPage()) {
      error = surface::PrinterInitFailedText;
      return false;
    }
    PaintPage(painter_, sheet, cuts, layout, page, 1.0, layout.Geometry.ScaleX,
              layout.Geometry.ScaleY);
    // Numbered by place in the sheet, not in the chosen range: pages 3 to 4 of 6 are stamped 3/6
    // and 4/6.
    StampPageNumber(painter_, page + 1, count);
    ++pages_;
  }
  return true;
}

bool TPrintJob::End() {
  if (!painter_.isActive())
    return false;
  return painter_.end();
}

bool PrintSheetPages(QPrinter &printer, surface::TSheetSurface &sheet, model::TCutlines &cuts,
                     const TSheetLayout &layout, int first, int last, std::string &error) {
  TPrintJob job(printer);
  // When adding fails, End is skipped here and the job's destructor closes whatever was started.
  return job.AddSheet(sheet, cuts, layout, first, last, error) && job.End();
}

} // namespace designer::editor
