/*
 * Builds a one-table task on disk, fills three middle periods with generated records and checks
 * CountKeyRecords for a period key against known totals. The builder supplies two units in the
 * first and in the last period, and the appended rows lie between them in key order, so a count
 * that runs past its period gives a wrong total. The totals fall on both sides of 1000, and a
 * period without records must give 0.
 */
#include "units/records/key_record_count.h"

#include "platform/fs/path.h"
#include "platform/xbase/code4.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "tests/support/temp_dir.h"
#include "units/record_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace units {
namespace {

TEST(KeyRecordCount, CountsLargeAndSmallPeriodsAcrossTheJumps) {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask built;
  built.name = "COUNTS";
  built.caption = "计数";
  built.reports = {
      BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  built.units = {{"A", "总局", "", "9"}, {"B", "分局", "A", "0"}};
  built.periods = {"202401--", "202405--"};
  built.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                    const std::string &) -> std::vector<std::string> { return {unit.name}; };
  testsupport::TempDir dir;
  const auto folder = samples::builder::BuildTask(dir.path(), built);

  xbase::Code4 engine;
  taskmodel::TRpDataset table(engine);
  table.OpenFile(fs::FromNative((folder / "data" / "main" / "UNITS.dbf").string()));
  table.SetTag(taskmodel::MainIndexTag);
  const int width = table.FieldByName("USERID")->len;
  // 202402-- with 999, 202403-- with 1000, 202404-- with 2500 records.
  const std::pair<const char *, int> added[] = {
      {"202402--", 999}, {"202403--", 1000}, {"202404--", 2500}};
  for (const auto &[period, n] : added)
    for (int i = 0; i < n; ++i) {
      char code[16];
      // Gives six bytes, U00000 to U02499 at most, so the codes within a period stay distinct as
      // long as USERID holds six; the width assertion below guards that.
      std::snprintf(code, sizeof code, "U%05d", i);
      AppendUnitRecord(&table, period, code, "0", "户", "A");
    }
  table.Flush();
  ASSERT_GE(width, 6);

  const std::pair<const char *, long> cases[] = {{"202401--", 2},    {"202402--", 999},
                                                 {"202403--", 1000}, {"202404--", 2500},
                                                 {"202405--", 2},    {"209901--", 0}};
  for (const auto &[period, count] : cases)
    EXPECT_EQ(CountKeyRecords(table, period), count) << period;
}

} // namespace
} // namespace units
