#include "sheet/model/sheet/sheet_model.h"

#include <gtest/gtest.h>

#include "platform/gui/font_service.h"
#include "tests/sheet/model/sheet_fixture.h"

namespace sheet::model {
namespace {

using namespace sheettest;

// Cells are 60 x 20 below a 40-pixel head area holding the title "T1" at
// (10, 5)-(100, 30).
struct MouseFixture {
  SheetReport r;
  SheetFakeHost host;
  TSheetModel model{host};
  THeadMainCell *title = nullptr;
  MouseFixture() {
    r.report.GridOriginY = 40;
    auto head = std::make_unique<THeadCell>(&r.report);
    title = head->HeadMainCell();
    title->Kind = ckText;
    title->Name = "T1";
    title->Rect = {10, 5, 100, 30};
    r.report.Labels().AddHeadCell(std::move(head));
    model.SetReport(&r.report);
    model.Geometry().SetClientSize(400, 300);
  }
  // Grid cell "B2" lies at x 60..120, y 60..80.
  void Click(int x, int y, bool ctrl = false, bool shift = false) { Drag(x, y, x, y, ctrl, shift); }
  void Drag(int x0, int y0, int x1, int y1, bool ctrl = false, bool shift = false) {
    model.MouseDown({x0, y0}, ctrl);
    model.MouseMove({x1, y1});
    model.MouseUp({x1, y1}, ctrl, shift);
  }
};

TEST(SheetMouse, ClicksAndShiftClicksSelectDataRangesAndTellThePick) {
  MouseFixture f;
  f.Click(90, 70);
  EXPECT_EQ(f.model.CurrentCell(), f.r["B2"]);
  EXPECT_EQ(f.r.report.Selection, (TCellRange{1, 1, 1, 1}));
  f.Click(200, 110, false, true); // D4
  EXPECT_EQ(f.r.report.Selection, (TCellRange{1, 1, 3, 3}));
  EXPECT_EQ(f.model.CurrentCell(), f.r["B2"]);
  EXPECT_TRUE(f.r["C3"]->Selected);
  ASSERT_EQ(f.host.Picks.size(), 2u);
  EXPECT_EQ(f.host.Picks.back(), (TCellRange{1, 1, 3, 3}));

  // A range that would take in a label: the click does nothing at all.
  f.Click(90, 70);
  f.Click(30, 90, false, true); // A3
  EXPECT_EQ(f.r.report.Selection, (TCellRange{1, 1, 1, 1}));
  EXPECT_EQ(f.host.Picks.size(), 3u);

  // A band selects its cells, widened to whole merged cells.
  MergeCells(f.r.report, 2, 2, 2, 2); // C3:D4
  f.r.Rebind();
  f.Drag(70, 65, 130, 85); // B2 to C3
  EXPECT_EQ(f.r.report.Selection, (TCellRange{1, 1, 3, 3}));
  EXPECT_EQ(f.host.Picks.back(), (TCellRange{1, 1, 3, 3}));
}

TEST(SheetMouse, HeadCellsAreSelectedByBandsAndDraggedByTheZoom) {
  MouseFixture f;
  f.Click(90, 70);
  const std::size_t picks = f.host.Picks.size();
  // A band touching the title selects it and leaves the grid without
  // selection and without a pick.
  f.Drag(50, 20, 90, 70);
  EXPECT_TRUE(f.title->Selected);
  EXPECT_EQ(f.r.report.Selection.RowSpan, 0);
  EXPECT_EQ(f.host.Picks.size(), picks);

  // Dragging a selected head cell moves it by the distance over the zoom.
  f.r.report.ZoomX = f.r.report.ZoomY = 1.5f;
  f.Drag(30, 20, 60, 35);
  EXPECT_EQ(f.title->Rect, (TRect{30, 15, 120, 40}));
  EXPECT_TRUE(f.r.report.DefinitionChanged);

  // Ctrl-click on it toggles it off instead of dragging.
  f.Click(60, 30, true);
  EXPECT_FALSE(f.title->Selected);
  EXPECT_EQ(f.title->Rect, (TRect{30, 15, 120, 40}));
}

TEST(SheetMouse, DoubleClickEditsTheCellUnderThePoint) {
  MouseFixture f;
  f.r["C3"]->DataCell()->SetValue("4.5");
  f.model.OpenCellAt({150, 90});
  EXPECT_EQ(f.model.CurrentCell(), f.r["C3"]);
  EXPECT_TRUE(f.model.IsEditing());
  EXPECT_EQ(f.model.EditText(), "4.5");
}

TEST(SheetMouse, HeadLabelsFitTheirTextAndHiddenOnesLoseTheSelection) {
  gui::TScopedFixedMetrics metrics;
  MouseFixture f;
  f.title->Text = "本年累计";
  f.model.FitHeadLabels();
  const int wide = f.title->Rect.Right - f.title->Rect.Left;
  f.title->Text = "本年";
  f.model.FitHeadLabels();
  const int narrow = f.title->Rect.Right - f.title->Rect.Left;
  EXPECT_GT(narrow, 0);
  EXPECT_NEAR(wide, 2 * narrow, 1);
  EXPECT_TRUE(f.r.report.DefinitionChanged);

  const TRect title = f.title->PixelRect();
  f.Click((title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2);
  ASSERT_TRUE(f.title->Selected);
  f.title->Visible = false;
  f.model.DeselectHiddenHeadCells();
  EXPECT_FALSE(f.title->Selected);
}

} // namespace
} // namespace sheet::model
