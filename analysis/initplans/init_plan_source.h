// The workbook's source of initialisation plans: a report's plans read from
// its "initdata" text each time they are asked for, each run on the
// report's own calculation. Plans of a type not registered are not run and
// stay in the text.
#pragma once

#include "sheet/model/book/book_seams.h"

namespace analysis {

class TInitPlanSource : public sheet::model::IInitPlanSource {
public:
  bool HasPlans(taskmodel::TReport &report) override;
  std::vector<sheet::model::TInitPlan> Plans(taskmodel::TReport &report, int occasion) override;
};

} // namespace analysis
