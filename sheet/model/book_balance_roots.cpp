/*
 * Finds the cells where rounding balance starts, in three passes: the cells named by
 * CollectAdjustCells are listed and marked, marks of cells reached as terms of another sum are
 * cleared, and the lists are cut down to what is still marked. Marks and visited cells are shared
 * by all reports, since a term may name a cell in another report.
 */
#include "sheet/model/book/book_balance_roots.h"

#include <set>
#include <string>
#include <utility>

#include "calc/compiler/formula_analysis.h"
#include "calc/task/task_eval_context.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/reports/report.h"

namespace sheet::model {

namespace {

// A cell by report and upper-case short name.
using BalanceCellKey = std::pair<const calc::IFormulaReport *, std::string>;

class BalanceRootSearch {
public:
  explicit BalanceRootSearch(calc::TTaskFormulaTask &task) : task_(task) {}

  void MarkRoot(calc::IFormulaReport &report, const std::string &name) {
    marked_.insert({&report, gbk::UpperCase(name)});
  }
  bool IsMarked(calc::IFormulaReport &report, const std::string &name) const {
    return marked_.count({&report, gbk::UpperCase(name)}) != 0;
  }

  // Every sum-only term below the cell stops being a root.
  void ClearRootMarksBelow(calc::IFormulaReport &report, const std::string &name) {
    const std::string upper = gbk::UpperCase(name);
    // A cell is expanded once across all starting cells, which also ends circles: with A1 = B1 +
    // C1 and B1 = A1 + D1, starting at A1 clears B1, then A1, and stops there.
    if (!visited_.insert({&report, upper}).second)
      return;
    const auto formula = report.CellCompiledFormula(upper);
    std::vector<std::string> terms;
    if (!formula || formula->empty() || !calc::CollectSumTerms(report, *formula, terms))
      return;
    for (std::string term : terms) {
      if (!term.empty() && term.front() == '-')
        term.erase(0, 1);
      calc::IFormulaReport *owner = &report;
      const std::size_t arrow = term.find("->");
      // A term such as -R2->B3 has lost its sign above and is split here into report R2 and cell
      // B3.
      if (arrow != std::string::npos) {
        owner = task_.FindReport(term.substr(0, arrow));
        term = term.substr(arrow + 2);
      }
      if (!owner || !calc::IsSumOnlyCell(*owner, term))
        continue;
      marked_.erase({owner, gbk::UpperCase(term)});
      ClearRootMarksBelow(*owner, term);
    }
  }

private:
  calc::TTaskFormulaTask &task_;
  std::set<BalanceCellKey> marked_;
  std::set<BalanceCellKey> visited_;
};

} // namespace

void FindBalanceRoots(calc::TTaskFormulaTask &task,
                      const std::vector<taskmodel::TReport *> &reports) {
  BalanceRootSearch search(task);
  for (taskmodel::TReport *report : reports) {
    calc::IFormulaReport &adapter = task.Of(*report);
    std::vector<std::string> names;
    calc::CollectAdjustCells(adapter, names, false);
    report->BalanceRoots.Clear();
    for (const std::string &name : names) {
      report->BalanceRoots.Add(name);
      search.MarkRoot(adapter, name);
    }
  }
  // Clearing waits until every report is marked, or a later mark could restore a cell already
  // cleared.
  for (taskmodel::TReport *report : reports)
    for (int i = 0; i < report->BalanceRoots.Count(); ++i)
      search.ClearRootMarksBelow(task.Of(*report), report->BalanceRoots[i]);
  for (taskmodel::TReport *report : reports) {
    calc::IFormulaReport &adapter = task.Of(*report);
    // Deleting from the end keeps the indexes still to be visited valid.
    for (int i = report->BalanceRoots.Count() - 1; i >= 0; --i)
      if (!search.IsMarked(adapter, report->BalanceRoots[i]))
        report->BalanceRoots.Delete(i);
    report->DefinitionChanged = true;
  }
}

} // namespace sheet::model
