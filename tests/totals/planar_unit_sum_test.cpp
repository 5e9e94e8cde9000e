// Variable-length tables totalled over a two-level tree by each totals
// mode, the summary unit's rows read back by python3-dbf.
#include "totals/sums/planar_unit_sum.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/coded_rows_task.h"
#include "totals/sums/unit_tree_sum.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

constexpr const char *kRowsPeriod = "202401--";

// S > A > A1 and S > U1, U2; A and S hold old rows that a run replaces.
BuiltTask RowsSumTask() {
  BuiltTask task = totalstest::CodedRowsTask("ROWSSUM", 8,
                                             {{"S", "总局", "", "9"},
                                              {"A", "一局", "S", "9"},
                                              {"A1", "企业A1", "A", "0"},
                                              {"U1", "企业U1", "S", "0"},
                                              {"U2", "企业U2", "S", "0"}},
                                             kRowsPeriod);
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    if (unit.code == "U1")
      return {{"甲", "0101", "10", "1"}, {"乙", "0102", "20", "1"}};
    if (unit.code == "U2")
      return {{"丙", "0201", "7", "1"}};
    if (unit.code == "A1")
      return {{"丁", "0101", "1", "1"}};
    return {{"旧", unit.code == "A" ? "01" : "02", "999", "9"}};
  };
  return task;
}

// Each unit's total row as its designer's sheet would keep it.
const std::pair<const char *, const char *> kTotalRows[] = {
    {"U1", "30"}, {"U2", "7"}, {"A1", "1"}, {"A", "999"}, {"S", "999"}};

class PlanarUnitSumTest : public ::testing::Test {
protected:
  // A fresh task with the mode set; the count is no totals cell.
  void Open(int mode, bool subtotals) {
    const std::filesystem::path parent = dir.path() / ("m" + std::to_string(++opened));
    std::filesystem::create_directories(parent);
    host.reset();
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(parent, RowsSumTask()), nullptr);
    host->task->Context().CurrentBbq = kRowsPeriod;
    taskmodel::TReport &mx = host->Report("MX");
    mx.D2GatherType = static_cast<std::uint8_t>(mode);
    mx.D2SubHJ = subtotals;
    mx.D2HZCodeCellName = mx.DataCells[1]->Owner->CellName();
    mx.DataCells[3]->AutoSum = false;
    if (!mx.HasPlanarSumRow())
      ++mx.RowCount; // the sheet's total row under its data row
    taskmodel::TRpDataset &table = host->Table("MX");
    for (const auto &[unit, amount] : kTotalRows) {
      const bool summary = std::string(unit) == "S" || std::string(unit) == "A";
      table.BeginAppend();
      table.SetFieldText(taskmodel::BbqField, kRowsPeriod);
      table.SetFieldText(taskmodel::UnitIdField, unit);
      table.SetFieldText(taskmodel::BtypeField, summary ? "9" : "0");
      table.SetFieldText(taskmodel::TotalRowField, "1");
      table.SetFieldText(mx.DataCells[2]->FieldName(), amount);
      table.SetFieldText(mx.DataCells[3]->FieldName(), "5");
      table.Post();
    }
  }
  // S re-totalled from the bottom; its rows as "name|code=amount/count
  // ISHJ OPTION" lines in table order, or the message raised.
  std::string SumS() {
    std::string out;
    try {
      totals::TUnitTreeSum sum(*host->calc, nullptr, nullptr);
      sum.SumUnitTree({&host->Report("UL"), &host->Report("MX")}, "S", false, true);
    } catch (const rtl::Exception &e) {
      out = e.Message + "\n";
    }
    std::istringstream lines(
        testsupport::DbfPeerOutput("dbf", fs::ToNative(host->Table("MX").FileName())));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '*')
        continue;
      std::vector<std::string> f;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '|');)
        f.push_back(cell);
      if (f.size() < 10 || f[1] != "S")
        continue;
      out += f[6] + "|" + f[7] + "=" + f[8] + "/" + f[9] + " " + f[5] + " " + f[3] + "\n";
    }
    return out;
  }

  testsupport::TempDir dir;
  int opened = 0;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(PlanarUnitSumTest, EachModeReplacesTheSummaryUnitsRows) {
  struct Case {
    int mode;
    bool subtotals;
    const char *special;
    const char *rows;
  };
  const Case cases[] = {
      {0, false, "", "|=38.0000/NULL 0 0\n|=38.0000/0.0000 1 \n"},
      {2, false, "",
       "一局|=1.0000/5.0000 0 \n企业U1|=30.0000/5.0000 0 \n企业U2|=7.0000/5.0000 0 \n"
       "|=38.0000/15.0000 1 \n"},
      {3, false, "", "|01=31.0000/NULL 0 0\n|02=7.0000/NULL 0 0\n|=38.0000/0.0000 1 \n"},
      {4, false, "",
       "甲|0101=11.0000/NULL 0 0\n乙|0102=20.0000/NULL 0 0\n丙|0201=7.0000/NULL 0 0\n"
       "|=38.0000/0.0000 1 \n"},
      {4, true, "",
       "|01=31.0000/NULL 0 1\n|02=7.0000/NULL 0 1\n甲|0101=11.0000/NULL 0 0\n"
       "乙|0102=20.0000/NULL 0 0\n丙|0201=7.0000/NULL 0 0\n|=38.0000/0.0000 1 \n"},
      {4, true, "0102",
       "|01=11.0000/NULL 0 1\n|02=7.0000/NULL 0 1\n甲|0101=11.0000/NULL 0 0\n"
       "乙|0102=20.0000/NULL 0 0\n丙|0201=7.0000/NULL 0 0\n|=18.0000/0.0000 1 \n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.subtotals ? " subtotals " : " ") + c.special);
    Open(c.mode, c.subtotals);
    if (*c.special)
      host->Report("MX").Specialcodelist.Add(c.special);
    EXPECT_EQ(SumS(), c.rows);
  }
}

TEST_F(PlanarUnitSumTest, AListOfEveryRowReusesTheUnitsRowsAndCountsDataRowsOnly) {
  struct Case {
    bool subtotalRows;
    const char *rows;
  };
  // The old data row and total row are reused in place (rows in the
  // index's order), the rest appended; the lower units' total rows (and the
  // subtotals of A) come as "小计" marked "A" and do not count.
  const Case cases[] = {
      {true, "小计|=1.0000/5.0000 0 A\n0|0=38.0000/4.0000 1 A\n丁|0101=1.0000/1.0000 0 \n"
             "小计|=1.0000/1.0000 0 A\n甲|0101=10.0000/1.0000 0 \n乙|0102=20.0000/1.0000 0 \n"
             "小计|=30.0000/5.0000 0 A\n丙|0201=7.0000/1.0000 0 \n小计|=7.0000/5.0000 0 A\n"},
      {false, "丁|0101=1.0000/1.0000 0 \n0|0=38.0000/4.0000 1 A\n甲|0101=10.0000/1.0000 0 \n"
              "乙|0102=20.0000/1.0000 0 \n丙|0201=7.0000/1.0000 0 \n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.subtotalRows);
    Open(1, false);
    host->task->Options().Option.PlanarHjAsXiaoJi = c.subtotalRows;
    EXPECT_EQ(SumS(), c.rows);
  }
}

TEST_F(PlanarUnitSumTest, ASumTooWideKeepsTheOldRowsAndListsWithoutTotalRowStayOut) {
  Open(0, false);
  taskmodel::TRpDataset &table = host->Table("MX");
  for (table.First(); !table.Eof(); table.Next())
    if (table.GetFieldText(taskmodel::UnitIdField) == "U2" &&
        table.GetFieldText(taskmodel::TotalRowField) == "1")
      taskmodel::RewriteCurrentRecord(table, [&] {
        table.SetFieldText(host->Report("MX").DataCells[2]->FieldName(), "99999.00");
      });
  EXPECT_EQ(SumS(),
            "汇总结果超出表元宽度，没有保存：报表户S(总局)，报表MX，表元金额，合计100030.00\n"
            "旧|02=999.0000/9.0000 0 \n|=999.0000/5.0000 1 \n");
  // Without a total row a list of the lower units' totals lists nothing.
  Open(2, false);
  --host->Report("MX").RowCount;
  EXPECT_EQ(SumS(), "旧|02=999.0000/9.0000 0 \n|=999.0000/5.0000 1 \n");
}

} // namespace
