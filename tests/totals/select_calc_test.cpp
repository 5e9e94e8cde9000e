// Selective calculation on a builder-made task, the stored results read
// back through python3-dbf.
#include "totals/selective/select_calc.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/built_task_fixture.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// FIX: B2 entered, B3 = B2*2; REL: B2 = FIX->B3+1. Computed cells start at
// 0; C has no February return.
BuiltTask SelectCalcTask() {
  BuiltTask task;
  task.name = "SELCALC";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "主表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}, {"双倍", taskmodel::dtNumeric, 14, 2, "B2*2"}};
  BuiltReport rel{"REL", "附表", taskmodel::rkFixed, {}, {}};
  // REL reads a result of FIX, so its value is right only when FIX has been calculated before it:
  // an entered 10 gives B3 = 20 and then 21 here.
  rel.rows = {{"加一", taskmodel::dtNumeric, 14, 2, "FIX->B3+1"}};
  task.reports = {units, fix, rel};
  task.units = {{"A", "企业A", "", "0"}, {"B", "企业B", "", "0"}, {"C", "企业C", "", "0"}};
  task.periods = {"202401--", "202402--"};
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    // Tested before the report name, so that C has no February record in UL either, and not only
    // in the data reports.
    if (unit.code == "C" && bbq == "202402--")
      return {};
    if (report.name == "UL")
      return {unit.name};
    if (report.name == "REL")
      return {"0"};
    // A, B and C enter 10, 20 and 30 in January; A and B enter 100 and 200 in February. Every
    // amount is different, so a result taken from the wrong unit or period would show.
    return {std::to_string((unit.code[0] - 'A' + 1) * (bbq == "202401--" ? 10 : 100)), "0"};
  };
  return task;
}

class SelectCalcTest : public totalstest::TBuiltTaskTest {
protected:
  void SetUp() override { Open(SelectCalcTask()); }
};

TEST_F(SelectCalcTest, ChosenReportsPeriodsAndUnitsAreCalculatedAndNothingElse) {
  struct Case {
    const char *name;
    // Holds the reports, the periods and whether only the selected units are taken, in that order.
    totals::TSelectCalcinfor info;
    std::vector<std::string> selected;   // "<code>" of January's records
    std::vector<std::string> calculated; // "<period>|<unit>" of FIX
    bool relCalculated;
  };
  const std::vector<std::string> all = {"202401--|A", "202401--|B", "202401--|C", "202402--|A",
                                        "202402--|B"};
  // The first case names the periods in reverse and includes UL, which has no formulas. Its flag
  // is false, so the empty selection means every unit and not none.
  const Case cases[] = {
      {"every report, every unit",
       {{"UL", "FIX", "REL"}, {"202402--", "202401--"}, false},
       {},
       all,
       true},
      // C has no February record: it is calculated once.
      {"selected units",
       {{"FIX"}, {"202401--", "202402--"}, true},
       {"A", "C"},
       {"202401--|A", "202402--|A", "202401--|C"},
       false},
      {"one period", {{"FIX", "REL"}, {"202402--"}, false}, {}, {"202402--|A", "202402--|B"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs computed cells that are still 0, so the task is built again and results of
    // the case before cannot pass for new ones.
    host.reset();
    SetUp();
    std::vector<long> selected;
    // The selection is given as January's record numbers, while the run also covers February.
    // SelectCalcRecords has to find the same units in the other period, which yields three records
    // for A and C.
    for (const std::string &code : c.selected)
      selected.push_back(UnitRecord("202401--", code));
    const std::vector<long> records = totals::SelectCalcRecords(*host->calc, c.info, selected);
    EXPECT_EQ(records.size(), c.calculated.size());
    testsupport::StopProgress progress;
    totals::RunSelectCalc(*host->calc, c.info, records, &progress);
    EXPECT_EQ(progress.steps, static_cast<int>(records.size()));
    EXPECT_EQ(progress.message, totals::SelectCalcProgressText(records.size()));
    const auto fix = Stored("FIX");
    const auto rel = Stored("REL");
    // All five records are checked, not just the expected ones, so a unit calculated by mistake is
    // caught by its nonzero result.
    for (const std::string &key : all) {
      SCOPED_TRACE(key);
      const bool done =
          std::find(c.calculated.begin(), c.calculated.end(), key) != c.calculated.end();
      EXPECT_EQ(fix.at(key)[1], done ? fix.at(key)[0] * 2 : 0);
      // When REL is not chosen it stays 0 even though the FIX cell it reads has changed.
      EXPECT_EQ(rel.at(key)[0], done && c.relCalculated ? fix.at(key)[0] * 2 + 1 : 0);
    }
  }
}

TEST_F(SelectCalcTest, TheRunTellsWhetherTheCurrentUnitWasCalculatedAndKeepsIt) {
  taskmodel::TTaskContext &context = host->task->Context();
  context.SetBbq("202402--");
  context.CurrentUnitId = "B";
  context.CurrentBtype = "0";
  const totals::TSelectCalcinfor info{{"FIX"}, {"202401--"}, false};
  // The run covers B, but only in January, while the context stands on February: the current unit
  // counts as calculated only when its period matches too.
  EXPECT_FALSE(totals::RunSelectCalc(*host->calc, info,
                                     totals::SelectCalcRecords(*host->calc, info, {}), nullptr));
  const totals::TSelectCalcinfor feb{{"FIX"}, {"202402--"}, false};
  EXPECT_TRUE(totals::RunSelectCalc(*host->calc, feb,
                                    totals::SelectCalcRecords(*host->calc, feb, {}), nullptr));
  // Both runs went through other units, and the first through another period, yet the context is
  // back where it was.
  EXPECT_EQ(context.CurrentBbq, "202402--");
  EXPECT_EQ(context.CurrentUnitId, "B");
}

TEST_F(SelectCalcTest, ARefusalOrAStopLeavesUncalculatedUnitsAlone) {
  const totals::TSelectCalcinfor info{{"FIX"}, {"202401--"}, false};
  const std::vector<long> records = totals::SelectCalcRecords(*host->calc, info, {});
  // A calculation without any report is refused, even with valid records.
  EXPECT_THROW(totals::RunSelectCalc(*host->calc, {{}, {"202401--"}, false}, records, nullptr),
               rtl::Exception);
  host->task->Options().InProtect = true;
  EXPECT_THROW(totals::RunSelectCalc(*host->calc, info, records, nullptr), rtl::Exception);
  // Lifted again, or the next run would be refused for protection before it could be stopped.
  host->task->Options().InProtect = false;
  testsupport::StopProgress progress;
  progress.stopAt = 1;
  EXPECT_THROW(totals::RunSelectCalc(*host->calc, info, records, &progress), rtl::ECancelException);
  int done = 0;
  // Entered amounts are never 0, so a nonzero double marks a calculated unit. One of January's
  // three is expected: the unit finished before the stop keeps its result, and the two refused
  // runs left none.
  for (const auto &[key, values] : Stored("FIX"))
    done += values[1] != 0;
  EXPECT_EQ(done, 1);
}

} // namespace
