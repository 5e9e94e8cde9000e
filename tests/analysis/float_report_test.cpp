// Floating tables refreshed and restored from the main window on the demo
// task: a column per manufacturing industry with its captions, its income
// summed over the firms of the industry, ranks over the copies, a
// template formula per copy and the columns sorted by income; the saved
// definition brought back. Also rows inserted in place and the limit on
// the entries.
#include "analysis/floating/float_report.h"

#include <gtest/gtest.h>

#include <map>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/text/key_value_text.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"

namespace {

constexpr const char *kFloat = "FDT";

// The demo's income of a firm (numbered over the districts from 0) in the
// month (0 the first period), as the demo makes it.
long long Revenue(int firm, int month) {
  const long long scale = 100000LL * (firm % 7 + 2) + 5000LL * month;
  return 4 * scale + 777 * firm;
}

class FloatReportTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  FloatReportTest() {
    // B2 floats by the industries under "C", B3 sums the income, B4 ranks
    // it, B5 doubles it.
    demo.reports.push_back(
        {kFloat,
         "行业收入",
         taskmodel::rkFloatCalc,
         {{"行业"}, {"营业收入"}, {"名次"}, {"两倍", taskmodel::dtNumeric, 16, 2, "B3*2"}},
         {}});
  }
  taskmodel::TReport &Report() { return *taskmodel::FileReportOf(Task(), kFloat); }
  taskmodel::TMainCell &Main(const char *cell) {
    return *Report().CellByRef(cell)->LinkedMaincell();
  }

  // The floating definition the design program would have stored.
  void DefineFloating(bool sorted) {
    taskmodel::TReport &report = Report();
    auto link = std::make_unique<taskmodel::TSubCodeFloatZb>();
    link->CodeGroup = "HY";
    link->Basis.zzexp = "\"C\"";
    link->CodeFormat = 1;
    link->NeedSort = sorted;
    link->SortKey = 3;
    link->SortDescending = true;
    Main("B2").DataCell()->LinkedObject = std::move(link);
    taskmodel::SetKeyValue(Main("B5").EditPropertyText(), "FloatCellExp",
                           "\x02\x02"
                           "3*2");
    Main("B5").DataCell()->EditExtras().FloatCellExp.zzexp = "\x02\x02"
                                                             "3*2";
    auto area = std::make_unique<taskmodel::TFXQ>(&report, &Task());
    area->FxqRect = {2, 3, 2, 4};
    area->RowisCondition = false;
    area->CalcConditions.Add("FMB->B4=SVAL()");
    area->AddIndicator("LRB->B2", taskmodel::cmSum);
    area->AddIndicator("LRB->B2", taskmodel::cmRankDesc);
    report.AnalysisAreas.push_back(std::move(area));
    dynamic_cast<taskmodel::TFloatFormatCal &>(*report.AnalyseObj).FloatRowCols = {2};
    report.AfterLoad();
  }

  // Income by industry code over the firms of the current period.
  std::map<std::string, long long> IncomeByIndustry() {
    const char *industries[] = {"C13", "C17", "C30", "G54", "E47"};
    const int month = Task().Context().CurrentBbq == demo.periods.front() ? 0 : 1;
    std::map<std::string, long long> sums;
    for (int district = 0; district < 3; ++district)
      for (int f = 0; f < 10; ++f)
        sums[industries[f % 5]] += Revenue(district * 10 + f, month);
    return sums;
  }
  double Number(const char *cell) { return std::stod(Main(cell).DataCell()->ValueText); }
};

TEST_F(FloatReportTest, RefreshLaysOutAColumnPerEntryAndRestoreBringsTheDefinitionBack) {
  DefineFloating(true);
  Show(kFloat, "B3");
  Act("aRefreshAnalysis").trigger();

  taskmodel::TReport &report = Report();
  EXPECT_EQ(report.Kind, taskmodel::rkFormatCalc);
  ASSERT_EQ(report.ColCount, 4);
  EXPECT_EQ(Main("B2").Text, "农副食品加工业");
  EXPECT_EQ(Main("C2").Text, "纺织业");
  EXPECT_EQ(Main("D2").Text, "非金属矿物制品业");
  EXPECT_EQ(Main("A2").Text, "行业");

  // The area's condition per copy, with the code as a constant.
  const taskmodel::TFXQ &area = *report.AnalysisAreas.front();
  EXPECT_EQ(area.FxqRect.Right, 4);
  ASSERT_EQ(area.CalcConditions.Count(), 3);
  EXPECT_EQ(area.CalcConditions[0], "FMB->B4=\"C13\"");
  EXPECT_EQ(area.CalcConditions[2], "FMB->B4=\"C30\"");

  const std::map<std::string, long long> income = IncomeByIndustry();
  EXPECT_DOUBLE_EQ(Number("B3"), static_cast<double>(income.at("C13")));
  EXPECT_DOUBLE_EQ(Number("C3"), static_cast<double>(income.at("C17")));
  EXPECT_DOUBLE_EQ(Number("D3"), static_cast<double>(income.at("C30")));

  // Ranks over the three copies; the template gives each copy its formula.
  EXPECT_EQ(Main("C4").DataCell()->FormulaZz, "RANK(C3,\"B3:D3\",0)");
  EXPECT_EQ(Main("B5").DataCell()->FormulaZz, "B3*2");
  EXPECT_EQ(Main("D5").DataCell()->FormulaZz, "D3*2");
  EXPECT_DOUBLE_EQ(Number("D5"), 2 * Number("D3"));
  std::map<double, std::string> byIncome;
  for (const char *cell : {"B3", "C3", "D3"})
    byIncome[Number(cell)] = cell;
  const std::string highest = byIncome.rbegin()->second;
  EXPECT_DOUBLE_EQ(Number((std::string(1, highest[0]) + "4").c_str()), 1);

  // Sorted by income, highest first: the sort texts of row 2 follow it.
  EXPECT_TRUE(report.SortDisplay);
  EXPECT_EQ(Main("B2").SortText, Main((std::string(1, highest[0]) + "2").c_str()).Text);

  EXPECT_TRUE(testsupport::SavePicture(form, "FloatTableRefreshed"));

  // The definition was kept; restoring brings back the floating table.
  EXPECT_TRUE(fs::FileExists(analysis::FloatBackupFile(Task(), report)));
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aRestoreFloat").isEnabled());
  Act("aRestoreFloat").trigger();
  EXPECT_EQ(report.Kind, taskmodel::rkFloatCalc);
  EXPECT_EQ(report.ColCount, 2);
  auto *link =
      dynamic_cast<taskmodel::TSubCodeFloatZb *>(Main("B2").DataCell()->LinkedObject.get());
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->NeedSort);
  EXPECT_EQ(link->CodeGroup, "HY");
  EXPECT_EQ(report.AnalysisAreas.front()->CalcConditions[0], "FMB->B4=SVAL()");
  EXPECT_FALSE(report.SortDisplay);
  form.UpdateActionStates();
  EXPECT_FALSE(Act("aRestoreFloat").isEnabled());
}

TEST_F(FloatReportTest, ATableBeyondTheLimitIsLeftAsItWas) {
  DefineFloating(false);
  taskmodel::TReport &report = Report();
  report.AnalysisAreas.front()->RowisCondition = true;
  // Rows expand: the limit counts the table's rows and the entries.
  while (report.RowCount + 3 <= analysis::MaxFloatLines)
    analysis::InsertReportRow(report, report.RowCount);
  report.AfterLoad();
  const int rows = report.RowCount;
  try {
    analysis::MakeFloatReport(form.Session().Calc(), report);
    FAIL() << "no limit";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, analysis::FloatTooLargeText);
  }
  EXPECT_EQ(report.RowCount, rows);
  EXPECT_EQ(report.Kind, taskmodel::rkFloatCalc);
}

TEST_F(FloatReportTest, InsertedLinesCopyTheCellTheyPushAside) {
  taskmodel::TReport &report = Report();
  const int cells = report.MaxCellNumber();
  struct Case {
    bool rows;
    int at;
    const char *copy;
    const char *pushed;
  } cases[] = {{true, 2, "A3", "A4"}, {false, 1, "B3", "C3"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.copy);
    if (c.rows)
      analysis::InsertReportRow(report, c.at);
    else
      analysis::InsertReportColumn(report, c.at);
    report.AfterLoad();
    EXPECT_EQ(Main(c.copy).Text, Main(c.pushed).Text);
    EXPECT_EQ(Main(c.copy).Kind, Main(c.pushed).Kind);
  }
  // A copy takes the definition, not the formula; its data cell is
  // numbered after the last one.
  EXPECT_EQ(Main("C6").DataCell()->FormulaZz, "B3*2");
  EXPECT_EQ(Main("B6").DataCell()->FormulaZz, "");
  EXPECT_EQ(Main("B6").DataCell()->Dec, Main("C6").DataCell()->Dec);
  EXPECT_GT(Main("B6").DataCell()->Id, cells);
}

} // namespace
