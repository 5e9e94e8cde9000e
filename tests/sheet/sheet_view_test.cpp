#include "sheet/windows/rp_sheet.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "tests/sheet/rp_sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace sheet {
namespace {

using namespace sheettest;

constexpr std::uint32_t kGrey = 0xC0C0C0;
constexpr std::uint32_t kRed = 0x0000FF;

// 40 rows by 6 columns with black borders; labels grey, data cells white;
// A1 a diagonal header with a red line from its top-left to its
// bottom-right corner; C3 computed.
struct ViewFixture {
  gui::TScopedFixedMetrics metrics;
  SheetReport r{40, 6};
  SheetFakeHost host;
  sheet::model::TSheetModel model{host};
  std::unique_ptr<TRpSheet> view;
  ViewFixture() {
    testsupport::EnsureApplication("sheet_tests");
    FormatSheetGrid(r.report, kGrey);
    TMainCell *corner = r["A1"];
    corner->Kind = ckSlant;
    corner->SlantLines.push_back({0x1030, {static_cast<std::int32_t>(kRed), 1, 0}});
    corner->SlantLabels.push_back({"项目", 0.6, 0.0});
    r["C3"]->DataCell()->FormulaZz = "B3*2";
    r["B2"]->DataCell()->SetValue("123.45");
    model.SetReport(&r.report);
    view = std::make_unique<TRpSheet>(model);
    view->resize(400, 300);
    view->show();
    view->Sync();
  }
  QImage Picture() { return SheetPicture(*view); }
};

TEST(SheetView, PaintsCellsBordersDiagonalsAndTheCurrentCellFrame) {
  ViewFixture f;
  f.model.SetCurrentCell(f.r["B3"]);
  const QImage image = f.Picture();
  testsupport::ExpectPixels(image, {
                                       {55, 36, kGrey},     // label A2
                                       {60, 30, 0x000000},  // border between A2 and B2
                                       {90, 40, 0x000000},  // border between B2 and B3
                                       {30, 10, kRed},      // the diagonal of A1
                                       {62, 50, 0x000000},  // frame of the current cell
                                       {66, 50, 0xFFFFFF},  // inside it
                                       {170, 70, 0xFFFFFF}, // D4, a plain data cell
                                   });
  // The computed cell C3 is hatched in silver.
  int silver = 0;
  for (int x = 122; x < 178; ++x)
    silver += testsupport::PixelValue(image, x, 50) == kGrey;
  EXPECT_GT(silver, 0);
  EXPECT_TRUE(testsupport::SavePicture(*f.view, "sheet_report"));
}

TEST(SheetView, FrozenRowsAndColumnsStayWhileTheRestScrolls) {
  ViewFixture f;
  f.r.report.FixRows = 1;
  f.r.report.FixCols = 1;
  f.view->Sync();
  f.model.Geometry().ScrollTo(300, sheet::model::TScrollBar::Vertical);
  f.model.Geometry().ScrollTo(60, sheet::model::TScrollBar::Horizontal);
  f.view->Sync();
  const QImage image = f.Picture();
  testsupport::ExpectPixels(image, {
                                       {30, 10, kRed},      // the corner stays
                                       {115, 16, kGrey},    // frozen labels of row 1
                                       {55, 150, kGrey},    // frozen labels of column A
                                       {90, 150, 0xFFFFFF}, // scrolled data cells
                                   });
  // Row 1 and column A are frozen: client point (60, 20) shows the first
  // unfrozen position scrolled by (60, 300).
  EXPECT_EQ(f.model.Geometry().ToLogical(taskmodel::TPoint{0, 0}),
            (taskmodel::TPoint{60 + 60, 20 + 300}));
  EXPECT_TRUE(testsupport::SavePicture(*f.view, "sheet_frozen"));
}

TEST(SheetView, TypedValuesAreStoredRecalculatedAndRefusedWhereTheyMust) {
  ViewFixture f;
  QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(150, 70)); // C4
  ASSERT_EQ(f.model.CurrentCell(), f.r["C4"]);
  QTest::keyClick(f.view.get(), '4');
  ASSERT_TRUE(f.view->Editor()->isVisible());
  EXPECT_EQ(f.view->Editor()->text(), "4");
  QTest::keyClicks(f.view->Editor(), "2");
  QTest::keyClick(f.view->Editor(), Qt::Key_Return);
  EXPECT_FALSE(f.view->Editor()->isVisible());
  EXPECT_EQ(f.r["C4"]->DataCell()->Value(), "42.00");
  EXPECT_EQ(f.r.report.Changed, (std::vector<std::string>{"C4"}));
  EXPECT_EQ(f.model.CurrentCell(), f.r["D4"]); // Enter moved on

  // A letter is no part of a number: the editor opens without it, and
  // nothing is said.
  {
    testsupport::TScriptedDialogs dialogs;
    QTest::keyClick(f.view.get(), 'x');
    EXPECT_TRUE(f.view->Editor()->isVisible());
    EXPECT_TRUE(f.view->Editor()->text().isEmpty());
    QTest::keyClicks(f.view->Editor(), "1y");
    EXPECT_EQ(f.view->Editor()->text(), "1");
  }
  QTest::keyClick(f.view->Editor(), Qt::Key_Escape);
  EXPECT_FALSE(f.view->Editor()->isVisible());
  EXPECT_EQ(f.r["D4"]->DataCell()->Value(), "");

  // A read-only login is refused before any editor opens.
  f.host.State.ReadonlyLogin = true;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { d.accept(); });
    QTest::keyClick(f.view.get(), '7');
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), sheet::model::ReadonlyUserText);
  }
  EXPECT_FALSE(f.view->Editor()->isVisible());
  EXPECT_EQ(f.r["D4"]->DataCell()->Value(), "");
}

} // namespace
} // namespace sheet
