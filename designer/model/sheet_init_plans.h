// A designer sheet's initialisation plans: the runtime's plan list over the
// sheet's report, so that both programs keep the same stored texts. A plan
// whose type this program does not know, or which cannot be read (no
// occasion), stays as its text and is written back unchanged; the list's
// notes name the unreadable ones. The report's "initdata" changes only when
// the list is stored.
#pragma once

#include <memory>

#include "analysis/initplans/init_plan_list.h"

namespace designer::model {

class TRPForm;

// Plans are defined only on variable-length tables that are no analysis
// sheets.
bool SheetTakesInitPlans(const TRPForm &sheet);
std::unique_ptr<analysis::TInitPlanListModel> LoadSheetPlans(TRPForm &sheet);
// The list becomes the sheet's plans; the sheet is modified.
void StoreSheetPlans(TRPForm &sheet, analysis::TInitPlanListModel &plans);

} // namespace designer::model
