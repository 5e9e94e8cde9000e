/*
 * Runs the helpers that save a unit's records to a data set, look for other units in the unit list
 * and sort record numbers, all on real tables in a temporary folder. The fixture's constructor
 * fills the task context, builds both reports, opens their tables and appends three MX rows, in
 * that order. The tests pass the same task and engine to the helpers and read saved records back
 * through Stored, which opens the written file with its own dataset. Questions asked on the way
 * are collected and answered from the fixture's fields.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/task/task.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

// A task with the unit list XXB (A1 name, B1 number) and the
// variable-length report MX (A1 text, B1 number), both made in memory
// behind the program's report loader, in a temporary folder.
struct HelpersTaskFixture {
  // Members are destroyed in reverse order, so the folder object outlives the engine and the task,
  // and the engine outlives the reports that were given its address.
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TTask task;
  // Neither pointer owns its report: the task's DataReports list does, so both are valid only as
  // long as the task.
  TFileTaskReport *units = nullptr;
  TFileTaskReport *rows = nullptr;
  std::vector<std::string> questions;
  bool answer = false;

  HelpersTaskFixture() {
    task.TaskFile = fs::FromNative(dir.file("T.QRP")) + "\\TASK.PRJ";
    task.UnitReportName = "XXB";
    units = Add("XXB", rkFixed);
    rows = Add("MX", rkPlanar);
    task.Context().CurrentBbq = "202401--";
    task.Context().CurrentUnitId = "U1";
    task.Context().CurrentBtype = "0";
    // The lambda keeps the address of this fixture, so a copied or moved fixture would still
    // answer through the old object.
    task.AskYesNo = [this](const std::string &text) {
      questions.push_back(text);
      return answer;
    };
    // The tables must be open before the first AddRow, which writes through the table of rows.
    for (TFileTaskReport *report : {units, rows})
      report->OpenTable(task.Paths().DataSetPath());
    // The A0 row stands between the two U1 rows as record 2, so both the copy by unit and the sort
    // by unit have something to skip or move.
    AddRow("U1", "first", "1");
    AddRow("A0", "other unit", "5");
    AddRow("U1", "second", "2");
  }

  TFileTaskReport *Add(const std::string &name, std::uint8_t kind) {
    auto owned = std::make_unique<TFileTaskReport>(task);
    owned->SetTableEngine(&engine);
    TReport &report = owned->Report();
    report.Name = name;
    report.Kind = kind;
    report.SetGridSize(1, 2);
    for (int c = 0; c < 2; ++c) {
      TDataCell *cell = report.CellAt(0, c)->MainCell()->DataCell();
      cell->Id = c + 1;
      cell->DataType = c == 0 ? dtChar : dtNumeric;
      cell->Len = 20;
      cell->Dec = c == 0 ? 0 : 2;
    }
    report.AfterLoad();
    // The address is taken before the move empties owned; the report itself stays where it is, so
    // the pointer remains good.
    TFileTaskReport *raw = owned.get();
    task.DataReports.Add(name, std::move(owned));
    return raw;
  }

  void AddRow(const std::string &unit, const std::string &text, const std::string &number) {
    TRpDataset &table = rows->Table()->Table();
    // The field texts belong to the new record between BeginAppend and Post.
    table.BeginAppend();
    table.SetFieldText("BBQ", "202401--");
    table.SetFieldText("USERID", unit);
    table.SetFieldText("BTYPE", "0");
    table.SetFieldText("A1", text);
    table.SetFieldText("B1", number);
    table.Post();
  }

  // "<A1>|<B1>" of every record of the key in a data set's table.
  std::vector<std::string> Stored(const std::string &set, const std::string &report,
                                  const std::string &unit) {
    TRpDataset table(engine);
    table.OpenFile(task.Paths().DataRootPath() + set + "\\" + report + ".Dbf");
    table.SetTag("MainIndex");
    std::vector<std::string> found;
    // The unit alone selects the records, not the period. BTYPE is put at the end of each entry,
    // so a row saved under type 9 reads "first|1|9".
    for (table.First(); !table.Eof(); table.Next())
      if (table.GetFieldText("USERID") == unit)
        found.push_back(table.GetFieldText("A1") + "|" + table.GetFieldText("B1") + "|" +
                        table.GetFieldText("BTYPE"));
    return found;
  }
};

TEST(ReportHelperTables, SavingAUnitToADataSetAsksOnceBeforeOverwriting) {
  HelpersTaskFixture f;
  // No record is added to the XXB table here, so the stored "12.5" has to come from the cells,
  // while the MX rows come from their table.
  f.units->Report().DataCells[0]->SetValue("合计户");
  f.units->Report().DataCells[1]->SetValue("12.5");
  // The target differs from the source rows in unit and type: rows of U1 with type 0 must come out
  // as SUM1 with type 9.
  const TReportRecordKey total{"202401--", "SUM1", "9", "", "合计户"};
  SaveUnitToDataSet(f.task, f.engine, "Main_SS", total, true, "合计户");
  EXPECT_TRUE(f.questions.empty()); // the key was new
  EXPECT_EQ(f.Stored("Main_SS", "XXB", "SUM1"), (std::vector<std::string>{"合计户|12.5|9"}));
  EXPECT_EQ(f.Stored("Main_SS", "MX", "SUM1"),
            (std::vector<std::string>{"first|1|9", "second|2|9"}));

  // No keeps what is stored, in every report.
  f.units->Report().DataCells[1]->SetValue("99");
  // Both reports now differ from what is stored, so a save that ignored the answer would show up
  // in either one.
  f.AddRow("U1", "third", "3");
  SaveUnitToDataSet(f.task, f.engine, "Main_SS", total, true, "合计户");
  // Two reports hold the key, yet there is one question.
  EXPECT_EQ(f.questions, (std::vector<std::string>{"合计户已存在,是否覆盖?"}));
  EXPECT_EQ(f.Stored("Main_SS", "XXB", "SUM1"), (std::vector<std::string>{"合计户|12.5|9"}));
  EXPECT_EQ(f.Stored("Main_SS", "MX", "SUM1").size(), 2u);

  // After a yes the stored rows are replaced, not added to: MX then holds 3 rows, where appending
  // to the old 2 would give 5.
  f.answer = true;
  SaveUnitToDataSet(f.task, f.engine, "Main_SS", total, true, "合计户");
  EXPECT_EQ(f.Stored("Main_SS", "XXB", "SUM1"), (std::vector<std::string>{"合计户|99|9"}));
  EXPECT_EQ(f.Stored("Main_SS", "MX", "SUM1").size(), 3u);
  EXPECT_EQ(f.Stored("Main_SS", "MX", "A0").size(), 0u); // other units are not copied

  // The unit id is a single blank, which is refused with an exception.
  const TReportRecordKey blank{"202401--", " ", "9", "", ""};
  EXPECT_THROW(SaveUnitToDataSet(f.task, f.engine, "Main_SS", blank, false, ""), rtl::Exception);
}

TEST(ReportHelperTables, UnitTableAndRecordOrderHelpers) {
  HelpersTaskFixture f;
  EXPECT_FALSE(UnitListHasOtherUnits(f.task, f.engine, "U1")); // the table is empty
  TRpDataset &unitTable = f.units->Table()->Table();
  unitTable.BeginAppend();
  unitTable.SetFieldText("BBQ", "202401--");
  unitTable.SetFieldText("USERID", "U1");
  unitTable.SetFieldText("BTYPE", "0");
  unitTable.Post();
  unitTable.Flush();
  // The one record belongs to U1, so it counts as another unit for U2 but not for U1 itself.
  EXPECT_FALSE(UnitListHasOtherUnits(f.task, f.engine, "U1"));
  EXPECT_TRUE(UnitListHasOtherUnits(f.task, f.engine, "U2"));

  TRpDataset &table = f.rows->Table()->Table();
  // The position is set on purpose: sorting has to read several records, and the last check
  // expects the table back on record 2.
  table.GotoBookmark(2);
  std::vector<long> records = {1, 2, 3};
  SortRecordNumbersByUnitKey(table, records);
  EXPECT_EQ(records, (std::vector<long>{2, 1, 3})); // A0 first; equal keys keep their order
  EXPECT_EQ(table.RecNo(), 2);
}

} // namespace
} // namespace taskmodel
