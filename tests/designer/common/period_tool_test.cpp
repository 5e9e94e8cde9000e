#include "designer/common/period_tool.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "tests/support/temp_dir.h"

namespace {

std::string PeriodToolFolder() {
  return fs::FromNative(VINTREL_FOLDER) + "\\";
}

// The periods of a built task's unit-list table come back in record order,
// each once; a missing program or table gives none, a table the lister
// cannot read raises.
TEST(PeriodTool, ListsTheTablesPeriodsThroughTheLister) {
  testsupport::TempDir dir;
  samples::builder::BuiltTask task;
  task.name = "BBQ";
  task.caption = "报表期";
  samples::builder::BuiltReport units{"DWB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  task.reports = {units};
  task.units = {{"U1", "单位一", "", "0"}, {"U2", "单位二", "", "0"}};
  task.periods = {"202403--", "202401--"};
  task.values = [](const samples::builder::BuiltReport &, const samples::builder::BuiltUnit &u,
                   const std::string &) { return std::vector<std::string>{u.name}; };
  const std::filesystem::path folder = samples::builder::BuildTask(dir.path(), task);
  std::string table;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder / "data"))
    if (rtl::UpperCase(entry.path().filename().string()) == "DWB.DBF")
      table = fs::FromNative(entry.path().string());
  ASSERT_FALSE(table.empty());

  const rtl::TStringList periods = designer::common::RunPeriodTool(table, PeriodToolFolder());
  ASSERT_EQ(periods.Count(), 2);
  EXPECT_EQ(periods[0], "202403--");
  EXPECT_EQ(periods[1], "202401--");

  EXPECT_EQ(designer::common::RunPeriodTool(table + "x", PeriodToolFolder()).Count(), 0);
  EXPECT_EQ(
      designer::common::RunPeriodTool(table, fs::FromNative(dir.path().string()) + "\\").Count(),
      0);
  const std::filesystem::path bad = dir.path() / "bad.dbf";
  std::ofstream(bad, std::ios::binary) << "not a table";
  EXPECT_THROW(designer::common::RunPeriodTool(fs::FromNative(bad.string()), PeriodToolFolder()),
               rtl::Exception);
}

} // namespace
