// Comparison analyses: the definition file, the slots of the comparison
// formulas, and the sheet built for the current unit and period of a small
// task (one firm whose three amounts are 10, 20 and 30).
#include "analysis/olap/compare_analysis.h"

#include <gtest/gtest.h>

#include "analysis/analysis_install.h"
#include "calc/task/task_calc.h"
#include "common/files/file_texts.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using analysis::TCompareAnalyse;

// The values follow the order of units.rows, the name first, so the amounts 10, 20 and 30 land in
// UL->B3, B4 and B5, the cells that the fixture's Zbs name. Adding a row before them shifts those
// cells.
samples::builder::BuiltTask CompareTask() {
  samples::builder::BuiltTask task;
  task.name = "CMPT";
  samples::builder::BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0},
                {"甲", taskmodel::dtNumeric, 14, 2},
                {"乙", taskmodel::dtNumeric, 14, 2},
                {"丙", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units};
  task.units = {{"F1", "甲厂", "", "0"}};
  task.periods = {"202401--"};
  task.values = [](const samples::builder::BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    return {unit.name, "10.00", "20.00", "30.00"};
  };
  return task;
}

class CompareAnalysisTest : public ::testing::Test {
protected:
  // The comparison is made from the opened task, so the host comes first. No kind is set here, yet
  // the tests find caStruct switched on: a new TCompareAnalyse already has it.
  void SetUp() override {
    analysis::InstallAnalysis();
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), CompareTask()), nullptr);
    host->task->Context().CurrentBbq = "202401--";
    host->task->Context().CurrentUnitId = "F1";
    cmp = std::make_unique<TCompareAnalyse>(*host->task);
    cmp->Name = "CMP_1";
    cmp->Zbs = {{"UL->B3", "甲"}, {"UL->B4", "乙"}, {"UL->B5", "丙"}};
  }
  // Order matters: the calculator must forget the sheet while both still exist, and the comparison
  // refers to the host's task, so the host goes last. Tests that leave `sheet` empty skip the
  // first step.
  void TearDown() override {
    if (sheet)
      host->calc->ForgetReport(*sheet);
    sheet.reset();
    cmp.reset();
    host.reset();
  }
  // A cell without a data cell gives "<text>", so a wrong layout shows up as a failed comparison
  // instead of a null dereference.
  std::string Value(int row, int col) {
    taskmodel::TDataCell *data = sheet->CellAt(row, col)->MainCell()->DataCell();
    return data ? rtl::Trim(data->Value()) : "<text>";
  }

  // Declared first and therefore destroyed last: the task folder outlives everything that was
  // opened from it.
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TCompareAnalyse> cmp;
  std::unique_ptr<calc::TCalcReport> sheet;
};

TEST_F(CompareAnalysisTest, TheDefinitionFileKeepsEveryPartAndTheKindsOrder) {
  cmp->Title = "三项对比";
  cmp->SourceRptName = "UL";
  cmp->hjexp.zzexp = "UL->B3*3";
  // The kinds are set in the reverse of the order expected at the end, where the increment stands
  // first: the order in Types does not follow the calls.
  cmp->SetType(analysis::caBaseIncrerate, true);
  cmp->SetType(analysis::caIncrement, true);
  const std::string path = analysis::AnalyseObjFileName(*cmp);
  EXPECT_NE(path.find("_OLAP\\cmp\\CMP_1.cmp"), std::string::npos);
  analysis::SaveAnalyseObj(*cmp);
  const std::string first = common::ReadFileText(host->task->Paths().OlapPath() + "cmp/CMP_1.cmp");
  ASSERT_FALSE(first.empty());

  TCompareAnalyse read(*host->task);
  read.LoadFromFile(path);
  EXPECT_EQ(read.Title, "三项对比");
  EXPECT_EQ(read.SourceRptName, "UL");
  EXPECT_EQ(read.hjexp.zzexp, "UL->B3*3");
  ASSERT_EQ(read.Zbs.size(), 3u);
  EXPECT_EQ(read.Zbs[2].ZbCaption, "丙");
  // Bit 1 is caStruct, which was never set here; 2 and 16 are the two kinds added above.
  EXPECT_EQ(read.TypeMask(), 1 | 2 | 16);
  // Writing the object just read must give the same text again, which also covers parts not
  // compared one by one, such as the first two indicators.
  read.SaveToFile(path);
  EXPECT_EQ(common::ReadFileText(host->task->Paths().OlapPath() + "cmp/CMP_1.cmp"), first);

  // A comparison dropped leaves no section behind; a file may rename one.
  read.SetType(analysis::caStruct, false);
  // This save goes over a file that still has the caStruct section, so it must remove the old
  // section and not merely leave it unwritten.
  read.SaveToFile(path);
  {
    // The block ends `ini` before the same path is loaded again.
    rtl::TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("caStruct"));
    ini.WriteString("caIncrement", "disp", "比上行");
  }
  TCompareAnalyse renamed(*host->task);
  renamed.LoadFromFile(path);
  ASSERT_EQ(renamed.Types.size(), 2u);
  EXPECT_EQ(renamed.Types[0].disp, "比上行");
  EXPECT_EQ(renamed.Types[1].Kind, analysis::caBaseIncrerate);
}

// Each slot becomes its value in brackets, so a negative one keeps its sign: 10 and -5 give
// (10)-(-5). Letter case is ignored, and a value that is no number, like 甲, counts as 0.
TEST(CompareSlots, WholeNamesAreReplacedAndValuesStayNumbers) {
  // zb1 is also the beginning of zb10, so replacing by plain text search would turn zb10 into
  // (5)0.
  const std::vector<std::pair<std::string, std::string>> named = {
      {"zb1", "5"}, {"zb10", "7"}, {"zb(i)", "10"}, {"zb(i-1)", "-5"}, {"hjexp", "甲"}};
  struct Case {
    const char *formula, *filled;
  } cases[] = {
      {"zb10+zb1", "(7)+(5)"},
      {"zb(i)-zb(i-1)", "(10)-(-5)"},
      {"100*ZB(I)/hjexp", "100*(10)/(0)"},
      {"xzb1+zb1x", "xzb1+zb1x"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(analysis::FillCompareSlots(c.formula, named), c.filled) << c.formula;
  // An empty value differs from a text one: the slot vanishes without brackets or a zero, which
  // leaves an incomplete formula.
  EXPECT_EQ(analysis::FillCompareSlots("zb(i)-zb(i-1)", {{"zb(i)", "10"}, {"zb(i-1)", ""}}),
            "(10)-");
}

// With caStruct already on, the three kinds added make four comparison columns. Together with the
// name and the amount that is six columns, and the heading plus three indicators make four rows.
TEST_F(CompareAnalysisTest, TheSheetComparesEachIndicatorWithTheTotalTheRowAboveAndTheBase) {
  for (std::uint8_t kind :
       {analysis::caIncrement, analysis::caIncrerate, analysis::caBaseIncrement})
    cmp->SetType(kind, true);
  sheet = analysis::BuildCompareRpt(*host->calc, *cmp, nullptr);
  ASSERT_TRUE(sheet);
  // The comparison keeps only a plain pointer to the sheet; the caller owns it through `sheet`.
  EXPECT_EQ(cmp->BuiltReport, sheet.get());
  EXPECT_EQ(sheet->RowCount, 4);
  EXPECT_EQ(sheet->ColCount, 6);
  EXPECT_EQ(sheet->Groupname, "动态分析表");
  EXPECT_EQ(sheet->CellAt(0, 1)->MainCell()->Text, "指    标");
  EXPECT_EQ(sheet->CellAt(0, 2)->MainCell()->Text, "结构比");
  EXPECT_EQ(sheet->CellAt(2, 0)->MainCell()->Text, "乙");
  EXPECT_EQ(Value(2, 1), "20");
  EXPECT_EQ(Value(2, 2), "33.33"); // 100*20/60: no total formula, the sum
  EXPECT_EQ(sheet->CellAt(2, 2)->MainCell()->DataCell()->Extras().Suffix, "%");
  // 丙 less the row above: 30-20.
  EXPECT_EQ(Value(3, 3), "10");
  // 乙 against the row above, in percent: 100*(20-10)/10.
  EXPECT_EQ(Value(2, 4), "100");
  // 甲 less that base: 10-60.
  EXPECT_EQ(Value(1, 5), "-50"); // the base is the sum as well
}

// Rotated, the indicators run across and the comparisons down: every cell
// stands at the mirrored place with the same text or value, and the
// orientation is kept with the definition.
TEST_F(CompareAnalysisTest, ARotatedSheetMirrorsTheLayoutAndKeepsItsOrientation) {
  for (std::uint8_t kind : {analysis::caIncrement, analysis::caBaseIncrerate})
    cmp->SetType(kind, true);
  // The suffix is joined to the value, so a percent sign lost in one orientation fails the
  // comparison too.
  const auto shown = [](taskmodel::TReport &report, int row, int col) {
    taskmodel::TMainCell *main = report.CellAt(row, col)->MainCell();
    taskmodel::TDataCell *data = main->DataCell();
    return data ? rtl::Trim(data->Value()) + data->Extras().Suffix : main->Text;
  };
  // Both sheets come from the same definition, with only Rotated changed between the builds. This
  // one is local, so TearDown does not know it and the test has the calculator forget it below.
  std::unique_ptr<calc::TCalcReport> plain = analysis::BuildCompareRpt(*host->calc, *cmp, nullptr);
  ASSERT_TRUE(plain);
  cmp->Rotated = 1;
  sheet = analysis::BuildCompareRpt(*host->calc, *cmp, nullptr);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->RowCount, plain->ColCount);
  EXPECT_EQ(sheet->ColCount, plain->RowCount);
  for (int r = 0; r < plain->RowCount; ++r)
    for (int c = 0; c < plain->ColCount; ++c)
      EXPECT_EQ(shown(*sheet, c, r), shown(*plain, r, c)) << r << "," << c;
  EXPECT_EQ(sheet->CellAt(0, 2)->MainCell()->Text, "乙");
  // Row 4 is the last comparison, after the name, the amount, the structure and the increment;
  // column 3 is 丙.
  EXPECT_EQ(shown(*sheet, 4, 3), "-50%"); // 丙 against the sum as base: (30-60)/60
  host->calc->ForgetReport(*plain);

  analysis::SaveAnalyseObj(*cmp);
  TCompareAnalyse read(*host->task);
  read.LoadFromFile(analysis::AnalyseObjFileName(*cmp));
  EXPECT_EQ(read.Rotated, 1);
}

TEST_F(CompareAnalysisTest, ABuildWithoutComparisonsOrWithBadFormulasIsRefused) {
  struct Case {
    // Each case spoils one thing only, so the message can be traced to it. The formula cases keep
    // caStruct on, otherwise the missing kind could be reported instead.
    std::function<void(TCompareAnalyse &)> set;
    const char *message;
  } cases[] = {
      {[](TCompareAnalyse &c) { c.SetType(analysis::caStruct, false); },
       analysis::CompareNoTypeText},
      {[](TCompareAnalyse &c) { c.hjexp.zzexp = "UL->B3+"; }, analysis::CompareTotalInvalidText},
      {[](TCompareAnalyse &c) {
         // The base formula is tested with a kind that compares against the base, while the total
         // formula stays empty and so cannot be the one refused.
         c.SetType(analysis::caBaseIncrerate, true);
         c.baseexp.zzexp = "UL->B3+";
       },
       analysis::CompareBaseInvalidText},
  };
  for (const Case &c : cases) {
    // A new object for each case keeps one case's settings out of the next; the indicators are
    // copied so that their absence is not the reason for the refusal.
    TCompareAnalyse analysis(*host->task);
    analysis.Zbs = cmp->Zbs;
    c.set(analysis);
    try {
      analysis::BuildCompareRpt(*host->calc, analysis, nullptr);
      ADD_FAILURE() << c.message;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
}

TEST_F(CompareAnalysisTest, TheTaskLoadsComparisonsAndTheirRoutineBuildsTheSheet) {
  // The definition must be on disk before Load, which fills the task's own list and knows nothing
  // of `cmp`.
  analysis::SaveAnalyseObj(*cmp);
  analysis::TdynamicAnalyseObjs &analyses = analysis::TaskDynamicAnalyses(*host->task);
  analyses.Load(*host->task);
  const int i = analyses.IndexOfName("CMP_1");
  ASSERT_GE(i, 0);
  ASSERT_TRUE(dynamic_cast<TCompareAnalyse *>(&analyses.ObjAt(i)));
  // The sheet is reached as a report of the task under the comparison's name, and the test does
  // not take ownership. `sheet` stays empty, so TearDown leaves this one alone.
  taskmodel::TReport *built = analysis::CreateDynamicReport(analyses.ObjAt(i), *host->task);
  ASSERT_TRUE(built);
  EXPECT_EQ(taskmodel::FileReportOf(*host->task, "CMP_1"), built);
  EXPECT_EQ(rtl::Trim(built->CellAt(3, 1)->MainCell()->DataCell()->Value()), "30");
}

} // namespace
