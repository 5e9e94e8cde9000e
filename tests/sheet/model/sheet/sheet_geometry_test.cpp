#include "sheet/model/sheet/sheet_geometry.h"

#include <gtest/gtest.h>

#include "tests/sheet/model/sheet_fixture.h"

namespace sheet::model {
namespace {

using sheettest::SheetFakeTask;
using taskmodel::TReport;

// 50 rows of 20 pixels and 20 columns of 60 below a 100-pixel head area,
// shown in a 300 x 200 client area.
struct GeometryFixture {
  SheetFakeTask task;
  TReport report{&task};
  TSheetGeometry geometry{&report};
  GeometryFixture(int rows = 50, int cols = 20) {
    report.SetGridSize(rows, cols, 20, 60);
    report.GridOriginX = 0;
    report.GridOriginY = 100;
    report.AfterLoad();
    geometry.SetClientSize(300, 200);
  }
};

TEST(SheetGeometry, LinesSnapToRowEdgesInsideTheGridAndStepSixtyOutside) {
  struct Case {
    int from;
    int code;
    int thumb;
    int to;
  } cases[] = {
      {0, scLineDown, 0, 60},           // head area: at most 60 a line
      {60, scLineDown, 0, 100},         // to the grid's top edge
      {100, scLineDown, 0, 120},        // row by row inside the grid
      {125, scLineUp, 0, 120},          // back to the row's own top edge
      {120, scLineUp, 0, 100},          //
      {0, scThumbPosition, 130, 140},   // thumb released downwards: next edge
      {200, scThumbPosition, 130, 120}, // upwards: the edge before
      {40, scThumbTrack, 130, 40},      // tracking never moves
      {40, scPageDown, 0, 240},         // a page is the client height
      {150, scPageUp, 0, 0},            // never above the top
      {40, scTop, 0, 0},
      {40, scBottom, 0, 1320 - 200}, // (100 + 1000) * 1.2, less the page
  };
  for (const Case &c : cases) {
    GeometryFixture f;
    f.geometry.ScrollTo(c.from, TScrollBar::Vertical);
    f.geometry.HandleScroll(c.code, TScrollBar::Vertical, c.thumb);
    EXPECT_EQ(f.geometry.ScrollPos(TScrollBar::Vertical), c.to) << c.from << " code " << c.code;
  }
}

TEST(SheetGeometry, BelowTheGridLinesMoveSixtyPixels) {
  GeometryFixture f(5, 5); // grid ends at 200; extent 240
  f.geometry.SetClientSize(100, 50);
  f.geometry.ScrollTo(201, TScrollBar::Vertical);
  f.geometry.HandleScroll(scLineDown, TScrollBar::Vertical);
  EXPECT_EQ(f.geometry.ScrollPos(TScrollBar::Vertical), 240 - 50); // clamped to the range
  f.geometry.ScrollTo(190, TScrollBar::Vertical);
  f.geometry.HandleScroll(scLineUp, TScrollBar::Vertical);
  EXPECT_EQ(f.geometry.ScrollPos(TScrollBar::Vertical), 180);
}

TEST(SheetGeometry, ASheetThatFitsIgnoresVerticalScrollingAndTheWheel) {
  GeometryFixture f(2, 2);
  f.geometry.SetClientSize(400, 400);
  EXPECT_FALSE(f.geometry.VerticalScrollEnabled());
  EXPECT_EQ(f.geometry.HandleScroll(scLineDown, TScrollBar::Vertical), 0);
  EXPECT_EQ(f.geometry.Wheel(-120), 0);
  EXPECT_EQ(f.geometry.ScrollPos(TScrollBar::Vertical), 0);

  GeometryFixture big;
  EXPECT_EQ(big.geometry.Wheel(-1200), -60); // one line whatever the delta
  EXPECT_EQ(big.geometry.Wheel(5), 60);
}

TEST(SheetGeometry, FrozenPartsStayAndScrollingIntoViewSubtractsThem) {
  GeometryFixture f;
  f.report.FixCols = 1;
  f.report.FixRows = 2;
  EXPECT_EQ(f.geometry.FrozenOffset(), (taskmodel::TPoint{60, 140}));
  EXPECT_EQ(f.geometry.ToLogical(taskmodel::TPoint{0, 0}), (taskmodel::TPoint{60, 140}));
  // Row 20 spans 500..520: scrolled so that its bottom meets the client's.
  f.geometry.ScrollRectIntoView(f.report.Geometry().RangePixelRect({3, 20, 1, 1}));
  EXPECT_EQ(f.geometry.ScrollPos(TScrollBar::Vertical), 520 - 140 - 200);
  EXPECT_EQ(f.geometry.ScrollPos(TScrollBar::Horizontal), 0); // column 3 is in view
  f.geometry.ScrollRectIntoView(f.report.Geometry().RangePixelRect({3, 4, 1, 1}));
  EXPECT_EQ(f.geometry.ScrollPos(TScrollBar::Vertical), 180 - 140);
  // Taller than the client: that axis stays.
  f.geometry.ScrollRectIntoView(f.report.Geometry().RangePixelRect({3, 30, 15, 1}));
  EXPECT_EQ(f.geometry.ScrollPos(TScrollBar::Vertical), 40);
}

TEST(SheetGeometry, ZoomIndexesGiveTheirFactorsAndFitUsesTheWidthForTables) {
  EXPECT_DOUBLE_EQ(TSheetGeometry::ZoomFactorOf(1), 0.25);
  EXPECT_DOUBLE_EQ(TSheetGeometry::ZoomFactorOf(5), 1.0);
  EXPECT_DOUBLE_EQ(TSheetGeometry::ZoomFactorOf(9), 4.0);
  GeometryFixture f(10, 10); // 600 x 300 at zoom 1
  f.report.ZoomX = f.report.ZoomY = 2.0f;
  EXPECT_DOUBLE_EQ(f.geometry.FitZoomFactor(621, 621), 1.0); // width 600 of 600, height 300
  EXPECT_FLOAT_EQ(f.report.ZoomX, 2.0f);                     // measured at 1, restored
  EXPECT_DOUBLE_EQ(f.geometry.FitZoomFactor(321, 321), 0.5);
  EXPECT_DOUBLE_EQ(f.geometry.FitZoomFactor(621, 171), 0.5); // height decides
  f.report.Kind = taskmodel::rkPlanar;
  EXPECT_DOUBLE_EQ(f.geometry.FitZoomFactor(621, 171), 1.0); // width only

  f.report.viewRate = 5;
  f.geometry.SetSheetZoom(7, 800, 600);
  EXPECT_TRUE(f.report.DefinitionChanged);
  EXPECT_EQ(f.report.viewRate, 7);
  EXPECT_FLOAT_EQ(f.report.ZoomY, 1.5f);
  EXPECT_EQ(f.report.Geometry().RowHeightPixels(0), 30);
}

} // namespace
} // namespace sheet::model
