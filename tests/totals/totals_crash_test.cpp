// Totals, batch totals and the batch rounding balance killed at any point
// while another process holds the task's tables open: the tables open
// clean (the engine, python3-dbf and the holder agree on them), and every
// record is as it was or as the run would have left it, never part of
// each. A run that is not killed lands, and the holder reads its totals.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <set>
#include <sstream>

#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/file_io.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "totals/balance/balance_reports.h"
#include "totals/sums/batch_sum.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/list/user_list.h"

namespace {

namespace stdfs = std::filesystem;
using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

const std::vector<std::string> kCrashPeriods = {"202401--", "202402--"};

// S > A > A1, A2 and S > U1; a fixed report and a variable-length one
// marked for totals; summary units hold old totals a run replaces.
BuiltTask TotalsCrashTask() {
  BuiltTask task;
  task.name = "SUMCRASH";
  BuiltReport list{"UL", "单位", taskmodel::rkFixed, {}, {}};
  list.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "汇总表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2},
              {"成本", taskmodel::dtNumeric, 14, 2},
              {"利润", taskmodel::dtNumeric, 14, 2, "B2-B3"}};
  fix.autoSum = true;
  BuiltReport rows{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  rows.rows = {{"名称", taskmodel::dtChar, 20, 0},
               {"代码", taskmodel::dtChar, 4, 0, "", "HY"},
               {"金额", taskmodel::dtNumeric, 10, 2}};
  rows.autoSum = true;
  task.reports = {list, fix, rows};
  task.codeGroups = {{"HY", {2, 2}, {{"01", "农业"}, {"0101", "种植"}, {"02", "工业"}}}};
  task.units = {{"S", "总局", "", "9"},
                {"A", "一局", "S", "9"},
                {"A1", "企业A1", "A", "0"},
                {"A2", "企业A2", "A", "0"},
                {"U1", "企业U1", "S", "0"}};
  task.periods = kCrashPeriods;
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    if (unit.btype == "9")
      return {"999.00", "999.00", "0.00"};
    const int n = unit.code.back() * 37 + (bbq == kCrashPeriods[0] ? 0 : 500);
    return {std::to_string(n) + ".46", std::to_string(n / 3) + ".27", ""};
  };
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    if (unit.btype == "9")
      return {{"旧", "02", "999"}, {"旧二", "0101", "998"}};
    return {{"甲" + unit.code, "0101", std::to_string(unit.code.back()) + ".5"},
            {"乙" + unit.code, "02", "7.25"}};
  };
  task.userList = true;
  return task;
}

// The run under test, on the task opened afresh as a program would.
using TotalsRun = std::function<void(testsupport::CalcTaskHost &, units::TUserList &)>;

void OpenAndRun(const stdfs::path &folder, const TotalsRun &run) {
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->Context().SetBbq(kCrashPeriods[0]);
  taskmodel::TReport &mx = host.Report("MX");
  mx.D2GatherType = 4; // a row per code
  mx.D2HZCodeCellName = mx.DataCells[1]->Owner->CellName();
  host.Table("MX"); // opened in the layout the mode gives it
  units::TUserList list(18, &host.engine);
  list.Open(host.task->Paths().UserListPath(), false);
  run(host, list);
}

TEST(TotalsCrashTest, AKilledRunLeavesEachRecordOldOrNewAndTheHolderReadsWhatLanded) {
  const std::pair<const char *, TotalsRun> runs[] = {
      {"tree sum",
       [](testsupport::CalcTaskHost &host, units::TUserList &list) {
         totals::TUnitTreeSum sum(*host.calc, &list, nullptr);
         sum.SumUnitTree(totals::SummedReports(totals::TaskDataReports(*host.task)), "S", false,
                         true);
       }},
      {"batch sum",
       [](testsupport::CalcTaskHost &host, units::TUserList &list) {
         sheet::model::TBookModel book(*host.task, *host.calc);
         totals::TBatchSum(*host.calc, book, &list, nullptr).Run(kCrashPeriods);
       }},
      {"balance of every unit", [](testsupport::CalcTaskHost &host, units::TUserList &) {
         host.task->AdjustRate = 100;
         host.task->ReservedDec = 1;
         std::vector<long> records;
         taskmodel::TRpDataset &unitsTable = host.Table("UL");
         for (long r = 1; unitsTable.GotoRecNo(r); ++r)
           if (unitsTable.GetFieldText(taskmodel::BbqField) == kCrashPeriods[0])
             records.push_back(r);
         totals::RoundBalanceAllUnits(*host.calc, records, nullptr);
       }}};
  testsupport::TempDir dir;
  const BuiltTask built = TotalsCrashTask();
  const stdfs::path before = samples::builder::BuildTask(dir.path() / "before", built);
  samples::builder::RegisterOwnUnit(before, built.units.front());
  // The tables take the layout the run's settings give them (MX's mode
  // changes its index) while nobody else has them open.
  OpenAndRun(before, [](testsupport::CalcTaskHost &, units::TUserList &) {});
  const xbasetest::TaskRecords old = xbasetest::ExpectWholeTables(before, "as built");
  const stdfs::path target = dir.path() / "t" / before.filename();
  for (const auto &[name, run] : runs) {
    SCOPED_TRACE(name);
    // The changes a run makes, and what it leaves.
    xbasetest::CopyTaskFolder(before, target);
    xbase::io::killBeforeChange = LONG_MAX;
    OpenAndRun(target, run);
    const long total = LONG_MAX - xbase::io::killBeforeChange;
    xbase::io::killBeforeChange = 0;
    const xbasetest::TaskRecords landed = xbasetest::ExpectWholeTables(target, "whole run");
    ASSERT_NE(landed, old) << "the run changed nothing";
    ASSERT_GT(total, 4);

    xbasetest::ExpectKilledRunsLeaveOldOrNew(
        before, target, old, landed, total, [&] { OpenAndRun(target, run); }, name);
    if (HasFailure())
      return;
  }
}

} // namespace
