/*
 * Lets script formulas run on a source task, either through the calculation the task already
 * carries or through one owned here. The caller picks the data set, compiles on a report, then
 * evaluates inside the callback given to AtReturn, which sets the return the formulas read.
 */
#include "datatools/scripts/script_task_calc.h"

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"

namespace datatools {

TScriptTaskCalc::TScriptTaskCalc(taskmodel::TTask &task) : task_(task) {
  // A missing or different reader gives null, and the calculation is then built below.
  calc_ = dynamic_cast<calc::TTaskCalc *>(task.ReturnReader);
  if (calc_)
    return;
  compiler_ = std::make_unique<calc::TFormulaCompiler>(nullptr);
  tables_ = std::make_unique<calc::TTaskReportTables>(task, engine_);
  own_ = std::make_unique<calc::TTaskCalc>(task, *tables_, *compiler_);
  calc_ = own_.get();
}

TScriptTaskCalc::~TScriptTaskCalc() {
  if (!taskSet_.empty()) {
    try {
      task_.DataSets().SelectDataSet(taskSet_);
    } catch (const std::exception &) {
      // The task was opened for the copy alone and is freed with its
      // window: a set that no longer opens leaves nothing to show.
    }
  }
  // The calculation holds references to the tables, so it goes first.
  own_.reset();
  tables_.reset();
}

std::string TScriptTaskCalc::Compile(taskmodel::TReport &report, const std::string &text) {
  const std::string compiled = calc_->CompileQuiet(report, text);
  return calc::IsFailedCompile(compiled) ? std::string() : compiled;
}

void TScriptTaskCalc::UseDataSet(const std::string &set) {
  if (gbk::SameText(task_.DataSetName, set))
    return;
  if (!own_)
    throw rtl::Exception("源任务正在使用数据集" + task_.DataSetName + "，不能按公式复制数据集" +
                         set + "的数据！");
  // Only the first change is remembered: going from A to B to C still restores A.
  if (taskSet_.empty())
    taskSet_ = task_.DataSetName;
  task_.DataSets().SelectDataSet(set);
  // Tables opened under the previous set must not serve formulas of the new one.
  calc_->Tables().CloseAll();
}

bool TScriptTaskCalc::AtReturn(const std::string &bbq, const std::string &unitId,
                               const std::string &btype, const std::function<void()> &read) {
  return calc_->ReadAtReturn(taskmodel::TCurrentKey{bbq, unitId, {}, btype}, read);
}

std::string TScriptTaskCalc::Evaluate(taskmodel::TReport &report, const std::string &compiled) {
  return calc_->EvaluateFormula(report, compiled);
}

} // namespace datatools
