// A list of the units of the list task (code, name, income, head count),
// made as the query-list wizard makes it and filled for the period, from
// which temporary indicator tables are made.
#pragma once

#include <memory>
#include <string_view>

#include "analysis/list_calc.h"
#include "analysis/lists/query_list_report.h"
#include "calc/task/task_calc.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/list_test_task.h"
#include "tests/support/calc_task_host.h"

namespace totalstest {

class TempzbListMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 6 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 14; }
};

// The list report (registered with the task) with its rows computed.
inline calc::TCalcReport &MakeTempzbUnitList(testsupport::CalcTaskHost &host) {
  host.task->Context().SetBbq(listtest::kListPeriod);
  auto query = std::make_unique<taskmodel::TListQuery>(nullptr, host.task.get());
  query->Redefined = true;
  analysis::TQueryListDefinition columns;
  columns.Columns = {{"ID()", "单位代码", 0},
                     {"UL->B2", "名称", 0},
                     {"FIX->B2", "收入", 0},
                     {"FIX->B3", "人数", 0}};
  const TempzbListMeasure measure;
  calc::TCalcReport &list =
      analysis::MakeQueryListReport(*host.calc, nullptr, std::move(query), columns, measure);
  analysis::CalcListAnalysis(*host.calc, list, host.calc->Tables().OpenListTable(list, true));
  return list;
}

} // namespace totalstest
