/*
 * Runs a list query: walks the filtered units of a source report, evaluates each column's formula
 * into a row, then orders the rows and adds up totals. Formulas are compiled once before the walk,
 * against the source the walk has settled on. During the walk rows are either all kept or, for a
 * sorted top-N list, offered to TTopListItems, which decides by key which are stored. Only after
 * the walk are the rows put in order and passed through the value buffer, so totals cover just the
 * rows listed.
 */
#include "analysis/lists/list_run.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "analysis/filters/filter_walk.h"
#include "analysis/lists/list_sort.h"
#include "analysis/lists/list_values.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

// Numerator and Denominator stay empty unless the column's method is lmPercent.
struct TListRunColumn {
  calc::TExpList Row;
  calc::TExpList Numerator;
  calc::TExpList Denominator;
};

// Keys runs parallel to the sort columns, the other vectors to the list columns. The parts of a
// column that is not a percentage stay 0.
struct TListRunRow {
  TKeys Keys;
  std::vector<std::string> Cells;
  std::vector<double> Numerators;
  std::vector<double> Denominators;
};

// Throws on the first formula that does not compile, which ends the run before any unit is walked.
calc::TExpList CompileListIndicator(calc::TTaskCalc &calc, taskmodel::TReport &source,
                                    const std::string &text) {
  const std::string title = IndicatorTitle + text;
  const std::string compiled = calc.CompileQuiet(source, text, title);
  if (calc::IsFailedCompile(compiled))
    throw rtl::Exception(title + "非法!");
  return calc::TokenizeCompiledFormula(calc.Adapter(source), compiled);
}

// Empty or non-numeric text counts as 0, so it never stops a sum.
double ListNumber(const std::string &text) {
  return rtl::StrToFloatDef(rtl::Trim(text), 0);
}

} // namespace

TListResult RunListStatistics(calc::TTaskCalc &calc, const TFilterOption &option,
                              taskmodel::TReport *source, const TListRunSpec &spec) {
  TFilterWalk walk(option, calc, source);
  walk.Prepare();
  taskmodel::TReport &from = walk.Source();
  const std::size_t count = spec.Columns.size();
  std::vector<TListRunColumn> columns(count);
  TValueBuffer buffer;
  for (std::size_t i = 0; i < count; ++i) {
    const TListColumn &column = spec.Columns[i];
    if (column.Method == lmPercent) {
      std::string numerator, denominator;
      SplitPercentIndicator(column.Indicator, numerator, denominator);
      columns[i].Row = CompileListIndicator(calc, from, PercentRowFormula(column.Indicator));
      columns[i].Numerator = CompileListIndicator(calc, from, numerator);
      columns[i].Denominator = CompileListIndicator(calc, from, denominator);
    } else {
      columns[i].Row = CompileListIndicator(calc, from, column.Indicator);
    }
    // One slot is added per column in column order, so slot i belongs to column i when the totals
    // are added up.
    buffer.AddIndicatorSlot(column.Method);
  }
  // A top-N limit without sort columns has no effect: every row is then listed.
  const bool sortMode = spec.ReturnTop && !spec.SortColumns.empty();
  // Without top-N every row, in walk order; with it the rows of the items
  // that may still be listed, by slot.
  std::vector<TListRunRow> rows;
  std::optional<TTopListItems> top;
  if (sortMode)
    top.emplace(spec.ReturnRecords, !spec.Descending);

  // The walk only reads: each return's cells are read once and kept while
  // the columns ask for them, its records found in step with the walk.
  calc::TTaskCalc::TBatchRunScope run(calc);
  // These point into `columns`, which was given its full size beforehand and must not be resized
  // while they are in use.
  std::vector<const calc::TExpList *> lists;
  for (const TListRunColumn &column : columns)
    for (const calc::TExpList *list : {&column.Row, &column.Numerator, &column.Denominator})
      lists.push_back(list);
  TWalkStepReads stepReads(calc, lists);
  TWalkListedRecords found(calc);
  auto *context = dynamic_cast<calc::TTaskEvalContext *>(&calc.Context());
  // Held as an optional because the context may be of another type; evaluation then goes on
  // without the kept cells.
  std::optional<calc::TTaskEvalContext::TKeptCellsScope> kept;
  if (context)
    kept.emplace(*context);
  walk.StepsOnlyRead = true;
  // The row being made: a row kept is copied from it, so that a row dropped
  // costs no memory of its own.
  TListRunRow row;
  // Needed at the start and after a row is moved into `rows`, which leaves the vectors without
  // usable contents. In top-N mode the row is copied instead and can be reused as it is, since
  // each step overwrites its cells, keys and percentage parts.
  const auto blankRow = [&row, count, &spec] {
    row.Cells.resize(count);
    row.Numerators.assign(count, 0);
    row.Denominators.assign(count, 0);
    row.Keys.resize(spec.SortColumns.size());
  };
  blankRow();
  walk.ForEachUnit([&](taskmodel::TReport &) {
    std::optional<calc::TTaskEvalContext::TBatchReturnScope> unit;
    if (context)
      unit.emplace(*context, walk.CurrentReturn());
    for (std::size_t i = 0; i < count; ++i) {
      const TListColumn &column = spec.Columns[i];
      std::string value = calc::FormatResultForCell(column.Numeric ? 'N' : 'C', column.Dec,
                                                    calc.EvaluateTokens(from, columns[i].Row));
      // An empty number is stored as 0 and counts as 0.
      if (column.Numeric)
        value = rtl::FloatToFixedText(ListNumber(value), column.Dec);
      row.Cells[i] = std::move(value);
      if (column.Method == lmPercent) {
        row.Numerators[i] = ListNumber(calc.EvaluateTokens(from, columns[i].Numerator));
        row.Denominators[i] = ListNumber(calc.EvaluateTokens(from, columns[i].Denominator));
      }
    }
    for (std::size_t k = 0; k < spec.SortColumns.size(); ++k) {
      // Keys are made from the formatted cell, so two values that give the same text at the
      // column's decimals tie on that key. A sort column outside the list throws through at().
      const std::size_t c = static_cast<std::size_t>(spec.SortColumns[k]);
      const TListColumn &column = spec.Columns.at(c);
      row.Keys[k] = MakeSortKey(row.Cells[c], column.Numeric, column.Width);
    }
    if (!sortMode) {
      rows.push_back(std::move(row));
      blankRow();
      return;
    }
    // No slot means the row cannot be listed and is dropped. Otherwise it replaces whatever the
    // slot held, and `rows` grows when the slot lies beyond its end.
    if (const std::optional<std::size_t> slot = top->Add(row.Keys)) {
      if (*slot >= rows.size())
        rows.resize(*slot + 1);
      rows[*slot] = row;
    }
  });

  // Pointers are safe to take only now, as `rows` could still move its elements while the walk was
  // adding to it.
  std::vector<const TListRunRow *> listed;
  if (sortMode) {
    for (const TListObjCalcItem &item : top->Trim())
      listed.push_back(&rows[static_cast<std::size_t>(item.RecNo)]);
  } else {
    for (const TListRunRow &each : rows)
      listed.push_back(&each);
    // Equal keys keep their walk order here.
    if (!spec.SortColumns.empty())
      std::stable_sort(listed.begin(), listed.end(),
                       [](const TListRunRow *a, const TListRunRow *b) {
                         return CompareKeys(a->Keys, b->Keys) < 0;
                       });
  }
  // Descending order is the ascending list reversed, so ties turn round as well: rows A and B with
  // equal keys come out as B, A. Without sort columns the walk order stands.
  if (spec.Descending && !spec.SortColumns.empty())
    std::reverse(listed.begin(), listed.end());

  TListResult result;
  TQueryValues totals(buffer);
  for (const TListRunRow *row : listed) {
    for (std::size_t i = 0; i < count; ++i) {
      // Numbers are read back from the cell text, so the totals add the values as listed, at the
      // column's decimals; text columns contribute 0.
      buffer.SetSlotValue(i, spec.Columns[i].Numeric ? ListNumber(row->Cells[i]) : 0);
      buffer.SetSlotParts(i, row->Numerators[i], row->Denominators[i]);
    }
    totals.AddFromBuffer();
    result.Rows.push_back(row->Cells);
  }
  if (spec.Totals)
    for (std::size_t i = 0; i < count; ++i) {
      const TListColumn &column = spec.Columns[i];
      result.TotalsRow.push_back(
          column.Numeric && column.AutoSum
              ? rtl::FloatToFixedText(static_cast<double>(totals.ValueAt(i)), column.Dec)
              : std::string(TotalsRowNoValue));
    }
  return result;
}

} // namespace analysis
