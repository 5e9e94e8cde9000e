// The task and its reports through the access interfaces.
#include "exchange/access/net_task.h"

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/period_relations.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/calc_task_host.h"
#include "units/logs/unit_logs.h"

namespace exchangetest {
namespace {

using exchange::IRpReport;
using exchange::ITask;

// Covers the lookups a caller makes on an open task. Those that find nothing answer with an empty
// string, zero or null, so callers must check the result instead of expecting an exception.
TEST(TaskAccess, TaskHandsOutItsReportsPeriodsAndOptions) {
  AccessSession session(AccessTask());
  ITask &task = session.Access();
  EXPECT_EQ(&task, &exchange::TaskAccessOf(*session.task)) << "one object per task";
  // Set after the task was opened, which shows that the options are read at the time of the call.
  // The tag starts with SDDQ, so IsSDDQReport is true and IsTJReport false.
  session.task->Options().TaskTag = "SDDQ01";

  // Keys have fixed widths: the period is padded to 8 characters and the unit code to 18, followed
  // by the type, so 202401, 0001 and 0 give 27 characters. Periods count from 0, and the two
  // out-of-range results are joined, so the row passes only if both are empty.
  struct Case {
    const char *what;
    std::string got, want;
  } cases[] = {
      {"name", task.GetTaskName(), "ACCESS"},
      {"title", task.GetTaskTitle(), "交换测试"},
      {"path has no trailing backslash", std::string(1, task.GetTaskPath().back()), "P"},
      {"report 0 is the unit report", task.GetReport(0)->GetName(), "DWXX"},
      {"unit report type", task.GetUnitReport()->GetReportType(), "xxb"},
      {"fixed type", task.GetReport(1)->GetReportType(), "basic"},
      {"planar type", task.GetReport(2)->GetReportType(), "planar"},
      {"by name ignoring case", task.GetReportByName("mx")->GetName(), "MX"},
      {"period count", std::to_string(task.GetBbqCount()), "2"},
      {"period 1", task.GetBbq(1), AccessPeriod2},
      {"period out of range", task.GetBbq(2) + task.GetBbq(-1), ""},
      {"key", task.MakeKey("202401", "0001", "0"), "202401  0001              0"},
      {"GD_TYPE of another type", task.GetOption("GD_TYPE"), ""},
      {"TaskTag", task.GetOption("tasktag"), "SDDQ01"},
      {"unknown option", task.GetOption("nothing"), ""},
      {"IsSDDQReport", std::to_string(task.GetBoolOption("IsSDDQReport")), "1"},
      {"IsTJReport", std::to_string(task.GetBoolOption("IsTJReport")), "0"},
      {"unknown bool option", std::to_string(task.GetBoolOption("NoSuchFlag")), "0"},
      {"unit-code length", std::to_string(task.GetUserIdLength()), "18"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(task.GetReportCount(), 3) << "the unit report counts once";
  // With three reports, 0 to 2 are the valid positions.
  EXPECT_EQ(task.GetReport(3), nullptr);
  EXPECT_EQ(task.GetReport(-1), nullptr);
  EXPECT_EQ(task.GetReportByName("NOPE"), nullptr);
  EXPECT_EQ(task.GetOtherReport(0), nullptr);
}

TEST(TaskAccess, UnitsAreWalkedAndFlaggedPerPeriod) {
  AccessSession session(AccessTask());
  ITask &task = session.Access();
  // The walk covers the units of the current period, so the period is chosen first.
  task.SetCurrentBbq(AccessPeriod1);
  std::vector<std::string> seen;
  // FirstUnit and NextUnit both return false when there is no unit to stand on, so one loop serves
  // an empty period as well. The units come in code order, which puts the summary unit last.
  for (bool more = task.FirstUnit(); more; more = task.NextUnit())
    seen.push_back(task.GetCurrentUnit().UserId);
  EXPECT_EQ(seen, (std::vector<std::string>{"0001", "0002", "9000"}));

  ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0002", "0"));
  exchange::TRpUnitInfo unit = task.GetCurrentUnit();
  EXPECT_EQ(unit.UpId, "9000");
  EXPECT_EQ(unit.BType, "0");

  // A period without units leaves the current unit as it was.
  session.task->Context().CurrentBbq = "202403--";
  EXPECT_FALSE(task.FirstUnit());
  EXPECT_EQ(task.GetCurrentUnit().UserId, "0002");

  // The check flag is set only where the unit has a record.
  task.SetUnitCheckFlag(AccessPeriod1, "0001", "0", true);
  task.SetUnitCheckFlag(AccessPeriod1, "7777", "0", true);
  exchange::IRpReportData *units = task.GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  // Only the first flag is looked at, the one SetUnitCheckFlag sets.
  EXPECT_EQ(units->GetCheckFlags().substr(0, 1), "1");
  // Flagging an unknown unit must not have appended a record for it.
  EXPECT_FALSE(units->Locate(AccessPeriod1, "7777", "0"));

  // Choosing another period leaves the unit record the table stands on
  // in its own period.
  ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0001", "0"));
  task.SetCurrentBbq(AccessPeriod2);
  EXPECT_EQ(task.GetCurrentBbq(), AccessPeriod2);
  EXPECT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));

  // A unit appended through the task gets its parent code.
  task.AppendUnit(AccessPeriod2, "0003", "0", "丙厂", "9000");
  ASSERT_TRUE(units->Locate(AccessPeriod2, "0003", "0"));
  EXPECT_EQ(units->GetUpId(), "9000");
  EXPECT_EQ(units->GetUserName(), "丙厂");
}

TEST(TaskAccess, ReportsDescribeTheirDataCellsInSheetOrder) {
  AccessSession session(AccessTask());
  IRpReport *zb = session.Access().GetReportByName("ZB");
  ASSERT_NE(zb, nullptr);
  ASSERT_EQ(zb->GetDataCellCount(), 3);
  struct Case {
    int index;
    const char *field;
    char type;
    bool blob;
  } cases[] = {{0, "B2", 'N', false}, {1, "B3", 'C', false}, {2, "B4", 'M', true}};
  // Each cell must be reached under the same index in three ways: by position, by its name with
  // the report in front, here in lower case, and by its id written as text.
  for (const Case &c : cases) {
    exchange::TRpDataCellInfo info;
    ASSERT_TRUE(zb->GetDataCellInfo(c.index, info)) << c.index;
    EXPECT_EQ(info.FieldName, c.field);
    EXPECT_EQ(info.DataType, c.type);
    EXPECT_EQ(zb->IsBlobCell(c.index), c.blob);
    EXPECT_EQ(zb->IndexOfCellName(std::string("zb->") + c.field), c.index);
    EXPECT_EQ(zb->IndexOfCellId(std::to_string(info.Id)), c.index);
  }
  exchange::TRpDataCellInfo untouched;
  // A marker value: failed lookups must leave the caller's structure as it was.
  untouched.Id = 77;
  EXPECT_FALSE(zb->GetDataCellInfo(3, untouched));
  EXPECT_FALSE(zb->FindDataCellInfo("B9", untouched));
  EXPECT_EQ(untouched.Id, 77);
  EXPECT_EQ(zb->IndexOfCellName("B9"), -1);
  EXPECT_EQ(zb->GetData2(), nullptr) << "a fixed report has no row list";
  EXPECT_EQ(zb->GetData2Of("main"), nullptr);
  EXPECT_NE(session.Access().GetReportByName("MX")->GetData2(), nullptr);
  EXPECT_EQ(zb->GetDataOf("Main"), zb->GetData());

  // Cells by address, by position and by data-cell index.
  auto byName = zb->GetCellByName("b3");
  auto byData = zb->GetDataCell(1);
  // Cells are numbered row by row from 0, so row 2 and column 1 lie at two full rows plus one;
  // with 4 columns that would be 9. This is B3, since sheet rows count from 1.
  auto byIndex = zb->GetCell(2 * zb->GetColCount() + 1);
  // The three variables own their cells, so the raw pointers in the list are valid only while
  // those variables live.
  for (auto *cell : {byName.get(), byData.get(), byIndex.get()}) {
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetName(), "B3");
    EXPECT_EQ(cell->GetRow(), 2);
    EXPECT_EQ(cell->GetCol(), 1);
    EXPECT_TRUE(cell->IsDataCell());
    EXPECT_EQ(cell->GetDataType(), 'C');
    EXPECT_EQ(cell->GetFieldName(), "B3");
  }
  auto label = zb->GetCellAt(2, 0);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->IsLabel());
  // Label cells carry no data cell, so width and id are both 0 and the type is a null character.
  EXPECT_EQ(label->GetWidth() + label->GetCellId(), 0);
  EXPECT_EQ(label->GetDataType(), '\0');
  EXPECT_EQ(zb->GetCellAt(-1, 0), nullptr);
  EXPECT_EQ(zb->GetCellAt(0, zb->GetColCount()), nullptr);
  EXPECT_EQ(zb->GetCell(zb->GetCellCount()), nullptr);
  EXPECT_EQ(zb->GetDataCell(3), nullptr);
  // Takes a bare cell address only, unlike IndexOfCellName, which accepts the report name in
  // front.
  EXPECT_EQ(zb->GetCellByName("ZB->B3"), nullptr);
}

TEST(TaskAccess, TheOwnUnitSetThroughTheTaskIsKeptInItsRegistrationFiles) {
  AccessSession session(AccessTask());
  session.Access().SetOwnUserId("0001");
  session.Access().SetOwnUserName("甲厂");
  // Closing the task before opening it again forces the values to come from its files and not from
  // memory. Access objects obtained before this point must not be used afterwards.
  session.task.reset();
  session.Open();
  EXPECT_EQ(session.task->RegInfo.UserId, "0001");
  EXPECT_EQ(session.Access().GetOwnUserName(), "甲厂");
}

TEST(TaskAccess, TasksOpenSideBySideHaveTheirOwnAccessObjects) {
  AccessSession first(AccessTask());
  samples::builder::BuiltTask other = AccessTask();
  // Both tasks have the same contents and differ only in name, so a mix-up of their tables would
  // show in the values alone.
  other.name = "OTHER";
  AccessSession second(other);
  ITask &a = first.Access();
  ITask &b = second.Access();
  EXPECT_NE(&a, &b);
  EXPECT_EQ(a.GetTaskName(), "ACCESS");
  EXPECT_EQ(b.GetTaskName(), "OTHER");
  // Writing through one leaves the other task's tables alone.
  ASSERT_TRUE(a.GetReportByName("ZB")->GetData()->Locate(AccessPeriod1, "0001", "0"));
  // Value 0 belongs to the first data cell, B2, and goes into the record just located. The other
  // task is placed on the same unit below, where 100.5 must still stand.
  a.GetReportByName("ZB")->GetData()->SetValue(0, "1");
  ASSERT_TRUE(b.GetReportByName("ZB")->GetData()->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(b.GetReportByName("ZB")->GetData()->GetValue(0), "100.5");
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

using exchange::ITable;

TEST(TaskAccess, ModelObjectsAndThePeriodHelperComeFromTheTask) {
  AccessSession session(AccessTask());
  ITask &task = session.Access();
  // Compares addresses: the task hands out its own objects, so changes made through them reach the
  // task.
  EXPECT_EQ(task.GetCodeDictionary(), &session.task->CodeDictionary());
  EXPECT_EQ(task.GetRegInfo(), &session.task->RegInfo);
  taskmodel::TRpBbq *bbq = task.GetBbqHelper();
  ASSERT_NE(bbq, nullptr);
  EXPECT_EQ(task.GetBbqHelper(), bbq) << "made once";
  // A shift of 1 moves one period forward in the task's own period type.
  EXPECT_EQ(bbq->ShiftBbq(AccessPeriod1, task.GetPeriodType(), 1), AccessPeriod2);
  EXPECT_EQ(task.GetUserIdFormat(), nullptr) << "no calculation runs over the task";
  // Commands the task does not know, and reports it lacks, do nothing.
  task.Execute("CalcExp", {"NOPE"});
  task.Execute("Other", {"ZB"});
  // The report name is the first argument, so an empty list must be caught before it is read.
  task.Execute("CalcExp", {});
}

TEST(TaskAccess, CalcExpCalculatesTheNamedReport) {
  samples::builder::BuiltTask spec = AccessTask();
  // ZB has data cells B2 to B4, so the added row becomes B5, with twice B2 as its formula.
  spec.reports[1].rows.push_back({"两倍", taskmodel::dtNumeric, 14, 2, "B2*2", "", ""});
  testsupport::TempDir dir;
  testsupport::CalcTaskHost host(samples::builder::BuildTask(dir.path(), spec), nullptr);
  ITask &task = exchange::TaskAccessOf(*host.task);
  // Here a calculation host runs over the task, so the format exists, unlike in a task that was
  // merely opened; asking twice gives the same object.
  ASSERT_NE(task.GetUserIdFormat(), nullptr);
  EXPECT_EQ(task.GetUserIdFormat(), task.GetUserIdFormat());

  // The order has to be set before the evaluation lists are built from it.
  host.Report("ZB").CalcOrder = "B5||";
  host.Report("ZB").BuildEvaluationLists();
  taskmodel::TDataCell *income = host.Report("ZB").DataCellByRef("B2");
  taskmodel::TDataCell *twice = host.Report("ZB").DataCellByRef("B5");
  ASSERT_TRUE(income && twice);
  // The values as the sheet holds them.
  host.task->Context().ValuesInCells = true;
  income->SetValue("21");
  // Command and report name are matched without regard to case. With 21 in B2 the formula gives
  // 42.
  task.Execute("calcexp", {"zb"});
  // Trimmed because padding around the number does not matter here.
  EXPECT_EQ(rtl::Trim(twice->Value()), "42");
}

TEST(TaskAccess, TheChangeLogIsReadThroughItsTable) {
  {
    // Without a log kept by the runtime the task's own file is opened.
    AccessSession alone(AccessTask());
    // Asking for the log is enough to create its file: the table is empty, yet the file is there
    // afterwards.
    ITable *own = alone.Access().GetUpdateLog();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsEmpty());
    EXPECT_TRUE(fs::FileExists(units::ChangeLogFileName(alone.task->Paths().TaskFolder())));
  }
  AccessSession session(AccessTask());
  ITask &task = session.Access();
  units::TTaskChangeLog kept(*session.task, session.loader.Engine());
  session.task->ChangeLog = &kept;
  // The last text of the change is the value before it, which OLDVALUE returns below.
  kept.Append({AccessPeriod1, "0001", "0", "9000", "甲厂"}, "ZB", {{"ZB->B2", "7", "100.5"}});
  ITable *log = task.GetUpdateLog();
  ASSERT_NE(log, nullptr);
  log->First();
  ASSERT_FALSE(log->Eof());
  EXPECT_EQ(log->GetFieldText("CELLNAME"), "ZB->B2");
  EXPECT_EQ(log->GetFieldText("OLDVALUE"), "100.5");

  exchange::IField *time = log->GetFields()->FieldByName("UPDATETIME");
  ASSERT_NE(time, nullptr);
  EXPECT_GT(time->GetAsDateTime(), 40000.0) << "a time of this century";
  const double noon = rtl::EncodeDateTime(2024, 3, 5, 12, 30, 0, 0);
  time->SetAsDateTime(noon);
  // Times are counted in days, so 1.0 / 86400 allows a difference of one second from storing the
  // value.
  EXPECT_NEAR(time->GetAsDateTime(), noon, 1.0 / 86400);
  EXPECT_THROW(log->GetFields()->FieldByName("VALUE")->SetAsDateTime(noon), rtl::Exception)
      << "a text field takes no date";
  // The task holds a plain pointer to the local log, which is destroyed before the session, so it
  // is cleared while the log still exists.
  session.task->ChangeLog = nullptr;
}

} // namespace
} // namespace exchangetest
