// "舍位平衡" and "整体舍位平衡" driven through the main window on the demo
// task, balanced to units of 10000 yuan with two decimals.
#include "totals/forms/balance_actions.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

#include "calc/task/task_calc.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/commands/unit_list_commands.h"
#include "runtime/window/main_frame.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report_balance_values.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/stop_progress.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "totals/balance/balance_reports.h"
#include "totals/forms/totals_commands.h"

namespace {

// Cell names of the demo's sums: target, then its terms.
const std::vector<std::vector<const char *>> kDemoSums = {{"ZCFZB", "B4", "B2", "B3"},
                                                          {"ZCFZB", "B7", "B5", "B6"},
                                                          {"ZCFZB", "B9", "B7", "B8"},
                                                          {"NSB", "B6", "B2", "B3", "B4", "B5"}};

// Amounts are compared as whole hundredths, so a sum of several of them carries no floating-point
// remainder: "1.23" becomes 123. Text that is not a number falls back to 1e9 rather than 0, so it
// does not count as a zero amount.
long Cents(const std::string &text) {
  return std::lround(rtl::StrToFloatDef(text, 1e9) * 100);
}

// The tests compare two places: the text the balance leaves on a cell (Balanced) and the field in
// the table of the data set now shown (TableText). The "aBalance" action works as a switch, so a
// test that triggers it once is in the balance state until it triggers it again.
class BalanceCommandTest : public totalstest::TTotalsCommandFixture {
protected:
  // The rate and the decimals are set once the base set-up has opened the task. With them an
  // amount is divided by 10000 and kept to hundredths, so 12346 yuan shows as 1.23. The period is
  // kept here because TableText needs it for its record key.
  void SetUp() override {
    TCommandFixture::SetUp();
    Task().AdjustRate = 10000;
    Task().ReservedDec = 2;
    period = Task().Context().CurrentBbq;
  }
  std::string period;
  // The lookup goes from the cell's name to its main cell and from there to the data cell. Nothing
  // is checked on the way, so the name must be that of a data cell in the demo's report.
  taskmodel::TDataCell &Cell(const char *report, const char *name) {
    return *taskmodel::FileReportOf(Task(), report)->CellByRef(name)->LinkedMaincell()->DataCell();
  }
  // A field of a unit's record in the shown data set.
  std::string TableText(const std::string &unit, const std::string &type, const char *report,
                        const char *name) {
    // The table is asked for anew on each call, so the same call reads the balance set after a
    // batch run and the main set after a change back.
    taskmodel::TReportTable *table =
        form.Session().Calc().Tables().TableOf(*taskmodel::FileReportOf(Task(), report));
    // Locating moves the table's current record and leaves it there. A missing record fails the
    // expectation but does not end the helper, so the text returned then is not the unit's.
    EXPECT_TRUE(table->LocateRecord({period, unit, type, {}, {}}));
    return rtl::Trim(table->Table().GetFieldText(Cell(report, name).FieldName()));
  }
  // The text is empty while no balance is shown, which the first test uses to see that the state
  // was left.
  std::string Balanced(const char *report, const char *name) {
    return Cell(report, name).Extras().AdjustValue;
  }
  // Every sum holds on the balanced texts, which stay near value/10000.
  void ExpectBalancedSums(const std::function<std::string(const char *, const char *)> &balanced,
                          const std::function<std::string(const char *, const char *)> &source) {
    // The first two entries name the report and the target, so the terms start at index 2:
    // {"ZCFZB", "B4", "B2", "B3"} checks B4 = B2 + B3.
    for (const auto &sum : kDemoSums) {
      SCOPED_TRACE(std::string(sum[0]) + "->" + sum[1]);
      long terms = 0;
      for (std::size_t i = 2; i < sum.size(); ++i) {
        const std::string text = balanced(sum[0], sum[i]);
        terms += Cents(text);
        // Dividing yuan by 10000 and counting in hundredths is the same as dividing by 100: 12345
        // gives 123, that is 1.23. A term may lie up to two hundredths away, since the balance may
        // move it to make a sum hold.
        EXPECT_LE(std::abs(Cents(text) -
                           std::lround(rtl::StrToFloatDef(source(sum[0], sum[i]), 0) / 100)),
                  2)
            << text;
      }
      // The sum itself has no tolerance: the balanced target must equal its balanced terms to the
      // hundredth.
      EXPECT_EQ(Cents(balanced(sum[0], sum[1])), terms);
    }
  }
};

TEST_F(BalanceCommandTest, BalanceShowsTheCurrentUnitBalancedAndFollowsItToTheNextUnit) {
  Show("ZCFZB");
  // The current unit is looked up when the lambda is called, not when it is made, so the same
  // lambda serves before and after the move to the next unit.
  auto source = [this](const char *report, const char *name) {
    const taskmodel::TTaskContext &c = Task().Context();
    return TableText(c.CurrentUnitId, c.CurrentBtype, report, name);
  };
  auto balanced = [this](const char *report, const char *name) { return Balanced(report, name); };
  Act("aBalance").trigger();
  ASSERT_NE(Task().Context().BalanceState, 0);
  // This stops the test early if nothing was balanced; otherwise the sums below would be worked
  // out from empty texts.
  ASSERT_FALSE(Balanced("ZCFZB", "B2").empty());
  ExpectBalancedSums(balanced, source);

  // Round only is the task's choice; the balance after a move always balances.
  Task().Options().NeedBalanceInBalance = false;
  // The action is not triggered again here: moving to the firm must by itself replace the balanced
  // texts with those of the new unit.
  GoToFirm();
  EXPECT_EQ(Task().Context().CurrentUnitId, demo.units[1].code);
  ExpectBalancedSums(balanced, source);

  Act("aBalance").trigger();
  EXPECT_EQ(Task().Context().BalanceState, 0);
  EXPECT_EQ(Balanced("ZCFZB", "B2"), "");
}

// A variable-length sheet shows the current unit's rows as balanced while
// its table keeps the stored rows, follows the unit, and shows the stored
// rows again once the balance state is left.
TEST_F(BalanceCommandTest, TheGridShowsTheBalancedRowsAndTheStoredOnesAfterwards) {
  GoToFirm();
  taskmodel::TReport &products = *taskmodel::FileReportOf(Task(), "CPMX");
  products.IsAutoSum = true;
  // The report's own flag is not enough for the test; its numeric cells are marked for totals too,
  // while the name column stays out.
  for (taskmodel::TDataCell *cell : products.DataCells)
    cell->AutoSum = cell->IsNumeric();
  Show("CPMX");
  sheet::TVarGridPane &pane = *runtime::CurrentGridPane(Book());
  sheet::model::TRpDBGrid &grid = pane.Grid();
  // 1.2346 twice against a total of 2.4692: the second row takes the step.
  const std::vector<std::vector<std::string>> rows = {{"甲", "12346", "5000"},
                                                      {"乙", "12346", "15000"}};
  for (const auto &row : rows) {
    ASSERT_TRUE(grid.AppendAtEnd());
    // Grid columns count from 0: the name, then the amount, then the sales. The row is posted only
    // after its three texts are set.
    for (std::size_t column = 0; column < row.size(); ++column)
      grid.SetCellText(grid.CurrentRow(), static_cast<int>(column), row[column]);
    grid.PostRow();
  }
  // The posted rows are written to the table first, so that the totals record added below joins
  // stored rows of the same unit.
  Book().WriteRecord(*Book().CurrentSheet());
  // The unit's totals record, as totals write it.
  taskmodel::TRpDataset &table = form.Session().Calc().Tables().TableOf(products)->Table();
  {
    // The append moves the table's current record, so it runs in a position scope that ends before
    // the grid is used again.
    taskmodel::TRpPositionScope keep(table);
    table.AppendStart(true);
    // ISHJ "1" marks this as the total record, where the detail rows have "0". Its figures are the
    // sums of the two rows: 12346 + 12346 = 24692 and 5000 + 15000 = 20000.
    const std::pair<std::string, std::string> fields[] = {
        {"BBQ", period},
        {"USERID", Task().Context().CurrentUnitId},
        {"BTYPE", "0"},
        {"ISHJ", "1"},
        {"OPTION", "0"},
        {products.DataCellByRef("B3")->FieldName(), "24692"},
        {products.DataCellByRef("C3")->FieldName(), "20000"}};
    for (const auto &[field, text] : fields)
      table.SetFieldText(field, text);
    table.Post();
  }
  // A cell that does not read as a number gives -1, which matches none of the expected amounts.
  auto shown = [&grid](int row, int column) {
    return rtl::StrToFloatDef(grid.GetCellText(row, column), -1);
  };
  Act("aBalance").trigger();
  ASSERT_NE(Task().Context().BalanceState, 0);
  // The table holds three records for the unit, but the total record is not counted among the rows
  // shown.
  ASSERT_EQ(grid.Dataview().Count(), 2);
  // Rounded alone, both amounts give 1.23 and add up to 2.46, while the total rounds to 2.47; the
  // missing 0.01 makes the second row 1.24. The sales need no step: 0.50 + 1.50 = 2.00.
  const double balanced[2][2] = {{1.23, 0.5}, {1.24, 1.5}};
  for (int row = 0; row < 2; ++row)
    for (int column = 1; column <= 2; ++column)
      EXPECT_DOUBLE_EQ(shown(row, column), balanced[row][column - 1]) << row << column;
  EXPECT_TRUE(testsupport::SavePicture(pane, "CPMX_balanced"));
  std::vector<double> stored;
  {
    taskmodel::TRpPositionScope keep(table);
    // The stored amounts are read from the table itself and not through the grid, whose texts are
    // the balanced ones at this point. The total record is passed over by its ISHJ mark.
    for (long record :
         taskmodel::UnitRecordNumbers(table, period, Task().Context().CurrentUnitId, "0",
                                      form.Session().Calc().Tables().Options().UnitCodeWidth)) {
      table.GotoRecNo(record);
      if (rtl::Trim(table.GetFieldText("ISHJ")) == "0")
        stored.push_back(
            rtl::StrToFloatDef(table.GetFieldText(products.DataCellByRef("B3")->FieldName()), -1));
    }
  }
  EXPECT_EQ(stored, (std::vector<double>{12346, 12346}));
  // The view follows the unit: another firm has no rows, this one its own.
  ASSERT_TRUE(form.Session().LocateUnit(period, demo.units[2].code, "0"));
  // The balance state is still on here, so the empty view comes from the move alone and the rows
  // return with the unit without another trigger.
  EXPECT_EQ(grid.Dataview().Count(), 0);
  ASSERT_TRUE(form.Session().LocateUnit(period, demo.units[1].code, "0"));
  ASSERT_EQ(grid.Dataview().Count(), 2);
  EXPECT_DOUBLE_EQ(shown(1, 1), 1.24);

  Act("aBalance").trigger();
  EXPECT_EQ(Task().Context().BalanceState, 0);
  EXPECT_DOUBLE_EQ(shown(0, 1), 12346);
  EXPECT_DOUBLE_EQ(shown(1, 2), 15000);
}

// The district office lists its firms' product rows (totals mode 1, their
// total rows as "小计"): "舍位平衡" there ties its total to the sum of the
// firms' balanced totals, 0.03 + 0.02, where on its own 424 yuan would
// round to 0.04.
TEST_F(BalanceCommandTest, ASummaryUnitsTotalIsItsLowerUnitsBalancedTotals) {
  taskmodel::TReport &products = *taskmodel::FileReportOf(Task(), "CPMX");
  products.IsAutoSum = true;
  products.D2GatherType = 1;
  for (taskmodel::TDataCell *cell : products.DataCells)
    cell->AutoSum = cell->IsNumeric();
  taskmodel::TRpDataset &table = form.Session().Calc().Tables().TableOf(products)->Table();
  // The amount is the only figure stored, and total rows get the same name as detail rows; OPTION
  // and ISHJ alone tell the kinds of row apart.
  const auto store = [&](const samples::builder::BuiltUnit &unit,
                         const std::vector<std::vector<std::string>> &rows) {
    taskmodel::TRpPositionScope keep(table);
    for (const auto &row : rows) { // amount, OPTION, ISHJ
      table.AppendStart(true);
      const std::pair<std::string, std::string> fields[] = {
          {"BBQ", period},
          {"USERID", unit.code},
          {"BTYPE", unit.btype},
          {"OPTION", row[1]},
          {"ISHJ", row[2]},
          {products.DataCellByRef("A3")->FieldName(), "甲"},
          {products.DataCellByRef("B3")->FieldName(), row[0]}};
      for (const auto &[field, text] : fields)
        table.SetFieldText(field, text);
      table.Post();
    }
  };
  const samples::builder::BuiltUnit &office = demo.units[0];
  // The firms' totals round by themselves: 264 yuan is 0.0264 and gives 0.03, 160 yuan is 0.0160
  // and gives 0.02.
  store(demo.units[1], {{"130", "0", "0"}, {"134", "0", "0"}, {"264", "0", "1"}});
  store(demo.units[2], {{"160", "0", "0"}, {"160", "0", "1"}});
  // The office's rows repeat the firms' details, with a subtotal (OPTION "A", ISHJ "0") after
  // those of each firm. The last row is the office's own total, 264 + 160 = 424, and is the one
  // with ISHJ "1".
  store(office, {{"130", "0", "0"},
                 {"134", "0", "0"},
                 {"264", "A", "0"},
                 {"160", "0", "0"},
                 {"160", "A", "0"},
                 {"424", "A", "1"}});
  ASSERT_TRUE(form.Session().LocateUnit(period, office.code, office.btype));
  Show("CPMX");
  Act("aBalance").trigger();
  ASSERT_NE(Task().Context().BalanceState, 0);
  std::vector<totals::TShownRow> rows;
  ASSERT_TRUE(totals::ShownBalancedRows(Task(), products, rows));
  std::vector<std::string> amounts;
  // The amounts keep the order in which the rows were stored. The details come to 0.01 + 0.01 +
  // 0.03 = 0.05, the same as the subtotals 0.03 + 0.02 and the office's total. Reading the text as
  // a number and writing it back makes the comparison independent of its formatting.
  for (const totals::TShownRow &row : rows)
    for (const auto &[field, text] : row)
      if (field == products.DataCellByRef("B3")->FieldName())
        amounts.push_back(rtl::FloatToStr(rtl::StrToFloatDef(text, -1)));
  // The listed rows take the step on the largest (160 yuan); the listed
  // "小计" rows round on their own.
  EXPECT_EQ(amounts, (std::vector<std::string>{"0.01", "0.01", "0.03", "0.03", "0.02", "0.05"}));
  Act("aBalance").trigger();
}

TEST_F(BalanceCommandTest, TheBalanceCommandWaitsWhileABatchBalanceRuns) {
  Show("ZCFZB");
  testsupport::StopProgress progress;
  // The start value -1 is no state the test expects, so a step that never ran cannot be mistaken
  // for the state 0.
  int stateInside = -1;
  // The hook runs from inside the batch, which is the only moment at which the command has to do
  // nothing.
  progress.OnStep = [&] {
    Act("aBalance").trigger();
    stateInside = Task().Context().BalanceState;
  };
  totals::RoundBalanceAllUnits(form.Session().Calc(), {1}, &progress);
  EXPECT_EQ(progress.steps, 1);
  EXPECT_EQ(stateInside, 0);
  // The same trigger works once the batch has returned, so the refusal above did not outlast it.
  Act("aBalance").trigger();
  EXPECT_NE(Task().Context().BalanceState, 0);
}

TEST_F(BalanceCommandTest, AnIncompleteBalanceSaysWhichRelationIsOff) {
  // B4 = B2 + B3 with no cell that may take the difference: 1.23 + 1.23
  // against 2.47.
  const taskmodel::TTaskContext &c = Task().Context();
  taskmodel::TReportTable *table =
      form.Session().Calc().Tables().TableOf(*taskmodel::FileReportOf(Task(), "ZCFZB"));
  ASSERT_TRUE(table->LocateRecord({period, c.CurrentUnitId, c.CurrentBtype, {}, {}}));
  // The stored values satisfy the relation exactly, 12345 + 12345 = 24690. Only rounding breaks
  // it: 2.4690 gives 2.47, but twice 1.2345 gives 2.46.
  taskmodel::RewriteCurrentRecord(table->Table(), [&] {
    table->Table().SetFieldText(Cell("ZCFZB", "B2").FieldName(), "12345");
    table->Table().SetFieldText(Cell("ZCFZB", "B3").FieldName(), "12345");
    table->Table().SetFieldText(Cell("ZCFZB", "B4").FieldName(), "24690");
  });
  // The target is closed to the difference as well as both terms, so the 0.01 has nowhere to go.
  for (const char *name : {"B2", "B3", "B4"})
    Cell("ZCFZB", name).swoption = 0;
  testsupport::TScriptedDialogs dialogs;
  // The answer is queued before the trigger, because the message opens while the action is still
  // running.
  dialogs.Then(runtime::testing::Press(QMessageBox::Ok));
  Act("aBalance").trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  const std::string text = gbk::FromQString(dialogs.texts.back());
  // A find result of 0 means that the message begins with this sentence; the formula and the
  // difference may stand anywhere after it.
  EXPECT_EQ(text.rfind("舍位平衡没有完成：", 0), 0u) << text;
  EXPECT_NE(text.find("计算公式:B4="), std::string::npos) << text;
  EXPECT_NE(text.find("（差额0.01）"), std::string::npos) << text;
  // The balanced texts are shown even though the relation does not hold.
  EXPECT_EQ(Balanced("ZCFZB", "B4"), "2.47");
}

TEST_F(BalanceCommandTest, BatchBalanceWritesEveryUnitBalancedIntoTheBalanceSetOnly) {
  auto tableText = [this](const std::string &unit, const std::string &type, const char *report,
                          const char *name) { return TableText(unit, type, report, name); };
  std::vector<std::vector<std::string>> before;
  // These texts are read while the main set is shown. They serve twice: as the source of the
  // balanced amounts and, at the end, to show that the main set was left alone.
  for (const auto &unit : demo.units)
    before.push_back({tableText(unit.code, unit.btype, "ZCFZB", "B2"),
                      tableText(unit.code, unit.btype, "NSB", "B6")});

  // A report whose balance flag is off is neither rounded nor written.
  taskmodel::FileReportOf(Task(), "NSB")->NeedAdjust = false;
  // 报表 ▸ 整体舍位平衡, as a clerk chooses it.
  QApplication::setActiveWindow(&form);
  // The command is chosen with keys from the menu, so the window must be active and its view must
  // have the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Session().Window().CurrentView()->setFocus();
  form.UpdateActionStates();
  testsupport::TScriptedDialogs dialogs;
  // Two dialogs follow one another: the question whether to go on, then the notice. The notice is
  // therefore the second recorded text, at index 1.
  dialogs.Then(runtime::testing::Click(QMessageBox::Yes))
      .Then(runtime::testing::Click(QMessageBox::Ok));
  runtime::testing::ChooseFromMenu(Qt::Key_R, {"整体舍位平衡"});
  // From here on TableText reads the balance set, because this is now the task's data set.
  ASSERT_EQ(Task().DataSetName, "Main_PH");
  // The clerk is told which set is shown now and why F4 and Ctrl+F4 rest;
  // the status bar says it too.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), runtime::BalanceSetShownText(demo.units.size()));
  EXPECT_EQ(gbk::FromQString(form.StatusPanel(5)->text()), runtime::BalanceSetStateText);
  EXPECT_FALSE(Act("aBalance").isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(*form.statusBar(), "main_status_bar_balance_set"));
  for (std::size_t u = 0; u < demo.units.size(); ++u) {
    const auto &unit = demo.units[u];
    SCOPED_TRACE(unit.code);
    auto balanced = [&](const char *report, const char *name) {
      return tableText(unit.code, unit.btype, report, name);
    };
    // The sums are checked on the stored fields here, not on the cells' balanced texts. NSB takes
    // part too: its figures are not rounded, and they add up as they were stored.
    for (const auto &sum : kDemoSums) {
      long terms = 0;
      for (std::size_t i = 2; i < sum.size(); ++i)
        terms += Cents(balanced(sum[0], sum[i]));
      EXPECT_EQ(Cents(balanced(sum[0], sum[1])), terms) << sum[0] << "->" << sum[1];
    }
    // Near the value in units of 10000 yuan.
    EXPECT_LE(std::abs(Cents(balanced("ZCFZB", "B2")) -
                       std::lround(rtl::StrToFloatDef(before[u][0], 0) / 100)),
              2);
    // NSB has its flag off, so the balance set shows the very text that the main set had.
    EXPECT_EQ(balanced("NSB", "B6"), before[u][1]);
  }

  // The main set keeps its values.
  form.DataSets().ChangeDataset("Main");
  for (std::size_t u = 0; u < demo.units.size(); ++u)
    EXPECT_EQ(tableText(demo.units[u].code, demo.units[u].btype, "ZCFZB", "B2"), before[u][0]);
}

} // namespace
