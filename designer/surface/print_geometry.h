// The geometry of printing a sheet: the printer's metrics, the margins and
// the printable area in layout units (the sheet's pixels, 96 to the inch),
// the page count, the cut lines that split a sheet into row and column
// bands at the print rate, where each band lands on the paper, and the
// cut lines moved by a drag in the layout view. A page is one row band
// crossed with one column band, numbered row by row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/model/model_options.h"
#include "taskmodel/model/model_stream.h"

namespace designer::surface {

// The integer nearest to x, a half to the even neighbour.
int Nearest(double x);
// The smallest integer not below x.
int Ceiling(double x);

inline constexpr const char *NoPrinterText = "没有可用的打印机！";
inline constexpr const char *PrintCaption = "打印";
inline constexpr const char *PrinterInitFailedText = "打印机初始化失败，可能是无法找到网络打印机！";
inline constexpr const char *PreviewFailedText = "打印机故障或网络打印机未连接,预览失败！";
inline constexpr const char *PageRangeWrongText = "打印范围有误！";
inline constexpr const char *PagePrintFailedText = "打印失败";

// What a printer tells of itself: dots per inch both ways, the page in
// dots as it is oriented, and the paper's portrait size in millimetres.
struct TPrinterMetrics {
  int DpiX = 96;
  int DpiY = 96;
  int PageWidthDots = 0;
  int PageHeightDots = 0;
  double WidthMm = 0;
  double HeightMm = 0;
  bool Landscape = false;
};

struct TPrintGeometry {
  double ScaleX = 1; // device units per layout unit
  double ScaleY = 1;
  double DotsPerMmX = 0;
  double DotsPerMmY = 0;
  int Dpi = 96;
  taskmodel::TRect MarginPx; // left, top, right, bottom in layout units
  int PrintableWidth = 0;
  int PrintableHeight = 0;
};

// Metrics and margins (millimetres: left, top, right, bottom) give the
// geometry. False with `error` set when the margins leave no printable
// area on the paper (the page count would divide by it) or the printer
// gives no page.
bool ComputePrintGeometry(const TPrinterMetrics &printer, const taskmodel::TRect &marginsMm,
                          TPrintGeometry &geometry, std::string &error);

// The page count in the layout view's tool bar: mode 0 by the cut lines
// (once paginated) or by the printable size, mode 1 one page, mode 2 the
// previous count.
int PageCount(int mode, const model::TCutlines &cuts, int sheetWidth, int sheetHeight,
              double printRate, const TPrintGeometry &geometry, int previous);
// The layout view's drawing size at rate 1 (mode 2: the previous one).
taskmodel::TPoint LayoutExtent(int mode, int sheetWidth, int sheetHeight, double printRate,
                               const TPrintGeometry &geometry, taskmodel::TPoint previous);

// Cuts the sheet into bands of the printable size at the print rate; an
// exact fit makes no empty last band. The lists grow as far as needed.
void Paginate(model::TCutlines &cuts, int sheetWidth, int sheetHeight, double printRate,
              const TPrintGeometry &geometry);
// The row positions that still fall within the sheet, as a count.
int UsedRowCount(const model::TCutlines &cuts, int sheetHeight, double printRate);
// The page view's pages: mode 0 the used row bands × column bands, at
// least 1; other modes 1.
int PreviewPageCount(int mode, const model::TCutlines &cuts, int sheetHeight, double printRate);

struct TPageBand {
  int Row = 0; // band indexes from 0
  int Col = 0;
  bool operator==(const TPageBand &) const = default;
};
// The pages of the range (first and last counted from 1; 0 and 0 for all)
// in print order, row band by row band. False with nothing when the range
// names no page or runs backwards or past the last page.
bool PagesInRange(const model::TCutlines &cuts, int usedRows, int first, int last,
                  std::vector<TPageBand> &pages);

// Where a band lands, in device units: the clip rectangle of the page and
// the origin the sheet is painted from (its points then go × rate × scale).
struct TBandPlacement {
  taskmodel::TRect Clip; // right and bottom exclusive
  taskmodel::TPoint Origin;
};
// `zoom` is 1 on paper and the preview rate on screen; scaleX and scaleY
// are the printer's scales on paper and 1 on screen.
TBandPlacement PlaceBand(const TPrintGeometry &geometry, const model::TCutlines &cuts,
                         const TPageBand &band, bool hCentre, bool vCentre, double zoom,
                         double scaleX, double scaleY);
// The fitted page of mode 1: the shrink factor (never above 1) and its
// origin.
double FitFactor(int sheetWidth, int sheetHeight, const TPrintGeometry &geometry);
taskmodel::TPoint FittedOrigin(const TPrintGeometry &geometry, int sheetWidth, int sheetHeight,
                               bool hCentre, bool vCentre, double zoom, double scaleX,
                               double scaleY);

// Dragging cut lines in the layout view, in layout units at the print rate.
inline constexpr int CutHitDistance = 13;
inline constexpr int GridSnapDistance = 13;
struct TCutHit {
  bool Row = true;
  int Index = 0; // 1 for the second position
};
// The nearest cut after the first within 13 units, rows first: a column
// cut wins only when strictly nearer.
bool HitCutLine(const model::TCutlines &cuts, int x, int y, TCutHit &hit);
// The top edges of the rows (or left edges of the columns) at the print
// rate: the grid's offset, then each size added, the last edge left out.
std::vector<int> GridLinesAtRate(int offset, const std::vector<int> &sizes, double printRate);
// The nearest line within 13 units of the target, the first on a tie.
std::optional<int> SnapToGridLine(int target, const std::vector<int> &lines);
// Moves cut `hit` by `pixels` of the layout view at the preview rate,
// snapping to a grid line; the page size bounds the band before it.
void MoveCutLine(model::TCutlines &cuts, const TCutHit &hit, int pixels, double previewRate,
                 const std::vector<int> &gridLines, const TPrintGeometry &geometry);

// A print rate typed in the dialogs: an integer above 10, at most 300.
inline constexpr int MinPrintRate = 11;
inline constexpr int MaxPrintRate = 300;
bool PrintRateAccepted(std::string_view text);
// A margin box left: an integer of 0 or more (at most 32767) is taken; any
// other text gives the last valid value back.
inline constexpr int MaxMarginMm = 32767;
int MarginOfText(std::string_view text, int last);

} // namespace designer::surface
