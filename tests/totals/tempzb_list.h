// A list of the units of the list task (code, name, income, head count),
// made as the query-list wizard makes it and filled for the period, from
// which temporary indicator tables are made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "analysis/analysis_install.h"
#include "analysis/lists/list_calc.h"
#include "analysis/lists/query_list_report.h"
#include "calc/task/task_calc.h"
#include "platform/fs/path.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/list_test_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace totalstest {

class TempzbListMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 6 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 14; }
};

// The list report (registered with the task) with its rows computed; the
// columns given or code, name, income and head count.
inline calc::TCalcReport &MakeTempzbUnitList(testsupport::CalcTaskHost &host,
                                             std::vector<analysis::TQueryListColumn> shown = {}) {
  host.task->Context().SetBbq(listtest::kListPeriod);
  auto query = std::make_unique<taskmodel::TListQuery>(nullptr, host.task.get());
  query->Redefined = true;
  analysis::TQueryListDefinition columns;
  columns.Columns = shown.empty() ? std::vector<analysis::TQueryListColumn>{{"ID()", "单位代码", 0},
                                                                            {"UL->B2", "名称", 0},
                                                                            {"FIX->B2", "收入", 0},
                                                                            {"FIX->B3", "人数", 0}}
                                  : std::move(shown);
  const TempzbListMeasure measure;
  calc::TCalcReport &list =
      analysis::MakeQueryListReport(*host.calc, nullptr, std::move(query), columns, measure);
  analysis::CalcListAnalysis(*host.calc, list, host.calc->Tables().OpenListTable(list, true));
  return list;
}

// The list task opened to calculate, the analysis part installed.
class TListTaskTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    calc::InstallCalcReportFactory();
    folder = samples::builder::BuildTask(dir.path(), listtest::ListTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    // The host takes the factory back after opening; made reports need it.
    calc::InstallCalcReportFactory();
  }
  void TearDown() override {
    host.reset();
    taskmodel::SetReportFactory(nullptr);
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }
  // The FIX record of the unit in the list's period: income, head count.
  std::vector<std::string> Fix(const std::string &code) {
    for (auto &f : testsupport::DbfPeerRecords("dbf", fs::ToNative(host->Table("FIX").FileName())))
      if (f.size() > 6 && f[0] == listtest::kListPeriod && f[1] == code && f[2] == "0")
        return {f[5], f[6]};
    return {};
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

} // namespace totalstest
