// What a sheet paints beyond a cell's own text: the adjust-data text while
// balancing, the lower units' heads of a summary unit's table, the marks of
// a floating analysis table, an indicator cell's hint and the colour of a
// selection spanning reports.
#include "sheet/model/sheet/sheet_paint.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/gbk/qstring_codec.h"

#include "sheet/windows/rp_sheet.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/task_indicators.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

using namespace sheettest;

TEST(SheetPaintTexts, TheAdjustDataCellShowsTheTasksTextOnlyWhileBalanced) {
  struct Case {
    int bits;
    std::string dataSet;
    std::string adjust;
    bool head; // the adjust-data cell is a head cell, else the label A1
    std::string shown;
  } cases[] = {
      {1, "main", "调整后", false, "调整后"},
      {0, "main", "调整后", false, "r0c0"},
      {1, "main", "", false, "r0c0"},
      {0, "Main_PH", "调整后", true, "调整后"}, // head cells: also on the balanced set
      {0, "Main_PH", "调整后", false, "r0c0"},
  };
  for (const Case &c : cases) {
    SheetReport r;
    r.report.NeedAdjust = true;
    r.task.BalanceBits = c.bits;
    r.task.DataSet = c.dataSet;
    r.task.Adjust = c.adjust;
    TMainCell *cell = r["A1"];
    if (c.head) {
      auto head = std::make_unique<THeadCell>(&r.report);
      THeadMainCell *main = head->HeadMainCell();
      main->Name = "HH1";
      main->SetLabelText("r0c0");
      r.report.Labels().AddHeadCell(std::move(head));
      cell = main;
    }
    r.report.AdjustDatahead = c.head ? "HH1" : "A1";
    EXPECT_EQ(sheet::model::PaintedCellText(*cell), c.shown)
        << c.bits << c.dataSet << c.adjust << c.head;
  }
}

TEST(SheetPaintTexts, ASummaryUnitsTableOfLowerUnitTotalsNamesTheLowerUnitsInItsHeads) {
  // Row 0 heads, row 1 the data row: A2 "单位代码", B2 "单位名称", C2 a number.
  SheetReport r(3, 3);
  r.report.Kind = rkPlanar;
  r.report.D2GatherType = 2;
  for (int c = 0; c < 3; ++c) {
    TMainCell *main = r.report.CellAt(1, c)->MainCell();
    main->Kind = ckData;
    TDataCell *data = main->DataCell();
    data->DataType = c < 2 ? dtChar : dtNumeric;
    data->DetailName = c == 0 ? "单位代码" : (c == 1 ? "单位名称" : "单位代码");
  }
  r.Rebind();
  r.task.Btype = "9";
  EXPECT_EQ(sheet::model::PaintedCellText(*r["A1"]), "下级单位代码");
  EXPECT_EQ(sheet::model::PaintedCellText(*r["B1"]), "下级单位名称");
  EXPECT_EQ(sheet::model::PaintedCellText(*r["C1"]), "r0c2"); // a number cell's head stays
  r.task.Btype = "0";
  EXPECT_EQ(sheet::model::PaintedCellText(*r["A1"]), "r0c0");
  r.task.Btype = "9";
  r.report.D2GatherType = 1;
  EXPECT_EQ(sheet::model::PaintedCellText(*r["A1"]), "r0c0");
}

TEST(SheetPaintTexts, FloatingTablesMarkTheirLinesAndCellsAndListsHintTheirIndicators) {
  SheetReport r;
  r.report.Kind = rkFloatCalc;
  auto floating = std::make_unique<TFloatFormatCal>(&r.report, nullptr);
  floating->FloatRowCols = {2};
  r.report.AnalyseObj = std::move(floating);
  auto area = std::make_unique<TFXQ>(&r.report, nullptr);
  area->FxqRect = {2, 2, 3, 3}; // B2:C3, 1-based
  r.report.AnalysisAreas.push_back(std::move(area));
  r["D2"]->DataCell()->LinkedObject = std::make_unique<TFloatZb>();
  EXPECT_EQ(sheet::model::FloatMarkText(*r["B2"]), "浮动");
  EXPECT_EQ(sheet::model::FloatMarkText(*r["C2"]), "");
  EXPECT_EQ(sheet::model::FloatMarkText(*r["B4"]), ""); // outside the area
  EXPECT_EQ(sheet::model::FloatMarkText(*r["D2"]), "浮动表元");
  EXPECT_EQ(sheet::model::GroupHint(*r["D2"]), "");

  // The marks are written in grey.
  testsupport::EnsureApplication("sheet_tests");
  const QImage marked = testsupport::Painted(60, 20, 0xFFFFFF, [&](QPainter &painter) {
    painter.translate(-60, -20);
    sheet::model::PaintMainCell(painter, *r["B2"], true);
  });
  int grey = 0;
  for (int y = 0; y < marked.height(); ++y)
    for (int x = 0; x < marked.width(); ++x)
      grey += testsupport::PixelValue(marked, x, y) == 0x808080;
  EXPECT_GT(grey, 0);
  SheetFakeHost floatHost;
  sheet::model::TSheetModel floatModel(floatHost);
  floatModel.SetReport(&r.report);
  TRpSheet floatView(floatModel);
  floatView.resize(300, 120);
  EXPECT_TRUE(testsupport::SavePicture(floatView, "sheet_float_marks"));

  SheetReport list;
  list.report.Kind = rkList;
  auto zb = std::make_unique<TZb>();
  zb->Name = "A01";
  zb->Caption = "营业收入";
  list["B2"]->DataCell()->LinkedObject = std::move(zb);
  EXPECT_EQ(sheet::model::GroupHint(*list["B2"]), "A01  营业收入");
  // The sheet shows it as the hint of the cell under the mouse.
  SheetFakeHost host;
  sheet::model::TSheetModel model(host);
  model.SetReport(&list.report);
  TRpSheet view(model);
  view.resize(300, 120);
  view.show();
  QTest::mouseMove(view.viewport(), QPoint(90, 30));
  EXPECT_EQ(gbk::FromQString(view.viewport()->toolTip()), "A01  营业收入");
  list.report.Kind = rkFixed;
  EXPECT_EQ(sheet::model::GroupHint(*list["B2"]), "");
}

TEST(SheetPaintTexts, ASelectionSpanningReportsIsTintedInsteadOfInverted) {
  testsupport::EnsureApplication("sheet_tests");
  SheetReport r;
  TMainCell &cell = *r["B2"];
  cell.Selected = true;
  for (bool across : {false, true}) {
    r.task.CrossSelection = across;
    const QImage image = testsupport::Painted(60, 20, 0xFFFFFF, [&](QPainter &painter) {
      painter.translate(-60, -20);
      sheet::model::PaintMainCell(painter, cell, true);
    });
    testsupport::ExpectPixels(image,
                              {{30, 3, across ? sheet::model::CrossSelectionColor : 0x000000u}});
  }
}

} // namespace
} // namespace sheet
