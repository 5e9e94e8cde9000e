// The design program's formula wizard ("公式定义向导"): the runtime's
// wizard (totals/forms/formula_wizard.h) with the designer's "确定"
// (formula_wizard_rules.h: its compiler over the open task, the expected
// types with "F" for any number, batch formulas, conditions with cell
// arrays, "%code%" checked as "CODE" and kept) and the picks that come from
// another task's copy of the program while a cross-task fetch runs; with
// code picking asked, a code cell picked on a sheet offers the code dialog
// over the design task's code group.
// InstallDesignFormulaWizard makes it the editor service's wizard
// (calc::forms::ShowFormulaEditor); Cancel gives the caller its text back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "designer/formula/design_compiler.h"
#include "designer/formula/formula_wizard_rules.h"
#include "totals/forms/formula_wizard.h"

namespace designer::formula::forms {

// A compiler over the open task's sheets for one check (none: no task).
using TWizardCompilerSource = std::function<std::shared_ptr<TDesignCompiler>()>;
// The open task's code group of a name, read from its folder (none: no
// such group or no task).
using TWizardCodeGroups = std::function<std::unique_ptr<taskmodel::TCode>(const std::string &)>;

class TDesignFormulaWizard : public totals::TExpFormWis {
public:
  TDesignFormulaWizard(TWizardCompilerSource compilers, const std::string &functionList,
                       QWidget *parent = nullptr, TWizardCodeGroups codeGroups = nullptr);
  ~TDesignFormulaWizard() override;

  void Setup(const calc::forms::TFormulaEditRequest &request, const std::string &formula) override;
  // "确定"'s check, its boxes shown ("公式定义").
  bool Check(const std::string &text);
  // A cell "SHEET->CELL" picked in another task's copy of the program.
  void TakeOtherTaskPick(const std::string &picked);
  const TWizardCheck &CheckSettings() const { return check_; }
  // A block picked on a sheet: its name inserted; then, with code picking
  // asked, a code cell's comparison chosen in the code dialog.
  void PickSheetCells(taskmodel::TReport &report, const taskmodel::TCellRange &range);

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  const taskmodel::TCode *CodeGroup(std::string_view name);

  TWizardCompilerSource compilers_;
  TWizardCodeGroups codeGroups_;
  // The groups read so far, for the wizard's lifetime.
  std::map<std::string, std::unique_ptr<taskmodel::TCode>, std::less<>> groups_;
  bool codeCells_ = false;
  taskmodel::TReport *sheet_ = nullptr;
  TWizardCheck check_;
};

// The pick dialog that takes cells picked in another task, while one is
// shown (the wizard registers itself); nullptr otherwise.
using TOtherTaskPickTarget = std::function<void(const std::string &picked)>;
const TOtherTaskPickTarget &OtherTaskPickTarget();
void SetOtherTaskPickTarget(TOtherTaskPickTarget target);

// Makes the designer's wizard the formula editor service's (empty: the
// plain formula window again). The function list is "funclist.txt" beside
// the program.
void InstallDesignFormulaWizard(TWizardCompilerSource compilers,
                                TWizardCodeGroups codeGroups = nullptr);

} // namespace designer::formula::forms
