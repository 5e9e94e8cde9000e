// The sheet over a task made by the system's own writers, calculated by
// the task's calculation: typed values recalculate their dependents and
// are saved in the report's table.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "sheet/windows/rp_sheet.h"
#include "tests/calc/calc_task_fixture.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

class SheetOnCalcTask : public calctest::CalcTaskFixture {
protected:
  SheetOnCalcTask() {
    testsupport::EnsureApplication("sheet_tests");
    host.State.CurrentBbq = "202403--";
    host.State.CurrentUnitId = "U1";
  }
  sheettest::SheetFakeHost host;
  double Number(const std::string &cell) {
    const std::string value = Value("LRB", cell);
    return value.empty() ? 0 : std::stod(value);
  }
};

TEST_F(SheetOnCalcTask, TypedValuesRecalculateDependentsAndAreSaved) {
  SetFormulas("LRB", {{"B2", "A2*2"}, {"D2", "B2+C2"}}, "||B2 D2");
  calc::TCalcReport &lrb = Report("LRB");
  taskmodel::TReportTable &table = *tables->TableOf(lrb);
  const taskmodel::TReportRecordKey unit{"202403--", "U1", "0", "", ""};
  table.LoadRecord(unit);

  sheet::model::TSheetModel model(host);
  model.SetReport(&lrb);
  TRpSheet view(model);
  view.resize(320, 120);
  view.show();
  view.Sync();

  // Column A of row 2: cells are 72 pixels wide and 24 high by default.
  const taskmodel::TRect a2 = sheettest::Cell(lrb, "A2")->PixelRect();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(a2.Left + 5, a2.Top + 5));
  ASSERT_EQ(model.CurrentCell(), sheettest::Cell(lrb, "A2"));
  QTest::keyClick(&view, '2');
  QTest::keyClicks(view.Editor(), "1");
  QTest::keyClick(view.Editor(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(Number("A2"), 21);
  EXPECT_DOUBLE_EQ(Number("B2"), 42);
  EXPECT_DOUBLE_EQ(Number("D2"), 42);
  // Enter skips the computed B2 and lands on C2.
  EXPECT_EQ(model.CurrentCell(), sheettest::Cell(lrb, "C2"));
  QTest::keyClick(&view, '8');
  QTest::keyClick(view.Editor(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(Number("D2"), 50);
  EXPECT_TRUE(testsupport::SavePicture(view, "sheet_LRB"));

  table.SaveRecord(unit);
  EXPECT_DOUBLE_EQ(std::stod(Field("LRB", "U1", "A2").value_or("0")), 21);
  EXPECT_DOUBLE_EQ(std::stod(Field("LRB", "U1", "D2").value_or("0")), 50);
}

} // namespace
} // namespace sheet
