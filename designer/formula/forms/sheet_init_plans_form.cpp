#include "designer/formula/forms/sheet_init_plans_form.h"

#include <string>

#include "analysis/forms/fix_rows_plan_form.h"
#include "analysis/forms/init_plan_list_form.h"
#include "analysis/initplans/init_plans.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/model/model_sheet.h"
#include "designer/model/sheet_init_plans.h"
#include "lib/class/message_box_kinds.h"

namespace designer::formula::forms {

bool EditSheetInitPlans(model::TRPForm &sheet, QWidget *parent) {
  if (!model::SheetTakesInitPlans(sheet))
    return false;
  std::unique_ptr<analysis::TInitPlanListModel> plans = model::LoadSheetPlans(sheet);
  for (const std::string &note : plans->LoadNotes())
    ::common::widgets::ShowMessageBox(note, analysis::PlanNoticeCaption,
                                      lib::MB_OK | lib::MB_ICONWARNING, parent);
  analysis::forms::Tfrminitplanardata form(*plans, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  model::StoreSheetPlans(sheet, *plans);
  return true;
}

void InstallDesignerPlanEditors() {
  analysis::InstallInitPlans();
  analysis::forms::InstallFixRowsPlanEditor();
}

} // namespace designer::formula::forms
