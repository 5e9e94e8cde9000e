// A program killed while it loads a data package: a child process loads a
// package into a task and kills itself just before its nth write to a file.
// Every table and index of the task then agree, and loading the package
// again gives what a load that was never stopped gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/packages/package30.h"
#include "exchange/packages/unit_source.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/i4api.h"
#include "tests/exchange/access_fixture.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {
namespace {

namespace stdfs = std::filesystem;

// Every unit with values and rows; `round` tells two states of the task
// apart, with other row counts, so a load appends and deletes rows.
samples::builder::BuiltTask CrashTask(int round) {
  std::vector<samples::builder::BuiltUnit> units{{"9000", "汇总局", "", "9"}};
  for (int u = 1; u <= 12; ++u) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", u);
    units.push_back({code, "单位" + std::string(code), "9000", "0"});
  }
  samples::builder::BuiltTask task = AccessTask(units);
  task.values = [round](const samples::builder::BuiltReport &report,
                        const samples::builder::BuiltUnit &unit,
                        const std::string &bbq) -> std::vector<std::string> {
    if (bbq != AccessPeriod1)
      return {};
    if (report.name == "DWXX")
      return {unit.name, round ? "李四" : "张三"};
    return {std::to_string(round * 100 + unit.code.back()), "备注" + unit.code,
            round ? "新的说明" : "说明"};
  };
  task.planarRows = [round](const samples::builder::BuiltReport &,
                            const samples::builder::BuiltUnit &unit,
                            const std::string &bbq) -> std::vector<std::vector<std::string>> {
    std::vector<std::vector<std::string>> rows;
    if (bbq != AccessPeriod1)
      return rows;
    const int count = (unit.code.back() - '0') % 4 + round * 3;
    for (int r = 0; r < count; ++r)
      rows.push_back({"纳税人" + unit.code + std::to_string(r), std::to_string(r + round)});
    return rows;
  };
  return task;
}

void LoadInto(const stdfs::path &folder, const std::string &package) {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task(&loader);
  task.OpenFolder(fs::FromNative(folder.string()), true);
  task.DataSets().SelectDataSet(taskmodel::MainDataSetName);
  task.Context().CurrentBbq = AccessPeriod1;
  exchange::packages::TRpLoadDataPackage reader;
  reader.Task = &exchange::TaskAccessOf(task);
  reader.OnUnitRecordExists = [](exchange::packages::TRpLoadDataPackage &, const std::string &,
                                 const std::string &, bool &again, bool &overwrite) {
    again = false;
    overwrite = true;
  };
  reader.LoadFile(package);
}

using xbasetest::ExpectWholeTables;
using xbasetest::TaskRecords;

// Runs the load in a child killed before its nth change (0: never); the
// child runs on one processor, so it reads the task's reports without the
// parent's kept threads, which a fork does not copy.
int RunLoad(const stdfs::path &folder, const std::string &package, long n) {
  const pid_t pid = fork();
  if (pid == 0) {
    xbasetest::StayOnOneProcessor();
    xbase::io::killBeforeChange = n;
    try {
      LoadInto(folder, package);
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void CopyFolder(const stdfs::path &from, const stdfs::path &to) {
  stdfs::remove_all(to);
  stdfs::copy(from, to, stdfs::copy_options::recursive);
}

TEST(PackageLoadCrashTest, KilledAnywhereInALoadLeavesEveryTableAndIndexWhole) {
  testsupport::TempDir dir;
  const stdfs::path source = samples::builder::BuildTask(dir.path() / "a", CrashTask(1));
  const stdfs::path before = samples::builder::BuildTask(dir.path() / "b", CrashTask(0));
  const std::string package = fs::FromNative((dir.path() / "ALL.PAT").string());
  {
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask task(&loader);
    task.OpenFolder(fs::FromNative(source.string()), true);
    task.DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task.Context().CurrentBbq = AccessPeriod1;
    exchange::ITask &access = exchange::TaskAccessOf(task);
    std::vector<int> records;
    exchange::IRpReportData *info = access.GetUnitReport()->GetData();
    for (bool more = info->First(); more; more = info->Next())
      records.push_back(info->GetRecNo());
    exchange::packages::TBmlistBbhIterator units(records, *info);
    exchange::packages::TRpMakeDataPackage maker;
    maker.Task = &access;
    maker.Units = &units;
    maker.UnitCount = static_cast<int>(records.size());
    maker.CompressBody = true;
    maker.SaveToFile(package);
  }

  // The changes an uninterrupted load makes, and what it leaves.
  const stdfs::path target = dir.path() / "t";
  CopyFolder(before, target);
  xbase::io::killBeforeChange = LONG_MAX;
  LoadInto(target, package);
  const long total = LONG_MAX - xbase::io::killBeforeChange;
  xbase::io::killBeforeChange = 0;
  const TaskRecords loaded = ExpectWholeTables(target, "loaded whole");
  ASSERT_GT(total, 10);

  std::mt19937 rng(49);
  // The first changes, the last ones (the commit, where the held records
  // reach the tables before their indexes are written) and some between.
  std::vector<long> points{1, 2};
  for (long n = std::max(3L, total - 7); n <= total; ++n)
    points.push_back(n);
  for (int i = 0; i < 14; ++i)
    points.push_back(1 + static_cast<long>(rng() % static_cast<unsigned long>(total)));
  for (long n : points) {
    const std::string when =
        "killed before change " + std::to_string(n) + " of " + std::to_string(total);
    CopyFolder(before, target);
    const int status = RunLoad(target, package, n);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << when;
    ExpectWholeTables(target, when);
    ASSERT_EQ(RunLoad(target, package, 0), 0) << when << ", then loaded again";
    EXPECT_EQ(ExpectWholeTables(target, when + ", then loaded again"), loaded) << when;
  }
}

} // namespace
} // namespace exchangetest
