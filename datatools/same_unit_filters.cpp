/*
 * Narrows suspected same-unit tuples by comparing filter formulas between neighbouring periods.
 * SameBbhFilterRefusal checks a filter as it is edited, and CompileUnitFormula gives compiled text
 * whose first character is the type letter used by later steps. TaskFilterEvaluator builds the
 * function that ComputeFilterValues calls to store each unit's values. PruneByFilters must run
 * after that, because it deletes tuples whose units have no values.
 */
#include "datatools/same_unit_filters.h"

#include <cmath>

#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_model.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_report_seam.h"
#include "taskmodel/task/task_reports.h"

namespace datatools {

namespace {

bool FilterTypeIsNumeric(char type) {
  return type == 'I' || type == 'N';
}

// A first byte below the space marks a failed compile. The unsigned cast matters where char is
// signed: bytes from 0x80 up would otherwise be negative and look like failures.
bool FilterCompiledOk(const std::string &compiled) {
  return !compiled.empty() && static_cast<unsigned char>(compiled[0]) >= ' ';
}

std::string FilterMessage(const char *format, const std::string &a, const std::string &b = {}) {
  std::string text = format;
  for (const std::string *value : {&a, &b}) {
    const std::size_t at = text.find("%s");
    if (at == std::string::npos)
      break;
    text.replace(at, 2, *value);
  }
  return text;
}

taskmodel::IContextReport *FilterUnitReport(taskmodel::TTask &task) {
  taskmodel::TTaskReport *report = task.Reports().UnitReport();
  return report ? report->ContextReport() : nullptr;
}

} // namespace

bool FilterValueMatches(const TSameBbhFilter &filter, const std::string &current,
                        const std::string &previous) {
  // The type comes from the current formula alone. An empty one gives type 0, which reaches the
  // exception below.
  const char type = filter.CurrentCompiled.empty() ? 0 : filter.CurrentCompiled[0];
  if (FilterTypeIsNumeric(type)) {
    double a = 0, b = 0;
    // Text that is not a number never matches, even when both sides hold the same text.
    if (!rtl::TryStrToFloat(rtl::Trim(current), a) || !rtl::TryStrToFloat(rtl::Trim(previous), b))
      return false;
    // The limit is inclusive: 100 and 100.5 match at a tolerance of 0.5, and a tolerance of 0 asks
    // for equal numbers.
    return std::fabs(a - b) <= filter.Tolerance;
  }
  switch (type) {
  case 'C':
  case 'M':
  case 'D':
  case 'T':
    return current == previous;
  case 'L':
    return gbk::SameText(current, previous);
  default:
    throw rtl::Exception("compare not surported type \"" + std::string(1, type) + "\"!");
  }
}

void ComputeFilterValues(TSameBbqUsers &users, const TFilterEvaluator &evaluate,
                         lib::IProgress *progress) {
  if (progress)
    progress->SetMessage("根据筛选指标计算同户指标...");
  for (std::size_t p = 0; p < users.Lists.size(); ++p)
    for (TBbqUser &unit : users.Lists[p]) {
      lib::StepProgress(progress);
      // Cleared first because the evaluator appends; a second run would otherwise double the
      // values.
      unit.CurrentValues.clear();
      unit.PreviousValues.clear();
      unit.HasValues = evaluate(p, unit, unit.CurrentValues, unit.PreviousValues);
    }
}

void PruneByFilters(const TSameBbhOption &option, TSameBbqUsers &suspected,
                    lib::IProgress *progress) {
  if (option.Filters.empty())
    return;
  if (progress)
    progress->SetMessage("根据筛选指标查找疑似同户...");
  const std::size_t filters = option.Filters.size();
  // An evaluation that failed halfway can leave some values behind, so both the flag and the two
  // sizes are checked before anything is indexed.
  auto valued = [filters](const TBbqUser &unit) {
    return unit.HasValues && unit.CurrentValues.size() == filters &&
           unit.PreviousValues.size() == filters;
  };
  // A period closes with what the next one opens with: neighbours are
  // compared, not the earliest period with every later one.
  for (std::size_t n = suspected.TupleCount(); n-- > 0;) {
    // Runs from the last tuple to the first, so a deletion does not shift those still to be
    // visited. Index n names the same tuple in every period's list.
    bool agree = valued(suspected.Lists.front()[n]);
    for (std::size_t p = 1; agree && p < suspected.Lists.size(); ++p) {
      lib::StepProgress(progress);
      const TBbqUser &earlier = suspected.Lists[p - 1][n];
      const TBbqUser &later = suspected.Lists[p][n];
      agree = valued(later);
      // With current values 10, 20, 30 and previous values 5, 10, 20 over three periods, 10 meets
      // 10 and 20 meets 20, so the tuple stays. The first period's 5 has nothing before it and is
      // not compared.
      for (std::size_t i = 0; agree && i < filters; ++i)
        agree = FilterValueMatches(option.Filters[i], earlier.CurrentValues[i],
                                   later.PreviousValues[i]);
    }
    if (!agree)
      suspected.DeleteTuple(n);
  }
}

// Returns empty both for a failed compile and when the engine or the unit report is missing, so a
// caller has one failure to test for.
std::string CompileUnitFormula(taskmodel::TTask &task, const std::string &text) {
  taskmodel::IContextFormulaEngine *engine = task.Context().FormulaEngine();
  taskmodel::IContextReport *report = FilterUnitReport(task);
  if (!engine || !report)
    return {};
  const std::string compiled = engine->CompileQuiet(*report, "", text);
  return FilterCompiledOk(compiled) ? compiled : std::string();
}

TFilterEvaluator TaskFilterEvaluator(taskmodel::TTask &task,
                                     const std::vector<TSameBbhFilter> &filters) {
  taskmodel::IContextFormulaEngine *engine = task.Context().FormulaEngine();
  taskmodel::IContextReport *report = FilterUnitReport(task);
  if (!engine || !report || !report->Table())
    throw rtl::Exception(FilterValuesUnavailableText);
  taskmodel::TTaskContext &context = task.Context();
  // The evaluator keeps pointers to the engine and report and references to the context and
  // filters, so it must not outlive them. It ignores the list index: the record number alone finds
  // the unit in the one table.
  return [engine, report, &context, &filters](std::size_t, const TBbqUser &unit,
                                              std::vector<std::string> &current,
                                              std::vector<std::string> &previous) {
    // Formulas read the unit and period of the record the table stands on,
    // not the window's current unit.
    auto fromTable = context.WithValuesInCells(false);
    taskmodel::IUnitTable &table = *report->Table();
    taskmodel::TTablePositionScope keep(table);
    if (!table.GotoRecNo(unit.RecNo))
      return false;
    for (const TSameBbhFilter &filter : filters) {
      const std::string now = engine->Evaluate(*report, filter.CurrentCompiled);
      const std::string before = engine->Evaluate(*report, filter.PreviousCompiled);
      // One failed formula rejects the whole unit. Values already appended remain, but the false
      // result becomes HasValues and keeps them out of the comparison.
      if (now == std::string(1, taskmodel::EvalErrorMark) ||
          before == std::string(1, taskmodel::EvalErrorMark))
        return false;
      current.push_back(now);
      previous.push_back(before);
    }
    return true;
  };
}

// Returns the first refusal, or empty text when the filter is acceptable. The cheap text checks
// come before the compile calls. An edited index of -1 excludes no filter from the name check,
// while a real index lets a filter keep its own name.
std::string SameBbhFilterRefusal(const std::vector<TSameBbhFilter> &filters, int edited,
                                 const std::string &name, const std::string &current,
                                 const std::string &previous, const std::string &tolerance,
                                 const std::function<std::string(const std::string &)> &compile) {
  const std::string trimmed = rtl::Trim(name);
  if (trimmed.empty())
    return FilterNameEmptyText;
  // Names are one in any case: "删除" finds a filter by its name so.
  for (std::size_t i = 0; i < filters.size(); ++i)
    if (static_cast<int>(i) != edited && gbk::SameText(rtl::Trim(filters[i].Name), trimmed))
      return FilterMessage(FilterNameTakenText, name);
  if (rtl::Trim(current).empty())
    return CurrentFormulaEmptyText;
  if (rtl::Trim(previous).empty())
    return PreviousFormulaEmptyText;
  const std::string now = compile(current);
  if (!FilterCompiledOk(now))
    return CurrentFormulaInvalidText;
  const std::string before = compile(previous);
  if (!FilterCompiledOk(before))
    return PreviousFormulaInvalidText;
  const bool numeric = FilterTypeIsNumeric(now[0]);
  if (now[0] != before[0] && !(numeric && FilterTypeIsNumeric(before[0])))
    return FilterMessage(FilterTypesDifferText, std::string(1, now[0]), std::string(1, before[0]));
  // A tolerance has a meaning for numeric filters only: there it must be a number, and for other
  // types it must be blank.
  const std::string value = rtl::Trim(tolerance);
  double number = 0;
  if (numeric && value.empty())
    return ToleranceNeededText;
  if (numeric && !rtl::TryStrToFloat(value, number))
    return ToleranceNotNumberText;
  if (!numeric && !value.empty())
    return ToleranceNotAllowedText;
  return {};
}

} // namespace datatools
