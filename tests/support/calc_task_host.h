// A task folder opened the way the runtime opens it to calculate: every
// report a calculating report, the report tables of the task's data set,
// and the task's calculation and checks over them. Tests and benchmarks
// that calculate make their folder with the builders and open it here.
// Header only: whoever includes it links calc.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "calc/audits/task_audit.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/path.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"

namespace testsupport {

class CalcTaskHost {
public:
  // Formula messages go to `sink`; a data set given is selected before the
  // tables are made.
  CalcTaskHost(const std::filesystem::path &folder, calc::IFormulaErrorSink *sink,
               const std::string &dataSet = {})
      : compiler(sink) {
    calc::InstallCalcReportFactory();
    task = std::make_unique<taskmodel::TTask>(&loader);
    try {
      task->OpenFolder(fs::FromNative(folder.string()), true);
    } catch (...) {
      taskmodel::SetReportFactory(nullptr);
      throw;
    }
    taskmodel::SetReportFactory(nullptr);
    if (!dataSet.empty())
      task->DataSets().SelectDataSet(dataSet);
    tables = std::make_unique<calc::TTaskReportTables>(*task, engine);
    calc = std::make_unique<calc::TTaskCalc>(*task, *tables, compiler);
    audit = std::make_unique<calc::TTaskAudit>(*calc);
  }
  // The calculation goes before the tables it works on, they before the
  // task.
  ~CalcTaskHost() {
    audit.reset();
    calc.reset();
    tables.reset();
    task.reset();
  }
  CalcTaskHost(const CalcTaskHost &) = delete;
  CalcTaskHost &operator=(const CalcTaskHost &) = delete;

  calc::TCalcReport &Report(const std::string &name) {
    return dynamic_cast<calc::TCalcReport &>(*taskmodel::FileReportOf(*task, name));
  }
  taskmodel::TRpDataset &Table(const std::string &report) {
    return tables->TableOf(Report(report))->Table();
  }

  taskmodel::TReportFileLoader loader;
  xbase::Code4 engine;
  calc::TFormulaCompiler compiler;
  std::unique_ptr<taskmodel::TTask> task;
  std::unique_ptr<calc::TTaskReportTables> tables;
  std::unique_ptr<calc::TTaskCalc> calc;
  std::unique_ptr<calc::TTaskAudit> audit;
};

} // namespace testsupport
