/*
 * Turns a report's stored plan text into callable runs for one occasion. Each run builds a
 * TInitPlanRun from the call's period and unit and passes it to the plan's FillRows.
 */
#include "analysis/initplans/init_plan_source.h"

#include <memory>

#include "analysis/initplans/init_plans.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "taskmodel/reports/report.h"

namespace analysis {

bool TInitPlanSource::HasPlans(taskmodel::TReport &report) {
  TinitplaDataPlans plans;
  plans.LoadFromInitData(report.InitData);
  return plans.Count() > 0;
}

std::vector<sheet::model::TInitPlan> TInitPlanSource::Plans(taskmodel::TReport &report,
                                                            int occasion) {
  std::vector<sheet::model::TInitPlan> runs;
  if (occasion < wNewUser || occasion > WManual)
    return runs;
  auto plans = std::make_shared<TinitplaDataPlans>();
  plans->LoadFromInitData(report.InitData);
  // PlansOf returns bare pointers into the list, so each run captures the shared list as well;
  // otherwise the plan would be gone once this method returns.
  for (TinitplaDataPlan *plan : plans->PlansOf(static_cast<TInitPlanWhen>(occasion))) {
    sheet::model::TInitPlan run;
    run.Occasion = occasion;
    run.OnlyEmptyTables = plan->RptChangeDataExists;
    run.Run = [plans, plan](taskmodel::TReport &target,
                            const sheet::model::TInitPlanCall &call) -> int {
      // A report that is no TCalcReport, or has no calculation, gets no rows.
      auto *calcReport = dynamic_cast<calc::TCalcReport *>(&target);
      if (!calcReport || !calcReport->Calc())
        return 0;
      TInitPlanRun context{*calcReport->Calc(), target,        call.Period,     call.UnitId,
                           call.UnitName,       call.UnitType, call.Recalculate};
      return plan->FillRows(context);
    };
    runs.push_back(std::move(run));
  }
  return runs;
}

} // namespace analysis
