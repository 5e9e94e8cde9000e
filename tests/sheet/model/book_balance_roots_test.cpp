// Rounding-balance roots: the top sums of each chain of sum-only cells,
// across reports, with sums that refer to each other in a circle.
#include <gtest/gtest.h>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "sheet/model/book/book_balance_roots.h"
#include "tests/support/temp_dir.h"

namespace sheet::model {
namespace {

std::vector<std::string> RootNames(const taskmodel::TReport &report) {
  std::vector<std::string> names;
  for (int i = 0; i < report.BalanceRoots.Count(); ++i)
    names.push_back(report.BalanceRoots[i]);
  return names;
}

samples::builder::BuiltReport BalanceReport(const std::string &name,
                                            const std::vector<std::string> &formulas) {
  samples::builder::BuiltReport report{name, name, taskmodel::rkFixed, {}, {}};
  for (const std::string &formula : formulas)
    report.rows.push_back({"项目", taskmodel::dtNumeric, 14, 2, formula, ""});
  return report;
}

TEST(BookBalanceRoots, OnlyTheTopSumsOfEachChainStayRoots) {
  testsupport::TempDir dir;
  samples::builder::BuiltTask spec;
  spec.name = "ROOTS";
  spec.caption = "舍位平衡";
  spec.reports = {
      {"DWXX", "单位", taskmodel::rkFixed, {{"单位名称", taskmodel::dtChar, 40, 0, "", ""}}, {}},
      // B4 is a sum, B5 subtracts it, B6 is no sum.
      BalanceReport("PH1", {"", "", "B2+B3", "B4-B2", "B2*2"}),
      // Takes PH1's top sum as a term.
      BalanceReport("PH2", {"PH1->B5+PH1->B2", ""}),
      // B2 and B3 add each other; B5 adds the circle's B2.
      BalanceReport("PH3", {"B3+B4", "B2+B4", "", "B2+B4"}),
      // Balance cells that are no sums.
      BalanceReport("PH4", {"", "B2*3"}),
  };
  const auto folder = samples::builder::BuildTask(dir.path(), spec);
  calc::InstallCalcReportFactory();
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task(&loader);
  task.OpenFolder(fs::FromNative(folder.string()), true);
  taskmodel::SetReportFactory(nullptr);
  std::vector<taskmodel::TReport *> reports;
  for (const char *name : {"PH1", "PH2", "PH3", "PH4"}) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, name);
    ASSERT_NE(report, nullptr);
    for (taskmodel::TDataCell *cell : report->DataCells)
      cell->IsUnitAdjust = true;
    report->BalanceRoots.Add("STALE");
    reports.push_back(report);
  }
  calc::TTaskFormulaTask formulaTask(task);
  FindBalanceRoots(formulaTask, reports);
  EXPECT_EQ(RootNames(*reports[0]), std::vector<std::string>{});
  EXPECT_EQ(RootNames(*reports[1]), std::vector<std::string>{"B2"});
  EXPECT_EQ(RootNames(*reports[2]), std::vector<std::string>{"B5"});
  EXPECT_EQ(RootNames(*reports[3]), std::vector<std::string>{});
  for (taskmodel::TReport *report : reports)
    EXPECT_TRUE(report->DefinitionChanged) << report->Name;
}

} // namespace
} // namespace sheet::model
