/*
 * Exercises choosing chart indicators by clicking cells, from the picker's rules up to the dialog
 * that uses them. The first two tests drive a picker directly, comparing ordered entry names after
 * each pick. The third sends picks through the shared messenger while the definition dialog has
 * the picking window open, then reads the indicators from the chart. Its handler lives in that
 * messenger and outlasts the test unless cleared.
 */
#include "reports/charts/chart_pick_up.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "platform/gbk/qstring_codec.h"
#include "reports/forms/chart_forms.h"
#include "reports/forms/pick_up_form.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/reports/chart_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using charttest::ChartDrawSession;
using reports::TChartIndicator;

std::vector<std::string> PickedNames(const std::vector<TChartIndicator> &entries) {
  std::vector<std::string> names;
  for (const TChartIndicator &e : entries)
    names.push_back(e.Name);
  return names;
}

// Each test gets a new session, so changes to a cell in one test do not reach the next. The two
// reports are references into session.task, which is why session is declared before them.
class ChartPickUp : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("reports_tests"); }
  ChartDrawSession session;
  taskmodel::TReport &sz = *taskmodel::FileReportOf(*session.task, "SZ");
  taskmodel::TReport &mx = *taskmodel::FileReportOf(*session.task, "MX");
};

TEST_F(ChartPickUp, MarkedBlocksListEligibleCellsOnceAndEntriesAreChecked) {
  EXPECT_EQ(reports::ChartPickLetters(sz), "IN");
  EXPECT_EQ(reports::ChartPickLetters(mx), "INP");
  EXPECT_TRUE(reports::ChartPickSingle(mx));

  // Ranges read as column, row, row count, column count, from zero: {0, 1, 3, 2} covers A2 to B4.
  reports::TChartPickUp picker(*session.task, sz, "IN", false);
  EXPECT_FALSE(picker.OwnReportMode());
  // Labels (column A) and the text cell (B10) are passed over; cells of
  // other data reports are taken too.
  EXPECT_EQ(picker.Pick(sz, {0, 1, 3, 2}), "");
  EXPECT_EQ(picker.Pick(sz, {1, 2, 9, 1}), ""); // B3 again, B4 ... B10
  EXPECT_EQ(picker.Pick(mx, {1, 2, 1, 1}), ""); // a variable-length table's data row
  const std::vector<std::string> names = {"SZ->B2", "SZ->B3", "SZ->B4", "SZ->B5", "SZ->B6",
                                          "SZ->B7", "SZ->B8", "SZ->B9", "MX->B3"};
  EXPECT_EQ(PickedNames(picker.Entries()), names);
  EXPECT_EQ(picker.Entries()[0].Caption, "项目1");
  EXPECT_EQ(picker.Check(), "");

  // Entries are exchanged by zero-based index; with nine entries, 0 and 8 are the first and the
  // last.
  picker.Swap(0, 8);
  EXPECT_EQ(picker.Entries()[0].Name, "MX->B3");
  EXPECT_EQ(picker.Entries()[8].Name, "SZ->B2");

  // A calculated indicator the task does not have is refused by name.
  picker.AddCalcItem("无此指标");
  // The repeated name adds nothing: nine cells plus one calculated indicator make ten entries.
  // Adding accepts the unknown name, and only Check reports it.
  picker.AddCalcItem("无此指标");
  EXPECT_EQ(picker.Entries().size(), 10u);
  EXPECT_EQ(picker.Check(), "指标无此指标不合法!");
}

TEST_F(ChartPickUp, AVariableLengthChartTakesOneIndicatorOfItsOwnTable) {
  // CellAt takes the row first, so this is A3. It is made numeric so that the later pick starting
  // in column A finds an eligible cell.
  taskmodel::TMainCell &payer = *mx.CellAt(2, 0)->MainCell();
  payer.DataCell()->DataType = taskmodel::dtNumeric;
  reports::TChartPickUp picker(*session.task, mx, "INP", true);
  EXPECT_TRUE(picker.OwnReportMode());
  EXPECT_TRUE(picker.CalcItems().empty());
  EXPECT_EQ(picker.Pick(sz, {1, 1, 1, 1}), reports::PickForeignCellText);
  EXPECT_TRUE(picker.Entries().empty());

  EXPECT_EQ(picker.Pick(mx, {1, 2, 1, 1}), "");
  EXPECT_EQ(PickedNames(picker.Entries()), std::vector<std::string>{"MX->B3"});
  // Picking another replaces it; of a row only its first cell counts.
  EXPECT_EQ(picker.Pick(mx, {0, 2, 1, 2}), "");
  EXPECT_EQ(PickedNames(picker.Entries()), std::vector<std::string>{"MX->A3"});

  reports::TSeryInfo serie;
  serie.zbCaptions = "税额|";
  serie.zbNames = "MX->B3|";
  // Names and captions are parallel lists whose items each end in "|". With true the picked
  // entries replace both lists.
  reports::AddPickedIndicators(serie, picker.Entries(), true);
  EXPECT_EQ(serie.zbNames, "MX->A3|");
  // With false entries are appended unless the name is already there, ignoring case: "mx->a3"
  // matches MX->A3, so its caption "x" is dropped and only MX->B3 is added.
  reports::AddPickedIndicators(serie, {{"mx->a3", "x"}, {"MX->B3", "税额"}}, false);
  EXPECT_EQ(serie.zbNames, "MX->A3|MX->B3|");
  EXPECT_EQ(serie.zbCaptions, "纳税人|税额|");
}

TEST_F(ChartPickUp, TheWindowHearsPicksWhileOpenAndTheDefinitionDialogTakesItsIndicators) {
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  int earlier = 0;
  hub.SetCellPickHandler([&earlier](taskmodel::TRpSheet *, taskmodel::TCellRange) { ++earlier; });
  sheet::model::TBookSheet shown;
  shown.Report = &sz;

  reports::TChatInfo chart;
  chart.Rpf = "SZ";
  chart.Title = "统计图";
  reports::TSeryInfo serie;
  serie.Title = "新系列";
  serie.zbCaptions = "项目1|";
  serie.zbNames = "SZ->B2|";
  chart.AddSerie(serie);

  testsupport::TScriptedDialogs dialogs;
  bool pickerSeen = false;
  // The definition dialog: "增加指标"; after the picker, OK.
  dialogs
      .Then([](QDialog &dialog) {
        dialog.findChild<QPushButton *>(gbk::ToQString("增加指标"))->click();
      })
      .Then([&](QDialog &dialog) {
        EXPECT_TRUE(pickerSeen);
        dialog.accept();
      });
  // Queued before DefineChart blocks, this runs from an event loop inside that call. It searches
  // the visible top-level windows because the test has no pointer to the picker.
  QTimer::singleShot(0, [&] {
    reports::TFormPickUp *picker = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *p = qobject_cast<reports::TFormPickUp *>(w); p && p->isVisible())
        picker = p;
    ASSERT_NE(picker, nullptr);
    pickerSeen = true;
    hub.NotifyCellsPicked(sheet::model::HubSheet(&shown), {1, 2, 2, 1});
    hub.NotifyCellsPicked(sheet::model::HubSheet(&shown), {1, 1, 1, 1});
    ASSERT_EQ(picker->List()->topLevelItemCount(), 3);
    // The picks arrive as B3, B4, then B2; exchanging rows 0 and 2 gives B2, B4, B3.
    picker->SwapRows(0, 2);
    EXPECT_EQ(picker->List()->topLevelItem(0)->text(1), "SZ->B2");
    testsupport::SavePicture(*picker, "TFormPickUp");
    picker->close(); // the close box confirms
  });
  ASSERT_TRUE(reports::DefineChart(*session.task, chart, false, nullptr, nullptr));
  // The series already held SZ->B2, so that name is not repeated, and the other two follow in the
  // picker's order.
  EXPECT_EQ(chart.Series[0].zbNames, "SZ->B2|SZ->B4|SZ->B3|");
  EXPECT_EQ(earlier, 0);
  hub.NotifyCellsPicked(nullptr, {});
  EXPECT_EQ(earlier, 1) << "the handler found is put back";
  // The handler captures a local counter by reference, so it must be removed before the test
  // returns.
  hub.SetCellPickHandler(nullptr);
}

} // namespace
