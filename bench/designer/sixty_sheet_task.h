// The design program's large task for its open and save benchmarks: a
// builder-made task of sixty sheets of 400 numeric cells (and its unit
// list), built into a temporary folder of the process's own and removed
// with it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "bench/designer/one_unit_task.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"

namespace benchdesigner {

constexpr int kSixtySheets = 60;
constexpr int kSixtySheetCells = 400;

inline std::string SixtySheetCode(int sheet) {
  return "B" + std::to_string(sheet);
}

// With formulas, each cell reads the one above it, and every fiftieth
// also its cell of the sheet before (no circle across sheets).
inline samples::builder::BuiltTask SixtySheetTask(bool formulas) {
  using namespace samples::builder;
  BuiltTask task = OneUnitTask("SIXTY");
  task.caption = "六十张表";
  for (int s = 1; s <= kSixtySheets; ++s) {
    BuiltReport report{SixtySheetCode(s), "报表" + std::to_string(s), taskmodel::rkFixed, {}, {}};
    report.autoSum = formulas && s == 1;
    for (int r = 0; r < kSixtySheetCells; ++r) {
      std::string formula;
      if (formulas && r > 0)
        formula = BuiltCellName(r - 1) + "+1";
      if (formulas && r > 0 && r % 50 == 0 && s > 1)
        formula += "+" + SixtySheetCode(s - 1) + "->" + BuiltCellName(r);
      report.rows.push_back({"项目" + std::to_string(r), taskmodel::dtNumeric, 14, 2, formula});
    }
    task.reports.push_back(report);
  }
  return task;
}

struct TSixtySheetFolder {
  std::filesystem::path parent;
  std::filesystem::path built;
  // The task's folder as the program names it, with its last backslash.
  std::string folder;
  TSixtySheetFolder(const std::string &bench, bool formulas)
      : parent(std::filesystem::temp_directory_path() / (bench + "_" + std::to_string(::getpid()))),
        built(samples::builder::BuildTask(parent, SixtySheetTask(formulas))),
        folder(fs::FromNative(built.string()) + "\\") {}
  TSixtySheetFolder(const TSixtySheetFolder &) = delete;
  TSixtySheetFolder &operator=(const TSixtySheetFolder &) = delete;
  ~TSixtySheetFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(parent, ignored);
  }
};

} // namespace benchdesigner
