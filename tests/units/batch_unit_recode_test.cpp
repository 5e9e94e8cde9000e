/*
 * Exercises renaming unit codes in bulk, from the editable list of changes to the run over stored
 * data. The first test covers the list alone. The others build a task with two identical data sets
 * and hand RunUnitCodeChanges a callback that opens one set's tables and applies one change;
 * afterwards they read the record counts, the states in the list and the log. They rest on one
 * rule: a change that fails in a data set leaves that set as it was, and the run goes on.
 */
#include "units/codes/batch_unit_recode.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/held_table.h"
#include "tests/support/temp_dir.h"
#include "units/records/data_module.h"

namespace units {
namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

// The name runs from the first opening to the last closing bracket, so inner brackets stay in it.
// A > inside the brackets is part of the name: A06 ends up with no new code. Without a closing
// bracket there is no name, and A03 keeps its bracket in the old code.
TEST(BatchUnitRecode, ListLinesAndEditingRules) {
  struct Case {
    std::string line, srcid, username, dstid;
  };
  const std::vector<Case> cases = {
      {"A01(企业(甲))>N01", "A01", "企业(甲)", "N01"},     {"A02>N02", "A02", "", "N02"},
      {"A03(没有右括号>N03", "A03(没有右括号", "", "N03"}, {"A04", "A04", "", ""},
      {" A05(甲>乙)>N05 ", "A05", "甲>乙", "N05"},         {"A06(甲>乙)", "A06", "甲>乙", ""},
  };
  for (const Case &c : cases) {
    const TUpdateUserinfo change = ParseUnitCodeChangeLine(c.line);
    EXPECT_EQ(change.srcid + "|" + change.username + "|" + change.dstid,
              c.srcid + "|" + c.username + "|" + c.dstid)
        << c.line;
  }
  EXPECT_EQ(UnitCodeChangeLine({"A01", "N01", "企业甲"}), "A01(企业甲)>N01");

  TUpdateUserinfos list;
  AddUnitCodeChange(list, " a01 ", "N01", "甲");
  // Gives the exception's message, or a marker if the entry was taken. The count of 1 checked
  // below shows that a refused entry is not added.
  auto refusal = [&](const std::string &from, const std::string &to) {
    try {
      AddUnitCodeChange(list, from, to, "");
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return std::string("(added)");
  };
  EXPECT_EQ(refusal(" ", "N02"), OldCodeEmptyText);
  EXPECT_EQ(refusal("A02", ""), NewCodeEmptyText);
  EXPECT_EQ(refusal("A02", "A02"), CodesEqualText);
  EXPECT_EQ(refusal("A01", "N02"), "旧代码A01已存在!") << "letter case does not count";
  EXPECT_EQ(refusal("A02", "N01"), "新代码N01已存在,可能导致代码重复!");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.At(0).srcid, "a01");
  EXPECT_THROW(ModifyUnitCodeChange(list, -1, "N09", ""), rtl::Exception);
  ModifyUnitCodeChange(list, 0, "N09", "乙");
  EXPECT_EQ(list.At(0).srcid + list.At(0).dstid + list.At(0).username, "a01N09乙");
  // The lookup finds an entry by its new code as well, whatever the letter case.
  EXPECT_EQ(list.IndexOf("n09"), 0);

  // Mode 1 asks for the stored name and gives the new code as credit code.
  const taskmodel::TUnitCodeChange plain = UnitCodeChangeOf({"A01", "N01", "甲"}, 0);
  EXPECT_FALSE(plain.CheckName);
  EXPECT_EQ(plain.NewCreditCode, "");
  const taskmodel::TUnitCodeChange social = UnitCodeChangeOf({"A01", "N01", "甲"}, 1);
  EXPECT_TRUE(social.CheckName);
  // Four fields in a row: 甲, A01, N01 and type 0. The old code also goes in as the taxpayer code.
  EXPECT_EQ(social.OldName + social.OldTaxpayerCode + social.NewCreditCode + social.Btype,
            "甲A01N010");

  testsupport::TempDir dir;
  const std::string file = fs::FromNative((dir.path() / "changes.txt").string());
  list.SaveToFile(file);
  // Loading adds to the list: one entry plus B01 makes two. It also takes a code already listed,
  // since a01 comes in again from the saved text and the count is 2 once more.
  testsupport::WriteFileBytes(dir.path() / "blank.txt", "\r\n  \r\nB01()>N01\r\n");
  list.LoadFromFile(fs::FromNative((dir.path() / "blank.txt").string()));
  ASSERT_EQ(list.Count(), 2) << "blank lines give no change";
  list.Delete(1);
  list.LoadFromFile(file);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(UnitCodeChangeLine(list.At(1)), "a01(乙)>N09");
}

// Two data sets of the same returns: "main" and "ds2".
class BatchUnitRecodeRun : public ::testing::Test {
protected:
  void SetUp() override {
    samples::builder::BuiltTask built;
    built.name = "RECODE";
    built.reports = {
        BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}},
        BuiltReport{
            "ZCB", "资产", taskmodel::rkFixed, {{"资产", taskmodel::dtNumeric, 14, 2}}, {}}};
    built.units = {
        {"R00", "总局", "", "9"}, {"A01", "企业甲", "R00", "0"}, {"A02", "企业乙", "R00", "0"}};
    built.periods = {"202401--", "202402--"};
    built.values = [](const BuiltReport &report, const BuiltUnit &unit,
                      const std::string &) -> std::vector<std::string> {
      return {report.name == "UNITS" ? unit.name : "1"};
    };
    folder = samples::builder::BuildTask(dir.path(), built);
    // Copied before the task is opened, so both sets start with the same records.
    std::filesystem::copy(folder / "data" / "main", folder / "data" / "ds2");
    task.OpenFolder(fs::FromNative(folder.string()), true);
    // The order matters: reports[0] is also passed separately to TDataSetTables, and the lock test
    // takes index 1 to be ZCB.
    for (const char *name : {"UNITS", "ZCB"})
      reports.push_back(taskmodel::FileReportOf(task, name));
    width = task.Options().Option.UnitCodeWidth();
  }
  // Ends in a backslash because the lock test appends a table name straight to it.
  std::string SetFolder(const std::string &set) const {
    return fs::FromNative((folder / "data" / set).string()) + "\\";
  }
  // "<records of old code>/<records of new code>" in both tables of a set.
  std::string Count(const std::string &set, const std::string &oldId, const std::string &newId) {
    // The tables are opened anew for each call. A unit has one record per period in each table, so
    // an unchanged set reads 2/0 2/0 and a changed one 0/2 0/2.
    TDataSetTables tables(dm().CBEngine1, SetFolder(set), reports, *reports[0]);
    std::string text;
    for (taskmodel::TRpDataset *table : tables.Tables(width, task.BbqKind).ReportTables) {
      int olds = 0, news = 0;
      for (const char *bbq : {"202401--", "202402--"}) {
        olds +=
            static_cast<int>(taskmodel::UnitRecordNumbers(*table, bbq, oldId, "0", width).size());
        news +=
            static_cast<int>(taskmodel::UnitRecordNumbers(*table, bbq, newId, "0", width).size());
      }
      text += std::to_string(olds) + "/" + std::to_string(news) + " ";
    }
    return text;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  // Must stand before the task, whose initialiser takes its address and which is destroyed first.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  std::vector<const taskmodel::TReport *> reports;
  int width = 18;
  std::vector<std::string> log;
};

TEST_F(BatchUnitRecodeRun, AFailureHalfWayLeavesThatSetAsItWasAndTheRunGoesOn) {
  TUpdateUserinfos list;
  list.Add("A01", "N01", "企业甲");
  list.Add("A02", "N02", "企业乙");
  list.Add("X99", "N99", "");
  // Captured by reference below, so clearing it lets the second run through with the same
  // callback.
  std::string failAt = "ds2";
  const TBatchRecodeApply apply = [&](const std::string &set,
                                      const taskmodel::TUnitCodeChange &change,
                                      const std::function<void(const std::string &)> &report) {
    TDataSetTables opened(dm().CBEngine1, SetFolder(set), reports, *reports[0]);
    taskmodel::TUnitCodeTables tables = opened.Tables(width, task.BbqKind);
    tables.Log = report;
    int done = 0;
    // A stop after the first table of the set, half-way through its change.
    if (set == failAt && change.OldId == "A01")
      tables.OnTableDone = [&](taskmodel::TRpDataset &) {
        // By then one table has been dealt with, so the exception forces that work to be undone.
        // The counter makes the hook throw once, not again on a later call.
        if (++done == 1)
          throw rtl::Exception("写入中断");
      };
    ApplyUnitCodeChangeEverywhere(tables, change);
  };
  const TBatchRecodeLog keep = [&](const std::string &line, bool red) {
    log.push_back((red ? "!" : "") + line);
  };
  RunUnitCodeChanges(list, 0, {"main", "ds2"}, apply, keep);
  EXPECT_EQ(Count("main", "A01", "N01"), "0/2 0/2 ");
  EXPECT_EQ(Count("ds2", "A01", "N01"), "2/0 2/0 ") << "every table of the set as before";
  EXPECT_EQ(Count("main", "A02", "N02"), "0/2 0/2 ");
  EXPECT_EQ(Count("ds2", "A02", "N02"), "0/2 0/2 ");
  // One failed set is enough to mark the change failed, though main was changed.
  EXPECT_EQ(list.At(0).state, usFailed);
  EXPECT_EQ(list.At(1).state, usDone);
  EXPECT_EQ(list.At(2).state, usFailed) << "not found in the first set";
  EXPECT_NE(std::find(log.begin(), log.end(), "!A01@ds2-->N01:写入中断"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "X99@main-->N99"), log.end());

  // A second run retries only what failed.
  failAt.clear();
  log.clear();
  // A02 is done and skipped, so it logs nothing. A01 is tried in both sets again: main has no A01
  // left, which counts as a failure, yet ds2 is still changed.
  RunUnitCodeChanges(list, 0, {"main", "ds2"}, apply, keep);
  EXPECT_EQ(Count("ds2", "A01", "N01"), "0/2 0/2 ");
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string &line) { return line.find("A02@") == 0; }),
            0);
  EXPECT_EQ(list.At(0).state, usFailed) << "the first set no longer holds A01";
}

TEST_F(BatchUnitRecodeRun, ARecordHeldByAnotherProgramRefusesThatSetsChangeWhole) {
  long held = 0;
  {
    // Picks A01's record in the second table and second period, so the change must be refused as a
    // whole although its other records are not locked. The block ends the life of these tables
    // before the holder takes its lock.
    TDataSetTables tables(dm().CBEngine1, SetFolder("main"), reports, *reports[0]);
    held = taskmodel::UnitRecordNumbers(*tables.Tables(width, 0).ReportTables[1], "202402--", "A01",
                                        "0", width)
               .front();
  }
  testsupport::THeldTable holder(SetFolder("main") + "ZCB.dbf", {},
                                 testsupport::THeldTable::LockRecord(held));
  ASSERT_TRUE(holder.Holding());
  xbase::Code4 &engine = dm().CBEngine1;
  // The engine is shared through dm(), so its setting is kept and put back after the run. One
  // attempt spares the test the retries on a lock that stays.
  const int attempts = engine.LockAttempts;
  engine.LockAttempts = 1;
  TUpdateUserinfos list;
  list.Add("A01", "N01", "企业甲");
  RunUnitCodeChanges(
      list, 0, {"main", "ds2"},
      [&](const std::string &set, const taskmodel::TUnitCodeChange &change,
          const std::function<void(const std::string &)> &report) {
        TDataSetTables opened(engine, SetFolder(set), reports, *reports[0]);
        taskmodel::TUnitCodeTables tables = opened.Tables(width, task.BbqKind);
        tables.Log = report;
        ApplyUnitCodeChangeEverywhere(tables, change);
      },
      [&](const std::string &line, bool red) { log.push_back((red ? "!" : "") + line); });
  engine.LockAttempts = attempts;
  EXPECT_TRUE(holder.Finish());
  EXPECT_EQ(list.At(0).state, usFailed);
  EXPECT_EQ(Count("main", "A01", "N01"), "2/0 2/0 ");
  EXPECT_EQ(Count("ds2", "A01", "N01"), "0/2 0/2 ");
  ASSERT_GE(log.size(), 2u);
  // rfind at position 0 tests for a prefix, as the reason after the colon is left open. The !
  // comes from the log callback and marks a red line.
  EXPECT_EQ(log[1].rfind("!A01@main-->N01:", 0), 0u) << log[1];
}

} // namespace
} // namespace units
