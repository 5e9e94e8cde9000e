/*
 * Lends a sheet's plans out as an owned list built over its report; the caller edits the list and
 * hands it back to have it confirmed and the sheet marked modified.
 */
#include "designer/model/sheet_init_plans.h"

#include "designer/model/model_sheet.h"

namespace designer::model {

bool SheetTakesInitPlans(const TRPForm &sheet) {
  return sheet.SheetKind() == skVarLength && !sheet.IsAnalysisTable();
}

std::unique_ptr<analysis::TInitPlanListModel> LoadSheetPlans(TRPForm &sheet) {
  return std::make_unique<analysis::TInitPlanListModel>(sheet.Report());
}

void StoreSheetPlans(TRPForm &sheet, analysis::TInitPlanListModel &plans) {
  plans.Confirm();
  sheet.SetModified(true);
}

} // namespace designer::model
