// The task the variable-length totals tests build: a unit list and the
// variable-length table MX marked for totals, with a name, a code of the
// group HY (01 > 0101, 0102; 02 > 0201), an amount and a count of four
// places. Units' names are their unit-list records.
#pragma once

#include <string>
#include <vector>

#include "samples/builder/task_builder.h"

namespace totalstest {

inline samples::builder::BuiltTask CodedRowsTask(const std::string &name, int amountWidth,
                                                 std::vector<samples::builder::BuiltUnit> units,
                                                 const std::string &period) {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = name;
  BuiltReport list{"UL", "单位", taskmodel::rkFixed, {}, {}};
  list.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport rows{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  rows.rows = {{"单位名称", taskmodel::dtChar, 20, 0},
               {"代码", taskmodel::dtChar, 4, 0, "", "HY"},
               {"金额", taskmodel::dtNumeric, amountWidth, 2},
               {"件数", taskmodel::dtNumeric, 4, 0}};
  rows.autoSum = true;
  task.reports = {list, rows};
  task.codeGroups = {
      {"HY",
       {2, 2},
       {{"01", "农业"}, {"0101", "种植"}, {"0102", "养殖"}, {"02", "工业"}, {"0201", "制造"}}}};
  task.units = std::move(units);
  task.periods = {period};
  task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> { return {unit.name}; };
  return task;
}

} // namespace totalstest
