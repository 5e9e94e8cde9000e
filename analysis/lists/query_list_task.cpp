/*
 * Lets the list wizard and the list rebuild work on the runtime's task through IQueryListTask. The
 * adapter class passes grouping questions to a TTaskGroupBasis, looks reports up by name in the
 * task, and sends row and column changes through a TRpfRowColChange made for the report concerned.
 * The two free functions at the end wrap the interface's methods in lambdas and hand them to the
 * callback versions of the same work, so the rules for finding a source and compiling a group
 * exist once.
 */
#include "analysis/lists/query_list_task.h"

#include "analysis/lists/list_objects.h"
#include "analysis/sheets/rpf_row_col_change.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

void IQueryListTask::SelectedIndicators(std::vector<std::unique_ptr<taskmodel::TZb>> &list,
                                        const TRuleSet &rules) {
  (void)list;
  (void)rules;
}

namespace {

// Keeps only a reference to the calculation, which must outlive the adapter.
class TCalcQueryListTask : public IQueryListTask {
public:
  explicit TCalcQueryListTask(calc::TTaskCalc &calc) : calc_(calc), groups_(calc.Task(), calc) {}

  taskmodel::TCodeDictionary &CodeGroups() override { return groups_.CodeGroups(); }
  taskmodel::TReport *UnitReport() override { return groups_.UnitReport(); }
  std::string CompileQuiet(taskmodel::TReport &report, const std::string &expression) override {
    // Goes through the grouping helper, while CompileTitled asks the calculation directly and
    // passes a title along.
    return groups_.CompileQuiet(report, expression);
  }
  std::vector<taskmodel::TReport *> DataReports() override {
    return Reports(calc_.Task().DataReports);
  }
  std::vector<taskmodel::TReport *> AllReports() override {
    std::vector<taskmodel::TReport *> all = DataReports();
    for (taskmodel::TReport *other : Reports(calc_.Task().OtherReports))
      all.push_back(other);
    return all;
  }
  std::string UnitReportName() override { return calc_.Task().UnitReportName; }
  std::string UnitNameCell() override { return calc_.Task().UnitNameCell; }
  taskmodel::TReport *ReportByName(const std::string &name) override {
    return taskmodel::FileReportOf(calc_.Task(), name);
  }
  bool IsCalcItem(const std::string &name) override {
    return IsCalcItemReference(calc_.Task(), name);
  }
  std::string CompileTitled(taskmodel::TReport &report, const std::string &text,
                            const std::string &title) override {
    return calc_.CompileQuiet(report, text, title);
  }
  void SelectedIndicators(std::vector<std::unique_ptr<taskmodel::TZb>> &list,
                          const TRuleSet &rules) override {
    SelectedCellsAsIndicators(calc_.Task(), list, rules);
  }
  void InsertColumns(taskmodel::TReport &report, int position, bool before, int count) override {
    // The columns' counterpart of InsertRows carries the name ShiftLines in the change object.
    Changes(report).ShiftLines(position, before, count);
  }
  void DeleteColumns(taskmodel::TReport &report, int position, int count) override {
    Changes(report).DeleteColumns(position, count);
  }
  void InsertRows(taskmodel::TReport &report, int position, bool before, int count) override {
    Changes(report).InsertRows(position, before, count);
  }
  void DeleteRows(taskmodel::TReport &report, int position, int count) override {
    Changes(report).DeleteRows(position, count);
  }
  const taskmodel::TTaskHeader &TaskHeader() override { return calc_.Task(); }
  calc::TTaskCalc *Calc() override { return &calc_; }

private:
  std::vector<taskmodel::TReport *> Reports(const taskmodel::TReportList &names) {
    std::vector<taskmodel::TReport *> reports;
    // A name for which no report is found is skipped, so the result may be shorter than the name
    // list but holds no nullptr.
    for (int i = 0; i < names.Count(); ++i)
      if (taskmodel::TReport *report = taskmodel::FileReportOf(calc_.Task(), names.Name(i)))
        reports.push_back(report);
    return reports;
  }
  TRpfRowColChange Changes(taskmodel::TReport &report) {
    // Structural changes need the calculation's own kind of report. Any other kind raises an
    // exception here, before a row or column has been touched.
    auto *own = dynamic_cast<calc::TCalcReport *>(&report);
    if (!own)
      throw rtl::Exception("报表" + report.Name + "没有计算环境");
    // A new change object is made for each call and lives only for that one change.
    return TRpfRowColChange(calc_, *own);
  }

  calc::TTaskCalc &calc_;
  TTaskGroupBasis groups_;
};

} // namespace

std::unique_ptr<IQueryListTask> CalcQueryListTask(calc::TTaskCalc &calc) {
  return std::make_unique<TCalcQueryListTask>(calc);
}

// A source already named in planarRpf is kept. Otherwise the indicators, if there are any, are
// used to find one, which may be written back to planarRpf. When it is still empty the unit report
// is taken, and the result is nullptr if no report has that name.
taskmodel::TReport *ResolveListSource(IQueryListTask &task, const taskmodel::TReport &report,
                                      const std::vector<std::string> &indicators,
                                      std::string &planarRpf) {
  if (planarRpf.empty() && !indicators.empty())
    ResolvePlanarSource([&task](const std::string &name) { return task.ReportByName(name); },
                        [&task](const std::string &name) { return task.IsCalcItem(name); }, report,
                        indicators, planarRpf);
  return task.ReportByName(planarRpf.empty() ? task.UnitReportName() : planarRpf);
}

std::string CompileGroupExp(IQueryListTask &task, taskmodel::TReport &source,
                            taskmodel::TGroupDefCell &group) {
  // The lambda as first argument selects the overload that takes a compiler callback; passing the
  // task again would make this function call itself.
  return CompileGroupExp(
      [&task](taskmodel::TReport &report, const std::string &text, const std::string &title) {
        return task.CompileTitled(report, text, title);
      },
      source, group);
}

} // namespace analysis
