#include "analysis/analysis_install.h"

#include "analysis/filter_option.h"
#include "analysis/fxq_calc.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "units/forms/list/usr_list_form.h"

namespace analysis {

sheet::model::TAnalysisRefresh TAnalysisBuilder::Refresh(taskmodel::TTask &task,
                                                         taskmodel::TReport &report) {
  if (report.Kind == taskmodel::rkFormatCalc && !report.AnalysisAreas.empty())
    if (calc::TTaskCalc *calc = units::forms::TaskCalcOf(task))
      CalcFxqReport(*calc, report, [] {
        std::vector<int> selected;
        taskmodel::Messenger().GetSelectedUnits(selected);
        return std::vector<long>(selected.begin(), selected.end());
      });
  return sheet::model::TAnalysisRefresh::Recalculate;
}

void InstallAnalysis() {
  taskmodel::RegisterAnalysisFilterFactory(
      [](taskmodel::TanalyseObj &object) { return std::make_unique<TFilterOption>(&object); });
  static TAnalysisBuilder builder;
  sheet::model::SetAnalysisBuilder(&builder);
}

} // namespace analysis
