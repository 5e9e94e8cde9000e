// Unit codes changed in every data set while another process holds the
// task's tables open, and the same run killed at any point: once the task
// is opened again, each changed unit has its old code in every table of
// every set or its new code in all of them, and its children's parent
// codes agree; the tables open clean and python3-dbf reads what the
// engine reads.
#include <gtest/gtest.h>

#include <climits>

#include "datatools/batch/unit_recode_sets.h"
#include "datatools/data_set_copy.h"
#include "platform/fs/path.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/file_io.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

namespace stdfs = std::filesystem;
using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

const std::vector<std::string> kRecodePeriods = {"202401--", "202402--"};

// S > A > A1, A2 and S > U1 over two periods, in sets "main" and "old".
BuiltTask RecodeCrashTask() {
  BuiltTask task;
  task.name = "RECRASH";
  BuiltReport list{"UL", "单位", taskmodel::rkFixed, {}, {}};
  list.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "收入表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}};
  BuiltReport rows{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  rows.rows = {{"名称", taskmodel::dtChar, 20, 0}, {"金额", taskmodel::dtNumeric, 10, 2}};
  task.reports = {list, fix, rows};
  task.units = {{"S", "总局", "", "9"},
                {"A", "一局", "S", "9"},
                {"A1", "企业A1", "A", "0"},
                {"A2", "企业A2", "A", "0"},
                {"U1", "企业U1", "S", "0"}};
  task.periods = kRecodePeriods;
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    return {std::to_string(unit.code.back() * 37) + ".46"};
  };
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    return {{"甲" + unit.code, "1.5"}, {"乙" + unit.code, "7.25"}};
  };
  return task;
}

struct TRecodeCrashChange {
  const char *oldId, *newId, *btype;
};
const TRecodeCrashChange kChanges[] = {{"A", "AX", "9"}, {"A1", "N1", "0"}, {"U1", "N2", "0"}};

// The run: the summary unit, then a list of two base units.
void RunRecodes(const stdfs::path &folder) {
  testsupport::CalcTaskHost host(folder, nullptr);
  datatools::TEverySetRecode recode(*host.calc);
  taskmodel::TUnitRecode summary;
  summary.OldId = kChanges[0].oldId;
  summary.NewId = kChanges[0].newId;
  summary.Btype = kChanges[0].btype;
  recode.Recode(summary);
  units::TUpdateUserinfos list;
  for (std::size_t i = 1; i < std::size(kChanges); ++i)
    list.Add(kChanges[i].oldId, kChanges[i].newId, "");
  datatools::RunListRecode(list, recode, [](const std::string &, bool) {});
}

// The task opened as the next program would, which rolls back a stopped
// change.
void OpenRecodeTask(const stdfs::path &folder) {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task(&loader);
  task.OpenFolder(fs::FromNative(folder.string()), true);
}

std::vector<std::string> RecodeFields(const std::string &text) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t bar; (bar = text.find('|', from)) != std::string::npos; from = bar + 1)
    fields.push_back(rtl::Trim(text.substr(from, bar - from)));
  return fields;
}

// Whether each change stands whole, old or new, in every table; true for
// a change that landed.
std::vector<bool> ExpectEachChangeWhole(const xbasetest::TaskRecords &records,
                                        const xbasetest::TaskRecords &before,
                                        const std::string &when) {
  std::vector<bool> landed;
  for (const TRecodeCrashChange &change : kChanges) {
    int olds = 0, news = 0, wanted = 0;
    for (const auto &[table, texts] : before)
      for (const std::string &text : texts)
        wanted += RecodeFields(text)[1] == change.oldId;
    for (const auto &[table, texts] : records)
      for (const std::string &text : texts) {
        const std::string id = RecodeFields(text)[1];
        olds += id == change.oldId;
        news += id == change.newId;
      }
    EXPECT_TRUE((olds == wanted && news == 0) || (olds == 0 && news == wanted))
        << when << ": " << change.oldId << " old " << olds << " new " << news << " of " << wanted;
    landed.push_back(news > 0);
  }
  // A's children carry its code as it stands.
  for (const auto &[table, texts] : records) {
    if (stdfs::path(table).filename() != "UL.dbf")
      continue;
    for (const std::string &text : texts) {
      const std::vector<std::string> fields = RecodeFields(text);
      if (fields[5] == "A" || fields[5] == "AX") {
        EXPECT_EQ(fields[5], landed[0] ? "AX" : "A") << when << ": " << table << " " << fields[1];
      }
    }
  }
  return landed;
}

class UnitRecodeHolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    before_ = samples::builder::BuildTask(dir_.path() / "before", RecodeCrashTask());
    {
      taskmodel::TReportFileLoader loader;
      taskmodel::TTask task(&loader);
      task.OpenFolder(fs::FromNative(before_.string()), true);
      datatools::TDataSetCopyJob job;
      job.Sources = {"main"};
      job.Target = "old";
      datatools::CopyDataSets(task, job);
    }
    old_ = xbasetest::ExpectWholeTables(before_, "as built");
    ASSERT_EQ(old_.size(), 6u) << "three tables in each of two sets";
    target_ = dir_.path() / "t" / before_.filename();
  }

  testsupport::TempDir dir_;
  stdfs::path before_, target_;
  xbasetest::TaskRecords old_;
};

TEST_F(UnitRecodeHolderTest, AnotherProgramHoldingTheTablesReadsEveryCodeChanged) {
  xbasetest::CopyTaskFolder(before_, target_);
  xbasetest::TableHolder holder(target_);
  ASSERT_TRUE(holder.Ready());
  RunRecodes(target_);
  const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(target_, "whole run");
  EXPECT_EQ(ExpectEachChangeWhole(now, old_, "whole run"), (std::vector<bool>{true, true, true}));
  xbasetest::ExpectPeerAgrees(target_, "whole run");
  EXPECT_EQ(holder.Read(), xbasetest::HeldText(now));
  for (const auto &entry : stdfs::directory_iterator(target_))
    EXPECT_FALSE(taskmodel::IsRecodeJournalName(entry.path().string())) << entry.path();
}

class UnitRecodeCrashTest : public UnitRecodeHolderTest {};

TEST_F(UnitRecodeCrashTest, AKilledRunLeavesEachUnitAllOldOrAllNewInEverySet) {
  xbasetest::CopyTaskFolder(before_, target_);
  xbase::io::killBeforeChange = LONG_MAX;
  RunRecodes(target_);
  const long total = LONG_MAX - xbase::io::killBeforeChange;
  xbase::io::killBeforeChange = 0;
  ASSERT_GT(total, 6);
  for (long n : xbasetest::KillPoints(total, 24)) {
    const std::string when =
        "killed before change " + std::to_string(n) + " of " + std::to_string(total);
    xbasetest::CopyTaskFolder(before_, target_);
    xbasetest::TableHolder holder(target_);
    ASSERT_TRUE(holder.Ready()) << when;
    ASSERT_TRUE(xbasetest::RunTaskKilled([&] { RunRecodes(target_); }, n)) << when;
    OpenRecodeTask(target_);
    const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(target_, when);
    ExpectEachChangeWhole(now, old_, when);
    xbasetest::ExpectPeerAgrees(target_, when);
    EXPECT_EQ(holder.Read(), xbasetest::HeldText(now)) << when;
    if (HasFailure())
      return;
  }
}

} // namespace
