// A builder-made task opened for calculating (a unit list and a fixed
// sheet of four numeric rows) and a statistics sheet "AN" of the given
// size beside it with its analysis object, for the benches of the
// designer's analysis areas. Compiler messages are kept, not shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace designerbench {

class TQuietSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

struct TAnalysisSheetHost {
  testsupport::TempDir dir;
  TQuietSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<taskmodel::TReport> sheet;
};

inline void BuildAnalysisSheetHost(TAnalysisSheetHost &t, const std::string &taskName, int rows,
                                   int cols) {
  using namespace samples::builder;
  BuiltTask task;
  task.name = taskName;
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "收入表", taskmodel::rkFixed, {}, {}};
  for (int r = 0; r < 4; ++r)
    fix.rows.push_back({"项目" + std::to_string(r), taskmodel::dtNumeric, 14, 2});
  task.reports = {units, fix};
  task.units = {{"R", "总局", "", "9"}};
  task.periods = {"202401--"};
  task.values = [](const BuiltReport &, const BuiltUnit &, const std::string &) {
    return std::vector<std::string>();
  };
  t.host = std::make_unique<testsupport::CalcTaskHost>(BuildTask(t.dir.path(), task), &t.sink);
  t.sheet = std::make_unique<taskmodel::TReport>(t.host->Report("UL").Task);
  t.sheet->Name = "AN";
  t.sheet->Kind = taskmodel::rkFormatCalc;
  t.sheet->SetGridSize(rows, cols);
  t.sheet->AnalyseObj =
      taskmodel::CreateAnalysisObject(taskmodel::rkFormatCalc, t.sheet.get(), t.host->task.get());
}

} // namespace designerbench
