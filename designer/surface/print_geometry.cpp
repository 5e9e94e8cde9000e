/*
 * Turns printer metrics, margins and a print rate into page bands, places those bands in device
 * units, and resolves drags of the cut lines. ComputePrintGeometry has to succeed first, because
 * pagination and page counts divide by its printable width and height. Paginate then fills the cut
 * lists, UsedRowCount trims the row positions, PagesInRange turns page numbers into bands, and
 * PlaceBand positions each one. A sheet fitted to one page goes through FitFactor and FittedOrigin
 * instead and needs no cut lists.
 */
#include "designer/surface/print_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "designer/surface/size_units.h"
#include "platform/rtl/number_text.h"

namespace designer::surface {

namespace {

constexpr double LayoutDpi = 96;

// Converting an out-of-range double to int is undefined in C++, so the value is held to the int
// limits first. The negated comparisons also catch NaN, which comes out as the smallest int.
int Clamped(double x) {
  if (!(x > std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  if (!(x < std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(x);
}

int At(const model::TCutList &list, int index) {
  return list.Entries[static_cast<std::size_t>(index)];
}

// An extent of 1200 at rate 1 with bands of 500 adds 500, 1000 and 1200. bandSize must be
// positive.
void FillBands(model::TCutList &list, int extent, double printRate, int bandSize) {
  list.Clear();
  const int end = Nearest(extent * printRate);
  int n = Clamped(std::trunc(static_cast<double>(extent) / bandSize * printRate));
  // An extent of 1000 with bands of 500 gives n = 2, and 2 * 500 is already the end, so n drops to
  // 1 and 1000 is not added twice. The product is formed in long long because it could overflow an
  // int.
  if (static_cast<long long>(n) * bandSize == end)
    --n;
  for (int i = 1; i <= n; ++i)
    list.Add(i * bandSize);
  list.Add(end);
}

int Offset(bool centre, int printable, int band, double zoom, double scale) {
  if (!centre)
    return 0;
  // A band of 500 in a printable width of 700 at zoom 1 leaves 100 on each side, which a scale of
  // 6.25 turns into 625 device units. A band larger than the area gets 0 rather than a negative
  // shift.
  const int room = std::max(Nearest(Nearest(printable * zoom - band * zoom) / 2.0), 0);
  return Nearest(room * scale);
}

} // namespace

int Nearest(double x) {
  return Clamped(std::nearbyint(x));
}

int Ceiling(double x) {
  return Clamped(std::ceil(x));
}

bool ComputePrintGeometry(const TPrinterMetrics &printer, const taskmodel::TRect &marginsMm,
                          TPrintGeometry &g, std::string &error) {
  error.clear();
  // The page's dots already follow the orientation while the millimetres are portrait, so only the
  // millimetres are swapped; otherwise the dots per millimetre would mix two sides of the paper.
  const double widthMm = printer.Landscape ? printer.HeightMm : printer.WidthMm;
  const double heightMm = printer.Landscape ? printer.WidthMm : printer.HeightMm;
  if (printer.DpiX <= 0 || printer.DpiY <= 0 || printer.PageWidthDots <= 0 ||
      printer.PageHeightDots <= 0 || widthMm <= 0 || heightMm <= 0) {
    error = PrinterInitFailedText;
    return false;
  }
  g.Dpi = printer.DpiX;
  g.ScaleX = printer.DpiX / LayoutDpi;
  g.ScaleY = printer.DpiY / LayoutDpi;
  g.DotsPerMmX = printer.PageWidthDots / widthMm;
  g.DotsPerMmY = printer.PageHeightDots / heightMm;
  // At 600 dpi the scale is 6.25; 4960 dots over 210 mm make a 20 mm margin 472.4 dots, or 76
  // layout units. With 76 on both sides the printable width is 793.6 - 152, rounded to 642.
  g.MarginPx.Left = Nearest(marginsMm.Left * g.DotsPerMmX / g.ScaleX);
  g.MarginPx.Right = Nearest(marginsMm.Right * g.DotsPerMmX / g.ScaleX);
  g.MarginPx.Top = Nearest(marginsMm.Top * g.DotsPerMmY / g.ScaleY);
  g.MarginPx.Bottom = Nearest(marginsMm.Bottom * g.DotsPerMmY / g.ScaleY);
  g.PrintableWidth = Nearest(printer.PageWidthDots / g.ScaleX - g.MarginPx.Left - g.MarginPx.Right);
  g.PrintableHeight =
      Nearest(printer.PageHeightDots / g.ScaleY - g.MarginPx.Top - g.MarginPx.Bottom);
  // A negative margin would enlarge the printable area and pass the size test, so it is tested
  // separately. The geometry has already been written here, so it must not be used after a false
  // result.
  if (g.PrintableWidth <= 0 || g.PrintableHeight <= 0 || marginsMm.Left < 0 || marginsMm.Top < 0 ||
      marginsMm.Right < 0 || marginsMm.Bottom < 0) {
    error = "页边距设置有误：纸张为" + rtl::IntToStr(Nearest(widthMm)) + "×" +
            rtl::IntToStr(Nearest(heightMm)) + "毫米，页边距之外已没有可打印的区域！";
    return false;
  }
  return true;
}

int PageCount(int mode, const model::TCutlines &cuts, int sheetWidth, int sheetHeight,
              double printRate, const TPrintGeometry &g, int previous) {
  switch (mode) {
  case model::pmByScale:
    // N positions enclose N - 1 bands. This counts every row band in the list, whereas
    // PreviewPageCount counts the used ones.
    if (cuts.Computed)
      return (cuts.Rows.Count - 1) * (cuts.Cols.Count - 1);
    return Ceiling(sheetHeight * printRate / g.PrintableHeight) *
           Ceiling(sheetWidth * printRate / g.PrintableWidth);
  case model::pmFitPaper:
    return 1;
  default:
    return previous;
  }
}

taskmodel::TPoint LayoutExtent(int mode, int sheetWidth, int sheetHeight, double printRate,
                               const TPrintGeometry &g, taskmodel::TPoint previous) {
  switch (mode) {
  case model::pmByScale:
    // The extent is rounded up to whole pages: 1200 units on pages of 500 draw as 1500.
    return {Ceiling(sheetWidth * printRate / g.PrintableWidth) * g.PrintableWidth,
            Ceiling(sheetHeight * printRate / g.PrintableHeight) * g.PrintableHeight};
  case model::pmFitPaper:
    return {g.PrintableWidth, g.PrintableHeight};
  default:
    return previous;
  }
}

void Paginate(model::TCutlines &cuts, int sheetWidth, int sheetHeight, double printRate,
              const TPrintGeometry &g) {
  cuts.Computed = true;
  FillBands(cuts.Cols, sheetWidth, printRate, g.PrintableWidth);
  FillBands(cuts.Rows, sheetHeight, printRate, g.PrintableHeight);
}

int UsedRowCount(const model::TCutlines &cuts, int sheetHeight, double printRate) {
  const int end = Nearest(sheetHeight * printRate);
  // With row positions 0, 500, 1000, 1200 and an end of 1000, the search stops at index 2 and
  // returns 3 positions, that is 2 bands.
  for (int i = 1; i < cuts.Rows.Count; ++i)
    if (At(cuts.Rows, i) >= end)
      return i + 1;
  return cuts.Rows.Count;
}

int PreviewPageCount(int mode, const model::TCutlines &cuts, int sheetHeight, double printRate) {
  if (mode != model::pmByScale)
    return 1;
  return std::max(1, (UsedRowCount(cuts, sheetHeight, printRate) - 1) * (cuts.Cols.Count - 1));
}

bool PagesInRange(const model::TCutlines &cuts, int usedRows, int first, int last,
                  std::vector<TPageBand> &pages) {
  pages.clear();
  const int columns = cuts.Cols.Count - 1;
  const int rows = usedRows - 1;
  const int count = std::max(0, rows) * std::max(0, columns);
  if (first == 0 && last == 0) {
    first = 1;
    last = count;
  }
  // The count test also keeps the division by columns below from meeting zero.
  if (count == 0 || first < 1 || last < first || last > count)
    return false;
  for (int page = first - 1; page < last; ++page)
    pages.push_back({page / columns, page % columns});
  return true;
}

TBandPlacement PlaceBand(const TPrintGeometry &g, const model::TCutlines &cuts,
                         const TPageBand &band, bool hCentre, bool vCentre, double zoom,
                         double scaleX, double scaleY) {
  // The band's end is read from the next position, so band.Col + 1 and band.Row + 1 must still be
  // inside the lists.
  const int x0 = At(cuts.Cols, band.Col);
  const int y0 = At(cuts.Rows, band.Row);
  const int w = At(cuts.Cols, band.Col + 1) - x0;
  const int h = At(cuts.Rows, band.Row + 1) - y0;
  const int hOffset = Offset(hCentre, g.PrintableWidth, w, zoom, scaleX);
  const int vOffset = Offset(vCentre, g.PrintableHeight, h, zoom, scaleY);
  const int left = Nearest(g.MarginPx.Left * zoom * scaleX) + hOffset;
  const int top = Nearest(g.MarginPx.Top * zoom * scaleY) + vOffset;
  TBandPlacement placed;
  placed.Clip = {left, top, left + Ceiling(w * zoom * scaleX), top + Ceiling(h * zoom * scaleY)};
  // The origin is moved back by the band's start so that the start lands on the clip's edge: with
  // left 76 and x0 500 at scale 1 the origin is -424, and sheet point 500 falls at 76.
  placed.Origin = {left - Nearest(x0 * zoom * scaleX), top - Nearest(y0 * zoom * scaleY)};
  return placed;
}

double FitFactor(int sheetWidth, int sheetHeight, const TPrintGeometry &g) {
  if (sheetWidth <= 0 || sheetHeight <= 0)
    return 1;
  const double k = std::min(static_cast<double>(g.PrintableWidth) / sheetWidth,
                            static_cast<double>(g.PrintableHeight) / sheetHeight);
  return std::min(k, 1.0);
}

taskmodel::TPoint FittedOrigin(const TPrintGeometry &g, int sheetWidth, int sheetHeight,
                               bool hCentre, bool vCentre, double zoom, double scaleX,
                               double scaleY) {
  const double k = FitFactor(sheetWidth, sheetHeight, g);
  // Centring uses the size after shrinking, since the unshrunk sheet may exceed the page and leave
  // no room.
  const int hOffset = Offset(hCentre, g.PrintableWidth, Nearest(sheetWidth * k), zoom, scaleX);
  const int vOffset = Offset(vCentre, g.PrintableHeight, Nearest(sheetHeight * k), zoom, scaleY);
  return {Nearest(g.MarginPx.Left * zoom * scaleX) + hOffset,
          Nearest(g.MarginPx.Top * zoom * scaleY) + vOffset};
}

bool HitCutLine(const model::TCutlines &cuts, int x, int y, TCutHit &hit) {
  // The comparison is strict, so a distance of 12 hits and 13 does not. When nothing is hit, `hit`
  // keeps its old value.
  int best = CutHitDistance;
  bool found = false;
  for (int i = 1; i < cuts.Rows.Count; ++i) {
    const int distance = std::abs(At(cuts.Rows, i) - y);
    if (distance < best) {
      best = distance;
      hit = {true, i};
      found = true;
    }
  }
  for (int i = 1; i < cuts.Cols.Count; ++i) {
    const int distance = std::abs(At(cuts.Cols, i) - x);
    if (distance < best) {
      best = distance;
      hit = {false, i};
      found = true;
    }
  }
  return found;
}

std::vector<int> GridLinesAtRate(int offset, const std::vector<int> &sizes, double printRate) {
  std::vector<int> lines;
  if (sizes.empty())
    return lines;
  int at = Nearest(offset * printRate);
  lines.push_back(at);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    // Each size is rounded before it is added: sizes 25, 25, 25 at rate 0.5 give lines at 0, 12
    // and 24, not 25.
    at += Nearest(printRate * sizes[i]);
    lines.push_back(at);
  }
  return lines;
}

std::optional<int> SnapToGridLine(int target, const std::vector<int> &lines) {
  int best = GridSnapDistance;
  std::optional<int> found;
  for (const int line : lines) {
    const int distance = std::abs(line - target);
    if (distance < best) {
      best = distance;
      found = line;
    }
  }
  return found;
}

void MoveCutLine(model::TCutlines &cuts, const TCutHit &hit, int pixels, double previewRate,
                 const std::vector<int> &gridLines, const TPrintGeometry &g) {
  // The gap limits are set before the cut is moved, and stay set even when the index or rate is
  // refused below.
  cuts.Rows.MaxGap = g.PrintableHeight;
  cuts.Cols.MaxGap = g.PrintableWidth;
  model::TCutList &list = hit.Row ? cuts.Rows : cuts.Cols;
  if (hit.Index <= 0 || hit.Index >= list.Count || previewRate <= 0)
    return;
  // A drag of 30 pixels at preview rate 1.5 is 20 units. A cut at 500 would go to 520, but a grid
  // line at 526 is near enough, so d becomes 26.
  int d = Nearest(pixels / previewRate);
  const int position = At(list, hit.Index);
  if (const std::optional<int> line = SnapToGridLine(position + d, gridLines))
    d = *line - position;
  if (hit.Row)
    cuts.MoveRowCut(hit.Index, d);
  else
    cuts.MoveColCut(hit.Index, d);
}

bool PrintRateAccepted(std::string_view text) {
  int rate = 0;
  return IsPointsText(text, &rate) && rate >= MinPrintRate && rate <= MaxPrintRate;
}

int MarginOfText(std::string_view text, int last) {
  int value = 0;
  if (!IsPointsText(text, &value) || value < 0 || value > MaxMarginMm)
    return last;
  return value;
}

} // namespace designer::surface
