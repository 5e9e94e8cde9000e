// Data-set writes (a copy over a set, a merge, emptying a set, a whole
// replacement) while another process holds every table of the task open,
// and the same writes killed at any point: the tables open clean (the
// engine, python3-dbf and the holder agree on them); a copy or a merge
// leaves each record as it was or as the write would have left it,
// emptying and replacing leave each table whole, old or new.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <set>

#include "datatools/data_set_copy.h"
#include "platform/fs/path.h"
#include "platform/xbase/file_io.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/units/unit_records.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/temp_dir.h"

namespace {

namespace stdfs = std::filesystem;
using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

const std::vector<std::string> kSetPeriods = {"202401--", "202402--"};

// S > A1, A2, A3 over two periods: a fixed report and a variable-length one.
BuiltTask SetCrashTask() {
  BuiltTask task;
  task.name = "SETCRASH";
  BuiltReport list{"UL", "单位", taskmodel::rkFixed, {}, {}};
  list.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "收入表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}, {"备注", taskmodel::dtChar, 20, 0}};
  BuiltReport rows{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  rows.rows = {{"名称", taskmodel::dtChar, 20, 0}, {"金额", taskmodel::dtNumeric, 10, 2}};
  task.reports = {list, fix, rows};
  task.units = {{"S", "总局", "", "9"},
                {"A1", "企业A1", "S", "0"},
                {"A2", "企业A2", "S", "0"},
                {"A3", "企业A3", "S", "0"}};
  task.periods = kSetPeriods;
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    const int n = unit.code.back() * 37 + (bbq == kSetPeriods[0] ? 0 : 500);
    return {std::to_string(n) + ".46", "备注" + unit.code};
  };
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    return {{"甲" + unit.code, std::to_string(unit.code.back()) + ".5"},
            {"乙" + unit.code, "7.25"}};
  };
  return task;
}

using SetRun = std::function<void(taskmodel::TTask &)>;

// The task opened afresh, as the next program would.
void OpenSetTaskAndRun(const stdfs::path &folder, const SetRun &run) {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task(&loader);
  task.OpenFolder(fs::FromNative(folder.string()), true);
  run(task);
}

int CopySetsInto(taskmodel::TTask &task, std::vector<std::string> sources,
                 const std::string &target, int mode) {
  datatools::TDataSetCopyJob job;
  job.Sources = std::move(sources);
  job.Target = target;
  job.Mode = mode;
  return datatools::CopyDataSets(task, job);
}

// Writes a value into a unit's record of a set's table.
void StoreValue(taskmodel::TTask &task, const std::string &set, const std::string &report,
                const std::string &code, const char *value) {
  xbase::Code4 engine;
  taskmodel::TRpDataset table(engine);
  table.OpenFile(task.Paths().DataRootPath() + set + "\\" + report + ".dbf");
  table.SetTag(taskmodel::MainIndexTag);
  ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(table, kSetPeriods[1], code, "0", 18)) << code;
  taskmodel::RewriteCurrentRecord(table, [&] { table.SetFieldText("B2", value); });
}

// "old" and "mix" hold copies of "main" that differ from it.
void MakeSets(taskmodel::TTask &task) {
  CopySetsInto(task, {"main"}, "old", datatools::OverwriteExisting);
  CopySetsInto(task, {"main"}, "mix", datatools::OverwriteExisting);
  StoreValue(task, "old", "FIX", "A2", "1.00");
  StoreValue(task, "mix", "FIX", "A3", "2.00");
}

struct TSetWrite {
  const char *name;
  SetRun run;
  bool wholeTables; // each table is left whole, old or new
  // A merge passes through the records of its first source: that set's
  // records may stand in the target's table of the same name.
  const char *throughSet = nullptr;
};

const std::vector<TSetWrite> &SetWrites() {
  static const std::vector<TSetWrite> writes = {
      {"copy over a set",
       [](taskmodel::TTask &task) {
         CopySetsInto(task, {"main"}, "old", datatools::OverwriteExisting);
       },
       false},
      {"merge",
       [](taskmodel::TTask &task) {
         CopySetsInto(task, {"old", "main"}, "mix", datatools::OverwriteExisting);
       },
       false, "old"},
      {"empty", [](taskmodel::TTask &task) { datatools::EmptyDataset(task, "old"); }, true},
      {"replace whole set",
       [](taskmodel::TTask &task) {
         CopySetsInto(task, {"mix"}, "old", datatools::ReplaceWholeSet);
       },
       true}};
  return writes;
}

// What a stopped write leaves that no reader looks at: the scratch set of a
// replacement and the scratch tables beside replaced ones.
void DropScratch(const stdfs::path &folder) {
  stdfs::remove_all(folder / "tempdataset");
  std::vector<stdfs::path> scratch;
  for (const auto &entry : stdfs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find("$rb") != std::string::npos)
      scratch.push_back(entry.path());
  for (const stdfs::path &path : scratch)
    stdfs::remove(path);
}

class DataSetHolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    const BuiltTask built = SetCrashTask();
    before_ = samples::builder::BuildTask(dir_.path() / "before", built);
    OpenSetTaskAndRun(before_, MakeSets);
    old_ = xbasetest::ExpectWholeTables(before_, "as built");
    target_ = dir_.path() / "t" / before_.filename();
  }

  // What the write leaves when it runs whole, and how many changes it makes.
  xbasetest::TaskRecords Landed(const TSetWrite &write, long &changes) {
    xbasetest::CopyTaskFolder(before_, target_);
    xbase::io::killBeforeChange = LONG_MAX;
    OpenSetTaskAndRun(target_, write.run);
    changes = LONG_MAX - xbase::io::killBeforeChange;
    xbase::io::killBeforeChange = 0;
    return xbasetest::ExpectWholeTables(target_, "whole run");
  }

  // Every table as the write found it or as it would leave it.
  void ExpectOldOrNew(const TSetWrite &write, const xbasetest::TaskRecords &now,
                      const xbasetest::TaskRecords &landed, const std::string &when) {
    for (const auto &[table, texts] : now) {
      if (write.wholeTables) {
        EXPECT_TRUE(texts == old_.at(table) || texts == landed.at(table)) << when << ": " << table;
        continue;
      }
      std::set<std::string> allowed(old_.at(table).begin(), old_.at(table).end());
      allowed.insert(landed.at(table).begin(), landed.at(table).end());
      if (write.throughSet) {
        const std::string through =
            (stdfs::path("data") / write.throughSet / stdfs::path(table).filename()).string();
        if (old_.count(through))
          allowed.insert(old_.at(through).begin(), old_.at(through).end());
      }
      for (const std::string &text : texts)
        EXPECT_TRUE(allowed.count(text)) << when << ": " << table << " " << text;
    }
  }

  testsupport::TempDir dir_;
  stdfs::path before_, target_;
  xbasetest::TaskRecords old_;
};

TEST_F(DataSetHolderTest, AnotherProgramHoldingTheTablesReadsWhatEachWriteLeft) {
  for (const TSetWrite &write : SetWrites()) {
    SCOPED_TRACE(write.name);
    long changes = 0;
    const xbasetest::TaskRecords landed = Landed(write, changes);
    ASSERT_NE(landed, old_) << "the write changed nothing";

    xbasetest::CopyTaskFolder(before_, target_);
    xbasetest::TableHolder holder(target_);
    ASSERT_TRUE(holder.Ready());
    OpenSetTaskAndRun(target_, write.run);
    const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(target_, write.name);
    EXPECT_EQ(now, landed);
    EXPECT_FALSE(stdfs::exists(target_ / "tempdataset" / "old.new"));
    xbasetest::ExpectPeerAgrees(target_, write.name);
    EXPECT_EQ(holder.Read(), xbasetest::HeldText(now));
  }
}

class DataSetCrashTest : public DataSetHolderTest {};

TEST_F(DataSetCrashTest, AKilledWriteLeavesEachTableOldOrNewAndTheHolderReadsWhatLanded) {
  for (const TSetWrite &write : SetWrites()) {
    SCOPED_TRACE(write.name);
    long total = 0;
    const xbasetest::TaskRecords landed = Landed(write, total);
    ASSERT_GT(total, 4);
    for (long n : xbasetest::KillPoints(total, 24)) {
      const std::string when = std::string(write.name) + " killed before change " +
                               std::to_string(n) + " of " + std::to_string(total);
      xbasetest::CopyTaskFolder(before_, target_);
      xbasetest::TableHolder holder(target_);
      ASSERT_TRUE(holder.Ready()) << when;
      ASSERT_TRUE(xbasetest::RunTaskKilled([&] { OpenSetTaskAndRun(target_, write.run); }, n))
          << when;
      DropScratch(target_);
      const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(target_, when);
      ExpectOldOrNew(write, now, landed, when);
      xbasetest::ExpectPeerAgrees(target_, when);
      EXPECT_EQ(holder.Read(), xbasetest::HeldText(now)) << when;
      if (HasFailure())
        return;
    }
  }
}

} // namespace
