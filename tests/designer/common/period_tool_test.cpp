#include "designer/common/period_tool.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "tests/support/temp_dir.h"

namespace {

std::string PeriodToolFolder() {
  return fs::FromNative(VINTREL_FOLDER) + "\\";
}

std::vector<std::string> TempBbqFiles() {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(fs::ToNative(fs::PrivateTempDir())))
    if (entry.path().filename().string().rfind("bbq", 0) == 0)
      names.push_back(entry.path().filename().string());
  return names;
}

// The periods of a built task's unit-list table come back in record order,
// each once, and the lister's file is gone afterwards; a missing program
// or table gives none, a table the lister cannot read gives none without a
// message, and a program that cannot be started raises the listing's
// message.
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

  const std::vector<std::string> before = TempBbqFiles();
  rtl::TStringList periods;
  periods.Add("old");
  ASSERT_TRUE(designer::common::ListPeriodsWithVintrel(table, periods, PeriodToolFolder()));
  ASSERT_EQ(periods.Count(), 2);
  EXPECT_EQ(periods[0], "202403--");
  EXPECT_EQ(periods[1], "202401--");
  EXPECT_EQ(TempBbqFiles(), before);
  EXPECT_EQ(designer::common::RunPeriodTool(table, PeriodToolFolder()).Count(), 2);

  // A missing table leaves the list as it was and still counts as listed.
  EXPECT_TRUE(designer::common::ListPeriodsWithVintrel(table + "x", periods, PeriodToolFolder()));
  EXPECT_EQ(periods.Count(), 2);
  const std::string empty = fs::FromNative(dir.path().string()) + "\\";
  EXPECT_FALSE(designer::common::ListPeriodsWithVintrel(table, periods, empty));
  EXPECT_EQ(periods.Count(), 2);

  const std::filesystem::path bad = dir.path() / "bad.dbf";
  std::ofstream(bad, std::ios::binary) << "not a table";
  EXPECT_FALSE(designer::common::ListPeriodsWithVintrel(fs::FromNative(bad.string()), periods,
                                                        PeriodToolFolder()));
  EXPECT_EQ(periods.Count(), 2);
  EXPECT_EQ(TempBbqFiles(), before);

  // A program file that cannot be started.
  std::ofstream(dir.path() / designer::common::PeriodToolName, std::ios::binary) << "text";
  try {
    designer::common::ListPeriodsWithVintrel(table, periods, empty);
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception &error) {
    EXPECT_EQ(error.Message, designer::common::PeriodToolFailedText);
  }
  EXPECT_EQ(TempBbqFiles(), before);
}

} // namespace
