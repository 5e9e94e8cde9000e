// Accumulated and average values over chosen periods on a builder-made
// monthly task, the stored results read back through python3-dbf.
#include "totals/sums/accumulate_calc.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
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

// ACC: B2 this period, B3 accumulated, B4 average (2 decimals), B5 average
// (whole). Unit B has no February return; targets start at 999.
BuiltTask AccumulateTask() {
  BuiltTask task;
  task.name = "ACCUM";
  task.bbqKind = taskmodel::Pro_Type_month;
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport acc{"ACC", "累计表", taskmodel::rkFixed, {}, {}};
  acc.rows = {{"本期", taskmodel::dtNumeric, 14, 2},
              {"累计", taskmodel::dtNumeric, 14, 2},
              {"平均", taskmodel::dtNumeric, 14, 2},
              {"平均取整", taskmodel::dtNumeric, 14, 0}};
  task.reports = {units, acc};
  // R is the parent of A and B but has stored values of its own: 1.00 in each month, which
  // accumulates to 3 by March.
  task.units = {{"R", "总局", "", "9"}, {"A", "企业A", "R", "0"}, {"B", "企业B", "R", "0"}};
  task.periods = {"202401--", "202402--", "202403--"};
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    static const std::map<std::string, std::string> own = {
        {"A202401--", "10.50"}, {"A202402--", "20.20"}, {"A202403--", "30.70"},
        {"B202401--", "5.00"},  {"B202403--", "7.30"},  {"R202401--", "1.00"},
        {"R202402--", "1.00"},  {"R202403--", "1.00"}};
    // An empty list leaves the unit without an ACC record for that period, as for B in February.
    const auto at = own.find(unit.code + bbq);
    if (at == own.end())
      return {};
    // No correct result in these tests' own sums is 999, so a cell that still holds it was not
    // written by the calculation.
    return {at->second, "999.00", "999.00", "999"};
  };
  return task;
}

// SetUp opens the task for every test, so results written by one test do not reach another. In the
// lists Stored returns, index 0 to 3 stands for B2 to B5.
class AccumulateCalcTest : public totalstest::TBuiltTaskTest {
protected:
  void SetUp() override { Open(AccumulateTask()); }
  // "<period>|<unit>" -> the four values of ACC.
  std::map<std::string, std::vector<double>> Stored() { return TBuiltTaskTest::Stored("ACC", 4); }
};

// The members are the this-period cells, the accumulated cells, then the sources and the targets
// of the averages. Lists pair up by position, so B2 is named twice to feed both B4 and B5. That
// makes three pairs, one of them a sum; the quoted B2 counts like a plain one.
const totals::TAccumulateSettings kPairs{"B2", "B3", "B2,\"B2\"", "B4, B5"};

TEST_F(AccumulateCalcTest, AllUnitsAccumulateThroughTheYearAndAverageOverThePeriodNumber) {
  testsupport::StopProgress progress;
  totals::TcalcAccum accum(*host->calc, &progress);
  accum.Bind(kPairs);
  ASSERT_EQ(accum.PairCount(), 3u);
  EXPECT_EQ(accum.SumPairCount(), 1u);
  // The pairs are bound and the periods set before the calculation. January gets an empty prior
  // period, so its sum does not pick up a stored 999.
  accum.SetPeriods({"202401--", "202402--", "202403--"});
  EXPECT_EQ(accum.PriorPeriods(), (std::vector<std::string>{"", "202401--", "202402--"}));
  accum.CalcAllUnits();
  const auto stored = Stored();
  struct Case {
    const char *key;
    std::vector<double> values; // this period, accumulated, average, whole average
  };
  const Case cases[] = {
      // January: accumulated and average are the period's own value.
      {"202401--|A", {10.5, 10.5, 10.5, 10}},
      {"202402--|A", {20.2, 30.7, 15.35, 15}},
      // March reads February's stored averages: 2 x 15.35 + 30.7 = 61.4;
      // 2 x 15 + 30.7 = 60.7; means cut towards zero.
      {"202403--|A", {30.7, 61.4, 20.46, 20}},
      {"202401--|B", {5, 5, 5, 5}},
      // February missing: January's accumulated value carries on, the
      // average is extrapolated from March alone (7.3 x 3 / 3).
      {"202403--|B", {7.3, 12.3, 7.3, 7}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(stored.count(c.key));
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(stored.at(c.key)[i], c.values[i], 1e-9) << i;
  }
  EXPECT_FALSE(stored.count("202402--|B"));
  // Summary units are units of their periods too.
  EXPECT_NEAR(stored.at("202403--|R")[1], 3, 1e-9);
}

TEST_F(AccumulateCalcTest, SelectedUnitsCarryTheirSumsFromOneChosenPeriodToTheNext) {
  // The record given is February's, yet March is calculated for A as well: the unit is followed
  // into the later chosen period.
  const long a = UnitRecord("202402--", "A");
  totals::TcalcAccum accum(*host->calc, nullptr);
  accum.Bind(kPairs);
  accum.SetPeriods({"202402--", "202403--"});
  accum.CalcSelectedUnits({a});
  const auto stored = Stored();
  // February reads January's stored accumulated value (999), its averages
  // are extrapolated; March goes on from February in memory.
  EXPECT_NEAR(stored.at("202402--|A")[1], 1019.2, 1e-9);
  // 20.2 x 2 / 2 = 20.2: the 999 stored as January's average takes no part.
  EXPECT_NEAR(stored.at("202402--|A")[2], 20.2, 1e-9);
  // 1019.2 + 30.7 = 1049.9; the average is (2 x 20.2 + 30.7) / 3 = 23.7, and the whole-number
  // field ends at 23.
  EXPECT_NEAR(stored.at("202403--|A")[1], 1049.9, 1e-9);
  EXPECT_NEAR(stored.at("202403--|A")[2], 23.7, 1e-9);
  EXPECT_NEAR(stored.at("202403--|A")[3], 23, 1e-9);
  // Other units and January stay as they were.
  EXPECT_NEAR(stored.at("202401--|A")[1], 999, 1e-9);
  EXPECT_NEAR(stored.at("202403--|B")[1], 999, 1e-9);
}

TEST_F(AccumulateCalcTest, IndicatorChecksRefuseIncompleteUnevenAndForeignLists) {
  struct Case {
    totals::TAccumulateSettings settings;
    std::string message;
  };
  // B3:B4 counts as two targets against one source, and average sources without targets are a
  // count error too. Report names match without regard to case, so acc->B3 passes.
  const Case cases[] = {
      {{"B2", "", "", ""}, totals::AccumulateIncompleteText},
      {{"B2", "B3:B4", "", ""}, totals::AccumulateCountText},
      {{"B2", "B3", "B2", ""}, totals::AccumulateCountText},
      {{"UL->B2", "B3", "", ""}, "指标定义出错！出现了非ACC报表的指标！"},
      {{"B2", "acc->B3", "", ""}, ""},
  };
  totals::TcalcAccum accum(*host->calc, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings.Accumulate + "/" + c.settings.ThisTerm);
    // An empty expected message means the check must return normally; in the other cases a normal
    // return fails on the comparison inside the try.
    try {
      accum.CheckIndicators(c.settings);
      EXPECT_EQ(c.message, "");
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  EXPECT_THROW(accum.SetPeriods({}), rtl::Exception);
}

TEST_F(AccumulateCalcTest, SettingsFileReadsAnyCaseKeysAndWritesFourLines) {
  const std::string path = totals::AccumulateSettingsPath(*host->task);
  EXPECT_EQ(totals::ReadAccumulateSettings(path), totals::TAccumulateSettings{});
  totals::WriteAccumulateSettings(path, {"b2", "B3", "", "B5"});
  EXPECT_EQ(*fs::ReadFile(path), "THISTERM=b2\r\nACCUMULATE=B3\r\nTHIS1TERM=\r\nAVG=B5\r\n");
  // Blanks around keys and values are dropped, a line without an equals sign is skipped, a bare
  // line feed ends a line, and absent keys stay empty. Reading turns values to upper case, whereas
  // writing kept b2 as given.
  fs::ReplaceFile(path, " thisterm = b2:b3 \nno equals sign\nAvg=b5\r\n");
  EXPECT_EQ(totals::ReadAccumulateSettings(path),
            (totals::TAccumulateSettings{"B2:B3", "", "", "B5"}));
}

TEST_F(AccumulateCalcTest, AStopInTheAllUnitsRunKeepsTheUnitsDone) {
  testsupport::StopProgress progress;
  progress.stopAt = 0;
  totals::TcalcAccum accum(*host->calc, &progress);
  accum.Bind(kPairs);
  accum.SetPeriods({"202401--", "202402--"});
  try {
    accum.CalcAllUnits();
    ADD_FAILURE() << "ran to the end";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, totals::AccumulateStoppedText);
  }
  const auto stored = Stored();
  // January's true sums are 10.5, 5 and 1, so a value other than 999 marks a finished unit. Which
  // unit came first is left open.
  int done = 0;
  for (const char *key : {"202401--|A", "202401--|B", "202401--|R"})
    done += stored.at(key)[1] != 999;
  EXPECT_EQ(done, 1);
  EXPECT_NEAR(stored.at("202402--|A")[1], 999, 1e-9);
}

TEST(AccumulateListTest, ItemsSplitAtCommasOutsideQuotes) {
  using V = std::vector<std::string>;
  // The quotes go, but the blank after the closing one stays in the item, and the range D4:D6
  // remains one item at this stage.
  EXPECT_EQ(totals::SplitIndicatorList(" B2, \"C3,x\" ,D4:D6"), (V{"B2", "C3,x ", "D4:D6"}));
  EXPECT_EQ(totals::SplitIndicatorList(""), V{});
  EXPECT_EQ(totals::AccumulatePeriodNumber("202403--"), 3);
  // A period without month digits counts as number 1.
  EXPECT_EQ(totals::AccumulatePeriodNumber("2024----"), 1);
}

} // namespace
