// The frame of the designer benchmarks' tasks: one unit, one period, no
// values; the caller adds its sheets.
#pragma once

#include <string>
#include <vector>

#include "samples/builder/task_builder.h"

namespace benchdesigner {

inline samples::builder::BuiltTask OneUnitTask(const std::string &name) {
  using namespace samples::builder;
  BuiltTask task;
  task.name = name;
  task.caption = name;
  BuiltReport units{"DWB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  task.reports.push_back(units);
  task.units = {{"U1", "单位一", "", "0"}};
  task.periods = {"202411--"};
  task.values = [](const BuiltReport &, const BuiltUnit &, const std::string &) {
    return std::vector<std::string>();
  };
  return task;
}

} // namespace benchdesigner
