#include "sheet/windows/sheet_rulers.h"

#include <gtest/gtest.h>

#include <QTest>

#include "controls/header/row_col_header.h"
#include "platform/gui/font_service.h"
#include "sheet/windows/rp_sheet.h"
#include "tests/sheet/model/sheet_fixture.h"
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
    r.report.Labels().AddHeadCell(std::move(head));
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
  EXPECT_EQ(f.r.report.Geometry().ColWidthPixels(1), 80);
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
  adv.Model()->Geometry().ScrollTo(120, sheet::model::TScrollBar::Horizontal);
  adv.Model()->Geometry().ScrollTo(200, sheet::model::TScrollBar::Vertical);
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

// Column B holds a long and a short text, C2 three lines, column D
// nothing but empty cells.
struct FitFixture : RulerFixture {
  FitFixture() {
    r["D1"]->Text.clear();
    r["B2"]->SetLabelText("很长很长的文字");
    r["B3"]->SetLabelText("短");
    r["C2"]->SetLabelText("一\r\n二\r\n三");
    r.Rebind();
  }
};

TEST(SheetRulers, ADoubleClickedDividerFitsItsColumnOrRowToTheTexts) {
  testsupport::EnsureApplication("sheet_tests");
  gui::TScopedFixedMetrics metrics; // 12 points: 16-pixel lines, 16 per character
  struct Case {
    bool column;
    int divider;
    bool fitted;
    int line;
    int size; // of the line afterwards
  } cases[] = {
      {true, 2, true, 1, 7 * 16 + 12},  // the widest text of column B
      {true, 4, true, 3, 15},           // no text: the smallest size
      {false, 2, true, 1, 3 * 16 + 12}, // the three lines of C2
      {true, 0, false, 0, 60},          // the leading divider
  };
  for (const Case &c : cases) {
    FitFixture f;
    EXPECT_EQ(RulerItemAutoFit(f.r.report, c.column, c.divider), c.fitted) << c.divider;
    EXPECT_EQ(c.column ? f.r.report.Geometry().ColWidthPixels(c.line)
                       : f.r.report.Geometry().RowHeightPixels(c.line),
              c.size)
        << c.column << c.divider;
    EXPECT_EQ(f.r.report.DefinitionChanged, c.fitted);
    // The footer below the grid follows the grid's bottom.
    EXPECT_EQ(f.footer->Rect.Top, c.column ? 120 : 120 + c.size - 20);
  }
  // A merged cell across the column's edge: nothing changes.
  FitFixture merged;
  MergeCells(merged.r.report, 0, 0, 1, 2);
  merged.r.Rebind();
  EXPECT_FALSE(RulerItemAutoFit(merged.r.report, true, 2));
  EXPECT_EQ(merged.r.report.Geometry().ColWidthPixels(1), 60);

  // The embedded sheet's row ruler fits on a double-click of the divider.
  FitFixture f;
  SheetFakeHost host;
  TAdvSheet adv(host);
  adv.resize(400, 200);
  adv.ShowReport(&f.r.report);
  adv.show();
  QTest::mouseDClick(adv.RowRuler(), Qt::LeftButton, {}, QPoint(10, 30 + 2 * 20 - 1));
  EXPECT_EQ(f.r.report.Geometry().RowHeightPixels(1), 3 * 16 + 12);
  EXPECT_EQ(adv.RowRuler()->GetItemSize(1), 3 * 16 + 12);
}

} // namespace
} // namespace sheet
