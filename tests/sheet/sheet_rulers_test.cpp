#include "sheet/sheet_rulers.h"

#include <gtest/gtest.h>

#include "controls/header/row_col_header.h"
#include "platform/gui/font_service.h"
#include "sheet/sheet_view.h"
#include "tests/sheet/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

using namespace sheettest;

// A 4 x 4 report (60 x 20 cells) under a 30-pixel head area with a title
// at (10, 5) and a footer below the grid at (10, 120).
struct RulerFixture {
  SheetReport r;
  THeadMainCell *title = nullptr;
  THeadMainCell *footer = nullptr;
  RulerFixture() {
    r.report.GridOriginY = 30;
    title = AddHead("T", {10, 5, 100, 25});
    footer = AddHead("F", {10, 120, 100, 140});
  }
  THeadMainCell *AddHead(const char *name, TRect rect) {
    auto head = std::make_unique<THeadCell>(&r.report);
    THeadMainCell *cell = head->HeadMainCell();
    cell->Kind = ckText;
    cell->Name = name;
    cell->Rect = rect;
    r.report.AddHeadCell(std::move(head));
    return cell;
  }
};

TEST(SheetRulers, RulersShowTheGridAndDraggedDividersResizeIt) {
  RulerFixture f;
  controls::THeaderStrip columns(true), rows(false);
  FillColumnRuler(f.r.report, columns);
  FillRowRuler(f.r.report, rows);
  EXPECT_EQ(columns.ItemCount(), 4);
  EXPECT_EQ(columns.GetItemSize(2), 60);
  EXPECT_EQ(rows.GetLeadingSize(), 30);

  // A column grows; hidden columns keep their stored width.
  f.r.report.ColHidden = {"", "", "", "T"};
  columns.SetItemSize(1, 80);
  columns.SetItemSize(2, 99);
  ApplyRulerResize(f.r.report, columns, true, false);
  EXPECT_EQ(f.r.report.ColWidthPixels(1), 80);
  EXPECT_EQ(f.r.report.ColWidths[2], 60);
  EXPECT_EQ(columns.GetItemSize(2), 0); // filled again from the report
  EXPECT_TRUE(f.r.report.DefinitionChanged);

  // The row ruler's leading divider moves the head cells with the grid,
  // unless Ctrl is held.
  rows.SetLeadingSize(40);
  ApplyRulerResize(f.r.report, rows, false, false);
  EXPECT_EQ(f.title->Rect.Top, 15);
  EXPECT_EQ(f.footer->Rect.Top, 130);
  rows.SetLeadingSize(50);
  ApplyRulerResize(f.r.report, rows, false, true);
  EXPECT_EQ(f.title->Rect.Top, 15);

  // A taller row pushes the cells below the grid down by the change.
  FillRowRuler(f.r.report, rows);
  rows.SetItemSize(0, 35);
  ApplyRulerResize(f.r.report, rows, false, false);
  EXPECT_EQ(f.title->Rect.Top, 15);
  EXPECT_EQ(f.footer->Rect.Top, 145);
}

TEST(SheetRulers, TheEmbeddedSheetKeepsItsRulersInStepWhenScrolled) {
  testsupport::EnsureApplication("sheet_tests");
  gui::TScopedFixedMetrics metrics;
  SheetReport r(60, 12);
  SheetFakeHost host;
  TAdvSheet adv(host);
  adv.resize(300, 200);
  adv.ShowReport(&r.report);
  adv.show();
  ASSERT_NE(adv.Sheet(), nullptr);
  EXPECT_EQ(adv.Sheet()->geometry(), QRect(20, 20, 280, 180));
  EXPECT_EQ(adv.ColumnRuler()->ItemCount(), 12);
  adv.Model()->Geometry().ScrollTo(120, TScrollBar::Horizontal);
  adv.Model()->Geometry().ScrollTo(200, TScrollBar::Vertical);
  adv.Sheet()->Sync();
  EXPECT_EQ(adv.ColumnRuler()->ScrollOffset(), -120);
  EXPECT_EQ(adv.RowRuler()->ScrollOffset(), -200);
  EXPECT_TRUE(testsupport::SavePicture(adv, "sheet_embedded"));

  // Another report replaces the first.
  SheetReport other(3, 3);
  adv.ShowReport(&other.report);
  EXPECT_EQ(adv.Model()->Report(), &other.report);
  EXPECT_EQ(adv.RowRuler()->ItemCount(), 3);
}

} // namespace
} // namespace sheet
