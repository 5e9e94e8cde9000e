// Selective totals on a builder-made task: the units each choice adds,
// with the sums checked against the tables as python3-dbf reads them.
#include "totals/selective/selective_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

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

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// R > A, B, C, S > D; UL's B3 is the unit's size. FIX (totals) holds two
// amounts, a text and their sum; C has no January FIX return. VAR lists
// each unit's rows; OTHER takes no part.
BuiltTask SelectiveTask() {
  BuiltTask task;
  task.name = "SELSUM";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}, {"规模", taskmodel::dtNumeric, 4, 0}};
  BuiltReport fix{"FIX", "汇总表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2},
              {"成本", taskmodel::dtNumeric, 14, 2},
              {"说明", taskmodel::dtChar, 10, 0},
              {"合计", taskmodel::dtNumeric, 14, 2, "B2+B3"}};
  fix.autoSum = true;
  BuiltReport var{"VAR", "明细表", taskmodel::rkPlanar, {}, {}};
  var.rows = {{"名称", taskmodel::dtChar, 20, 0}, {"金额", taskmodel::dtNumeric, 14, 2}};
  var.autoSum = true;
  BuiltReport other{"OTHER", "其他表", taskmodel::rkFixed, {}, {}};
  other.rows = {{"数", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, fix, var, other};
  task.units = {{"R", "总局", "", "9"},   {"A", "企业A", "R", "0"}, {"B", "企业B", "R", "0"},
                {"C", "企业C", "R", "0"}, {"S", "分局", "R", "9"},  {"D", "企业D", "S", "0"}};
  task.periods = {"202401--", "202402--"};
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    // The letter gives the unit's number: A is 1, B 2, C 3 and D 4. The size k % 3 is then 1, 2, 0
    // and 1, which the filtered case relies on.
    const int k = unit.code[0] - 'A' + 1;
    const int month = bbq == "202401--" ? 1 : 2;
    if (report.name == "UL")
      return {unit.name, std::to_string(k % 3)};
    if (report.name == "OTHER")
      return {"7.00"};
    if (unit.code == "C" && month == 1)
      return {};
    // A in January gets 101.25 and 10.50, D in February 402.25 and 80.50. The fourth value is
    // stored as 0 although its formula is B2+B3, so a stored total can be told from a calculated
    // one.
    return {std::to_string(k * 100 + month) + ".25", std::to_string(k * 10 * month) + ".50", "x",
            "0"};
  };
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                       const std::string &bbq) -> std::vector<std::vector<std::string>> {
    if (bbq != "202401--")
      return {};
    // The amount is the character code of the unit's letter, 65.00 for A. R and S would give 82.00
    // and 83.00, so a summary unit's row would stand out among the totals rows.
    return {{unit.code + "1", std::to_string(unit.code[0]) + ".00"}};
  };
  return task;
}

class SelectiveSumTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A test may call SetUp again. The old host has to let go of its tables before the task is
    // built anew in the same folder.
    host.reset();
    folder = samples::builder::BuildTask(dir.path(), SelectiveTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->Report("VAR").D2GatherType = 1; // every data row listed
    taskmodel::TTaskContext &c = host->task->Context();
    c.SetBbq("202401--");
    c.CurrentUnitId = "R";
    c.CurrentBtype = "9";
  }
  // Chosen units are passed on as record numbers of UL, which are known once the task is open. The
  // seek moves the table to the unit's record, whose number is then read.
  long UnitRecord(const std::string &period, const std::string &code, const std::string &type) {
    taskmodel::TRpDataset &units = host->Table("UL");
    EXPECT_TRUE(taskmodel::SeekUnitKeyInTable(units, period, code, type, 18));
    return units.RecordNumber();
  }
  // FIX's two amounts summed over the returns of the units and periods,
  // as python3-dbf reads the table.
  std::vector<double> PeerSums(const std::set<std::string> &returns) {
    // Fields 0 to 2 form the key "<period>|<code>|<type>", and fields 5 and 6 are the two amounts.
    // A listed return that has no record adds nothing and is not reported.
    std::vector<double> sums(3, 0);
    for (const auto &fields :
         testsupport::DbfPeerRecords("dbf", fs::ToNative(host->Table("FIX").FileName())))
      if (returns.count(fields[0] + "|" + fields[1] + "|" + fields[2]))
        for (std::size_t i = 0; i < 2; ++i)
          sums[i] += std::strtod(fields[5 + i].c_str(), nullptr);
    sums[2] = sums[0] + sums[1];
    return sums;
  }

  // Members are destroyed in reverse order, so the host closes its tables before the temporary
  // folder goes. Keep dir declared ahead of host.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(SelectiveSumTest, EachChoiceAddsItsUnitsAndTheSumsMatchThePeer) {
  struct Case {
    const char *name;
    totals::TSelectiveSumOption option;
    std::vector<std::string> selected; // January records "<code>|<type>"
    std::set<std::string> returns;     // "<period>|<code>|<type>" summed
    std::size_t added;                 // units added (C's January too)
  };
  // Options are filled by position: chosen-units flag, chosen records, filter, first and last
  // period, reports, unit code, unit name. In the first case four base units over two periods make
  // 8 added units but 7 returns, as C has none in January.
  const Case cases[] = {
      // Summary units never, C's January without a FIX record adds none.
      {"every base unit of the range",
       {false, {}, "", 0, 1, "FIX;VAR", "R", ""},
       {},
       {"202401--|A|0", "202401--|B|0", "202401--|D|0", "202402--|A|0", "202402--|B|0",
        "202402--|C|0", "202402--|D|0"},
       8},
      // Sizes: A 1, B 2, C 0, D 1.
      {"filtered",
       {false, {}, "B3>=1", 1, 1, "FIX", "R", ""},
       {},
       {"202402--|A|0", "202402--|B|0", "202402--|D|0"},
       3},
      {"chosen units whatever their type",
       {true, {}, "", 0, 0, "FIX;VAR", "R", ""},
       {"R|9", "A|0"},
       {"202401--|R|9", "202401--|A|0"},
       2},
      {"a period without records", {false, {}, "", 2, 2, "FIX", "R", ""}, {}, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on a newly built task, so nothing is carried over from the sums of the case
    // before.
    SetUp();
    // The built task has periods 0 and 1. This one becomes index 2 and has no records, which the
    // last case needs.
    host->task->BbqList.Add("202403--");
    totals::TSelectiveSumOption option = c.option;
    // "R|9" is cut into code "R" and type "9" at fixed places, which works for codes of one
    // letter.
    for (const std::string &unit : c.selected)
      option.SelectedUnits.push_back(UnitRecord("202401--", unit.substr(0, 1), unit.substr(2)));
    testsupport::StopProgress progress;
    totals::TSelectiveSum sum(*host->calc, &progress);
    sum.Run(option);
    // VAR is asked for in two of the cases but gets no entry here. Its rows go to a table of their
    // own, which the next test reads.
    ASSERT_EQ(sum.Results.size(), 1u);
    const totals::TSelectiveSumReport &fix = sum.Results[0];
    ASSERT_EQ(fix.Cells.size(), 3u); // the text takes no part
    const std::vector<double> expected = PeerSums(c.returns);
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_NEAR(static_cast<double>(fix.Sums[i]), expected[i], 1e-6) << i;
    EXPECT_EQ(sum.Added.size(), c.added);
  }
}

TEST_F(SelectiveSumTest, VariableLengthRowsOfTheAddedUnitsGoToTheTotalsTable) {
  totals::TSelectiveSum sum(*host->calc, nullptr);
  sum.Run({false, {}, "", 0, 0, "FIX;VAR", "R", ""});
  const std::string hz = host->task->Paths().DataSetPath() + "Hz_VAR.Dbf";
  // The order of the rows does not matter, but a row written twice would still be noticed.
  std::multiset<std::string> rows;
  for (const auto &fields : testsupport::DbfPeerRecords("dbf", fs::ToNative(hz))) {
    // Each row is filed under the period and the summary unit R of type 9, not under the unit it
    // came from.
    EXPECT_EQ(fields[0] + fields[1] + fields[2], "202401--R9");
    rows.insert(fields[6] + "=" + fields[7]);
  }
  // C1 is present although C has no FIX record in January: the unit is added all the same and its
  // VAR row counts. The rows of R and S, 82 and 83, stay out.
  EXPECT_EQ(rows,
            (std::multiset<std::string>{"A1=65.0000", "B1=66.0000", "C1=67.0000", "D1=68.0000"}));
}

TEST_F(SelectiveSumTest, SumsAreShownInTheCellsAndOtherReportsShowNothing) {
  totals::TSelectiveSum sum(*host->calc, nullptr);
  const totals::TSelectiveSumOption option{false, {}, "", 1, 1, "FIX", "R", "选择汇总结果"};
  sum.Run(option);
  // Showing works on what Run has summed, so it comes second and is given the same option.
  sum.ShowInCells(option);
  const std::vector<double> expected =
      PeerSums({"202402--|A|0", "202402--|B|0", "202402--|C|0", "202402--|D|0"});
  calc::TCalcReport &fix = host->Report("FIX");
  // A summary unit's totals cells keep their sums: B5 holds the sum of
  // the stored B5 values, not B2+B3.
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_NEAR(
        std::strtod(fix.DataCellByField("B" + std::to_string(i + 2))->ValueText.c_str(), nullptr),
        expected[i], 1e-6)
        << i;
  // Adding up the stored zeros gives 0. A recalculated B5 would show 1009.00 + 202.00 = 1211.00.
  EXPECT_EQ(fix.DataCellByField("B5")->ValueText, "0");
  // The task is built with 7.00 here for every unit, so an empty cell shows that a report outside
  // the sum does not keep a stored value on show.
  EXPECT_EQ(host->Report("OTHER").DataCellByField("B2")->ValueText, "");
}

TEST_F(SelectiveSumTest, AStopShowsNoSumsAndAProtectedTaskIsRefused) {
  testsupport::StopProgress progress;
  progress.stopAt = 2;
  totals::TSelectiveSum sum(*host->calc, &progress);
  EXPECT_THROW(sum.Run({false, {}, "", 0, 1, "FIX;VAR", "R", ""}), rtl::ECancelException);
  // The stopped run leaves no rows in the totals table, although VAR was among its reports.
  EXPECT_TRUE(testsupport::DbfPeerRecords(
                  "dbf", fs::ToNative(host->task->Paths().DataSetPath() + "Hz_VAR.Dbf"))
                  .empty());
  host->task->Options().InProtect = true;
  EXPECT_THROW(sum.Run({false, {}, "", 0, 1, "FIX", "R", ""}), rtl::Exception);
  // Protection is lifted so that the next refusal can come from the empty report list alone.
  host->task->Options().InProtect = false;
  // The message itself is compared, which EXPECT_THROW cannot do. ADD_FAILURE covers the case that
  // Run returns without throwing.
  try {
    sum.Run({false, {}, "", 0, 1, "", "R", ""});
    ADD_FAILURE() << "ran";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, totals::SelectiveNoReportText);
  }
}

} // namespace
