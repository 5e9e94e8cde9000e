// The units and values both exchange benchmarks give their scaled tasks:
// units U000000, U000001, ... and numbers that differ by cell.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "samples/builder/task_builder.h"

namespace benchexchange {

inline void AddScaledUnits(samples::builder::BuiltTask &spec, int count) {
  for (int u = 0; u < count; ++u) {
    char code[16];
    std::snprintf(code, sizeof code, "U%06d", u);
    spec.units.push_back({code, std::string("单位") + code, "", "0"});
  }
  // The unit list carries each unit's name, every other report numbers.
  spec.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit, const std::string &) {
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < report.rows.size(); ++c)
      cells.push_back(report.name == "DWXX" ? unit.name : std::to_string(c * 3 + 1) + ".25");
    return cells;
  };
}

} // namespace benchexchange
