// The accumulators of variable-length tables in selective totals: rows of
// two units handed to each totals mode, the totals table read back by
// python3-dbf.
#include "totals/sums/planar_sum.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/coded_rows_task.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

constexpr const char *kPlanarPeriod = "202401--";

BuiltTask PlanarSumTask() {
  return totalstest::CodedRowsTask(
      "PLANARSUM", 14, {{"S", "汇总户", "", "9"}, {"U1", "甲", "S", "0"}, {"U2", "乙", "S", "0"}},
      kPlanarPeriod);
}

struct Row {
  const char *unit, *ishj, *option, *code;
  double amount;
  int count;
};

// Data rows, a subtotal row written by totals (OPTION "1") that no mode
// but the total-row ones may take, and each unit's total row.
const Row kRows[] = {
    {"U1", "0", "0", "0101", 10, 1}, {"U1", "0", "0", "0102", 20, 1},
    {"U1", "0", "0", "01", 5, 1},    {"U1", "0", "1", "01", 1000, 1},
    {"U1", "1", "0", "", 35, 9990},  {"U2", "0", "0", "0201", 7, 1},
    {"U2", "0", "", "0101", 1, 1},   {"U2", "1", "0", "", 8, 20},
};

class PlanarSumTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), PlanarSumTask());
    // The source below is a table of its own with the structure of MX, so the rows handed to the
    // accumulators are exactly those of kRows and not the ones the built task holds.
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    report = &host->Report("MX");
    source = std::make_unique<taskmodel::TRpDataset>(host->engine);
    taskmodel::CreateReportTable(*report, host->tables->Options(), *source, dir.file("src.dbf"));
    for (const Row &row : kRows) {
      source->BeginAppend();
      source->SetFieldText(taskmodel::BbqField, kPlanarPeriod);
      source->SetFieldText(taskmodel::UnitIdField, row.unit);
      source->SetFieldText(taskmodel::BtypeField, "0");
      source->SetFieldText(taskmodel::TotalRowField, row.ishj);
      source->SetFieldText(taskmodel::OptionField, row.option);
      source->SetFieldText(Field(1), row.code);
      source->SetFieldText(Field(2), std::to_string(row.amount));
      source->SetFieldText(Field(3), std::to_string(row.count));
      source->Post();
    }
  }
  void TearDown() override {
    // The source works on the host's engine, so it has to go before the host does.
    source.reset();
    host.reset();
  }
  // Cell 1 holds the code, 2 the amount and 3 the count.
  std::string Field(int cell) { return report->DataCells.at(cell)->FieldName(); }
  // Every row of the source through a fresh totals table; the rows written
  // as "code=amount/count ISHJ OPTION USERID" lines, or the message raised.
  std::string Run(int mode, bool subtotals, bool codeCell = true) {
    // The settings stay on the report between calls, so each run sets all three anew and does not
    // depend on the one before.
    report->D2GatherType = static_cast<std::uint8_t>(mode);
    report->D2SubHJ = subtotals;
    report->D2HZCodeCellName = codeCell ? report->DataCells.at(1)->Owner->CellName() : "";
    taskmodel::TRpDataset hz(host->engine);
    taskmodel::CreateReportTable(*report, host->tables->Options(), hz, dir.file("Hz_MX.dbf"));
    std::string out;
    try {
      totals::TplanarsumCollection sums;
      // Add returns false when the report's settings give it nothing to accumulate. "none" keeps
      // this apart from an empty text, which means that the accumulator ran but wrote no rows.
      if (!sums.Add(*host->task, *report, hz))
        return "none";
      sums.SetTarget({kPlanarPeriod, "S", "9", "汇总户"});
      for (source->First(); !source->Eof(); source->Next())
        sums.Find(*report)->Accumulate(*source);
      // Rows are written only here, after the whole source has been read. If this throws, the
      // table is still read back below, so rows written before the refusal would show up after the
      // message.
      sums.WriteAll();
    } catch (const rtl::Exception &e) {
      out = e.Message + "\n";
    }
    // Closed before the other program reads the file.
    hz.Close();
    std::istringstream lines(
        testsupport::DbfPeerOutput("dbf", fs::ToNative(dir.file("Hz_MX.dbf"))));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '|');)
        f.push_back(cell);
      if (f.size() < 10)
        continue;
      std::ostringstream row;
      // Going through strtod drops trailing zeros, so 35.0000 prints as 35, and turns an empty
      // field into 0. The unit, its type and the period are printed without gaps, giving
      // "S9202401--".
      row << f[7] << "=" << std::strtod(f[8].c_str(), nullptr) << "/"
          << std::strtod(f[9].c_str(), nullptr) << " " << f[5] << " " << f[3] << " " << f[1] << f[2]
          << f[0];
      out += row.str() + "\n";
    }
    return out;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  taskmodel::TReport *report = nullptr;
  std::unique_ptr<taskmodel::TRpDataset> source;
};

TEST_F(PlanarSumTest, EachModeWritesItsRowsUnderTheTargetKey) {
  struct Case {
    int mode;
    bool subtotals;
    const char *rows;
  };
  // Every row must carry the target's key and not that of the unit it came from, so the key is
  // added to each expected line here. The lines of the table end in a space where OPTION is empty.
  const std::string key = std::string(" S9") + kPlanarPeriod;
  auto k = [&key](const char *rows) {
    std::string out;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);)
      out += line + key + "\n";
    return out;
  };
  // Mode 1 copies the data rows in source order, so 0101 appears twice. Mode 3 groups by the first
  // two digits: 10+20+5+1 gives 01=36 with count 4, the 1000 being left out by its OPTION. Mode 4
  // adds up equal codes, 0101 becoming 10+1=11. With subtotals, 01 shows the group's 36 instead of
  // its own 5.
  const Case cases[] = {
      // The sums of the total rows; the narrow count is checked below.
      {2, false, "=35/9990 0 0\n=8/20 0 0\n"},
      {1, false, "0101=10/1 0 0\n0102=20/1 0 0\n01=5/1 0 0\n0201=7/1 0 0\n0101=1/1 0 \n"},
      {3, false, "01=36/4 0 \n02=7/1 0 \n"},
      {4, false, "01=5/1 0 \n0101=11/2 0 \n0102=20/1 0 \n0201=7/1 0 \n"},
      {4, true, "01=36/4 0 \n0101=11/2 0 \n0102=20/1 0 \n02=7/1 0 \n0201=7/1 0 \n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.subtotals ? " subtotals" : ""));
    EXPECT_EQ(Run(c.mode, c.subtotals), k(c.rows));
  }
  // Modes 3 and 4 group by code, so without a code cell the report is not taken at all.
  EXPECT_EQ(Run(3, false, false), "none");
  EXPECT_EQ(Run(4, true, false), "none");
}

TEST_F(PlanarSumTest, ModeZeroSumsTotalRowsAndRefusesASumTooWideForItsField) {
  // 9990 + 20 does not fit the four places of the count: nothing written.
  EXPECT_EQ(Run(0, false),
            "汇总结果超出表元宽度，没有保存：报表户S(汇总户)，报表MX，表元件数，合计10010\n");
  auto eachTotalRow = [this](const std::function<void()> &change) {
    for (source->First(); !source->Eof(); source->Next())
      if (source->GetFieldText(taskmodel::TotalRowField) == "1")
        change();
  };
  // With U1's count lowered to 90 the sum is 90+20=110, which fits, and the same totals row is now
  // written.
  eachTotalRow([this] {
    if (source->GetFieldText(taskmodel::UnitIdField) == "U1")
      taskmodel::RewriteCurrentRecord(*source, [this] { source->SetFieldText(Field(3), "90"); });
  });
  EXPECT_EQ(Run(0, false), std::string("=43/110 0  S9") + kPlanarPeriod + "\n");
  // Without total rows nothing is written at all.
  eachTotalRow([this] { source->DeleteRecord(); });
  // The data rows are still in the source, so this also shows that mode 0 never falls back on
  // them.
  EXPECT_EQ(Run(0, false), "");
}

} // namespace
