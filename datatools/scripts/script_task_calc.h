// The calculation an update script's formulas are compiled and evaluated
// with in its source task: the one the task already has (the open task's),
// or one made here over the task's report tables for a task that a window
// opened. Formulas read the returns' stored values through the task's own
// tables (never a text built from them), at the return they are asked for.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/xbase/code4.h"

namespace calc {
class TFormulaCompiler;
class TTaskCalc;
class TTaskReportTables;
} // namespace calc

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace datatools {

class TScriptTaskCalc {
public:
  explicit TScriptTaskCalc(taskmodel::TTask &task);
  // A data set chosen by UseDataSet is left for the one the task had.
  ~TScriptTaskCalc();
  TScriptTaskCalc(const TScriptTaskCalc &) = delete;
  TScriptTaskCalc &operator=(const TScriptTaskCalc &) = delete;

  calc::TTaskCalc &Calc() { return *calc_; }
  // The compiled form of the text on the report; empty when it does not
  // compile.
  std::string Compile(taskmodel::TReport &report, const std::string &text);
  // Formulas read the tables of the set from now on. The calculation of
  // an open task (not made here) reads its current set only: another set
  // raises.
  void UseDataSet(const std::string &set);
  // Runs `read` with formulas reading the return of the period, unit code
  // and type; false when the unit list holds no record of it.
  bool AtReturn(const std::string &bbq, const std::string &unitId, const std::string &btype,
                const std::function<void()> &read);
  // The value of a compiled formula on the report at the return in force.
  std::string Evaluate(taskmodel::TReport &report, const std::string &compiled);

private:
  taskmodel::TTask &task_;
  calc::TTaskCalc *calc_ = nullptr;
  xbase::Code4 engine_;
  std::unique_ptr<calc::TFormulaCompiler> compiler_;
  std::unique_ptr<calc::TTaskReportTables> tables_;
  std::unique_ptr<calc::TTaskCalc> own_;
  std::string taskSet_; // the set the task had, when UseDataSet chose another
};

} // namespace datatools
