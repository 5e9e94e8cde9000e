/*
 * Converts between a plan's when-set bits and the separate switches shown by the editors.
 */
#include "analysis/initplans/plan_occasions.h"

namespace analysis {

void TInitPlanOccasions::LoadFrom(const TinitplaDataPlan &plan) {
  OnNewUser = plan.RunsOn(wNewUser);
  OnManual = plan.RunsOn(WManual);
  OnReportChange = plan.RunsOn(wrptChange);
  SkipWhenDataExists = plan.RptChangeDataExists;
  Units = plan.WhenBbh;
}

void TInitPlanOccasions::SaveTo(TinitplaDataPlan &plan) const {
  // Cleared first so that switched-off occasions lose their bits; new user plus manual gives 1 | 4
  // = 5.
  plan.When = 0;
  if (OnNewUser)
    plan.When |= 1 << wNewUser;
  if (OnReportChange) {
    plan.When |= 1 << wrptChange;
    plan.RptChangeDataExists = SkipWhenDataExists;
  }
  if (OnManual)
    plan.When |= 1 << WManual;
  plan.WhenBbh = Units;
}

} // namespace analysis
