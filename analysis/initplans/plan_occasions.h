// When a plan runs, as its editors show it: the three occasions, the skip
// when the period's data exist (only with the report switch), and for
// which units.
#pragma once

#include <cstdint>

#include "analysis/initplans/init_plans.h"

namespace analysis {

inline constexpr const char *NoOccasionText = "选项1至少指定一个!";

struct TInitPlanOccasions {
  bool OnNewUser = true;
  bool OnManual = true;
  bool OnReportChange = false;
  bool SkipWhenDataExists = false;
  std::uint8_t Units = whenAll;

  void LoadFrom(const TinitplaDataPlan &plan);
  // The skip is written only with the report switch; otherwise the plan
  // keeps its own.
  void SaveTo(TinitplaDataPlan &plan) const;
  bool Any() const { return OnNewUser || OnManual || OnReportChange; }
};

} // namespace analysis
