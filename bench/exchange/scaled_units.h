// The units and values both exchange benchmarks give their scaled tasks:
// units U000000, U000001, ... and numbers that differ by cell.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "samples/builder/task_builder.h"

namespace benchexchange {

inline void AddScaledUnits(samples::builder::BuiltTask &task, int count) {
  for (int u = 0; u < count; ++u) {
    char code[16];
    std::snprintf(code, sizeof code, "U%06d", u);
    task.units.push_back({code, std::string("单位") + code, "", "0"});
  }
  // The unit list carries each unit's name, every other report numbers.
  task.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit, const std::string &) {
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < report.rows.size(); ++c)
      cells.push_back(report.name == "DWXX" ? unit.name : std::to_string(c * 3 + 1) + ".25");
    return cells;
  };
}

// A task of ten reports: the unit list, eight fixed reports of `cells`
// numbers and a variable-length table of two rows a unit, with `units`
// scaled units in one period.
inline samples::builder::BuiltTask TenReportTask(const std::string &name, int units, int cells,
                                                 const std::string &bbq) {
  samples::builder::BuiltTask task;
  task.name = name;
  task.caption = "打包";
  task.reports.push_back(
      {"DWXX", "单位", taskmodel::rkFixed, {{"单位名称", taskmodel::dtChar, 40, 0, "", ""}}, {}});
  for (int r = 0; r < 8; ++r) {
    samples::builder::BuiltReport values{
        "B" + std::to_string(r), "数值", taskmodel::rkFixed, {}, {}};
    for (int c = 0; c < cells; ++c)
      values.rows.push_back({"项" + std::to_string(c), taskmodel::dtNumeric, 14, 2, "", ""});
    task.reports.push_back(values);
  }
  task.reports.push_back(
      {"MX",
       "明细",
       taskmodel::rkPlanar,
       {{"名称", taskmodel::dtChar, 20, 0, "", ""}, {"金额", taskmodel::dtNumeric, 14, 2, "", ""}},
       {}});
  AddScaledUnits(task, units);
  task.periods = {bbq};
  task.planarRows = [](const samples::builder::BuiltReport &,
                       const samples::builder::BuiltUnit &unit, const std::string &) {
    return std::vector<std::vector<std::string>>{{"甲 " + unit.code, "10.5"},
                                                 {"乙,\"" + unit.code, "20"}};
  };
  return task;
}

} // namespace benchexchange
