/*
 * Compares the units of a task's current period with those of another period or of the unit list,
 * and checks the rows, the text report and the actions on them. Refresh fills the rows, marking
 * each unit as added or gone; the insert and delete calls then work from these rows and change the
 * tables. The Rows helper condenses the comparison into one string and Table does the same for a
 * report file, so whole states are compared at once.
 */
#include "units/list/unit_compare.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "tests/support/temp_dir.h"
#include "units/records/record_fields.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace units {
namespace {

// 202302-- (current) holds A, B, F and the summary unit S; 202301-- holds
// A, C and the base unit S. F's parent Q is the own unit, C's parent Z is
// no unit at all.
samples::builder::BuiltTask CompareTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "COMPARE";
  task.caption = "比较";
  task.reports = {
      BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}},
      BuiltReport{
          "MONEY", "金额", taskmodel::rkFixed, {{"金额", taskmodel::dtNumeric, 14, 2}}, {}}};
  task.units = {{"A", "总局", "", "9"},  {"B", "分局", "A", "0"}, {"C", "三局", "Z", "0"},
                {"F", "四局", "Q", "0"}, {"S", "五局", "A", "9"}, {"S", "五局基层", "S", "0"}};
  task.periods = {"202301--", "202302--"};
  // Writes the unit list file too, which the comparison without a period reads.
  task.userList = true;
  task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    const bool first = bbq == "202301--";
    // Code and type together name a unit, since S exists twice: S9 is the summary unit and S0 its
    // base unit. Returning no values leaves the unit without a record in that period.
    const std::string key = unit.code + unit.btype;
    if ((first && (key == "B0" || key == "F0" || key == "S9")) ||
        (!first && (key == "C0" || key == "S0")))
      return {};
    return {report.name == "UNITS" ? unit.name : "1"};
  };
  return task;
}

class UnitCompare : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), CompareTask());
    task.OpenFolder(fs::FromNative(folder.string()), true);
    task.Context().CurrentBbq = "202302--";
    // Q has no record anywhere; its name is known through the registration alone, and F's parent
    // is shown as 本级 because of it.
    task.RegInfo.UserId = "Q";
    task.RegInfo.UserName = "本级";
  }
  static std::string Rows(const TUnitCompare &compare) {
    std::string text;
    for (const TUnitChange &row : compare.Rows())
      text += row.UserId + "/" + row.Btype + "/" + row.UpName + (row.Added ? "+" : "-") + " ";
    return text;
  }
  std::string Table(const std::string &report) {
    taskmodel::TRpDataset table(engine);
    table.OpenFile(task.Paths().DataSetPath() + report + ".dbf");
    table.SetTag(taskmodel::MainIndexTag);
    std::string text;
    // One word for each record in main index order: the month from the period, code and type, so
    // "202301--" with A and 9 gives "01A9". The name follows only where the table has a USERNAME
    // field, which MONEY lacks.
    for (table.GoTop(); !table.AtEnd(); table.NextRecord())
      text += GetRecordBbq(table).substr(4, 2) + GetRecordUserId(table) + GetRecordBtype(table) +
              (table.FieldByName("USERNAME") ? ":" + GetRecordUserName(table) : "") + " ";
    return text;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  xbase::Code4 engine;
};

TEST_F(UnitCompare, NewAndGoneUnitsOfTwoPeriodsWithTheirParentsNames) {
  TUnitCompare compare(task, engine, "202301--");
  compare.Refresh(ucAll);
  // The parent's name is looked up: B shows 总局 for A, and the gone S0 shows 五局, the summary unit
  // of the current period. Z is found nowhere, so its code stands in for the name.
  EXPECT_EQ(Rows(compare),
            "B/基层户/总局+ C/基层户/Z- F/基层户/本级+ S/汇总户/总局+ S/基层户/五局- ");
  EXPECT_EQ(compare.AddedCount(), 3);
  EXPECT_EQ(compare.RemovedCount(), 2);
  // Without the other side's look-up the summary unit S of the current
  // period is not found for its gone base unit.
  compare.Refresh(ucRemovedOnly);
  EXPECT_EQ(Rows(compare), "C/基层户/Z- S/基层户/S- ");
  compare.Refresh(ucAddedOnly);
  EXPECT_EQ(Rows(compare), "B/基层户/总局+ F/基层户/本级+ S/汇总户/总局+ ");
  // A refresh limited to one side sets the other side's count back to zero.
  EXPECT_EQ(compare.RemovedCount(), 0);

  compare.Refresh(ucAll);
  const std::string stars(61, '*'), dashes(61, '-');
  // Rows are grouped under their parent in code order A, Q, S, Z. B and S share the group of A,
  // and each group starts with the parent's code and name between dashed lines.
  EXPECT_EQ(compare.ListText(),
            stars + "\r\n单位代码     单位名称      单位类型      增减类型\r\n" + stars + "\r\n" +
                dashes + "\r\nA\t总局\r\n" + dashes + "\r\nB\t分局\t基层户\t增加\r\n" +
                "S\t五局\t汇总户\t增加\r\n" + dashes + "\r\nQ\t本级\r\n" + dashes +
                "\r\nF\t四局\t基层户\t增加\r\n" + dashes + "\r\nS\t五局\r\n" + dashes +
                "\r\nS\t五局基层\t基层户\t减少\r\n" + dashes + "\r\nZ\tZ\r\n" + dashes +
                "\r\nC\t三局\t基层户\t减少\r\n");
}

TEST_F(UnitCompare, TheUnitListIsComparedWhenItExists) {
  TUnitCompare compare(task, engine, "");
  compare.Refresh(ucAll);
  // An empty period selects the unit list. It holds every unit, so nothing counts as added, and
  // the two units without a record in the current period are reported as gone.
  EXPECT_EQ(Rows(compare), "C/基层户/Z- S/基层户/五局- ");
  std::filesystem::remove(folder / "userlist" / "userlist.dbf");
  try {
    compare.Refresh(ucAll);
    ADD_FAILURE() << "compared with a missing unit list";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, NoUnitListText);
  }
  // The refresh that failed also cleared the earlier two rows, so a following InsertAll has
  // nothing to act on.
  EXPECT_TRUE(compare.Rows().empty());
  EXPECT_EQ(compare.InsertAll(), 0);
}

TEST_F(UnitCompare, GoneUnitsAreInsertedAndNewOnesDeletedFromTheUnitReportOnly) {
  TUnitCompare compare(task, engine, "202301--");
  compare.Refresh(ucAll);
  // C comes with its record of the compare period; the other report gets
  // a blank record.
  std::vector<TUnitChange> c = {compare.Rows()[1]};
  ASSERT_EQ(c[0].UserId, "C");
  EXPECT_EQ(compare.InsertRows(c), 1);
  EXPECT_EQ(Table("UNITS"), "01A9:总局 01C0:三局 01S0:五局基层 02A9:总局 02B0:分局 02C0:三局 "
                            "02F0:四局 02S9:五局 ");
  EXPECT_EQ(Table("MONEY"), "01A9 01C0 01S0 02A9 02B0 02C0 02F0 02S9 ");
  EXPECT_EQ(compare.InsertAll(), 1); // S0 is left
  EXPECT_EQ(compare.InsertAll(), 0);

  // Selected rows delete only new units; all deletes every new unit.
  compare.Refresh(ucAll);
  // The second row is marked as gone, so it is passed over and one deletion is counted. F and S9
  // are left for DeleteAll, which returns 2 and then 0.
  EXPECT_EQ(compare.DeleteRows({compare.Rows()[0], {"C", "", BaseUnitCaption, "", "", false}}), 1);
  EXPECT_EQ(compare.DeleteAll(), 2);
  EXPECT_EQ(compare.DeleteAll(), 0);
  // Of the current period A9 stays, with C0 and S0 that were inserted above; the records of the
  // compare period are untouched.
  EXPECT_EQ(Table("UNITS"), "01A9:总局 01C0:三局 01S0:五局基层 02A9:总局 02C0:三局 02S0:五局基层 ");
  // The other reports keep the deleted units' rows.
  EXPECT_EQ(Table("MONEY"), "01A9 01C0 01S0 02A9 02B0 02C0 02F0 02S0 02S9 ");
}

} // namespace
} // namespace units
