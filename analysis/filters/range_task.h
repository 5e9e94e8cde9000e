// What the analysis range dialog needs of the task whose range it edits:
// the named-filter library with its reports and quiet compile, the periods
// its choices offer, the folder of the analysis plans and the analysis
// reports "应用到..." reaches. The runtime answers from its task and
// calculation (TTaskRangeSource); the design program from its own task, so
// both open the same dialog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/filters/filter_manager.h"
#include "analysis/filters/filter_option.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {

class IRangeTask {
public:
  virtual ~IRangeTask() = default;
  // The library, the unit report and the reports by name, the quiet compile.
  virtual IFilterSource &Filters() = 0;
  // The period kind, the current period and the periods held.
  virtual TPeriodEnv Periods() = 0;
  // Where "AnalysisPlans.SYS" is kept.
  virtual std::string ResourceFolder() = 0;
  // The task's analysis reports in its order.
  virtual std::vector<taskmodel::TReport *> AnalysisReports() = 0;
  // A report whose range "应用到..." replaced: its definition is to be saved.
  virtual void RangeChanged(taskmodel::TReport &report) = 0;
};

class TTaskRangeSource : public IRangeTask {
public:
  TTaskRangeSource(taskmodel::TTask &task, calc::TTaskCalc &calc)
      : task_(task), filters_(task, calc) {}
  IFilterSource &Filters() override { return filters_; }
  TPeriodEnv Periods() override { return PeriodEnvOf(task_); }
  std::string ResourceFolder() override;
  std::vector<taskmodel::TReport *> AnalysisReports() override;
  void RangeChanged(taskmodel::TReport &report) override;

private:
  taskmodel::TTask &task_;
  TTaskFilterSource filters_;
};

} // namespace analysis
