// Whether two tasks keep their returns in tables of one layout, the test
// before data is sent to a task of a higher period kind.
#include "runtime/task_tool_commands.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/task/task.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

samples::builder::BuiltTask StructureTask(const char *name, int width, bool extraReport) {
  samples::builder::BuiltTask task;
  task.name = name;
  task.caption = name;
  task.reports = {{"ZB",
                   "收支表",
                   share::api::rkFixed,
                   {{"收入", share::api::dtNumeric, width, 2, "", ""},
                    {"备注", share::api::dtChar, 20, 0, "", ""}},
                   {}}};
  if (extraReport)
    task.reports.push_back(
        {"MX", "明细", share::api::rkPlanar, {{"税额", share::api::dtNumeric, 14, 2, "", ""}}, {}});
  task.units = {{"9000", "汇总局", "", "9"}};
  task.periods = {"202401--"};
  return task;
}

TEST(SameStructureTasks, TablesOfOneLayoutReportByReportMatch) {
  testsupport::TempDir dir;
  share::api::TReportFileLoader loader;
  auto open = [&](const samples::builder::BuiltTask &spec) {
    const auto folder = samples::builder::BuildTask(dir.path(), spec);
    auto task = std::make_unique<share::api::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    return task;
  };
  const auto month = open(StructureTask("MONTH", 14, false));
  const auto quarter = open(StructureTask("QUARTER", 14, false));
  const auto wider = open(StructureTask("WIDER", 16, false));
  const auto more = open(StructureTask("MORE", 14, true));
  EXPECT_TRUE(SameStructureTasks(*month, *quarter));
  EXPECT_FALSE(SameStructureTasks(*month, *wider));
  EXPECT_FALSE(SameStructureTasks(*month, *more));
  EXPECT_FALSE(SameStructureTasks(*more, *month));
}

} // namespace
} // namespace runtime
