// The rules of the formula editor service, the evaluate dialog and the
// code-cell dialog, without a display.
//
// While a formula window waits for its user, other windows stay usable
// (the user picks cells on the report sheets), so other commands can run
// before the window's caller goes on. Two rules keep the caller's report
// alive: a command that would close the task or change its unit asks
// TaskChangeBlocked() first and refuses while a formula window is open,
// and whatever replaces or closes the task advances the task generation,
// so that a caller that still finds a changed generation on return drops
// the result instead of writing into a report that may be gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/task/task_calc.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace calc {

inline constexpr const char *FormulaWizardTitle = "公式定义向导--";
inline constexpr const char *EvaluateCaption = "公式求值";
inline constexpr const char *EvaluateWizardCaption = "公式计算";
inline constexpr const char *CodeCellWizardCaption = "代码表元向导";
inline constexpr const char *CodeCellOperators[] = {"=", "<>", ">", "<", ">=", "<="};

// --- Task-change guard --------------------------------------------------------------

// Marks a formula window as open for its lifetime.
class TFormulaWindowScope {
public:
  TFormulaWindowScope();
  ~TFormulaWindowScope();
  TFormulaWindowScope(const TFormulaWindowScope &) = delete;
  TFormulaWindowScope &operator=(const TFormulaWindowScope &) = delete;

private:
  std::uint64_t generation_;
  friend bool TaskChangedSince(const TFormulaWindowScope &scope);
};
// A formula window is open: closing the task or changing its unit must wait.
bool TaskChangeBlocked();
// Called by whatever closes or replaces the open task or its unit.
void AdvanceTaskGeneration();
// The task was closed or replaced since the scope began.
bool TaskChangedSince(const TFormulaWindowScope &scope);

// --- Formula editor ------------------------------------------------------------------

// Whether a formula of the compiled type letter may stand where `wanted`
// is asked: "*" takes any, an integer counts as a number.
bool FormulaTypeFits(char wanted, char compiled);

// --- Evaluate ----------------------------------------------------------------------------

// The value of the formula text on the report's current record, as the
// evaluate dialog shows it: empty when the text does not compile (the
// compiler reports why) or has no value; numbers with at most 5 decimals.
// The adjusted-value view is on during the evaluation when the task is
// balancing, and back as it was afterwards.
std::string EvaluateFormulaText(TTaskCalc &calc, taskmodel::TReport &report, std::string_view text);

// --- Code-cell wizard -------------------------------------------------------------------

struct TCodeCellChoice {
  std::string Caption;             // title + " " + qualified cell name
  bool CodeCell = false;           // values are codes of a code group
  std::vector<std::string> Values; // "code caption" lines, or the items
};
// The dialog's setup for the named cell; false (no dialog) for a missing
// cell, a label, a cell that is not of type C, or one that has neither a
// code group nor a list of items.
bool CodeCellChoiceFor(const taskmodel::TTask &task, const taskmodel::TReport &report,
                       std::string_view cellName, TCodeCellChoice &choice);
// The same with the code groups found by name (nullptr for none), for a
// task that is not a runtime task (the design program's).
using TCodeGroupLookup = std::function<const taskmodel::TCode *(std::string_view name)>;
bool CodeCellChoiceFor(const TCodeGroupLookup &codeGroups, const taskmodel::TReport &report,
                       std::string_view cellName, TCodeCellChoice &choice);
// The operator followed by the value: a code cell keeps the code before
// the first blank; a value not already quoted is put between double
// quotes; an empty value gives the operator alone.
std::string BuildCodeCellComparison(std::string_view op, std::string_view value, bool codeCell);

} // namespace calc
