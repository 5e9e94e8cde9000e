/*
 * Builds the demo task into a temporary folder, opens it through the task model and checks what
 * was written. Each test gets its own build, with the main data set selected before the tables are
 * read. The tests go from the task's structure, formulas and codes, through the dependencies and
 * evaluation order stored with the reports, to the records themselves. The last one reads the unit
 * table with a separate reader, so the file is not judged by the task model's own code alone.
 */
#include "samples/builder/task_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "calc/compiler/formula_compiler.h"
#include "platform/fs/path.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/temp_dir.h"
#include "tests/taskmodel/tables/report_table_fixture.h"

namespace taskmodel {
namespace {

using namespace testsupport;
using namespace samples::builder;

class DemoTaskTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = BuildTask(dir.path(), DemoTask());
    task.OpenFolder(fs::FromNative(folder.string()), true);
    task.DataSets().SelectDataSet(MainDataSetName);
  }
  TFileTaskReport &Report(const std::string &name) {
    auto *report = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName(name));
    EXPECT_NE(report, nullptr) << name;
    return *report;
  }

  TempDir dir;
  std::filesystem::path folder;
  // The task keeps a pointer to the loader, so the loader must be declared first and destroyed
  // later. The temporary folder, declared before both, outlives them.
  TReportFileLoader loader;
  TTask task{&loader};
};

TEST_F(DemoTaskTest, OpensWithItsReportsFormulasChecksAndCodeGroups) {
  EXPECT_EQ(task.TaskCaption, "税收调查演示任务");
  EXPECT_EQ(task.UnitReportName, "FMB");
  ASSERT_EQ(task.DataReports.Count(), 5);
  EXPECT_EQ(Report("CPMX").Report().Kind, rkPlanar);
  EXPECT_EQ(Report("ZCFZB").Report().DetailName, "资产负债表");

  int formulas = 0;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    TReport &report = dynamic_cast<TFileTaskReport *>(task.Reports().DataReport(i))->Report();
    for (TDataCell *cell : report.FormulaCells) {
      EXPECT_FALSE(calc::IsFailedCompile(cell->FormulaHz)) << report.Name << " " << cell->FormulaZz;
      ++formulas;
    }
    if (report.Kind == rkFixed) {
      EXPECT_GT(report.AuditItems.Count(), 1) << report.Name; // beside the built-in check
    }
  }
  // The loop above would pass on reports that had lost their formulas, so the total is fixed as
  // well. It changes with each formula added to or taken from the demo.
  EXPECT_EQ(formulas, 7);

  EXPECT_EQ(task.CodeCaption("HY", "C13"), "农副食品加工业");
  EXPECT_TRUE(task.IsDirectChildCode("HY", "C", "C17"));
  EXPECT_TRUE(task.IsCodeValid("DJZCLX", "173"));
}

// As the design program writes them: the reports whose cell formulas read
// a report, each name followed by a blank (posting recalculates those), and
// the evaluation order with the cells that read no cell of their own report
// before "||".
TEST_F(DemoTaskTest, ReportsListTheReportsWhoseFormulasReadThemAndTheirOrder) {
  EXPECT_EQ(Report("LRB").Report().RelationshipRps, " NSB ");
  // A report that no other one reads holds a single blank, not an empty text.
  for (const char *name : {"FMB", "ZCFZB", "NSB", "CPMX"})
    EXPECT_EQ(Report(name).Report().RelationshipRps, " ") << name;
  // B3 reads no cell of NSB and comes before the bars, while B6 does and comes after. In LRB both
  // formulas read their own report, so nothing precedes the bars.
  EXPECT_EQ(Report("NSB").Report().CalcOrder, "B3 ||B6 ");
  EXPECT_EQ(Report("LRB").Report().CalcOrder, "||B6 B8 ");
}

// Every unit of the two-level tree has a return in both periods, the
// district offices' returns are the sums of their enterprises', and the
// balance sheet balances everywhere.
TEST_F(DemoTaskTest, HoldsTwoPeriodsOfReturnsForAUnitTreeWhoseChecksHold) {
  TReportTable &units = *Report("FMB").Table();
  TReportTable &balance = *Report("ZCFZB").Table();
  // Unit codes by the code of their parent, with the top units under the empty code. The sets
  // merge the records a unit has in the two periods.
  std::map<std::string, std::set<std::string>> children;
  std::set<std::string> periods;
  TRpDataset &unitTable = units.Table();
  for (unitTable.GoTop(); !unitTable.AtEnd(); unitTable.NextRecord()) {
    periods.insert(unitTable.GetFieldText("BBQ"));
    children[unitTable.GetFieldText("UPID")].insert(unitTable.GetFieldText("USERID"));
  }
  EXPECT_EQ(periods, (std::set<std::string>{"202411--", "202412--"}));
  ASSERT_EQ(task.BbqList.Count(), 2);
  EXPECT_EQ(task.BbqList[1], "202412--");
  ASSERT_EQ(children[""].size(), 3u);
  std::size_t total = children[""].size();
  // Indexing children inside the loop may add a key, but a std::map insertion leaves the set being
  // walked in place.
  for (const std::string &district : children[""]) {
    EXPECT_EQ(children[district].size(), 10u) << district;
    total += children[district].size();
  }
  EXPECT_GE(total, 30u);

  TReport &sheet = balance.Report();
  for (const std::string &bbq : periods)
    for (const std::string &district : children[""]) {
      ASSERT_TRUE(balance.LoadRecord({bbq, district, "9", "", ""}));
      // Taken out as a number now, because loading the enterprises' records below refills the same
      // cells of the sheet.
      const double districtAssets = std::stod(sheet.DataCells[2]->Value());
      // Compares the two totals as text, so they must agree in their written form as well as in
      // value.
      EXPECT_EQ(sheet.DataCells[2]->Value(), sheet.DataCells[7]->Value());
      double sum = 0;
      for (const std::string &firm : children[district]) {
        ASSERT_TRUE(balance.LoadRecord({bbq, firm, "0", "", ""})) << firm;
        EXPECT_EQ(sheet.DataCells[2]->Value(), sheet.DataCells[7]->Value()) << firm;
        sum += std::stod(sheet.DataCells[2]->Value());
      }
      // Allows for the tiny rounding differences that adding doubles one by one can leave.
      EXPECT_DOUBLE_EQ(sum, districtAssets) << district << " " << bbq;
    }
}

TEST_F(DemoTaskTest, UnitTableReadsTheSameInPython) {
  std::string rows = tabletest::PeerRecords("dbf", (folder / "data" / "main" / "FMB.Dbf").string());
  // One line per record: 3 district offices and 30 enterprises make 33 units, and two periods make
  // 66.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 66) << rows;
  EXPECT_NE(rows.find("东城华丰机械制造有限公司"), std::string::npos) << rows;
}

} // namespace
} // namespace taskmodel
