// The formula side of an open task's context: what the task context asks
// of the formula engine (compiling and evaluating formulas on its reports,
// the query-by-example tests that reach beyond the unit record), done by
// the task's calculation (TTaskCalc) over its own report tables.
//
// The context walks the unit table of the task's reports; the calculation
// reads tables of its own. In table mode an evaluation therefore runs at
// the return of the unit record the context stands on (sought in the
// calculation's unit table, put back afterwards), and a row of a
// variable-length report that the context names is the row its table
// stands on for the evaluation; without a row named, such a report reads
// as having none. A unit record the calculation cannot find matches no
// query and evaluates to the abort value.
//
// Life cycle: TTaskCalc makes one for its task and installs it in the
// task's context while it lives. Nothing is kept between calls but the
// data cells of the last formula query built.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/context/task_context_model.h"

namespace taskmodel {
class TDataCell;
class TReport;
} // namespace taskmodel

namespace calc {

class IQbeUnitList;
class TTaskCalc;

class TContextFormulaEngine : public taskmodel::IContextFormulaEngine {
public:
  explicit TContextFormulaEngine(TTaskCalc &calc) : calc_(calc) {}

  std::string CompileQuiet(taskmodel::IContextReport &report, std::string_view caption,
                           std::string_view text) override;
  std::string Evaluate(taskmodel::IContextReport &report, std::string_view compiled) override;
  // Numbers rounded to eight decimals, trailing zeros dropped.
  std::string FormatResult(taskmodel::IContextReport &report, char typeLetter,
                           std::string_view result) override;
  void BuildCheckQueryCells(taskmodel::IContextReport &unitReport,
                            std::string_view formula) override;
  // A condition that is no compiled formula (typed as it is) is compiled
  // on the report first.
  bool EvaluateQueryCondition(taskmodel::IContextReport &report,
                              std::string_view condition) override;

  // The data cells the last formula query reads, each once, in order of
  // first mention.
  const std::vector<taskmodel::TDataCell *> &QueryCells() const { return queryCells_; }
  // The task's list of units for "USERLIST" and "INUSERLIST"; without one
  // they accept no unit.
  void SetUnitList(IQbeUnitList *list) { unitList_ = list; }

private:
  taskmodel::TReport *ReportOf(taskmodel::IContextReport &report) const;
  // Runs `run` with formulas reading the unit record (and row) the context
  // stands on; false when the calculation cannot stand there.
  bool AtContextUnit(taskmodel::IContextReport &report, const std::function<void()> &run);
  bool AtContextRow(taskmodel::IContextReport &report, taskmodel::TReport &on,
                    const std::function<void()> &run);

  TTaskCalc &calc_;
  IQbeUnitList *unitList_ = nullptr;
  std::vector<taskmodel::TDataCell *> queryCells_;
};

} // namespace calc
