/*
 * Keeps two counters that guard the open task, and turns formula text and cells into what the
 * formula dialogs show or insert. A scope object raises openFormulaWindows while it lives and
 * remembers the generation it began with. A command can thus ask beforehand whether to wait, and a
 * window can ask afterwards whether its task was replaced.
 */
#include "calc/views/formula_windows_model.h"

#include "calc/eval/formula_eval.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/text/text_routines.h"

namespace calc {

namespace {

// Main thread only, as every window.
int openFormulaWindows = 0;
std::uint64_t taskGeneration = 0;

} // namespace

TFormulaWindowScope::TFormulaWindowScope() : generation_(taskGeneration) {
  // A count and not a flag, so windows may overlap: when one of two closes, 1 is left and the task
  // stays blocked.
  ++openFormulaWindows;
}

TFormulaWindowScope::~TFormulaWindowScope() {
  --openFormulaWindows;
}

bool TaskChangeBlocked() {
  return openFormulaWindows > 0;
}

void AdvanceTaskGeneration() {
  ++taskGeneration;
}

bool TaskChangedSince(const TFormulaWindowScope &scope) {
  return scope.generation_ != taskGeneration;
}

bool FormulaTypeFits(char wanted, char compiled) {
  if (wanted == '*')
    return true;
  const auto numeric = [](char c) { return c == 'I' ? 'N' : c; };
  return numeric(wanted) == numeric(compiled);
}

std::string EvaluateFormulaText(TTaskCalc &calc, taskmodel::TReport &report,
                                std::string_view text) {
  TTaskFormulaReport &adapter = calc.Adapter(report);
  const std::string compiled = calc.Compiler().CompileFormulaText(&adapter, "", rtl::Trim(text));
  if (compiled.empty())
    return {};
  const TExpList tokens = TokenizeCompiledFormula(adapter, compiled);
  taskmodel::TTaskContext &context = calc.Task().Context();
  // Must be a named local: a temporary would end with this statement, before EvaluateTokens runs.
  // The OR leaves a view that is already on switched on.
  const auto view =
      context.WithAdjustedValueView(context.AdjustedValueView || context.BalanceState != 0);
  const std::string value = calc.EvaluateTokens(report, tokens);
  return value.empty() ? std::string() : FormatResultForCell(compiled[0], 5, value);
}

bool CodeCellChoiceFor(const taskmodel::TTask &task, const taskmodel::TReport &report,
                       std::string_view cellName, TCodeCellChoice &choice) {
  return CodeCellChoiceFor(
      [&task](std::string_view name) -> const taskmodel::TCode * {
        return task.LookupCodeGroup(name);
      },
      report, cellName, choice);
}

bool CodeCellChoiceFor(const TCodeGroupLookup &codeGroups, const taskmodel::TReport &report,
                       std::string_view cellName, TCodeCellChoice &choice) {
  taskmodel::TCell *position = report.CellByRef(cellName);
  taskmodel::TMainCell *main = position ? position->MainCell() : nullptr;
  taskmodel::TDataCell *cell = main && !main->IsLabel() ? main->DataCell() : nullptr;
  if (cell == nullptr || cell->TypeLetter() != 'C' || !(cell->IsCodeCell() || cell->EnumInput))
    return false;
  // Reset only after the checks, so a false return leaves the caller's choice untouched.
  choice = {};
  choice.Caption = cell->TitleOrFieldName() + " " + main->FullName();
  choice.CodeCell = cell->IsCodeCell();
  rtl::TStringList values;
  if (choice.CodeCell) {
    // An empty lookup or an unknown group still gives a dialog, with no values in it.
    if (const taskmodel::TCode *group = codeGroups ? codeGroups(cell->CodeName) : nullptr)
      group->ListCodes(values, 0, true);
  } else {
    values.AddStrings(cell->EnumItems());
  }
  for (int i = 0; i < values.Count(); ++i)
    choice.Values.push_back(values[i]);
  return true;
}

std::string BuildCodeCellComparison(std::string_view op, std::string_view value, bool codeCell) {
  std::string text(value);
  // With op "=" and a code cell, "12 Steel" is cut to 12 and gives ="12".
  if (codeCell)
    text = taskmodel::TakeToken(text, " ");
  if (!text.empty() && text[0] != '"')
    text = "\"" + text + "\"";
  return std::string(op) + text;
}

} // namespace calc
