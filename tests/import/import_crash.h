// An import killed at any point while another process holds the task's
// tables open: every table opens clean (the engine, python3-dbf and the
// holder agree on it), and every record is as it was or as the whole run
// leaves it, never part of each. A run that is not killed lands, and the
// holder reads the imported values through the handles it had before.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/text_case.h"
#include "platform/xbase/file_io.h"
#include "taskmodel/tables/recode_journal.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"

namespace importtest {

// One whole run of `import` on a copy of the task folder `before`: the
// copy, the tables before and after, and the run's number of changes.
struct TWholeImportRun {
  std::filesystem::path target;
  xbasetest::TaskRecords old, landed;
  long total = 0;
};

inline void RunImportWhole(const std::filesystem::path &before,
                           const std::function<void(const std::filesystem::path &folder)> &import,
                           TWholeImportRun &run) {
  run.old = xbasetest::ExpectWholeTables(before, "as built");
  run.target = before.parent_path() / "killed" / before.filename();
  xbasetest::CopyTaskFolder(before, run.target);
  xbase::io::killBeforeChange = LONG_MAX;
  import(run.target);
  run.total = LONG_MAX - xbase::io::killBeforeChange;
  xbase::io::killBeforeChange = 0;
  run.landed = xbasetest::ExpectWholeTables(run.target, "whole run");
  ASSERT_NE(run.landed, run.old) << "the import changed nothing";
  ASSERT_GT(run.total, 4);
}

// Runs `import` on copies of the task folder `before`, once whole and then
// killed at a spread of points.
inline void ExpectKilledImportsLeaveOldOrNew(
    const std::filesystem::path &before,
    const std::function<void(const std::filesystem::path &folder)> &import) {
  TWholeImportRun run;
  RunImportWhole(before, import, run);
  if (::testing::Test::HasFatalFailure())
    return;
  xbasetest::ExpectKilledRunsLeaveOldOrNew(before, run.target, run.old, run.landed, run.total,
                                           [&] { import(run.target); });
}

// The code of the unit a record holds: its second field.
inline std::string RecordUnit(const std::string &text) {
  const std::size_t from = text.find('|') + 1;
  return from == 0 ? std::string() : rtl::Trim(text.substr(from, text.find('|', from) - from));
}

// The records of one unit in every table of every data set, each with its
// table; sorted.
inline std::vector<std::string> UnitRecordsIn(const xbasetest::TaskRecords &records,
                                              const std::string &unit) {
  std::vector<std::string> found;
  for (const auto &[table, texts] : records)
    for (const std::string &text : texts)
      if (RecordUnit(text) == unit)
        found.push_back(table + " " + text);
  std::sort(found.begin(), found.end());
  return found;
}

// `run` (a writer of the task at `target`) killed at a spread of points on
// fresh copies of `before` while another process holds every table, then
// the task opened again (`reopen`, as the next program would, which rolls
// back what a stopped writer left): every unit holds all of its records,
// in every table and data set, as in `old` or all as the whole run leaves
// them (`landed`); no journal stays; the engine, python3-dbf and the
// holder agree.
inline void ExpectKilledRunsLeaveEachUnitOldOrNew(const std::filesystem::path &before,
                                                  const std::filesystem::path &target,
                                                  const xbasetest::TaskRecords &old,
                                                  const xbasetest::TaskRecords &landed, long total,
                                                  const std::function<void()> &run,
                                                  const std::function<void()> &reopen) {
  std::set<std::string> units;
  for (const xbasetest::TaskRecords *records : {&old, &landed})
    for (const auto &[table, texts] : *records)
      for (const std::string &text : texts)
        units.insert(RecordUnit(text));
  for (const long n : xbasetest::KillPoints(total, 24)) {
    const std::string when =
        "killed before change " + std::to_string(n) + " of " + std::to_string(total);
    xbasetest::CopyTaskFolder(before, target);
    xbasetest::TableHolder holder(target);
    ASSERT_TRUE(holder.Ready()) << when;
    ASSERT_TRUE(xbasetest::RunTaskKilled(run, n)) << when;
    reopen();
    const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(target, when);
    for (const std::string &unit : units) {
      const std::vector<std::string> records = UnitRecordsIn(now, unit);
      EXPECT_TRUE(records == UnitRecordsIn(old, unit) || records == UnitRecordsIn(landed, unit))
          << when << ": unit " << unit << " has " << records.size() << " records, part old";
    }
    for (const auto &entry : std::filesystem::directory_iterator(target))
      EXPECT_FALSE(taskmodel::IsRecodeJournalName(entry.path().string())) << when;
    xbasetest::ExpectPeerAgrees(target, when);
    EXPECT_EQ(holder.Read(), xbasetest::HeldText(now)) << when;
    if (::testing::Test::HasFailure())
      return;
  }
}

// As ExpectKilledImportsLeaveOldOrNew, unit by unit after reopening.
inline void ExpectKilledImportsLeaveEachUnitOldOrNew(
    const std::filesystem::path &before,
    const std::function<void(const std::filesystem::path &folder)> &import,
    const std::function<void(const std::filesystem::path &folder)> &reopen) {
  TWholeImportRun run;
  RunImportWhole(before, import, run);
  if (::testing::Test::HasFatalFailure())
    return;
  ExpectKilledRunsLeaveEachUnitOldOrNew(
      before, run.target, run.old, run.landed, run.total, [&] { import(run.target); },
      [&] { reopen(run.target); });
}

} // namespace importtest
