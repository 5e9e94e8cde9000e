// A task for chart tests, opened with its formula side: the access
// task's reports and a fixed report "SZ" of eight amounts.
#pragma once

#include <filesystem>
#include <string>

#include "tests/exchange/access_fixture.h"
#include "tests/support/calc_task_host.h"

namespace charttest {

using exchangetest::AccessPeriod1;

// A fixed report "SZ" of eight amounts 10, 20, ... 80 for unit 0001, a
// text cell, and the variable-length report "MX" of the access task.
inline samples::builder::BuiltTask ChartDrawTask() {
  samples::builder::BuiltTask task = exchangetest::AccessTask();
  samples::builder::BuiltReport sz{"SZ", "收支", taskmodel::rkFixed, {}, {}};
  for (int i = 0; i < 8; ++i)
    sz.rows.push_back({"项目" + std::to_string(i + 1), taskmodel::dtNumeric, 14, 2, "", ""});
  sz.rows.push_back({"说明", taskmodel::dtChar, 10, 0, "", ""});
  task.reports.push_back(sz);
  const auto values = task.values;
  task.values = [values](const samples::builder::BuiltReport &report,
                         const samples::builder::BuiltUnit &unit,
                         const std::string &bbq) -> std::vector<std::string> {
    if (report.name != "SZ")
      return values(report, unit, bbq);
    return {"10", "20", "30", "40", "50", "60", "70", "80", "abc"};
  };
  return task;
}

class ChartDrawSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &) override {}
};

// The task opened with its formula side, standing on unit 0001's first
// period.
class ChartDrawSession {
public:
  ChartDrawSession()
      : folder(samples::builder::BuildTask(dir.path(), ChartDrawTask())),
        host(folder, &sink, taskmodel::MainDataSetName), task(host.task.get()) {
    taskmodel::TTaskContext &context = task->Context();
    context.CurrentBbq = AccessPeriod1;
    context.CurrentUnitId = "0001";
    context.CurrentBtype = "0";
    for (const char *name : {"DWXX", "ZB", "SZ"})
      dynamic_cast<taskmodel::TFileTaskReport &>(*task->Reports().ReportByName(name))
          .Table()
          ->LoadRecord({AccessPeriod1, "0001", "0", "", ""});
  }
  testsupport::TempDir dir;
  std::filesystem::path folder;
  ChartDrawSink sink;
  testsupport::CalcTaskHost host;
  taskmodel::TTask *task;
};

// The first n amounts of SZ as indicators.
inline std::string ChartDrawNames(int n) {
  std::string names;
  for (int i = 0; i < n; ++i)
    names += "SZ->B" + std::to_string(i + 2) + "|";
  return names;
}

} // namespace charttest
