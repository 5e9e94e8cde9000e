/*
 * Checks the arithmetic between a sheet and its printed pages. ComputePrintGeometry turns printer
 * metrics and millimetre margins into a printable area, Paginate cuts the scaled sheet into row
 * and column bands of that size, and the page counts, page ranges and band placement are then
 * worked out from those cuts. Cuts can also be moved by hand, which shifts the ones behind them.
 * Most tests set the geometry or the cuts directly, so a failure points at one step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "designer/surface/print_geometry.h"

namespace designer::surface {
namespace {

// Count, not the size of Entries, says how many cuts are in use.
std::vector<int> Positions(const model::TCutList &list) {
  return {list.Entries.begin(), list.Entries.begin() + list.Count};
}

// Sets the printable size alone; a test that places bands has to add the margins itself.
TPrintGeometry Page(int width, int height) {
  TPrintGeometry g;
  g.PrintableWidth = width;
  g.PrintableHeight = height;
  return g;
}

TEST(PrintGeometry, MarginsAndPrintableArea) {
  // A4 at 96 and at 600 dots per inch: the same layout units.
  for (const int dpi : {96, 600}) {
    // At 96 dpi the page is 794 x 1123 dots. Margins of 10 and 15 mm round to 38 and 57, which
    // leaves 794 - 76 = 718 by 1123 - 114 = 1009. The 600 dpi page must come back to the same
    // numbers, with only the scale differing.
    TPrinterMetrics a4{dpi, dpi, Nearest(210 / 25.4 * dpi), Nearest(297 / 25.4 * dpi), 210, 297};
    TPrintGeometry g;
    std::string error;
    ASSERT_TRUE(ComputePrintGeometry(a4, {10, 15, 10, 15}, g, error)) << error;
    EXPECT_EQ(g.MarginPx, (taskmodel::TRect{38, 57, 38, 57})) << dpi;
    EXPECT_EQ(g.PrintableWidth, 718) << dpi;
    EXPECT_EQ(g.PrintableHeight, 1009) << dpi;
    EXPECT_DOUBLE_EQ(g.ScaleX, dpi / 96.0);
    // Landscape takes the millimetre sizes crosswise.
    TPrinterMetrics wide = a4;
    wide.Landscape = true;
    // Only the dot sizes are swapped; the millimetre sizes stay at 210 x 297, which is why the
    // code under test has to cross them.
    std::swap(wide.PageWidthDots, wide.PageHeightDots);
    ASSERT_TRUE(ComputePrintGeometry(wide, {10, 15, 10, 15}, g, error));
    EXPECT_EQ(g.PrintableWidth, 1123 - 76) << dpi;
  }
  struct {
    taskmodel::TRect margins;
    bool ok;
  } cases[] = {{{0, 0, 0, 0}, true},      {{100, 0, 109, 0}, true}, {{100, 0, 110, 0}, false},
               {{0, 32767, 0, 0}, false}, {{-5, 0, 0, 0}, false},   {{0, 0, 0, 297}, false}};
  // The margins must leave some paper over: 100 and 109 mm leave 1 mm of the 210 and pass, while
  // 100 and 110 leave nothing and are refused. A negative margin is refused as well.
  for (const auto &c : cases) {
    TPrintGeometry g;
    std::string error;
    const TPrinterMetrics a4{96, 96, 794, 1123, 210, 297};
    EXPECT_EQ(ComputePrintGeometry(a4, c.margins, g, error), c.ok) << c.margins.Left;
    if (!c.ok) {
      EXPECT_NE(error.find("210×297毫米"), std::string::npos) << "the paper is named";
    }
  }
  TPrintGeometry g;
  std::string error;
  // Metrics of zero size are reported as a printer failure, not as bad margins.
  EXPECT_FALSE(ComputePrintGeometry({96, 96, 0, 0, 0, 0}, {}, g, error));
  EXPECT_EQ(error, PrinterInitFailedText);
}

TEST(PrintGeometry, RateAndMarginTexts) {
  struct {
    const char *text;
    bool rate;
    int margin; // from a last valid value of 7
  } cases[] = {{"10", false, 10},   {"11", true, 11},  {"300", true, 300},
               {"301", false, 301}, {"", false, 7},    {"abc", false, 7},
               {"-3", false, 7},    {"0", false, 0},   {"32767", false, 32767},
               {"32768", false, 7}, {"12.5", false, 7}};
  // A rate passes from 11 to 300, so 10 is already too small. A margin may be 0 to 32767; text
  // that is empty, signed, fractional or too large gives back the last valid value.
  for (const auto &c : cases) {
    EXPECT_EQ(PrintRateAccepted(c.text), c.rate) << c.text;
    EXPECT_EQ(MarginOfText(c.text, 7), c.margin) << c.text;
  }
}

TEST(PrintGeometry, PaginationPageCountsAndRanges) {
  const TPrintGeometry g = Page(100, 200);
  struct {
    int width, height;
    double rate;
    std::vector<int> cols, rows;
    int pages;
  } cases[] = {
      // An exact fit makes no empty last band.
      {200, 150, 1.0, {0, 100, 200}, {0, 150}, 2},
      {250, 450, 1.0, {0, 100, 200, 250}, {0, 200, 400, 450}, 9},
      {100, 100, 2.0, {0, 100, 200}, {0, 200}, 2},
      {250, 90, 0.5, {0, 100, 125}, {0, 45}, 2},
      // More than 20 bands: the list grows.
      {50,
       4500,
       1.0,
       {0, 50},
       {0,    200,  400,  600,  800,  1000, 1200, 1400, 1600, 1800, 2000, 2200,
        2400, 2600, 2800, 3000, 3200, 3400, 3600, 3800, 4000, 4200, 4400, 4500},
       23},
  };
  // Cut positions are in scaled units: a width of 250 at rate 0.5 ends at 125. The page count is
  // the column bands times the row bands, as in 3 x 3 = 9.
  for (const auto &c : cases) {
    model::TCutlines cuts;
    // Asked before Paginate has run, the count must already equal the one taken from the finished
    // cuts below.
    EXPECT_EQ(PageCount(model::pmByScale, cuts, c.width, c.height, c.rate, g, 7), c.pages);
    Paginate(cuts, c.width, c.height, c.rate, g);
    EXPECT_EQ(Positions(cuts.Cols), c.cols) << c.width << "x" << c.height;
    EXPECT_EQ(Positions(cuts.Rows), c.rows) << c.width << "x" << c.height;
    EXPECT_EQ(PageCount(model::pmByScale, cuts, c.width, c.height, c.rate, g, 7), c.pages);
    EXPECT_EQ(PageCount(model::pmFitPaper, cuts, c.width, c.height, c.rate, g, 7), 1);
    // In this mode the last argument is the answer, whatever the cuts say.
    EXPECT_EQ(PageCount(model::pmFillArea, cuts, c.width, c.height, c.rate, g, 7), 7);
  }
  // By scale, the extent is made of whole pages: 250 x 450 needs three bands each way, so 3 x 100
  // by 3 x 200.
  EXPECT_EQ(LayoutExtent(model::pmByScale, 250, 450, 1.0, g, {}), (taskmodel::TPoint{300, 600}));
  EXPECT_EQ(LayoutExtent(model::pmFitPaper, 250, 450, 1.0, g, {}), (taskmodel::TPoint{100, 200}));

  // 3 × 3 pages; the sheet then shrinks to 300 high: the last row band
  // lies beyond it and is not used.
  model::TCutlines cuts;
  Paginate(cuts, 250, 450, 1.0, g);
  // This counts cut positions, not bands. At a height of 300 the cuts 0, 200 and 400 are needed,
  // which makes two row bands and, with three columns, six pages.
  EXPECT_EQ(UsedRowCount(cuts, 450, 1.0), 4);
  EXPECT_EQ(UsedRowCount(cuts, 300, 1.0), 3);
  EXPECT_EQ(PreviewPageCount(model::pmByScale, cuts, 300, 1.0), 6);
  EXPECT_EQ(PreviewPageCount(model::pmFitPaper, cuts, 300, 1.0), 1);
  struct {
    int first, last;
    bool ok;
    std::vector<TPageBand> pages;
  } ranges[] = {{0, 0, true, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
                {2, 3, true, {{0, 1}, {0, 2}}},
                {4, 4, true, {{1, 0}}},
                {3, 2, false, {}},
                {0, 1, false, {}},
                {1, 7, false, {}}};
  // Pages are numbered from 1 along a row first, so page 4 is row 1, column 0. The pair 0, 0 means
  // all six; a reversed range, a single zero or a last page of 7 is refused and leaves the list
  // empty.
  for (const auto &r : ranges) {
    std::vector<TPageBand> pages;
    EXPECT_EQ(PagesInRange(cuts, 3, r.first, r.last, pages), r.ok) << r.first << "-" << r.last;
    EXPECT_EQ(pages, r.pages) << r.first << "-" << r.last;
  }
}

TEST(PrintGeometry, BandsLandInsideTheMargins) {
  TPrintGeometry g = Page(700, 1000);
  g.MarginPx = {40, 60, 40, 60};
  model::TCutlines cuts;
  Paginate(cuts, 900, 1500, 1.0, g); // cols 0 700 900, rows 0 1000 1500
  struct {
    TPageBand band;
    bool centre;
    double zoom, scale;
    taskmodel::TRect clip;
    taskmodel::TPoint origin;
  } cases[] = {
      {{0, 0}, false, 1, 1, {40, 60, 740, 1060}, {40, 60}},
      {{1, 1}, false, 1, 1, {40, 60, 240, 560}, {40 - 700, 60 - 1000}},
      // Centred: (700 - 200) / 2 = 250 across, (1000 - 500) / 2 = 250 down.
      {{1, 1}, true, 1, 1, {290, 310, 490, 810}, {290 - 700, 310 - 1000}},
      // On a 192-dpi printer everything doubles.
      {{1, 1}, true, 1, 2, {580, 620, 980, 1620}, {580 - 1400, 620 - 2000}},
      // On screen at 50 %.
      {{0, 1}, false, 0.5, 1, {20, 30, 120, 530}, {20 - 350, 30}},
  };
  // The clip is the band's own size set inside the margins. The origin is the clip's corner less
  // the band's start in the sheet, so band 1,1, which starts at 700,1000, pulls the origin back by
  // that much.
  for (const auto &c : cases) {
    const TBandPlacement placed =
        PlaceBand(g, cuts, c.band, c.centre, c.centre, c.zoom, c.scale, c.scale);
    EXPECT_EQ(placed.Clip, c.clip) << c.band.Row << "," << c.band.Col << " " << c.zoom;
    EXPECT_EQ(placed.Origin, c.origin) << c.band.Row << "," << c.band.Col << " " << c.zoom;
  }
  // Fitted: a small sheet keeps its size and is centred; a big one shrinks.
  EXPECT_DOUBLE_EQ(FitFactor(300, 400, g), 1.0);
  // Centring adds half the free space to the margin: 40 + (700 - 300) / 2 = 240 and 60 + (1000 -
  // 400) / 2 = 360.
  EXPECT_EQ(FittedOrigin(g, 300, 400, true, true, 1, 1, 1), (taskmodel::TPoint{240, 360}));
  EXPECT_DOUBLE_EQ(FitFactor(1400, 1000, g), 0.5);
}

TEST(PrintGeometry, CutLinesDraggedAndSnapped) {
  model::TCutlines start;
  start.Computed = true;
  for (int at : {200, 400, 450})
    start.AddRowCut(at);
  for (int at : {100, 200})
    start.AddColCut(at);
  struct {
    int x, y;
    bool hit, row;
    int index;
  } hits[] = {{110, 210, true, true, 1}, // both 10 away: the row cut
              {105, 210, true, false, 1},
              {150, 300, false, false, 0},
              {100, 213, true, false, 1}, // 13 is too far for the row
              {50, 445, true, true, 3}};
  // Index 0 is the leading zero position, so the first added cut has index 1. The nearer line
  // wins: at 105,210 the column is 5 away and the row 10.
  for (const auto &h : hits) {
    TCutHit hit;
    ASSERT_EQ(HitCutLine(start, h.x, h.y, hit), h.hit) << h.x << "," << h.y;
    if (h.hit) {
      EXPECT_EQ((std::pair{hit.Row, hit.Index}), (std::pair{h.row, h.index}));
    }
  }
  const TPrintGeometry g = Page(100, 200);
  // The heights are summed from the start: 90, then 95 and 105. The next sum, 125, is left out.
  const std::vector<int> grid = GridLinesAtRate(90, {5, 10, 20}, 1.0);
  EXPECT_EQ(grid, (std::vector<int>{90, 95, 105})) << "the last row's bottom is no target";
  EXPECT_EQ(SnapToGridLine(100, grid), 95) << "the first on a tie";
  EXPECT_EQ(SnapToGridLine(117, grid), 105);
  EXPECT_EQ(SnapToGridLine(118, grid), std::nullopt) << "13 away is too far";
  struct {
    int index;
    int pixels;
    double preview;
    std::vector<int> rows;
  } moves[] = {
      {1, -90, 1.0, {0, 105, 305, 450}},      // snaps to the grid line at 105
      {1, -190, 1.0, {0, 30, 230, 280, 450}}, // at least 30; the end splits
      {1, -40, 0.5, {0, 120, 320, 450}},      // pixels at 50 % are 80 units
      {1, 50, 1.0, {0, 200, 400, 450}},       // the band is a full page already
      {3, 40, 1.0, {0, 200, 400, 450}},       // the sheet's end does not go down
      {3, -20, 1.0, {0, 200, 400, 430, 450}}, // up, it splits off a band
  };
  // Cuts behind the moved one shift with it: 200 dragged to 110 snaps to 105, so 400 becomes 305,
  // while the sheet's end stays at 450. Dragged by -190 it stops at 30, a shift of -170, which
  // puts 400 at 230 and the old end at 280, with 450 following again.
  for (const auto &m : moves) {
    // MoveCutLine edits the cuts in place, so each case starts from a fresh copy.
    model::TCutlines cuts = start;
    MoveCutLine(cuts, {true, m.index}, m.pixels, m.preview, grid, g);
    EXPECT_EQ(Positions(cuts.Rows), m.rows) << m.index << " by " << m.pixels;
  }
  // Cuts pushed onto the end merge with it.
  model::TCutlines shortBands;
  for (int at : {100, 180, 200})
    shortBands.AddRowCut(at);
  // The first band can grow only to a full page of 200, which is also the sheet's end, so nothing
  // is left of the cuts at 100 and 180.
  MoveCutLine(shortBands, {true, 1}, 150, 1.0, {}, g);
  EXPECT_EQ(Positions(shortBands.Rows), (std::vector<int>{0, 200}));
  model::TCutlines cuts = start;
  // 100 - 90 would be 10, so the cut stops at 20; the shift of -80 takes 200 to 120, and the
  // sheet's end follows at 200.
  MoveCutLine(cuts, {false, 1}, -90, 1.0, {}, g);
  EXPECT_EQ(Positions(cuts.Cols), (std::vector<int>{0, 20, 120, 200})) << "columns keep 20";
}

} // namespace
} // namespace designer::surface
