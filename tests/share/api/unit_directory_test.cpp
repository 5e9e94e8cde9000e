// The unit table of an open task as a directory: look-ups, the units of the
// current period that pass the query, deleting a unit from a list of
// reports, and collecting the periods of a table under a wait window.
#include "taskmodel/units/unit_directory.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

// The unit list DW (name) and the fixed report ZB (amount) in memory behind
// the program's report loader; units A (January, February), B and the
// summary unit S (January), each with a ZB record too.
struct DirectoryTask {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TTask task;
  TFileTaskReport *units = nullptr;
  TFileTaskReport *amounts = nullptr;

  DirectoryTask() {
    task.TaskFile = fs::FromNative(dir.file("T.QRP")) + "\\TASK.PRJ";
    task.UnitReportName = "DW";
    task.UnitNameCell = "A1";
    units = Add("DW", dtChar);
    amounts = Add("ZB", dtNumeric);
    task.Context().CurrentBbq = "202401--";
    const struct {
      const char *bbq, *id, *btype, *name;
    } rows[] = {{"202401--", "B", "0", "乙"},
                {"202401--", "A", "0", "甲"},
                {"202401--", "S", "9", "合计"},
                {"202402--", "A", "0", "甲"}};
    for (const auto &r : rows) {
      Append(*units, r.bbq, r.id, r.btype, r.name);
      Append(*amounts, r.bbq, r.id, r.btype, "1");
    }
  }

  TFileTaskReport *Add(const std::string &name, std::uint8_t type) {
    auto owned = std::make_unique<TFileTaskReport>(task);
    owned->SetTableEngine(&engine);
    TReport &report = owned->Report();
    report.Name = name;
    report.Kind = rkFixed;
    report.SetGridSize(1, 1);
    TDataCell *cell = report.CellAt(0, 0)->MainCell()->DataCell();
    cell->Id = 1;
    cell->DataType = type;
    cell->Len = 20;
    report.AfterLoad();
    TFileTaskReport *raw = owned.get();
    task.DataReports.Add(name, std::move(owned));
    raw->OpenTable(task.Paths().DataSetPath());
    return raw;
  }

  void Append(TFileTaskReport &report, const char *bbq, const char *id, const char *btype,
              const char *value) {
    TRpDataset &table = report.Table()->Table();
    table.BeginAppend();
    table.SetFieldText("BBQ", bbq);
    table.SetFieldText("USERID", id);
    table.SetFieldText("BTYPE", btype);
    table.SetFieldText(&report == units ? UnitNameField : "A1", value);
    table.Post();
  }

  TRpDataset &UnitTable() { return units->Table()->Table(); }
};

TEST(UnitDirectory, LooksUpUnitsAndKeepsTheTablesPlace) {
  DirectoryTask t;
  t.UnitTable().GotoRecNo(3);
  const struct {
    const char *bbq, *id, *btype;
    bool found;
  } cases[] = {{"202401--", "A", "0", true},
               {"202402--", "A", "0", true},
               {"202402--", "B", "0", false},
               {"202401--", "S", "0", false},
               {"202401--", "S", "9", true}};
  for (const auto &c : cases)
    EXPECT_EQ(UnitInDirectory(t.task, c.bbq, c.id, c.btype), c.found) << c.id << c.bbq;
  EXPECT_EQ(t.UnitTable().RecNo(), 3);
}

TEST(UnitDirectory, TheCurrentPeriodsUnitsThatPassTheQueryAreListedWithTheirNames) {
  DirectoryTask t;
  t.task.QueryUnitIds.Add("old");
  t.task.Context().ValuesInCells = true;
  t.UnitTable().GotoRecNo(4);
  std::vector<long> records;
  testsupport::StopProgress progress;
  CollectUnitsOfCurrentPeriod(t.task, records, &progress);
  // Key order; the summary unit does not pass without widening.
  EXPECT_EQ(records, (std::vector<long>{2, 1}));
  EXPECT_EQ(t.task.QueryUnitIds.Text(), "A\r\nB\r\n");
  EXPECT_EQ(t.task.QueryUnitNames.Text(), "甲\r\n乙\r\n");
  EXPECT_EQ(progress.steps, 3);
  EXPECT_TRUE(t.task.Context().ValuesInCells);
  EXPECT_EQ(t.UnitTable().RecNo(), 4);

  // A stop ends the walk with what was found so far.
  records.clear();
  progress.stopAt = progress.checks + 2;
  EXPECT_THROW(CollectUnitsOfCurrentPeriod(t.task, records, &progress), rtl::ECancelException);
  EXPECT_EQ(records, std::vector<long>{2});
  EXPECT_TRUE(t.task.Context().ValuesInCells);
}

TEST(UnitDirectory, AUnitLeavesOnlyTheListedReports) {
  DirectoryTask t;
  EXPECT_EQ(DeleteUnitInReports(t.task, {&t.amounts->Report()}, "202401--", "0", "A"), 1);
  EXPECT_FALSE(SeekUnitKeyInTable(t.amounts->Table()->Table(), "202401--", "A", "0", 18));
  EXPECT_TRUE(SeekUnitKeyInTable(t.amounts->Table()->Table(), "202402--", "A", "0", 18));
  EXPECT_TRUE(UnitInDirectory(t.task, "202401--", "A", "0"));
  EXPECT_EQ(DeleteUnitInReports(t.task, {&t.units->Report(), nullptr}, "202401--", "0", "A"), 1);
  EXPECT_FALSE(UnitInDirectory(t.task, "202401--", "A", "0"));
}

TEST(UnitDirectory, CollectingPeriodsShowsItsWaitAndCanBeStopped) {
  DirectoryTask t;
  rtl::TStringList periods;
  testsupport::StopProgress progress;
  CollectTablePeriods(t.UnitTable(), Pro_Type_month, periods, &progress);
  EXPECT_EQ(progress.message, CollectingPeriodsText);
  EXPECT_EQ(progress.range, 2);
  EXPECT_EQ(progress.steps, 2);
  EXPECT_EQ(periods.Text(), "202401--\r\n202402--\r\n");

  rtl::TStringList stopped;
  stopped.Add("keep");
  progress.stopAt = progress.checks + 2;
  EXPECT_THROW(CollectTablePeriods(t.UnitTable(), Pro_Type_month, stopped, &progress),
               rtl::ECancelException);
  EXPECT_EQ(stopped.Text(), "keep\r\n");
}

} // namespace
} // namespace taskmodel
