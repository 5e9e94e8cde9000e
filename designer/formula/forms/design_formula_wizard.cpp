/*
 * Extends the shared formula wizard with the design program's own check and cell picks. Setup()
 * turns a request into check_, which Check() later applies with a compiler fetched for that one
 * call. While the wizard is shown, sheet clicks arrive through the messenger hub at
 * PickSheetCells(), and picks from another task arrive through one static target slot at
 * TakeOtherTaskPick(); both insert text into the expression. InstallDesignFormulaWizard()
 * registers the factory that builds these wizards.
 */
#include "designer/formula/forms/design_formula_wizard.h"

#include <algorithm>

#include "calc/forms/exp_edit.h"
#include "calc/forms/formula_windows.h"
#include "calc/views/formula_windows_model.h"
#include "common/system/system_info.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_texts.h"
#include "designer/formula/cell_pick_rules.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "totals/formula_wizard_model.h"

namespace designer::formula::forms {

namespace {

// There is one slot for the whole program: the last target set wins, and setting nullptr empties
// it whoever filled it.
TOtherTaskPickTarget &PickTargetSlot() {
  static TOtherTaskPickTarget target;
  return target;
}

} // namespace

const TOtherTaskPickTarget &OtherTaskPickTarget() {
  return PickTargetSlot();
}

void SetOtherTaskPickTarget(TOtherTaskPickTarget target) {
  PickTargetSlot() = std::move(target);
}

TDesignFormulaWizard::TDesignFormulaWizard(TWizardCompilerSource compilers,
                                           const std::string &functionList, QWidget *parent,
                                           TWizardCodeGroups codeGroups)
    : totals::TExpFormWis(functionList, parent), compilers_(std::move(compilers)),
      codeGroups_(std::move(codeGroups)) {
  AcceptRule = [this](const std::string &text) { return Check(text); };
  setWindowFlag(Qt::WindowStaysOnTopHint);
}

TDesignFormulaWizard::~TDesignFormulaWizard() {
  // The target captures this wizard. A wizard destroyed while still visible no longer reaches its
  // own hideEvent(), so the slot is emptied here too.
  SetOtherTaskPickTarget(nullptr);
}

void TDesignFormulaWizard::Setup(const calc::forms::TFormulaEditRequest &request,
                                 const std::string &formula) {
  totals::TExpFormWis::Setup(request, formula);
  sheet_ = request.Report;
  codeCells_ = request.CodeCells;
  // Starts from a fresh TWizardCheck, so nothing of an earlier request remains; an empty caption
  // keeps that struct's own title.
  check_ = TWizardCheck{};
  if (!request.Caption.empty())
    check_.Title = request.Caption;
  check_.ExpectedType = request.ResultType;
  check_.ConditionMode = request.Condition;
  setWindowTitle(gbk::ToQString(request.WindowText.empty() ? std::string(DesignWizardCaption)
                                                           : request.WindowText));
}

// Blank text is accepted before a compiler is asked for, so an expression can be cleared even with
// no task open. Other text is refused without a box here when there is no compiler or sheet.
bool TDesignFormulaWizard::Check(const std::string &text) {
  if (rtl::Trim(text).empty())
    return true;
  const std::shared_ptr<TDesignCompiler> compiler = compilers_ ? compilers_() : nullptr;
  if (!compiler || !sheet_)
    return false;
  switch (WizardAccepts(*compiler, *sheet_, check_, text)) {
  case TWizardVerdict::Accepted:
    return true;
  case TWizardVerdict::NotCompiled:
    // Shows no box of its own, unlike the two verdicts below.
    return false;
  case TWizardVerdict::BatchFailed:
    designer::common::ShowDesignerBox(std::string(BatchFormulaErrorText) +
                                          WithCodeMarksAsText(text) + "！",
                                      WizardBoxCaption, designer::common::BoxError);
    return false;
  case TWizardVerdict::WrongType:
    designer::common::ShowDesignerBox(
        std::string(WizardTypeText) + designer::common::DataTypeName(check_.ExpectedType) + "！",
        WizardBoxCaption, designer::common::BoxError);
    return false;
  }
  return false;
}

// Reads a group once and keeps it in groups_. A missing group is kept as a null entry, so it is
// not looked up again. The map owns the result and entries are never erased, so the pointer holds
// for the wizard's lifetime.
const taskmodel::TCode *TDesignFormulaWizard::CodeGroup(std::string_view name) {
  if (!codeGroups_)
    return nullptr;
  auto found = groups_.find(name);
  if (found == groups_.end())
    found = groups_.emplace(std::string(name), codeGroups_(std::string(name))).first;
  return found->second.get();
}

void TDesignFormulaWizard::PickSheetCells(taskmodel::TReport &report,
                                          const taskmodel::TCellRange &range) {
  // PickCells() reports nothing back, so an unchanged text is taken as a pick that was refused.
  const std::string before = ExpBox->Text();
  PickCells(report, range);
  // The design task is no runtime task: the code dialog is offered here,
  // after the name, when the pick was taken and is one cell.
  if (!codeCells_ || !codeGroups_ || ExpBox->Text() == before)
    return;
  const taskmodel::TMainCell *first = report.CoveringMainCellAt(range.Row, range.Col);
  // Compares the cells covering the block's two corners, so a merged cell counts as one. Row 3,
  // Col 2 with RowSpan 2 and ColSpan 1 gives the far corner (4, 2); a span of 0 is treated as 1.
  const taskmodel::TMainCell *last = report.CoveringMainCellAt(
      range.Row + std::max(range.RowSpan, 1) - 1, range.Col + std::max(range.ColSpan, 1) - 1);
  if (!first || (last && last != first))
    return;
  calc::TCodeCellChoice choice;
  if (!calc::CodeCellChoiceFor([this](std::string_view name) { return CodeGroup(name); }, report,
                               first->CellName(), choice))
    return;
  calc::forms::TdefOperationItem dialog(choice, std::string(), this);
  if (::common::widgets::RunDialog(dialog) == QDialog::Accepted)
    InsertText(dialog.Comparison());
}

// What gets inserted depends on the text already in the box, so both go to the helper.
void TDesignFormulaWizard::TakeOtherTaskPick(const std::string &picked) {
  InsertText(OtherTaskPickedText(ExpBox->Text(), picked));
}

void TDesignFormulaWizard::showEvent(QShowEvent *event) {
  // The base runs first: it saves the previous pick handler and sets its own, which would
  // otherwise replace the one set below.
  totals::TExpFormWis::showEvent(event);
  // The designer's sheets tell their picks by report; the runtime's
  // handler (saved and put back by the base) knows only workbook sheets.
  taskmodel::Messenger().SetCellPickHandler(
      [this](taskmodel::TRpSheet *hubSheet, taskmodel::TCellRange range) {
        if (taskmodel::TReport *report = ReportOfHubSheet(hubSheet))
          PickSheetCells(*report, range);
      });
  SetOtherTaskPickTarget([this](const std::string &picked) { TakeOtherTaskPick(picked); });
}

void TDesignFormulaWizard::hideEvent(QHideEvent *event) {
  // The base puts the earlier pick handler back; only the cross-task target is left to clear here.
  totals::TExpFormWis::hideEvent(event);
  SetOtherTaskPickTarget(nullptr);
}

void InstallDesignFormulaWizard(TWizardCompilerSource compilers, TWizardCodeGroups codeGroups) {
  if (!compilers) {
    calc::forms::SetFormulaWizardFactory(nullptr);
    return;
  }
  calc::forms::SetFormulaWizardFactory(
      [compilers, codeGroups](QWidget *host) -> std::unique_ptr<calc::forms::IFormulaWizard> {
        // The path is joined without a separator, so GetProgramDir() has to end in one. The host
        // is passed as parent while the caller owns the pointer, so the wizard must be destroyed
        // before its host.
        return std::make_unique<TDesignFormulaWizard>(
            compilers, ::common::system::GetProgramDir() + totals::FunctionListFileName, host,
            codeGroups);
      });
}

} // namespace designer::formula::forms
