// What the editors of code-group and other-table plans need of the task
// whose report they edit: formulas compiled quietly on the report, its code
// groups, its related tasks and its variable-length data tables. The
// runtime answers from its task calculation; the design program from its
// own task model (designer/formula/forms), so both use the same editors.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TCode;
class TReport;
struct TRelTask;
} // namespace taskmodel

namespace analysis {

class IPlanEditTask {
public:
  virtual ~IPlanEditTask() = default;
  // The code, or a failed one (calc::IsFailedCompile), no message shown.
  virtual std::string CompileQuiet(taskmodel::TReport &report, const std::string &text,
                                   const std::string &title) = 0;
  // The report's code group of that name; nullptr when none. The report's
  // own by default.
  virtual const taskmodel::TCode *CodeGroup(taskmodel::TReport &report, const std::string &name);
  virtual std::vector<taskmodel::TRelTask> RelatedTasks() const = 0;
  // The task file of a related task; empty when it is not to be found.
  virtual std::string RelatedTaskFile(const std::string &alias) const = 0;
  struct TTable {
    std::string Name, Alias;
  };
  // The task's variable-length data tables in the task's order.
  virtual std::vector<TTable> VarLenTables() const = 0;
};

// The runtime's: over the task calculation.
std::unique_ptr<IPlanEditTask> CalcPlanEditTask(calc::TTaskCalc &calc);

} // namespace analysis
