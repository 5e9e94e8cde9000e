#include "designer/formula/forms/design_formula_wizard.h"

#include "calc/forms/exp_edit.h"
#include "common/system/system_info.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_texts.h"
#include "designer/formula/cell_pick_rules.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "totals/formula_wizard_model.h"

namespace designer::formula::forms {

namespace {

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
                                           const std::string &functionList, QWidget *parent)
    : totals::TExpFormWis(functionList, parent), compilers_(std::move(compilers)) {
  AcceptRule = [this](const std::string &text) { return Check(text); };
  setWindowFlag(Qt::WindowStaysOnTopHint);
}

TDesignFormulaWizard::~TDesignFormulaWizard() {
  SetOtherTaskPickTarget(nullptr);
}

void TDesignFormulaWizard::Setup(const calc::forms::TFormulaEditRequest &request,
                                 const std::string &formula) {
  totals::TExpFormWis::Setup(request, formula);
  sheet_ = request.Report;
  check_ = TWizardCheck{};
  if (!request.Caption.empty())
    check_.Title = request.Caption;
  check_.ExpectedType = request.ResultType;
  check_.ConditionMode = request.Condition;
  setWindowTitle(gbk::ToQString(request.WindowText.empty() ? std::string(DesignWizardCaption)
                                                           : request.WindowText));
}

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

void TDesignFormulaWizard::TakeOtherTaskPick(const std::string &picked) {
  InsertText(OtherTaskPickedText(ExpBox->Text(), picked));
}

void TDesignFormulaWizard::showEvent(QShowEvent *event) {
  totals::TExpFormWis::showEvent(event);
  // The designer's sheets tell their picks by report; the runtime's
  // handler (saved and put back by the base) knows only workbook sheets.
  taskmodel::Messenger().SetCellPickHandler(
      [this](taskmodel::TRpSheet *hubSheet, taskmodel::TCellRange range) {
        if (taskmodel::TReport *report = ReportOfHubSheet(hubSheet))
          PickCells(*report, range);
      });
  SetOtherTaskPickTarget([this](const std::string &picked) { TakeOtherTaskPick(picked); });
}

void TDesignFormulaWizard::hideEvent(QHideEvent *event) {
  totals::TExpFormWis::hideEvent(event);
  SetOtherTaskPickTarget(nullptr);
}

void InstallDesignFormulaWizard(TWizardCompilerSource compilers) {
  if (!compilers) {
    calc::forms::SetFormulaWizardFactory(nullptr);
    return;
  }
  calc::forms::SetFormulaWizardFactory(
      [compilers](QWidget *host) -> std::unique_ptr<calc::forms::IFormulaWizard> {
        return std::make_unique<TDesignFormulaWizard>(
            compilers, ::common::system::GetProgramDir() + totals::FunctionListFileName, host);
      });
}

} // namespace designer::formula::forms
