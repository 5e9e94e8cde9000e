/*
 * Connects the model's formula hooks to the design compiler. A hook finds the report through the
 * cell it is given, so the set is not tied to one sheet, and hands the compiler that report, the
 * cell's name and the text. The lambdas hold the compiler by reference. The project object
 * therefore keeps the sheets, the message sink and the compiler together with the hooks bound to
 * them.
 */
#include "designer/formula/cell_formula_hooks.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/project_sheets.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/text/period_codes.h"

namespace designer::formula {

model::TFormulaHooks CellFormulaHooks(TDesignCompiler &compiler, bool monthlyTask) {
  model::TFormulaHooks hooks;
  hooks.Compile = [&compiler](model::TRPCell &cell, const std::string &text) {
    return compiler.CompileFormula(cell.Sheet().Report(), cell.CellName(), text);
  };
  hooks.Tag = [&compiler](model::TRPCell &cell, const std::string &text) {
    taskmodel::TReport &sheet = cell.Sheet().Report();
    return calc::TagFormulaCellIds(compiler.Compiler(), compiler.Adapter(sheet), cell.CellName(),
                                   text);
  };
  hooks.Tokens = [&compiler](model::TRPCell &cell, const std::string &text,
                             std::vector<std::string> &tokens) {
    taskmodel::TReport &sheet = cell.Sheet().Report();
    // Calculated items are expanded first, so the tokenizer works on the expanded text and not on
    // what the cell holds.
    const std::optional<std::string> expanded =
        compiler.ExpandCalcItems(sheet, cell.CellName(), text);
    if (!expanded)
      return false;
    std::optional<std::vector<std::string>> raw =
        compiler.TokenizeFormula(sheet, cell.CellName(), *expanded, false);
    if (!raw)
      return false;
    // Written only after both steps succeed; on failure the caller's vector keeps its old content.
    tokens = std::move(*raw);
    return true;
  };
  hooks.Describe = [&compiler, monthlyTask](model::TRPCell &cell, const std::string &text) {
    taskmodel::TReport &sheet = cell.Sheet().Report();
    return calc::DescribeFormula(compiler.Compiler(), compiler.Adapter(sheet), cell.CellName(),
                                 text, monthlyTask);
  };
  return hooks;
}

struct TProjectCellFormulas::TParts {
  // The compiler refers to the two members declared before it, so it must stay last: it is then
  // built after them and destroyed before them.
  explicit TParts(model::TRpProject &task) : Sheets(task), Compiler(Sheets, &Messages) {}
  TProjectSheets Sheets;
  TProjectMessages Messages;
  TDesignCompiler Compiler;
};

TProjectCellFormulas::TProjectCellFormulas(model::TRpProject &task)
    : parts_(std::make_unique<TParts>(task)),
      hooks_(CellFormulaHooks(parts_->Compiler, task.Header.BbqKind == taskmodel::Pro_Type_month)) {
}

// Defined here because the header only declares TParts, and unique_ptr needs the complete type to
// delete it.
TProjectCellFormulas::~TProjectCellFormulas() = default;

TDesignCompiler &TProjectCellFormulas::Compiler() const {
  return parts_->Compiler;
}

} // namespace designer::formula
