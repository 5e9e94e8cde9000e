// The small task the design program's formula tests work over. DWB: the
// unit list, "单位名称" in B2 (characters). BLK: labels in column A, numeric
// data cells B..D in rows 2 on, titled by their row ("行0" for row 2). MX:
// a variable-length table keyed by its code cell A3.
#pragma once

#include <string>
#include <vector>

#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"

namespace designertest {

inline samples::builder::BuiltTask ToolsTask(int blockRows) {
  using namespace samples::builder;
  BuiltTask task;
  task.name = "Tools";
  task.caption = "Tools";
  BuiltReport units{"DWB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  BuiltReport block{"BLK", "块", taskmodel::rkFixed, {}, {}};
  for (int r = 0; r < blockRows; ++r)
    block.rows.push_back({"行" + std::to_string(r), taskmodel::dtNumeric, 14, 2, {}});
  block.valueColumns = 3;
  BuiltReport rows{"MX", "明细", taskmodel::rkPlanar, {}, {}};
  rows.rows = {{"代码", taskmodel::dtChar, 10, 0, {}, {}, {}},
               {"金额", taskmodel::dtNumeric, 14, 2, {}, {}, {}}};
  rows.codeCell = "A3";
  task.reports = {units, block, rows};
  task.units = {{"U1", "单位一", "", "0"}};
  task.periods = {"202411--"};
  task.values = [](const BuiltReport &, const BuiltUnit &, const std::string &) {
    return std::vector<std::string>();
  };
  return task;
}

} // namespace designertest
