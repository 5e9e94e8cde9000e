// What the query-list wizard and the list report's rebuild need of the
// task they work in, so that both programs use them: the runtime answers
// from its task calculation (CalcQueryListTask), the design program from
// its own task and compiler. Column and row positions are 0-based; an
// insertion or deletion lets the task's formulas follow their cells.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/areas/indicator_rules.h"
#include "analysis/lists/group_basis.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TZb;
struct TTaskHeader;
} // namespace taskmodel

namespace analysis {

class IRangeTask;

class IQueryListTask : public IGroupBasisTask {
public:
  // The task's data reports in its order, the unit report among them.
  virtual std::vector<taskmodel::TReport *> DataReports() = 0;
  // Every report of the task: the data reports, then the others.
  virtual std::vector<taskmodel::TReport *> AllReports() = 0;
  virtual std::string UnitReportName() = 0;
  // The unit report's cell holding a unit's name.
  virtual std::string UnitNameCell() = 0;
  // A report of the task by name; nullptr when none.
  virtual taskmodel::TReport *ReportByName(const std::string &name) = 0;
  // Whether the name is one of the task's calculated indicators.
  virtual bool IsCalcItem(const std::string &name) = 0;
  // The compiled form, messages off; failed as calc::IsFailedCompile tells.
  virtual std::string CompileTitled(taskmodel::TReport &report, const std::string &text,
                                    const std::string &title) = 0;
  // The cells selected on the sheets as indicators, appended (a new list
  // starts with them). None by default.
  virtual void SelectedIndicators(std::vector<std::unique_ptr<taskmodel::TZb>> &list,
                                  const TRuleSet &rules);
  virtual void InsertColumns(taskmodel::TReport &report, int position, bool before, int count) = 0;
  virtual void DeleteColumns(taskmodel::TReport &report, int position, int count) = 0;
  // A position past the last row appends.
  virtual void InsertRows(taskmodel::TReport &report, int position, bool before, int count) = 0;
  virtual void DeleteRows(taskmodel::TReport &report, int position, int count) = 0;
  // The report's cells were rewritten in place: whoever shows them reads
  // them again.
  virtual void CellsChanged(taskmodel::TReport &report) { (void)report; }
  // The task's header, whose calculated indicators the indicator picker
  // offers.
  virtual const taskmodel::TTaskHeader &TaskHeader() = 0;
  // The runtime's calculation, which its analysis range needs; nullptr in
  // a task without one.
  virtual calc::TTaskCalc *Calc() { return nullptr; }
  // The analysis range dialog's task where there is no calculation;
  // nullptr when the range cannot be edited.
  virtual IRangeTask *RangeTask() { return nullptr; }
};

// The runtime's: over the task calculation.
std::unique_ptr<IQueryListTask> CalcQueryListTask(calc::TTaskCalc &calc);

// The report a list query reads, found over the task as ResolveListSource
// finds it over the runtime's task.
taskmodel::TReport *ResolveListSource(IQueryListTask &task, const taskmodel::TReport &report,
                                      const std::vector<std::string> &indicators,
                                      std::string &planarRpf);
// CompileGroupExp over the task's compiler.
std::string CompileGroupExp(IQueryListTask &task, taskmodel::TReport &source,
                            taskmodel::TGroupDefCell &group);

} // namespace analysis
