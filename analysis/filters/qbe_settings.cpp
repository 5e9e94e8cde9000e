/*
 * Moves query-by-example settings and items between the task's context and editable copies. The
 * settings object loads the check query when constructed and writes it back through Store, which
 * takes a condition only once it is blank or has compiled on the unit report to a logical result.
 * The confirmation object copies the item list, and its rows and toggles work on that copy by the
 * same zero-based index until Start replaces the task's list.
 */
#include "analysis/filters/qbe_settings.h"

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// The compiled condition on the unit report; the compiler's message raised
// when it does not compile.
std::string CompileQbeCondition(calc::TTaskCalc &calc, taskmodel::TReport &units,
                                const std::string &text) {
  calc::TFormulaCompiler &compiler = calc.Compiler();
  // While this scope lives the compiler raises its errors, so CheckCondition can return the
  // message as the refusal; the test below covers a failure that comes back as text.
  const calc::TFormulaCompiler::TRaiseModeScope raise(compiler);
  const std::string compiled =
      compiler.CompileFormulaText(&calc.Adapter(units), QbeConditionTitle, text);
  if (calc::IsFailedCompile(compiled))
    throw rtl::Exception(std::string(QbeConditionTitle) + "公式不合法:" + text);
  return compiled;
}

} // namespace

TQbeSettings::TQbeSettings(taskmodel::TTask &task, calc::TTaskCalc &calc)
    : task_(task), calc_(calc) {
  const taskmodel::TCheckQbe &stored = task.Context().CheckQbe;
  Condition = stored.Formula;
  // Only a join byte of 1 turns AndMode on; any other value, 2 say, loads as off, and Store then
  // writes it back as 0.
  AndMode = stored.JoinByte == 1;
  IncludeSummary = stored.WidenToTotals != 0;
}

std::string TQbeSettings::CheckCondition() const {
  const std::string text = rtl::Trim(Condition);
  if (text.empty())
    return std::string();
  taskmodel::TReport *units = taskmodel::FileReportOf(task_, task_.UnitReportName);
  if (!units)
    return NoUnitReportText;
  std::string compiled;
  try {
    compiled = CompileQbeCondition(calc_, *units, text);
  } catch (const rtl::Exception &e) {
    return e.Message;
  }
  // The first character of the compiled text tells the result type, L being logical; an empty text
  // would also be refused here.
  return compiled[0] == 'L' ? std::string() : QbeConditionNotLogicalText;
}

bool TQbeSettings::Store(std::string &refusal) {
  refusal = CheckCondition();
  if (!refusal.empty())
    return false;
  taskmodel::TCheckQbe &stored = task_.Context().CheckQbe;
  stored.Caption = stored.Formula = rtl::Trim(Condition);
  stored.JoinByte = AndMode ? 1 : 0;
  stored.WidenToTotals = IncludeSummary ? 1 : 0;
  return true;
}

// The join byte and the summary flag stay in the task, so the next settings object loads them with
// an empty condition.
void TQbeSettings::Leave() {
  Condition.clear();
  taskmodel::TCheckQbe &stored = task_.Context().CheckQbe;
  stored.Caption.clear();
  stored.Formula.clear();
}

TQbeConfirmation::TQbeConfirmation(taskmodel::TTask &task) : task_(task) {
  const taskmodel::TQBECollections &own = task.Context().QbeItems;
  for (int i = 0; i < own.Count(); ++i)
    items_.Add() = own.ItemAt(i);
  IncludeSummary = task.Context().CheckQbe.WidenToTotals != 0;
}

std::vector<TQbeConfirmation::TRow> TQbeConfirmation::Rows() const {
  taskmodel::TReport *units = taskmodel::FileReportOf(task_, task_.UnitReportName);
  std::vector<TRow> rows;
  for (int i = 0; i < items_.Count(); ++i) {
    const taskmodel::TQBEItem &item = items_.ItemAt(i);
    TRow row;
    row.Serial = std::to_string(i + 1);
    row.Execute = item.Execute;
    row.Indicator = item.CellName;
    // The detail name stays blank when there is no unit report or no such cell. The row is listed
    // all the same, since leaving one out would shift the indices the toggles take.
    if (units && !item.CellName.empty())
      if (const taskmodel::TDataCell *cell = units->DataCellByRef(item.CellName))
        row.DetailName = cell->DetailName;
    row.Formula = item.SourceText;
    row.And = !item.IsOr();
    rows.push_back(std::move(row));
  }
  return rows;
}

void TQbeConfirmation::ToggleExecute(int row) {
  if (row >= 0 && row < items_.Count())
    items_.ItemAt(row).Execute = !items_.ItemAt(row).Execute;
}

void TQbeConfirmation::ToggleJoin(int row) {
  if (row >= 0 && row < items_.Count())
    items_.ItemAt(row).SetOr(!items_.ItemAt(row).IsOr());
}

void TQbeConfirmation::Start() {
  taskmodel::TTaskContext &context = task_.Context();
  context.CheckQbe.WidenToTotals = IncludeSummary ? 1 : 0;
  // Items switched off are dropped from the task's query for good.
  context.QbeItems.Clear();
  for (int i = 0; i < items_.Count(); ++i)
    if (items_.ItemAt(i).Execute)
      context.QbeItems.Add() = items_.ItemAt(i);
}

} // namespace analysis
