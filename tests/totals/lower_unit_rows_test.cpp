// The lower units' rows listed for a summary unit, read back by python3-dbf.
#include "totals/sums/lower_unit_rows.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/grids/var_grid_task_host.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

constexpr const char *kListPeriod = "202401--";

// S > A > A1, S > B1; L loops onto itself and X, Y onto each other. Every
// unit has two rows in the period, the second also in the next period.
BuiltTask ListTask() {
  BuiltTask task;
  task.name = "LOWERROWS";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport rows{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  rows.rows = {{"项目", taskmodel::dtChar, 20, 0}, {"金额", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, rows};
  task.units = {{"S", "总局", "", "9"},     {"B1", "企业B1", "S", "0"}, {"A", "一局", "S", "9"},
                {"A1", "企业A1", "A", "0"}, {"L", "自环", "L", "9"},    {"X", "甲", "Y", "9"},
                {"Y", "乙", "X", "9"},      {"X1", "企业X1", "X", "0"}};
  task.periods = {kListPeriod, "202402--"};
  task.values = [](const BuiltReport &, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> { return {unit.name}; };
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                       const std::string &bbq) -> std::vector<std::vector<std::string>> {
    const std::string n = bbq == kListPeriod ? "1" : "2";
    return {{unit.code + "甲", n}, {unit.code + "乙", n + "0"}};
  };
  return task;
}

class LowerUnitRowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), ListTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kListPeriod;
    host->task->Context().CurrentBtype = "9";
  }
  // The listed rows as "USERID BTYPE ISHJ OPTION item amount" lines, or the
  // message raised.
  std::string List(const std::string &unit) {
    host->task->Context().CurrentUnitId = unit;
    taskmodel::TRpDataset rows(host->engine);
    std::string out;
    try {
      totals::FillLowerUnitRows(*host->task, *host->calc, host->Report("MX"), rows);
    } catch (const rtl::Exception &e) {
      out = e.Message + "\n";
    }
    const std::string path = rows.FileName();
    rows.Close();
    std::istringstream lines(testsupport::DbfPeerOutput("dbf", fs::ToNative(path)));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '|');)
        f.push_back(cell);
      if (f.size() >= 8)
        out += f[0] + " " + f[1] + " " + f[2] + " " + f[5] + " " + f[3] + " " + f[6] + " " + f[7] +
               "\n";
    }
    return out;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(LowerUnitRowsTest, RowsOfEveryLowerUnitBecomeDataRowsOfTheSummaryUnit) {
  // A subtotal row that totals wrote for A stays out of the list.
  taskmodel::TRpDataset &mx = host->Table("MX");
  mx.BeginAppend();
  mx.SetFieldText(taskmodel::BbqField, kListPeriod);
  mx.SetFieldText(taskmodel::UnitIdField, "A");
  mx.SetFieldText(taskmodel::BtypeField, "9");
  mx.SetFieldText(taskmodel::TotalRowField, "0");
  mx.SetFieldText(taskmodel::OptionField, "1");
  mx.SetFieldText(host->Report("MX").DataCells[0]->FieldName(), "小计");
  mx.Post();

  std::string expected;
  // Lower units in code order, each summary unit followed by its own.
  for (const char *unit : {"A", "A1", "B1"})
    for (const auto &[item, amount] : {std::pair{"甲", "1.0000"}, std::pair{"乙", "10.0000"}})
      expected += std::string(kListPeriod) + " S 9 0 0 " + unit + item + " " + amount + "\n";
  EXPECT_EQ(List("S"), expected);
  EXPECT_EQ(List("B1"), "");
}

TEST_F(LowerUnitRowsTest, AUnitThatIsItsOwnAncestorStopsTheListNamingIt) {
  EXPECT_EQ(List("L"), "报表户上下级关系循环L(自环)!\n");
  const std::string loop = List("X");
  EXPECT_TRUE(loop.starts_with("报表户上下级关系循环X(甲)!\n")) << loop;
}

TEST_F(LowerUnitRowsTest, TheGridHostListsThroughTheFillItIsGiven) {
  host->task->Context().CurrentUnitId = "A";
  sheet::model::TVarGridTaskHost grid(*host->task, *host->calc, nullptr);
  sheet::model::SetLowerUnitRowsFill(nullptr);
  EXPECT_EQ(grid.LowerUnitRows(host->Report("MX")), nullptr);
  sheet::model::SetLowerUnitRowsFill(totals::FillLowerUnitRows);
  taskmodel::TRpDataset *rows = grid.LowerUnitRows(host->Report("MX"));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->CountRecords(), 2);
  // Asked again, the same table is made afresh.
  EXPECT_EQ(grid.LowerUnitRows(host->Report("MX")), rows);
  EXPECT_EQ(rows->CountRecords(), 2);
  sheet::model::SetLowerUnitRowsFill(nullptr);
}

} // namespace
