/*
 * Answers the plan editors' questions from a running task calculation by passing each one on to it
 * or to its task. The adapter keeps only a reference, so the calculation must outlive it.
 */
#include "analysis/initplans/plan_edit_task.h"

#include "calc/task/task_calc.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_files/task_prj.h"

namespace analysis {

const taskmodel::TCode *IPlanEditTask::CodeGroup(taskmodel::TReport &report,
                                                 const std::string &name) {
  // The cast gives nullptr both when the report has no such group and when what it returns is not
  // a TCode.
  return dynamic_cast<const taskmodel::TCode *>(report.CodeGroup(name));
}

namespace {

class TCalcPlanEditTask : public IPlanEditTask {
public:
  explicit TCalcPlanEditTask(calc::TTaskCalc &calc) : calc_(calc) {}
  std::string CompileQuiet(taskmodel::TReport &report, const std::string &text,
                           const std::string &title) override {
    return calc_.CompileQuiet(report, text, title);
  }
  std::vector<taskmodel::TRelTask> RelatedTasks() const override {
    return calc_.Task().RelatedTasks.Items;
  }
  std::string RelatedTaskFile(const std::string &alias) const override {
    return calc_.Task().Paths().RelatedTaskPath(alias);
  }
  std::vector<TTable> VarLenTables() const override {
    std::vector<TTable> tables;
    taskmodel::TTask &task = calc_.Task();
    // Reports that FileReportOf does not return are skipped, as are other kinds; the rest keep the
    // order of ReportNames.
    for (int i = 0; i < task.ReportNames.Count(); ++i)
      if (const taskmodel::TReport *own = taskmodel::FileReportOf(task, task.ReportNames[i]);
          own && own->Kind == taskmodel::rkPlanar)
        tables.push_back({own->Name, own->Alias});
    return tables;
  }

private:
  calc::TTaskCalc &calc_;
};

} // namespace

// The caller owns the adapter, not the calculation behind it.
std::unique_ptr<IPlanEditTask> CalcPlanEditTask(calc::TTaskCalc &calc) {
  return std::make_unique<TCalcPlanEditTask>(calc);
}

} // namespace analysis
