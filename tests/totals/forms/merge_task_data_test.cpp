// Sending a monthly task's returns into a quarterly task of the same
// reports, read back through python3-dbf while another process holds the
// destination table open.
#include "totals/sums/merge_task_data.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/held_table.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// UL (name, size), FIX (amount, note, twice the amount). A reports every
// month; B only in February. The quarter holds an old return of A.
BuiltTask MergeTask(bool quarter) {
  // Both tasks share their reports and units and differ in name, period kind, periods and values,
  // so the merge can match them report by report.
  BuiltTask task;
  task.name = quarter ? "QUARTER" : "MONTHS";
  task.bbqKind = quarter ? taskmodel::Pro_Type_quarter : taskmodel::Pro_Type_month;
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}, {"规模", taskmodel::dtNumeric, 6, 0}};
  BuiltReport fix{"FIX", "金额表", taskmodel::rkFixed, {}, {}};
  // The third row carries the formula B2+B2, so its stored value can be told apart from a
  // recalculated one.
  fix.rows = {{"金额", taskmodel::dtNumeric, 14, 2},
              {"说明", taskmodel::dtChar, 10, 0},
              {"两倍", taskmodel::dtNumeric, 14, 2, "B2+B2"}};
  task.reports = {units, fix};
  task.units = {{"A", "企业A", "", "0"}, {"B", "企业B", "", "0"}};
  task.periods = quarter ? std::vector<std::string>{"202401--"}
                         : std::vector<std::string>{"202401--", "202402--", "202403--"};
  // The flag is captured by value because the function object is stored in the task and called
  // after this function has returned.
  task.values = [quarter](const BuiltReport &report, const BuiltUnit &unit,
                          const std::string &bbq) -> std::vector<std::string> {
    // The sixth character is the last digit of the month: "202402--" gives 2. This holds for the
    // periods used here, whose months are below ten.
    const int month = bbq[5] - '0';
    if (quarter) {
      // B has no return in the quarter, so the merge has to add a record for it, while for A it
      // has to replace one.
      if (unit.code != "A")
        return {};
      return report.name == "UL" ? std::vector<std::string>{"旧名", "50"}
                                 : std::vector<std::string>{"100", "old", "200"};
    }
    if (unit.code == "B" && month != 2)
      return {};
    // The size is 1 in each month reported, so its sum counts the months merged: 3 for A and 1 for
    // B.
    if (report.name == "UL")
      return {unit.name, "1"};
    // A brings 1, 2 and 3, which add up to 6; B brings 20 once.
    const int amount = unit.code == "A" ? month : 20;
    // The stored doubles are stale: the merge works them out again.
    return {std::to_string(amount), unit.code + std::to_string(month), "0"};
  };
  return task;
}

// The unit report last in the task's list of data reports.
void UnitReportLast(taskmodel::TTask &task) {
  taskmodel::TReportList &list = task.DataReports;
  const int i = list.IndexOf(task.UnitReportName);
  // A failed assertion here leaves this helper and not the test that called it.
  ASSERT_GE(i, 0);
  const std::string name = list.Name(i);
  // The name is copied and the report taken over before the entry is deleted, so both outlive the
  // entry and can be added again at the end of the list.
  std::unique_ptr<taskmodel::TTaskReport> report = list.Extract(i);
  list.Delete(i);
  list.Add(name, std::move(report));
}

class MergeTaskDataTest : public ::testing::Test {
protected:
  // A test may call this again to start afresh. Both hosts are released first because the tasks
  // are then built anew in the same folder, which the old hosts would still be using.
  void SetUp() override {
    target.reset();
    source.reset();
    source = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), MergeTask(false)), nullptr);
    target = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), MergeTask(true)), nullptr);
  }
  // The path leaves this process for the python reader and the process that holds the table, so it
  // is given in the platform's own form.
  std::string TablePath(const char *report) {
    return fs::ToNative(target->Table(report).FileName());
  }
  // "<unit>" -> the last `count` fields of the quarter's record, as
  // python3-dbf reads them, numbers written shortest.
  std::map<std::string, std::vector<std::string>> Quarter(const char *report, std::size_t count) {
    // Records are keyed by unit code. A second record of the same unit would lengthen its vector,
    // so a duplicate shows up as a failed comparison.
    std::map<std::string, std::vector<std::string>> out;
    for (const auto &fields : testsupport::DbfPeerRecords("dbf", TablePath(report))) {
      if (fields[0] != "202401--" || fields.size() < count)
        continue;
      std::vector<std::string> &values = out[fields[1]];
      for (std::size_t i = fields.size() - count; i < fields.size(); ++i) {
        char *end = nullptr;
        const double number = std::strtod(fields[i].c_str(), &end);
        std::ostringstream text;
        text << number;
        // A field counts as a number when strtod has used it to the end: "6.00" becomes "6", while
        // "A3" stops at once and stays as it is. The check for empty text is needed because strtod
        // also ends at the terminator there.
        values.push_back(!fields[i].empty() && *end == '\0' ? text.str() : fields[i]);
      }
    }
    return out;
  }

  // The folder is declared before the hosts, so it is destroyed after them and their tables are
  // closed before the files go.
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> source;
  std::unique_ptr<testsupport::CalcTaskHost> target;
};

TEST_F(MergeTaskDataTest, PeriodsConvertOnlyIntoCoarserKinds) {
  // February lies in the first quarter and May in the second. May is not among the periods built
  // above, so the conversion works on the period code and not on the task's list.
  EXPECT_EQ(totals::UpperPeriodOf(*source->task, *target->task, "202402--"), "202401--");
  EXPECT_EQ(totals::UpperPeriodOf(*source->task, *target->task, "202405--"), "202402--");
  // The way back: the second quarter covers the months April to June.
  EXPECT_EQ(totals::CoveredPeriods(*source->task, *target->task, "202402--"),
            (std::vector<std::string>{"202404--", "202405--", "202406--"}));
  try {
    totals::UpperPeriodOf(*target->task, *source->task, "202401--");
    // Without this line a call that throws nothing would pass.
    ADD_FAILURE() << "converted";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "报表期不兼容!");
  }
}

TEST_F(MergeTaskDataTest, MonthsAddUpIntoTheQuarterWhateverTheReportOrder) {
  for (bool unitReportLast : {false, true}) {
    SCOPED_TRACE(unitReportLast ? "unit report last" : "unit report first");
    // The second round must not start from the quarter merged in the first, so both tasks are
    // built again. The reordering follows, since it changes the task objects just created.
    SetUp();
    if (unitReportLast) {
      UnitReportLast(*source->task);
      UnitReportLast(*target->task);
    }
    // Another program keeps the table open and sees the new sum.
    testsupport::THeldTable peer(TablePath("FIX"), [](xbase::Data4 *table) {
      return xbase::d4go(table, 1) == 0 &&
             std::string(xbase::f4str(xbase::d4field(table, "B2"))).find("6.00") !=
                 std::string::npos;
    });
    // The table has to be held before the merge starts, otherwise the test would show nothing
    // about sharing.
    ASSERT_TRUE(peer.Holding());
    testsupport::StopProgress progress;
    const std::vector<long> written =
        totals::MergeTaskData(*source->calc, *target->calc, "202401--", &progress);
    EXPECT_EQ(written.size(), 2u);
    EXPECT_TRUE(peer.Finish());
    const auto fix = Quarter("FIX", 3);
    ASSERT_EQ(fix.size(), 2u);
    // The old 100 is replaced by January, then February and March add;
    // the note is March's; the double is worked out again.
    EXPECT_EQ(fix.at("A"), (std::vector<std::string>{"6", "A3", "12"}));
    EXPECT_EQ(fix.at("B"), (std::vector<std::string>{"20", "B2", "40"}));
    const auto units = Quarter("UL", 2);
    // The old size 50 is replaced and not added to: 1 + 1 + 1 gives 3. The name is text, so it is
    // taken over from the months instead of "旧名".
    EXPECT_EQ(units.at("A"), (std::vector<std::string>{"企业A", "3"}));
    EXPECT_EQ(units.at("B"), (std::vector<std::string>{"企业B", "1"}));
  }
}

TEST_F(MergeTaskDataTest, AProtectedQuarterTaskIsRefusedBeforeAnyWrite) {
  // The whole table is dumped before and after the refused merge, so a change in any record or
  // field would show.
  const std::string before = testsupport::DbfPeerOutput("dbf", TablePath("FIX"));
  target->task->Options().InProtect = true;
  try {
    totals::MergeTaskData(*source->calc, *target->calc, "202401--", nullptr);
    ADD_FAILURE() << "merged";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "当前任务处于保护状态下，不能编辑！\r\n要取消保护状态，请按F5！");
  }
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", TablePath("FIX")), before);
}

} // namespace

namespace {

// The demo's months sent into a quarterly copy of it, through the window.
class DataMergeCommandTest : public totalstest::TTotalsCommandFixture {};

TEST_F(DataMergeCommandTest, TheMonthsOfTheOpenTaskReachTheChosenQuarterTask) {
  samples::builder::BuiltTask quarter = samples::builder::DemoTask();
  quarter.name = "DemoQ";
  quarter.bbqKind = taskmodel::Pro_Type_quarter;
  // The quarter task has the fourth quarter alone, the one that takes in the demo's November and
  // December.
  quarter.periods = {"202404--"};
  const std::filesystem::path quarterFolder = samples::builder::BuildTask(dir.path(), quarter);
  std::string file = Task().TaskFile;
  // The new task file is named by swapping the file name within the open task's path, so the path
  // must contain "Demo.QRP", which is eight characters long.
  file.replace(file.find("Demo.QRP"), 8, "DemoQ.QRP");
  // The window's list is searched for "DemoQ" below, so the task has to be registered before the
  // command runs.
  units::GetTaskRegMgr().Register({"季报", file, "{DEMO-Q}", "1", "0", ""});

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto *combo = dialog.findChild<QComboBox *>("taskCombo");
    ASSERT_TRUE(combo);
    for (int i = 0; i < combo->count(); ++i)
      if (combo->itemText(i).contains("DemoQ"))
        combo->setCurrentIndex(i);
    dialog.accept();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("aDataMerge").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "发送成功!");

  // The first firm's current assets: 3 * scale in each month, scale
  // 200000 in November and 205000 in December.
  std::filesystem::path table;
  // The file name is compared without regard to case, as the table may be written with other
  // capitals than the report's name.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(quarterFolder))
    if (rtl::SameText(entry.path().filename().string(), "ZCFZB.dbf"))
      table = entry.path();
  ASSERT_FALSE(table.empty());
  // The flag makes the test fail when no record matches; the loop alone would then check nothing.
  bool found = false;
  for (const auto &fields : testsupport::DbfPeerRecords("dbf", table.string()))
    if (fields[0] == "202404--" && fields[1] == demo.units[1].code) {
      found = true;
      // 3 * 200000 + 3 * 205000 = 600000 + 615000 = 1215000.
      EXPECT_DOUBLE_EQ(std::strtod(fields[5].c_str(), nullptr), 1215000.0);
    }
  EXPECT_TRUE(found);
}

} // namespace
