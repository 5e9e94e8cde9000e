// Printing a sheet of the design program: its print settings as the print
// view works on them, the printer it prints on (a native printer or a PDF
// file), and the painting of a page band, a fitted page, every page of a
// range and one page of the page view. The geometry is designer/surface's
// (print_geometry.h); the sheet is painted whole through the band's clip,
// never cut into pieces.
#pragma once

#include <QPainter>

#include <string>
#include <vector>

#include "designer/surface/print_geometry.h"
#include "designer/surface/sheet_surface.h"
#include "taskmodel/text/print_option.h"

class QPrinter;

namespace designer::editor {

// The working copies of a sheet's print option and flags.
struct TPrintSettings {
  int Mode = model::pmByScale;
  double PrintRate = 1.0;
  double PreviewRate = 1.0;
  taskmodel::TRect MarginsMm{10, 15, 10, 15};
  bool HCentre = true;
  bool VCentre = true;
  bool Landscape = false;
};
TPrintSettings SettingsOf(const taskmodel::TPrintOption &option);
void StoreSettings(const TPrintSettings &settings, taskmodel::TPrintOption &option);
// Bit 0 vertical centring, bit 1 horizontal centring, bit 2 landscape.
std::uint8_t PrintFlagsOf(const TPrintSettings &settings);
void SetPrintFlags(TPrintSettings &settings, std::uint8_t flags);

// The design program's printer, as the platform's printer object is one
// for the whole program. A test points it at a PDF file.
QPrinter &DesignerPrinter();
// A native printer is installed or the printer writes a PDF file.
bool PrinterAvailable();
surface::TPrinterMetrics MetricsOf(const QPrinter &printer);

// A sheet laid out for printing: its settings, geometry and extent.
struct TSheetLayout {
  TPrintSettings Settings;
  surface::TPrintGeometry Geometry;
  int Width = 0; // the sheet's print extent
  int Height = 0;
};
// Reads the printer's metrics and the sheet's extent; false with the
// message when the margins leave no room or the printer gives no page.
bool LayoutSheet(const surface::TSheetSurface &sheet, const TPrintSettings &settings,
                 const surface::TPrinterMetrics &printer, TSheetLayout &layout, std::string &error);

// Paints the sheet at the painter's origin at the given scales: the part
// within `area` (sheet coordinates), or the whole sheet.
void PaintSheetAt(QPainter &painter, surface::TSheetSurface &sheet, double scaleX, double scaleY,
                  const taskmodel::TRect *area = nullptr);
// One page of the page view or of a printer: `zoom` the preview rate on
// screen and 1 on paper, the scales the printer's on paper and 1 on screen.
void PaintPage(QPainter &painter, surface::TSheetSurface &sheet, model::TCutlines &cuts,
               const TSheetLayout &layout, int page, double zoom, double scaleX, double scaleY);
// The layout view's drawing: the sheet at preview rate × print rate with
// the cut lines dotted over it, or the fitted sheet with the printable area.
void PaintLayout(QPainter &painter, surface::TSheetSurface &sheet, model::TCutlines &cuts,
                 const TSheetLayout &layout);

// The pages of pages first..last (from 1; 0 and 0 every page) in print
// order, as page indexes of the page view; the fitted sheet is page 0.
// False with the message on a wrong range.
bool PagesToPrint(model::TCutlines &cuts, const TSheetLayout &layout, int first, int last,
                  std::vector<int> &pages, std::string &error);

// "第n/m页", the stamp each printed page carries at its top-left corner
// (9-point italic 宋体): the page's number among the sheet's pages.
std::string PageStampText(int page, int count);
void StampPageNumber(QPainter &painter, int page, int count);

// One printer document: sheets are added one after another, each page on a
// printer page of its own.
class TPrintJob {
public:
  explicit TPrintJob(QPrinter &printer) : printer_(printer) {}
  ~TPrintJob();
  TPrintJob(const TPrintJob &) = delete;
  TPrintJob &operator=(const TPrintJob &) = delete;
  // False with the message when the printer cannot start or take a page;
  // a wrong range prints nothing.
  bool AddSheet(surface::TSheetSurface &sheet, model::TCutlines &cuts, const TSheetLayout &layout,
                int first, int last, std::string &error);
  // Ends the document; false when it was never started.
  bool End();

private:
  QPrinter &printer_;
  QPainter painter_;
  int pages_ = 0;
};

// One document of the sheet's pages first..last.
bool PrintSheetPages(QPrinter &printer, surface::TSheetSurface &sheet, model::TCutlines &cuts,
                     const TSheetLayout &layout, int first, int last, std::string &error);

} // namespace designer::editor
