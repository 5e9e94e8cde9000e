// Switching the shown data set brings the period and unit back; new sets
// get their tables.
#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/path.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/ostrel_session.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// A unit list over the session's unit-list table, and the real workbook.
class SwitchFakeView : public IDataSetView {
public:
  explicit SwitchFakeView(TOstrelSession &session) : session_(session) {}

  // Counts up and down, so after a finished switch a value other than 0 means that a call was left
  // without its partner.
  void SetBusy(bool busy) override { busyDepth += busy ? 1 : -1; }
  void SetScrollHandling(bool on) override { scrolling = on; }
  void CloseUnitList() override { unitList.clear(); }
  void OpenUnitList(const std::string &path) override { unitList = path; }
  // Keeps the period that CurrentUnitRow then looks up. No records are filtered here.
  void RangeUnitList(const std::string &period) override { ranged = period; }
  void RefreshUnitList() override {}
  void SeekInUnitList(const std::string &) override {}
  void ClearUnitSelection() override {}
  // Finds the row in the session's own unit-list table, so it follows the data set that is open at
  // the time. The call moves that table's position and changes its index tag.
  TUnitRow CurrentUnitRow() override {
    taskmodel::TTask &task = session_.Task();
    taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
    taskmodel::TRpDataset &t = session_.Calc().Tables().TableOf(*units)->Table();
    // Seek searches by the current index, so the tag has to be chosen first. With no period set,
    // or none of its records found, the row is empty.
    t.SetTag(taskmodel::MainIndexTag);
    if (ranged.empty() || !t.Seek(ranged))
      return {};
    return {t.GetFieldText(taskmodel::UnitIdField), t.GetFieldText(taskmodel::UpidField),
            t.GetFieldText(taskmodel::BtypeField)};
  }
  void RebuildUnitTree(const std::string &) override {}
  bool IsUnitTreeShown() const override { return false; }
  void ShowCurrentUnitInPanel() override {}
  // Keeps what the period box would show. An index of -1 means that no item is selected.
  void ShowPeriods(const std::vector<std::string> &shown, int index) override {
    items = shown;
    selected = index;
  }
  int SelectedPeriodItem() const override { return selected; }
  // Changes the selection and nothing else. A test that plays the user's choice has to call
  // ChangePeriod afterwards.
  void SelectPeriodItem(int index) override { selected = index; }
  void MoveBookToUnit(const std::string &period, const std::string &upid, bool,
                      const std::string &btype, const std::string &unitId) override {
    // Moves the real workbook, which is why the tests can read the result from the task's context.
    // An empty period moves nothing. GoToUnit takes the unit before its type and parent, another
    // order than the parameters here.
    if (!period.empty())
      session_.Book().GoToUnit(period, unitId, btype, upid);
  }
  void BrowseUnits() override { ++browsed; }
  void ClearFilterLabel() override { ++labelsCleared; }
  void UpdateCaption() override {}
  void PostChanges() override { ++posted; }
  void UpdateActionStates() override {}
  bool ShowsSelectiveTotals() const override { return selectiveTotals; }
  void LeaveSelectiveTotals() override { selectiveTotals = false; }

  int busyDepth = 0;
  bool scrolling = true;
  std::string unitList;
  std::string ranged;
  std::vector<std::string> items;
  int selected = -1;
  int browsed = 0;
  int labelsCleared = 0;
  int posted = 0;
  bool selectiveTotals = false;

private:
  // Held by reference, so the session must outlive the view.
  TOstrelSession &session_;
};

// Looks the table up on each call, because a switch of the data set changes which table is behind
// the report.
long UnitRecords(TOstrelSession &session) {
  taskmodel::TTask &task = session.Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  return session.Calc().Tables().TableOf(*units)->Table().CountRecords();
}

TEST(DataSetSwitch, TheBalanceSetAndBackKeepThePeriodAndUnit) {
  testsupport::EnsureApplication("runtime_tests");
  testsupport::TempDir dir;
  const samples::builder::BuiltTask demo = samples::builder::DemoTask();
  const std::filesystem::path task = samples::builder::BuildTask(dir.path(), demo);
  // The balance set holds the units of the last month only.
  samples::builder::BuiltTask lastMonth = demo;
  // One of the demo's two periods, so the unit list of this set has half as many records.
  lastMonth.periods = {demo.periods.back()};
  const std::filesystem::path ph = samples::builder::BuildTask(dir.path() / "ph", lastMonth);
  // Takes just the data folder of the second task. Without further options the copy covers the
  // files directly in the folder, not those of subfolders.
  std::filesystem::copy(ph / "data" / "main", task / "data" / "Main_PH");

  QWidget frame;
  TOstrelSession session;
  session.Open(task.string(), &frame);
  const taskmodel::TTaskContext &context = session.Task().Context();
  SwitchFakeView view(session);
  TDataSetSwitch sets(session, view);
  const samples::builder::BuiltUnit &unit = demo.units.back();
  const long units = static_cast<long>(demo.units.size());

  sets.FillPeriodCombo();
  // The entry for adding a period comes first, so the demo's period i is item i + 1, and item 2 is
  // the latest month.
  EXPECT_EQ(view.items,
            (std::vector<std::string>{AddPeriodItem, context.BbqCaption(demo.periods[0]),
                                      context.BbqCaption(demo.periods[1])}));
  EXPECT_EQ(view.selected, 2) << "the current period";
  view.SelectPeriodItem(1);
  // Works on the item selected just before, so the selection has to come first. Item 1 is the
  // first month.
  sets.ChangePeriod(false);
  ASSERT_TRUE(sets.LocateUnit(demo.periods[0], unit.code, unit.btype));
  EXPECT_EQ(context.CurrentUnitId, unit.code);
  // A unit that does not exist gives false and leaves the current unit as it was.
  EXPECT_FALSE(sets.LocateUnit(demo.periods[0], "NOSUCHUNIT", "0"));
  EXPECT_EQ(context.CurrentUnitId, unit.code);
  // The main set holds each unit once for each of its two periods.
  EXPECT_EQ(UnitRecords(session), 2 * units);

  // The balance set lacks the first month: its last one shows, at the unit.
  sets.SwitchBalanceSet();
  EXPECT_EQ(session.Task().DataSetName, BalanceSetName);
  EXPECT_EQ(view.items,
            (std::vector<std::string>{AddPeriodItem, context.BbqCaption(demo.periods[1])}));
  // Item 1 is now the last month, since the first month has no entry in this set.
  EXPECT_EQ(view.selected, 1);
  EXPECT_EQ(context.CurrentBbq, demo.periods[1]);
  EXPECT_EQ(context.CurrentUnitId, unit.code);
  EXPECT_EQ(UnitRecords(session), units) << "the workbook's tables follow the set";
  EXPECT_NE(view.unitList.find("Main_PH"), std::string::npos);
  EXPECT_EQ(view.busyDepth, 0);
  EXPECT_TRUE(view.scrolling);
  // Counted from the start of the test: the change of period, the two searches for a unit and the
  // switch have posted once between them.
  EXPECT_EQ(view.posted, 1);

  // Back in the main set, the month last shown there returns.
  sets.SwitchBalanceSet();
  EXPECT_TRUE(taskmodel::TTaskDataSets::IsMainDataSetName(session.Task().DataSetName));
  // The same index as in the balance set but another month, because the main set lists both
  // periods again.
  EXPECT_EQ(view.selected, 1);
  EXPECT_EQ(context.CurrentBbq, demo.periods[0]);
  EXPECT_EQ(context.CurrentUnitId, unit.code);
  EXPECT_EQ(UnitRecords(session), 2 * units);

  // In the main set the return does nothing.
  const int posted = view.posted;
  // The count of posts shows that the call ended before doing any work.
  sets.ReturnToMainSet();
  EXPECT_EQ(view.posted, posted);

  // Without the balance set's folder nothing changes.
  std::filesystem::rename(task / "data" / "Main_PH", dir.path() / "away");
  // The switch must fail before it has changed the set or the period, as the two checks after the
  // catch show. ADD_FAILURE does not throw, so it cannot end up in the handler.
  try {
    sets.SwitchBalanceSet();
    ADD_FAILURE() << "no balance set";
  } catch (const std::exception &e) {
    EXPECT_EQ(std::string(e.what()), NoBalanceSetText);
  }
  EXPECT_TRUE(taskmodel::TTaskDataSets::IsMainDataSetName(session.Task().DataSetName));
  EXPECT_EQ(context.CurrentBbq, demo.periods[0]);
}

TEST(DataSetSwitch, ANewSetGetsItsMissingTablesAndNoPeriods) {
  testsupport::EnsureApplication("runtime_tests");
  testsupport::TempDir dir;
  const samples::builder::BuiltTask demo = samples::builder::DemoTask();
  const std::filesystem::path task = samples::builder::BuildTask(dir.path(), demo);
  // A set folder that holds one report's table but not the unit list's.
  const std::filesystem::path set = task / "data" / "NEWSET";
  // The second report's table, which is not the unit list and is compared again at the end.
  const std::string kept = demo.reports[1].name + ".Dbf";
  std::filesystem::create_directories(set);
  std::filesystem::copy(task / "data" / "main" / kept, set / kept);

  QWidget frame;
  TOstrelSession session;
  session.Open(task.string(), &frame);
  SwitchFakeView view(session);
  TDataSetSwitch sets(session, view);
  const taskmodel::TTaskContext &context = session.Task().Context();
  // A copy, because context refers to the task's live state, which the switch changes.
  const std::string unit = context.CurrentUnitId;
  ASSERT_FALSE(unit.empty());

  // Succeeds although the set has no unit list yet: the missing tables are made on the way, as the
  // loop below checks for each report.
  EXPECT_TRUE(sets.ChangeDir("NEWSET"));
  for (const samples::builder::BuiltReport &report : demo.reports)
    EXPECT_TRUE(std::filesystem::exists(set / (report.name + ".Dbf"))) << report.name;
  EXPECT_EQ(session.Task().DataSetName, "NEWSET");
  // The copied table does have records for both periods, yet none is offered, because the new
  // set's unit list is empty.
  EXPECT_EQ(view.items, std::vector<std::string>{AddPeriodItem});
  EXPECT_EQ(view.selected, -1);
  // With no period to show, the switch goes to browsing the units instead, and the current period
  // becomes empty.
  EXPECT_EQ(view.browsed, 1);
  EXPECT_EQ(context.CurrentBbq, "");
  // The table that was there keeps its records.
  taskmodel::TReport *report = taskmodel::FileReportOf(session.Task(), demo.reports[1].name);
  // The full number of units times periods, so the table that was already there was not replaced
  // by an empty one.
  EXPECT_EQ(session.Calc().Tables().TableOf(*report)->Table().CountRecords(),
            static_cast<long>(demo.units.size() * demo.periods.size()));

  // While selective totals show, the return only leaves them.
  view.selectiveTotals = true;
  // This first call ends the totals and stays in the new set. It takes the second call to go back
  // to the main set.
  sets.ReturnToMainSet();
  EXPECT_FALSE(view.selectiveTotals);
  EXPECT_EQ(session.Task().DataSetName, "NEWSET");
  sets.ReturnToMainSet();
  EXPECT_TRUE(taskmodel::TTaskDataSets::IsMainDataSetName(session.Task().DataSetName));
  // The main set was last shown at its latest period and at the unit noted before the switch, and
  // both return although the new set had neither.
  EXPECT_EQ(context.CurrentBbq, demo.periods.back());
  EXPECT_EQ(context.CurrentUnitId, unit);
}

} // namespace
} // namespace runtime
