/*
 * Serves the task context's formula requests by finding the calculation's own report of the same
 * name and passing the work to the calculation. Evaluation and query tests go through
 * AtContextUnit, which sets the unit record, and then AtContextRow, which sets the row of a
 * variable-length table, before the given callback runs. The callback writes into a local already
 * holding the failing answer, so a position that cannot be reached needs no separate error path.
 * Building a query's cell list only tokenizes the compiled formula and needs no position.
 */
#include "calc/task/context_formula_engine.h"

#include <algorithm>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/trees/exp_value_provider.h"
#include "calc/trees/qbe_conditions.h"
#include "calc/task/task_calc.h"
#include "taskmodel/tables/report_context.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_table.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/report_file_loader.h"

namespace calc {

using taskmodel::TRpDataset;

namespace {

// A condition as the compiler stores it: a type letter, then tokens each
// after byte 1. Typed conditions never hold that byte.
bool ContextEngineIsCompiled(std::string_view condition) {
  return condition.size() >= 2 && condition[1] == kTokenSeparator;
}

} // namespace

taskmodel::TReport *TContextFormulaEngine::ReportOf(taskmodel::IContextReport &report) const {
  return taskmodel::FileReportOf(calc_.Task(), report.Name());
}

std::string TContextFormulaEngine::CompileQuiet(taskmodel::IContextReport &report,
                                                std::string_view caption, std::string_view text) {
  taskmodel::TReport *on = ReportOf(report);
  // An unknown report gives a text holding just kCompileAbort, not an empty one.
  return on ? calc_.CompileQuiet(*on, text, caption) : std::string(1, kCompileAbort);
}

std::string TContextFormulaEngine::Evaluate(taskmodel::IContextReport &report,
                                            std::string_view compiled) {
  taskmodel::TReport *on = ReportOf(report);
  std::string result(kAbortValue);
  if (on)
    AtContextUnit(report, [&] { result = calc_.EvaluateFormula(*on, compiled); });
  return result;
}

std::string TContextFormulaEngine::FormatResult(taskmodel::IContextReport &, char typeLetter,
                                                std::string_view result) {
  return FormatResultForCell(typeLetter, 8, result);
}

void TContextFormulaEngine::BuildCheckQueryCells(taskmodel::IContextReport &unitReport,
                                                 std::string_view formula) {
  // Cleared before the early returns, so a formula that fails to compile leaves no cells of the
  // one before.
  queryCells_.clear();
  taskmodel::TReport *on = ReportOf(unitReport);
  if (!on || formula.empty())
    return;
  const std::string compiled = calc_.CompileQuiet(*on, formula);
  if (IsFailedCompile(compiled))
    return;
  // Tokens are listed, not evaluated, so cells in both branches of an IF are found. Ranges and
  // conditional aggregates are items of other kinds and add nothing.
  for (const TExpItem &item : TokenizeCompiledFormula(calc_.Adapter(*on), compiled).Items) {
    auto *owner = dynamic_cast<TTaskFormulaReport *>(item.Report);
    if (item.Kind != TExpItem::Cell || !owner)
      continue;
    taskmodel::TDataCell *cell = owner->Report().DataCellByRef(item.CellName);
    if (cell && std::find(queryCells_.begin(), queryCells_.end(), cell) == queryCells_.end())
      queryCells_.push_back(cell);
  }
}

bool TContextFormulaEngine::EvaluateQueryCondition(taskmodel::IContextReport &report,
                                                   std::string_view condition) {
  taskmodel::TReport *on = ReportOf(report);
  if (!on)
    return false;
  std::string compiled(condition);
  // These words are no formulas: they skip the compiler and reach TQbeConditions as typed.
  const bool special =
      std::find(std::begin(taskmodel::QbeSpecialWords), std::end(taskmodel::QbeSpecialWords),
                condition) != std::end(taskmodel::QbeSpecialWords) ||
      condition == "INUSERLIST";
  if (!special && !ContextEngineIsCompiled(condition))
    compiled = calc_.CompileQuiet(*on, condition);
  // A condition that does not compile gives no tree, and an item without
  // one lets every unit through.
  if (!special && IsFailedCompile(compiled))
    return true;
  // A query run walks many units: the trees of one test are made for it
  // alone, so no tree outlives a report the calculation lets go of.
  TRpfExpValueProviders providers(calc_.Context());
  TQbeConditions conditions(providers, calc_.Context(), unitList_);
  bool matched = false;
  AtContextUnit(report, [&] { matched = conditions.Evaluate(calc_.Adapter(*on), compiled); });
  return matched;
}

bool TContextFormulaEngine::AtContextUnit(taskmodel::IContextReport &report,
                                          const std::function<void()> &run) {
  taskmodel::TReport *on = ReportOf(report);
  if (!on)
    return false;
  taskmodel::TTaskContext &context = calc_.Task().Context();
  // Values held in cells need no table position, so the callback runs at once.
  if (context.ValuesInCells) {
    run();
    return true;
  }
  const taskmodel::TCurrentKey key = context.EffectiveKey();
  // Without a unit there is no record to seek; only the row is set.
  if (key.UnitId.empty())
    return AtContextRow(report, *on, run);
  bool done = false;
  // The flag set inside carries AtContextRow's answer out, and stays false if the callback does
  // not run.
  calc_.ReadAtReturn(key, [&] { done = AtContextRow(report, *on, run); });
  return done;
}

bool TContextFormulaEngine::AtContextRow(taskmodel::IContextReport &report,
                                         taskmodel::TReport &on,
                                         const std::function<void()> &run) {
  taskmodel::TReportTable *table =
      taskmodel::IsVariableLengthKind(on.Kind) ? calc_.Tables().TableOf(on) : nullptr;
  if (!table || !table->IsOpen()) {
    run();
    return true;
  }
  auto *view = dynamic_cast<taskmodel::TReportContext *>(&report);
  // A report that is no TReportContext names no row and takes the same path as a negative row.
  const int row = view ? view->CurrentRow() : -1;
  TRpDataset &t = table->Table();
  // Declared before the first move, so it spans the callback and the early return alike.
  taskmodel::TRpPositionScope keep(t);
  if (row < 0) {
    // Whatever row the table stood on belongs to no unit of the query.
    t.GoEof();
  } else {
    const TReturnKey key = calc_.Context().CurrentKey();
    taskmodel::TCBUnitTable rows(t);
    const std::vector<long> records = taskmodel::UnitRowRecords(
        rows, calc_.Task().Context().MakeRecordKey(key.Period, key.UnitCode, key.UnitType));
    // The row counts from 0 within the unit's own records: with two records, row 2 is refused and
    // the callback does not run.
    if (static_cast<std::size_t>(row) >= records.size() ||
        !t.GotoBookmark(records[static_cast<std::size_t>(row)]))
      return false;
  }
  run();
  return true;
}

} // namespace calc
