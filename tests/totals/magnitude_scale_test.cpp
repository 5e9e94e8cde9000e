// Magnitude adjustment on a builder-made task with a fixed and a
// variable-length report, the stored results read back through python3-dbf.
#include "totals/sums/magnitude_scale.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// FIX: B2 two decimals, B3 none, B4 text, B5 numeric but not adjusted
// (cleared after opening), B6 narrow. VAR: two rows per unit.
BuiltTask ScaleTask() {
  BuiltTask task;
  task.name = "SCALE";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "资产表", taskmodel::rkFixed, {}, {}};
  // The five rows become cells B2 to B6 in this order, and the value lists below follow the same
  // order.
  fix.rows = {{"金额", taskmodel::dtNumeric, 14, 2},
              {"整数", taskmodel::dtNumeric, 14, 0},
              {"说明", taskmodel::dtChar, 20, 0},
              {"不调整", taskmodel::dtNumeric, 14, 2},
              {"窄", taskmodel::dtNumeric, 6, 2}};
  BuiltReport var{"VAR", "明细表", taskmodel::rkPlanar, {}, {}};
  var.rows = {{"名称", taskmodel::dtChar, 20, 0}, {"金额", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, fix, var};
  task.units = {{"A", "企业A", "", "0"}, {"B", "企业B", "", "0"}};
  task.periods = {"202401--"};
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    // UL is answered first because it has a single cell; the five values further down fit FIX
    // only. VAR gets its rows from planarRows instead.
    if (report.name == "UL")
      return {unit.name};
    if (unit.code == "B")
      return {"5000.00", "5000", "B", "5000.00", "50.00"};
    return {"123456.78", "123456", "说明", "123456.78", "1.00"};
  };
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    if (unit.code == "B")
      return {{"乙", "20000.00"}};
    return {{"甲1", "15000.00"}, {"甲2", "-25000.00"}};
  };
  return task;
}

class MagnitudeScaleTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), ScaleTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    // The flag belongs to the opened report's cell, so it is cleared on the host's copy after the
    // task is built. B5 starts with the same amount as B2, which makes the difference between an
    // adjusted and an unadjusted cell plain to see.
    host->Report("FIX").DataCellByField("B5")->IsUnitAdjust = false;
  }
  // The records of a report's table as python3-dbf reads them, from the
  // first data field on: "<unit>" -> values (several rows joined by ";").
  std::map<std::string, std::string> Stored(const std::string &report) {
    std::map<std::string, std::string> out;
    for (const auto &fields :
         testsupport::DbfPeerRecords("dbf", fs::ToNative(host->Table(report).FileName()))) {
      std::string row;
      // The first five fields are passed over, with the unit code among them at index 1. In VAR
      // the next field is the total-row mark, so its rows read "0|甲1|1.5000", while FIX starts
      // directly with B2.
      for (std::size_t i = 5; i < fields.size(); ++i)
        row += (i > 5 ? "|" : "") + fields[i];
      // The reference creates an empty entry for a unit met for the first time, and only later
      // rows get the ";" in front. Rows of one unit therefore stay in the order they are read.
      std::string &unit = out[fields[1]];
      unit += (unit.empty() ? "" : ";") + row;
    }
    return out;
  }
  // Units are handed to the scaling as record numbers in the UL table, not as codes. The seek
  // moves that table's position, and a unit not found is reported without ending the test.
  long UnitRecord(const std::string &code) {
    taskmodel::TRpDataset &units = host->Table("UL");
    EXPECT_TRUE(taskmodel::SeekUnitKeyInTable(units, "202401--", code, "0", 18));
    return units.RecordNumber();
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST(MagnitudeTextTest, ValuesAreDividedAndRoundedHalfAwayFromZeroToTheCellsDecimals) {
  struct Case {
    const char *stored;
    double factor;
    int decimals;
    const char *scaled;
  };
  // 123456.78 / 10000 is 12.345678, so two decimals give 12.35 and none give 12. -1.25 goes to -1,
  // but the half in -1.5 goes away from zero to -2. Empty and non-numeric text count as 0. 1.005
  // has no exact binary form and lies slightly below the half, yet must still give 1.01. A factor
  // below one enlarges: 12 / 0.01 is 1200.
  const Case cases[] = {
      {"123456.78", 10000, 2, "12.35"}, {"123456.78", 10000, 0, "12"}, {"-125", 100, 0, "-1"},
      {"-150", 100, 0, "-2"},           {"", 10000, 2, "0"},           {"abc", 10, 2, "0"},
      {"1.005", 1, 2, "1.01"},          {"12", 0.01, 0, "1200"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(totals::ScaledValueText(c.stored, c.factor, c.decimals), c.scaled)
        << c.stored << " / " << c.factor;
}

TEST_F(MagnitudeScaleTest, ChosenUnitsAdjustableNumbersAreDividedInEveryDataReport) {
  testsupport::StopProgress progress;
  totals::ScaleUnitsMagnitude(*host->calc, 10000, {UnitRecord("A")}, &progress);
  // One step is reported for the one unit, although two reports are scaled.
  EXPECT_EQ(progress.steps, 1);
  const auto fix = Stored("FIX");
  // Text and the cell without adjustment keep their values.
  EXPECT_EQ(fix.at("A"), "12.3500|12.0000|说明|123456.7800|0.0000");
  // B was not chosen, so its record must be exactly as built, including the cells that are
  // adjusted for A.
  EXPECT_EQ(fix.at("B"), "5000.0000|5000.0000|B|5000.0000|50.0000");
  const auto var = Stored("VAR");
  EXPECT_EQ(var.at("A"), "0|甲1|1.5000;0|甲2|-2.5000");
  EXPECT_EQ(var.at("B"), "0|乙|20000.0000");
}

// A grid showing unit B keeps the table's range on B's data rows: A's rows
// are divided all the same, and the range is B's again afterwards.
TEST_F(MagnitudeScaleTest, AGridsRangeOnTheTableHidesNoRowsOfTheUnit) {
  taskmodel::TRpDataset &rows = host->Table("VAR");
  rows.SetTag(taskmodel::MainIndexTag);
  // The range is the unit's key followed by the total-row mark "0", with the same key at both
  // ends, so it admits B's data rows and none of A's.
  const std::string range = taskmodel::MakeUnitKey("202401--", "B", "0", 18) + "0";
  rows.SetScope(range, range);
  totals::ScaleUnitsMagnitude(*host->calc, 10000, {UnitRecord("A")}, nullptr);
  EXPECT_EQ(Stored("VAR").at("A"), "0|甲1|1.5000;0|甲2|-2.5000");
  // The main index is selected again before the range is read, so that the comparison is made on
  // the index it was set on.
  rows.SetTag(taskmodel::MainIndexTag);
  EXPECT_EQ(rows.Scope(), std::make_pair(range, range));
}

TEST_F(MagnitudeScaleTest, AValueItsFieldCannotHoldRefusesTheUnitWhole) {
  // The whole table is kept as text, so a change to any record of FIX would show, not only one in
  // the refused cell.
  const std::string before =
      testsupport::DbfPeerOutput("dbf", fs::ToNative(host->Table("FIX").FileName()));
  try {
    // B's narrow cell: 50 / 0.01 = 5000.00 needs seven places.
    totals::ScaleUnitsMagnitude(*host->calc, 0.01, {UnitRecord("B")}, nullptr);
    // Reached only when no exception came, which would mean the value was accepted.
    ADD_FAILURE() << "written";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message,
              "数量级调整结果超出表元宽度，没有保存：报表户B(企业B)，报表FIX，表元B6，值5000");
  }
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", fs::ToNative(host->Table("FIX").FileName())), before);
  // 20000 / 0.01 is 2000000.00 and would fit VAR's field of 14 places. It stays as it was because
  // one refused cell holds back the unit in every report.
  EXPECT_EQ(Stored("VAR").at("B"), "0|乙|20000.0000");
}

TEST_F(MagnitudeScaleTest, AProtectedTaskIsRefusedBeforeAnyWrite) {
  host->task->Options().InProtect = true;
  EXPECT_THROW(totals::ScaleUnitsMagnitude(*host->calc, 10000, {UnitRecord("A")}, nullptr),
               rtl::Exception);
  // A's values are still the ones built, so the refusal came before the first record was changed.
  EXPECT_EQ(Stored("FIX").at("A"), "123456.7800|123456.0000|说明|123456.7800|1.0000");
}

} // namespace
