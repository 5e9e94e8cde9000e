// List analysis runs over a built task, checked against rows and
// statistics the test makes itself from the tables as python3-dbf reads
// them: every unit's row in sort order, the top N with ties, the totals
// row over what is listed, percentage columns, and a unit name that would
// add a term if it were pasted into a formula.
#include "analysis/lists/list_run.h"
#include "analysis/lists/list_sort.h"
#include "analysis/lists/list_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "analysis/analysis_install.h"
#include "analysis/filters/filter_option.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/list_test_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using listtest::kListHostileName;
using listtest::kListPeriod;
using listtest::ListPeerUnit;
using listtest::ListTask;

class ListRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    folder = samples::builder::BuildTask(dir.path(), ListTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kListPeriod;
    host->task->RegInfo.UserId = "R";
    peer = listtest::ListPeerUnits(host->Table("FIX"));
    ASSERT_EQ(peer.size(), 8u);
    report = std::make_unique<taskmodel::TReport>(host->Report("UL").Task);
    report->Name = "LQ";
    report->Kind = taskmodel::rkList;
    report->AnalyseObj = std::make_unique<taskmodel::TListQuery>(report.get(), host->task.get());
  }
  void TearDown() override {
    report.reset();
    host.reset();
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }
  analysis::TFilterOption &Option() {
    return *dynamic_cast<analysis::TFilterOption *>(report->AnalyseObj->FilterOption());
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<taskmodel::TReport> report;
  std::vector<ListPeerUnit> peer;
};

TEST_F(ListRunTest, RowsTopNAndTotalsMatchTheTables) {
  struct Case {
    bool top;
    int n;
    bool descending;
  };
  const Case cases[] = {{false, 0, false}, {false, 0, true}, {true, 3, false}, {true, 2, true},
                        {true, 1, false},  {true, 0, true},  {true, 2, false}, {true, 3, true}};
  for (const Case &c : cases) {
    analysis::TListRunSpec spec;
    spec.Columns = {{"UL->B2", analysis::lmSum, false, 40, 0, false},
                    {"FIX->B2", analysis::lmSum, true, 14, 2, true},
                    {"FIX->B3", analysis::lmMax, true, 8, 0, true},
                    {"FIX->B2 / FIX->B3 * 100", analysis::lmPercent, true, 14, 2, true}};
    spec.SortColumns = {1};
    spec.Descending = c.descending;
    spec.ReturnTop = c.top;
    spec.ReturnRecords = c.n;
    const analysis::TListResult result =
        analysis::RunListStatistics(*host->calc, Option(), nullptr, spec);

    // The test's own list: sorted by income, cut to N with ties.
    const std::vector<listtest::ListPeerUnit> expected =
        listtest::ExpectedListUnits(peer, c.top, c.n, c.descending);
    ASSERT_EQ(result.Rows.size(), expected.size()) << c.n;
    // Incomes in list order; equal incomes may come in either order, so
    // rows are compared as sets.
    double income = 0, people = 0, most = 0;
    std::vector<std::pair<double, double>> got, want;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const ListPeerUnit &u = expected[i];
      EXPECT_DOUBLE_EQ(std::stod(result.Rows[i][1]), u.income) << i;
      got.emplace_back(std::stod(result.Rows[i][1]), std::stod(result.Rows[i][3]));
      want.emplace_back(u.income, std::stod(rtl::FloatToFixedText(100 * u.income / u.people, 2)));
      income += u.income;
      people += u.people;
      most = std::max(most, u.people);
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // Names are values, never formula text: each row names its own unit.
    std::vector<std::string> names, expectedNames;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      names.push_back(rtl::Trim(result.Rows[i][0]));
      expectedNames.push_back(expected[i].name);
    }
    // Equal incomes in a top list come in the order of inserting each
    // unit in walk order into the sorted list (ties at the cut too).
    if (c.top) {
      analysis::TListObjCalcItems inserted;
      inserted.TopCount = c.n;
      inserted.Ascending = !c.descending;
      for (std::size_t i = 0; i < peer.size(); ++i)
        inserted.Insert({analysis::MakeSortKey(rtl::FloatToFixedText(peer[i].income, 2), true, 14)},
                        static_cast<long>(i));
      inserted.Trim();
      std::vector<std::string> inOrder;
      for (const analysis::TListObjCalcItem &item : inserted.Items)
        inOrder.push_back(peer[static_cast<std::size_t>(item.RecNo)].name);
      if (c.descending)
        std::reverse(inOrder.begin(), inOrder.end());
      EXPECT_EQ(names, inOrder) << c.n;
    }
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);

    ASSERT_EQ(result.TotalsRow.size(), 4u);
    EXPECT_EQ(result.TotalsRow[0], "-");
    EXPECT_NEAR(std::stod(result.TotalsRow[1]), income, 1e-9) << c.n;
    EXPECT_DOUBLE_EQ(std::stod(result.TotalsRow[2]), most);
    EXPECT_NEAR(std::stod(result.TotalsRow[3]), 100 * income / people, 0.01);
  }
}

TEST_F(ListRunTest, BadIndicatorsStopTheRunWithTheirMessage) {
  analysis::TListRunSpec spec;
  spec.Columns = {{"FIX->B2 * FIX->B3", analysis::lmPercent}};
  EXPECT_THROW(
      {
        try {
          analysis::RunListStatistics(*host->calc, Option(), nullptr, spec);
        } catch (const rtl::Exception &e) {
          EXPECT_EQ(e.Message, "百分比指标:FIX->B2 * FIX->B3不正确!");
          throw;
        }
      },
      rtl::Exception);
  spec.Columns = {{"FIX->B2 +* 2"}};
  EXPECT_THROW(analysis::RunListStatistics(*host->calc, Option(), nullptr, spec), rtl::Exception);
}

} // namespace
