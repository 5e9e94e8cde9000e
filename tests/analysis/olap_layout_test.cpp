// Multi-dimensional analyses built into sheets over a small task: two
// firms under one office in three months with an income. The sheets are
// then calculated as the workbook does (areas, then formulas).
#include "analysis/olap/olap_build.h"
#include "analysis/olap/olap_cross_layout.h"

#include <gtest/gtest.h>

#include "analysis/analysis_install.h"
#include "analysis/areas/fxq_calc.h"
#include "analysis/filters/filter_option.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/olap/olap_list_layout.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using analysis::TOlapAnalyseObj;

// Gives the figures that the fixture's tests rest on: over the three months F1 earns 3×50 = 150
// and F2 150+150+145 = 445, together 595. Changing an amount, a unit or a period here moves the
// expected values throughout.
samples::builder::BuiltTask LayoutTask() {
  samples::builder::BuiltTask task;
  task.name = "OLAPL";
  samples::builder::BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  // The rows become cells B2 (name) and B3 (income), the references the tests pass as UL->B2 and
  // UL->B3.
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}, {"收入", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units};
  task.units = {{"R", "总局", "", "9"}, {"F1", "甲厂", "R", "0"}, {"F2", "乙厂", "R", "0"}};
  task.periods = {"202401--", "202402--", "202403--"};
  // The office R also falls into the branch for F2 and so has 445 of its own; a total of 595
  // therefore shows that its return was left out.
  task.values = [](const samples::builder::BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    // F1 earns 50 a month; F2 150, then 145 in March.
    const std::string income = unit.code == "F1"   ? "50.00"
                               : bbq == "202403--" ? "145.00"
                                                   : "150.00";
    return {unit.name, income};
  };
  return task;
}

class OlapLayoutTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), LayoutTask()), nullptr);
    // March is the current period, yet the option set below selects all periods, so the sums cover
    // three months rather than 145 or 50 alone.
    host->task->Context().CurrentBbq = "202403--";
    olap = std::make_unique<TOlapAnalyseObj>(*host->task);
    olap->Name = "OLAP_1";
    // The income sums up, as a tax return's amounts do.
    taskmodel::FileReportOf(*host->task, "UL")->CellByRef("B3")->MainCell()->DataCell()->AutoSum =
        true;
    Option().BBQOption.SelectOption = analysis::bsAllBBQ;
  }
  // Takes things down in reverse order of dependence: the calculator forgets the sheet while it
  // still exists, then the analysis goes before the host whose task it was made over. The sheet is
  // null in tests that never call Build.
  void TearDown() override {
    if (sheet)
      host->calc->ForgetReport(*sheet);
    sheet.reset();
    olap.reset();
    host.reset();
  }
  analysis::TFilterOption &Option() {
    return dynamic_cast<analysis::TFilterOption &>(*olap->FilterOption());
  }
  // Areas are calculated before formulas because totals, ranks and changes read the area cells. A
  // failed ASSERT_TRUE here leaves only this helper, not the test that called it.
  void Build() {
    sheet = analysis::BuildOlapReport(*host->calc, *olap, nullptr);
    ASSERT_TRUE(sheet);
    analysis::CalcFxqReport(*host->calc, *sheet);
    host->calc->CalculateReport(*sheet);
  }
  taskmodel::TMainCell &Cell(const std::string &name) {
    taskmodel::TCell *cell = sheet->CellByRef(name);
    EXPECT_TRUE(cell) << name;
    return *cell->MainCell();
  }
  std::string Text(const std::string &name) { return Cell(name).Text; }
  // Returns "<text>" for a heading cell, so that it can't be mistaken for a data cell whose
  // formula is empty, as D2 is in the first test.
  std::string Formula(const std::string &name) {
    taskmodel::TDataCell *data = Cell(name).DataCell();
    return data ? data->FormulaZz : "<text>";
  }
  // A cell without data gives -1e9, which no expected figure equals; a data cell whose value can't
  // be read as a number gives 0.
  double Number(const std::string &name) {
    taskmodel::TDataCell *data = Cell(name).DataCell();
    return data ? rtl::StrToFloatDef(data->Value(), 0) : -1e9;
  }

  // Declared first and so destroyed last, since the host's task is built in this folder.
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TOlapAnalyseObj> olap;
  std::unique_ptr<calc::TCalcReport> sheet;
};

TEST_F(OlapLayoutTest, AnAnalysisWithoutDimensionsListsTheUnitsWithTotalsSubtotalsAndRanks) {
  olap->Needxj = true; // 合计 row 1 and 小计 column B: both on top
  olap->AddIndicator("UL->B3", "收入", taskmodel::cmSum);
  olap->AddIndicator("UL->B3", "收入排名", taskmodel::cmRankDesc);
  Build();
  // The test added no dimension; the build itself supplied the one of subordinate units.
  ASSERT_EQ(olap->Dimensions.size(), 1u);
  EXPECT_EQ(olap->Dimensions[0]->Name, "下级单位");
  EXPECT_EQ(sheet->RowCount, 4);
  EXPECT_EQ(sheet->ColCount, 4);
  EXPECT_EQ(sheet->Name, "OLAP_1");
  EXPECT_TRUE(sheet->IsTemporary);
  EXPECT_EQ(olap->BuiltReport, sheet.get());

  EXPECT_EQ(Text("A2"), "合计");
  EXPECT_EQ(Text("B1"), "小计");
  EXPECT_EQ(Text("C1"), "收入");
  EXPECT_EQ(Text("A3"), "甲厂");
  EXPECT_EQ(Text("A4"), "乙厂");
  // The rank runs over the unit rows and leaves out the total in row 2. Order 0 is descending, so
  // 445 in C4 ranks first and 150 in C3 second.
  EXPECT_EQ(Formula("D3"), "RANK(C3,\"C3:C4\",0)");
  // The row's subtotal takes in the income but not the rank in D3; otherwise B3 would show 150+2 =
  // 152.
  EXPECT_EQ(Formula("B3"), "SUM(C3)");
  EXPECT_EQ(Formula("C2"), "SUM(C3:C4)");
  EXPECT_EQ(Formula("D2"), ""); // ranks do not add up
  EXPECT_EQ(Formula("B2"), "SUM(C2:D2)");
  ASSERT_EQ(sheet->AnalysisAreas.size(), 1u);
  const taskmodel::TFXQ &area = *sheet->AnalysisAreas[0];
  // The rectangle reads left, top, right, bottom, counted from 1: C3:D4, the two units by the two
  // indicators, without the total row and the subtotal column.
  EXPECT_EQ(area.FxqRect, (taskmodel::TRect{3, 3, 4, 4}));
  EXPECT_EQ(area.CalcConditions[0], "(USERID()=\"F1\") ");

  EXPECT_DOUBLE_EQ(Number("C3"), 150);
  EXPECT_DOUBLE_EQ(Number("C4"), 445);
  EXPECT_DOUBLE_EQ(Number("D3"), 2);
  EXPECT_DOUBLE_EQ(Number("D4"), 1);
  EXPECT_DOUBLE_EQ(Number("C2"), 595);
  EXPECT_DOUBLE_EQ(Number("B4"), 445);
}

// With the indicators down the left, the units run across B and C and the total follows in D. The
// area's conditions then belong to columns, hence RowisCondition is false.
TEST_F(OlapLayoutTest, TransposedListsPutTheIndicatorsDownTheLeftAndTheTotalLast) {
  olap->RowIsZb = true;
  olap->ishjonTop = false;
  olap->AddSpecialDimension(0);
  olap->AddIndicator("UL->B3", "收入", taskmodel::cmSum);
  Build();
  EXPECT_EQ(sheet->RowCount, 2);
  EXPECT_EQ(sheet->ColCount, 4);
  EXPECT_EQ(Text("A2"), "收入");
  EXPECT_EQ(Text("B1"), "甲厂");
  EXPECT_EQ(Text("D1"), "合计");
  EXPECT_EQ(Formula("D2"), "SUM(B2:C2)");
  EXPECT_FALSE(sheet->AnalysisAreas[0]->RowisCondition);
  EXPECT_DOUBLE_EQ(Number("C2"), 445);
  EXPECT_DOUBLE_EQ(Number("D2"), 595);
}

TEST_F(OlapLayoutTest, NestedListsSubtotalEachUnitAndChangeFromPeriodToPeriod) {
  analysis::TOLAP &units = olap->AddSpecialDimension(0);
  units.Needxj = true;
  analysis::TOLAP &periods = olap->AddSpecialDimension(1);
  periods.needIncrement = true;
  olap->AddIndicator("UL->B3", "收入", taskmodel::cmSum);
  olap->TopAxis = {"zb"};
  olap->LeftAxis = {"olap0", "olap1"};
  Build();
  EXPECT_EQ(periods.Name, "报表期"); // the brackets go before the build
  // Per unit: 小计, P1, P2, 增减额, P3, 增减额; the 合计 row on top.
  EXPECT_EQ(sheet->RowCount, 14);
  EXPECT_EQ(sheet->ColCount, 3);
  EXPECT_EQ(Text("A3"), "甲厂");
  EXPECT_EQ(Text("A9"), "乙厂");
  EXPECT_EQ(Text("B3"), "小计");
  EXPECT_EQ(Text("B6"), "增减额");
  // The first period has nothing before it and gets no change line. The second change skips the
  // change line between the periods: C8 takes C5 from C7, not C6.
  EXPECT_EQ(Formula("C6"), "C5-C4");
  EXPECT_EQ(Formula("C8"), "C7-C5");
  // The terms run from the bottom up and name just the six period lines: 145+150+150+50+50+50 =
  // 595. Adding the subtotals in C3 and C9 would count each unit twice.
  EXPECT_EQ(Formula("C2"), "C13+C11+C10+C7+C5+C4"); // no subtotal, no change
  EXPECT_DOUBLE_EQ(Number("C9"), 445);
  EXPECT_DOUBLE_EQ(Number("C14"), -5);
  EXPECT_DOUBLE_EQ(Number("C2"), 595);
}

TEST_F(OlapLayoutTest, ComparisonsStandBesideTheirIndicatorOnlyWhileBuilding) {
  analysis::TolapZb &income = olap->AddIndicator("UL->B3", "收入", taskmodel::cmSum);
  // Flags at 15 gives four comparison columns. Hide at 1 drops the income's own column, leaving
  // the unit names plus four; at 0 it comes back and makes five.
  income.Flags = 15;
  income.Hide = 1;
  Build();
  const std::vector<std::string> hidden = {"收入\r\n增减额", "收入\r\n增幅", "收入\r\n环比增减额",
                                           "收入\r\n环比增幅"};
  ASSERT_EQ(sheet->ColCount, 1 + 4);
  // CellAt counts rows and columns from 0, unlike the cell names: CellAt(2, 2) is C3, the first
  // unit's growth rate.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(sheet->CellAt(0, 1 + i)->MainCell()->Text, hidden[static_cast<std::size_t>(i)]);
  // A rate: one decimal, no sum; its total computed over the whole range.
  EXPECT_EQ(sheet->CellAt(2, 2)->MainCell()->DataCell()->Dec, 1);
  EXPECT_FALSE(sheet->CellAt(2, 2)->MainCell()->DataCell()->AutoSum);
  EXPECT_EQ(sheet->AnalysisAreas.size(), 3u);
  ASSERT_EQ(olap->Indicators.size(), 1u);
  // The build works with extra indicators, but afterwards the list must hold the same object
  // again, with its flags intact, or a second build would start from a changed definition.
  EXPECT_EQ(olap->Indicators[0].get(), &income);
  EXPECT_EQ(income.Flags, 15);

  income.Hide = 0;
  sheet.reset();
  Build();
  EXPECT_EQ(sheet->ColCount, 1 + 5);
  EXPECT_EQ(sheet->CellAt(0, 1)->MainCell()->Text, "收入");

  // A failing build puts them back too: an axis naming no dimension.
  olap->AddSpecialDimension(3);
  olap->AddDimension("UL->B2", "名称");
  olap->TopAxis = {"olap0"};
  olap->LeftAxis = {"olap7"};
  EXPECT_THROW(analysis::BuildOlapReport(*host->calc, *olap, nullptr), rtl::Exception);
  ASSERT_EQ(olap->Indicators.size(), 1u);
  EXPECT_EQ(income.Flags, 15);
}

// No sheet is built here; the kind comes from the definition alone. Up to one dimension gives a
// single list. With two, the indicators alone on one axis give a nested list, and sharing an axis
// with a dimension gives a cross table. "ZB" in capitals counts as the indicators too.
TEST(OlapLayoutKind, TheLayoutFollowsTheDimensionsAndAxes) {
  struct Case {
    int dimensions;
    std::vector<std::string> top, left;
    analysis::TOlapLayoutKind kind;
  } cases[] = {
      {1, {"olap0"}, {"zb"}, analysis::TOlapLayoutKind::SingleList},
      {0, {}, {}, analysis::TOlapLayoutKind::SingleList},
      {2, {"zb"}, {"olap0", "olap1"}, analysis::TOlapLayoutKind::NestedList},
      {2, {"olap0", "olap1"}, {"ZB"}, analysis::TOlapLayoutKind::NestedList},
      {2, {"olap0"}, {"olap1", "zb"}, analysis::TOlapLayoutKind::Cross},
      {3, {"zb", "olap2"}, {"olap0", "olap1"}, analysis::TOlapLayoutKind::Cross},
  };
  testsupport::TempDir dir;
  testsupport::CalcTaskHost host(samples::builder::BuildTask(dir.path(), LayoutTask()), nullptr);
  for (const Case &c : cases) {
    TOlapAnalyseObj olap(*host.task);
    for (int i = 0; i < c.dimensions; ++i)
      olap.AddDimension("UL->B" + std::to_string(2 + i), "维");
    olap.TopAxis = c.top;
    olap.LeftAxis = c.left;
    EXPECT_EQ(analysis::OlapLayoutKindOf(olap), c.kind) << c.dimensions << c.top.size();
  }
}

TEST_F(OlapLayoutTest, CrossTablesTakeEachCellsIndicatorFromItsLineAndJoinBothConditions) {
  olap->AddSpecialDimension(0);
  olap->AddSpecialDimension(1);
  olap->AddIndicator("UL->B3", "收入", taskmodel::cmSum);
  olap->AddIndicator("UL->B3", "户数", taskmodel::cmCount);
  olap->TopAxis = {"olap0"};
  olap->LeftAxis = {"olap1", "zb"};
  Build();
  // Units across, each period with both indicators down.
  EXPECT_EQ(sheet->RowCount, 1 + 3 * 2);
  EXPECT_EQ(sheet->ColCount, 2 + 2);
  EXPECT_EQ(Text("C1"), "甲厂");
  EXPECT_EQ(Text("A2"), "2024年01月");
  EXPECT_EQ(Text("B3"), "户数");
  EXPECT_EQ(sheet->Groupname, "分析报表");
  taskmodel::TDataCell &first = *Cell("C2").DataCell();
  // The cell's note joins the condition of its row (January) with that of its column (F1) and then
  // names the indicator, so it shows which returns the figure covers.
  EXPECT_EQ(first.Extras().Note.Text(),
            "条件:(BBQ(0)=\"202401--\")&((USERID()=\"F1\"))\r\n指标:UL->B3\r\n");
  // The count has no decimals, although the income cell it counts has two.
  EXPECT_EQ(Cell("C3").DataCell()->Dec, 0);
  EXPECT_DOUBLE_EQ(Number("C2"), 50);
  EXPECT_DOUBLE_EQ(Number("C3"), 1);
  // Row 6 is March's income line: each month takes two rows from row 2 on, so January has 2 and 3,
  // February 4 and 5.
  EXPECT_DOUBLE_EQ(Number("D6"), 145);
  ASSERT_EQ(olap->Indicators.size(), 2u);

  // The indicators outermost on the left repeat every period.
  sheet.reset();
  // Swapping the left axis groups by indicator: rows 2 to 4 hold the income of the three months,
  // rows 5 to 7 their counts.
  olap->LeftAxis = {"zb", "olap1"};
  Build();
  EXPECT_EQ(Text("A2"), "收入");
  EXPECT_EQ(Text("B4"), "2024年03月");
  EXPECT_EQ(Text("A5"), "户数");
  EXPECT_EQ(Text("B5"), "2024年01月");
  EXPECT_DOUBLE_EQ(Number("D4"), 145);
  EXPECT_DOUBLE_EQ(Number("D5"), 1);
}

TEST_F(OlapLayoutTest, CrossSubtotalsAddTheirSiblingsAndMeetLast) {
  analysis::TOLAP &units = olap->AddSpecialDimension(0);
  units.Needxj = true;
  analysis::TOLAP &periods = olap->AddSpecialDimension(1);
  periods.Needxj = true;
  olap->AddIndicator("UL->B3", "收入", taskmodel::cmSum);
  olap->TopAxis = {"olap0"};
  olap->LeftAxis = {"olap1"};
  Build();
  // 小计 first on both axes.
  EXPECT_EQ(Text("B1"), "小计");
  EXPECT_EQ(Text("A2"), "小计");
  EXPECT_TRUE(Cell("B1").Font.Style & taskmodel::fsBold);
  EXPECT_EQ(Formula("B3"), "SUM(C3,D3)");
  EXPECT_EQ(Formula("C2"), "SUM(C3,C4,C5)");
  // The corner adds the monthly subtotals down column B only; adding row 2 as well would give 1190
  // instead of 595.
  EXPECT_EQ(Formula("B2"), "SUM(B3,B4,B5)");
  // B2 must come last in the calculation order, since it reads B3 to B5, which are formulas
  // themselves.
  EXPECT_EQ(sheet->CalcOrder.substr(sheet->CalcOrder.size() - 5), "B2 ||");
  EXPECT_DOUBLE_EQ(Number("B5"), 195);
  EXPECT_DOUBLE_EQ(Number("D2"), 445);
  EXPECT_DOUBLE_EQ(Number("B2"), 595);
}

TEST_F(OlapLayoutTest, CrossAxesNamingNoDimensionAreRefused) {
  olap->AddSpecialDimension(0);
  olap->AddSpecialDimension(1);
  olap->AddIndicator("UL->B3", "收入", taskmodel::cmSum);
  // Three ways for a name to miss: an index past the two dimensions, a suffix that is no number,
  // and a negative index. Each must be refused with the same message.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> axes = {
      {{"olap0"}, {"olap7"}},
      {{"olap0", "zb"}, {"zb", "olapx"}},
      {{"olap0", "zb"}, {"olap0", "olap-1"}}};
  for (const auto &[top, left] : axes) {
    olap->TopAxis = top;
    olap->LeftAxis = left;
    try {
      analysis::BuildOlapReport(*host->calc, *olap, nullptr);
      ADD_FAILURE() << left.back();
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, analysis::OlapAxisInvalidText) << left.back();
    }
  }
}

TEST_F(OlapLayoutTest, TheDynamicAnalysisRoutineLeavesItsSheetWithTheTask) {
  olap->AddIndicator("UL->B3", "收入", taskmodel::cmSum);
  // The sheet is found through the task and the pointer here is a plain one, so the fixture's own
  // sheet stays null and TearDown has nothing to forget.
  taskmodel::TReport *built = analysis::CreateDynamicReport(*olap, *host->task);
  ASSERT_TRUE(built);
  EXPECT_EQ(taskmodel::FileReportOf(*host->task, "OLAP_1"), built);
  EXPECT_EQ(olap->BuiltReport, built);
  EXPECT_TRUE(built->IsTemporary);
  analysis::TAnalysisBuilder builder;
  // Refresh stands in for the two calculation steps of Build. Without a subtotal column the income
  // is in B, so B3 is F1's 150.
  builder.Refresh(*host->task, *built, nullptr);
  EXPECT_DOUBLE_EQ(rtl::StrToFloatDef(built->CellByRef("B3")->MainCell()->DataCell()->Value(), 0),
                   150);
  // A second sheet of the same name would shadow the first.
  try {
    analysis::CreateDynamicReport(*olap, *host->task);
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(analysis::OlapSheetNameTakenText) + "OLAP_1");
  }
}

} // namespace
