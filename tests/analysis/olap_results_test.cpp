// Whole sheets of multi-dimensional analyses over a small task whose data
// meets the awkward cases of dimension values: an empty industry, two
// industries differing only in letter case, head counts on interval
// bounds, a blank head count and one outside every interval, a unit that
// changes interval from month to month. Each sheet is built, its areas
// calculated and its formulas run, and compared cell by cell with the
// sheet the system gave before the area calculation read each dimension
// once per return: the figures must not move when the calculation does.
// Interval dimensions in cross tables select by their interval's bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "analysis/analysis_install.h"
#include "analysis/areas/fxq_calc.h"
#include "analysis/filters/filter_option.h"
#include "analysis/filters/filter_walk.h"
#include "analysis/olap/olap_build.h"
#include "analysis/olap/olap_definition.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/number_text.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/report_picture.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using analysis::TOlapAnalyseObj;

// Unit list: name B2, industry B3, head count B4, income B5.
samples::builder::BuiltTask ResultsTask() {
  samples::builder::BuiltTask task;
  task.name = "OLAPR";
  samples::builder::BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0},
                {"行业", taskmodel::dtChar, 3, 0},
                {"人数", taskmodel::dtNumeric, 14, 2},
                {"收入", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units};
  task.units = {{"R", "总局", "", "9"},   {"F1", "甲厂", "R", "0"}, {"F2", "乙厂", "R", "0"},
                {"F3", "丙厂", "R", "0"}, {"F4", "丁厂", "R", "0"}, {"F5", "戊厂", "R", "0"},
                {"F6", "己厂", "R", "0"}};
  task.periods = {"202401--", "202402--", "202403--"};
  task.values = [](const samples::builder::BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    const int month = bbq[5] - '0';
    const std::string &u = unit.code;
    std::string industry, heads, income;
    if (u == "R") {
      industry = "Z9", heads = "900.00", income = "9999.00";
    } else if (u == "F1") {
      industry = "A1", heads = "100.00", income = std::to_string(10 * month) + ".25";
    } else if (u == "F2") {
      industry = "a1", heads = "50.00", income = "20.00";
    } else if (u == "F3") {
      industry = "", heads = "200.00", income = "30.50";
    } else if (u == "F4") {
      industry = "B2", heads = "", income = "-5.00";
    } else if (u == "F5") {
      industry = "B2", heads = month == 1 ? "250.00" : month == 2 ? "100.00" : "0.00";
      income = "1000.00";
    } else {
      industry = "A1", heads = "100.01", income = std::to_string(7 * month) + ".00";
    }
    return {unit.name, industry, heads, income};
  };
  return task;
}

class OlapResultsTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), ResultsTask()), nullptr);
    host->task->Context().CurrentBbq = "202403--";
    olap = std::make_unique<TOlapAnalyseObj>(*host->task);
    olap->Name = "OLAP_R";
    dynamic_cast<analysis::TFilterOption &>(*olap->FilterOption()).BBQOption.SelectOption =
        analysis::bsAllBBQ;
  }
  void TearDown() override {
    olap.reset();
    host.reset();
  }
  // The analysis over another task instead, built in a folder of its own.
  void UseTask(const samples::builder::BuiltTask &task) {
    olap.reset();
    host.reset();
    const std::filesystem::path folder = dir.path() / task.name;
    std::filesystem::create_directories(folder);
    host = std::make_unique<testsupport::CalcTaskHost>(samples::builder::BuildTask(folder, task),
                                                       nullptr);
    host->task->Context().CurrentBbq = "202403--";
    olap = std::make_unique<TOlapAnalyseObj>(*host->task);
    olap->Name = "OLAP_Q";
    dynamic_cast<analysis::TFilterOption &>(*olap->FilterOption()).BBQOption.SelectOption =
        analysis::bsAllBBQ;
  }

  // Every cell of the built and calculated sheet, row by row: a heading's
  // text, a data cell's value. With a picture name the sheet is also
  // painted.
  std::string Sheet(const char *picture = nullptr) {
    std::unique_ptr<calc::TCalcReport> sheet =
        analysis::BuildOlapReport(*host->calc, *olap, nullptr);
    if (!sheet)
      return "<none>";
    analysis::CalcFxqReport(*host->calc, *sheet);
    host->calc->CalculateReport(*sheet);
    if (picture) {
      EXPECT_TRUE(analysistest::SaveReportPicture(*sheet, picture, 380, 330));
    }
    std::string out;
    for (int r = 0; r < sheet->RowCount; ++r) {
      for (int c = 0; c < sheet->ColCount; ++c) {
        if (c)
          out += '|';
        if (!sheet->IsMainCellAt(r, c))
          continue;
        taskmodel::TMainCell &cell = *sheet->CellAt(r, c)->MainCell();
        out += cell.Kind == taskmodel::ckData ? cell.DataCell()->Value() : cell.Text;
      }
      out += '\n';
    }
    host->calc->ForgetReport(*sheet);
    return out;
  }

  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TOlapAnalyseObj> olap;
};

TEST_F(OlapResultsTest, IndustryByPeriodWithSubtotalsSumsAndCounts) {
  analysis::TOLAP &industry = olap->AddDimension("UL->B3", "行业");
  industry.Needxj = true;
  olap->AddSpecialDimension(3);
  olap->AddIndicator("UL->B5", "收入", taskmodel::cmSum);
  olap->AddIndicator("UL->B5", "户数", taskmodel::cmCount);
  olap->TopAxis = {"olap1", "zb"};
  olap->LeftAxis = {"olap0"};
  EXPECT_EQ(Sheet(), "|2024年01月||2024年02月||2024年03月|\n"
                     "|收入|户数|收入|户数|收入|户数\n"
                     "小计|1062.75|6|1079.75|6|1096.75|6\n"
                     "(空)|30.50|1|30.50|1|30.50|1\n"
                     "A1|17.25|2|34.25|2|51.25|2\n"
                     "a1|20.00|1|20.00|1|20.00|1\n"
                     "B2|995.00|2|995.00|2|995.00|2\n");
}

TEST_F(OlapResultsTest, HeadCountIntervalsByPeriodAverage) {
  analysis::TOLAP &heads = olap->AddDimension("UL->B4", "人数");
  heads.Fields = "(0,100](100,200](200,~)";
  olap->AddSpecialDimension(3);
  olap->AddIndicator("UL->B5", "收入", taskmodel::cmAverage);
  olap->TopAxis = {"olap1"};
  olap->LeftAxis = {"olap0"};
  EXPECT_EQ(Sheet(), "|2024年01月|2024年02月|2024年03月\n"
                     "0,100|15.13|346.75|25.13\n"
                     "100,200|18.75|22.25|25.75\n"
                     "200,~|1000.00||\n");
}

// The month part of the period cuts the returns as the periods do here
// (one year): the same figures under the parts' own captions.
TEST_F(OlapResultsTest, HeadCountIntervalsByMonthPartAverage) {
  analysis::TOLAP &heads = olap->AddDimension("UL->B4", "人数");
  heads.Fields = "(0,100](100,200](200,~)";
  olap->AddDimension("t(2)", "月");
  olap->AddIndicator("UL->B5", "收入", taskmodel::cmAverage);
  olap->TopAxis = {"olap1"};
  olap->LeftAxis = {"olap0"};
  EXPECT_EQ(Sheet(), "|01|02|03\n"
                     "0,100|15.13|346.75|25.13\n"
                     "100,200|18.75|22.25|25.75\n"
                     "200,~|1000.00||\n");
}

TEST_F(OlapResultsTest, ExpressionByUnitWithSubtotalLastSumAndMaximum) {
  olap->AddDimension("LEFT(UL->B3,1)", "门类");
  analysis::TOLAP &units = olap->AddSpecialDimension(2);
  units.Needxj = true;
  units.isxjontop = false;
  olap->AddIndicator("UL->B5", "收入", taskmodel::cmSum);
  olap->AddIndicator("UL->B5", "最高", taskmodel::cmMax);
  olap->TopAxis = {"olap1"};
  olap->LeftAxis = {"zb", "olap0"};
  EXPECT_EQ(Sheet(), "||甲厂|乙厂|丙厂|丁厂|戊厂|己厂|小计\n"
                     "收入|计算指标:|||91.50||||91.5\n"
                     "|计算指标:A|60.75|||||42.00|102.75\n"
                     "|计算指标:a||60.00|||||60\n"
                     "|计算指标:B||||-15.00|3000.00||2985\n"
                     "最高|计算指标:|||30.50||||30.5\n"
                     "|计算指标:A|30.25|||||21.00|51.25\n"
                     "|计算指标:a||20.00|||||20\n"
                     "|计算指标:B||||-5.00|1000.00||995\n");
}

TEST_F(OlapResultsTest, IndustryAndIntervalDownPeriodsAcross) {
  olap->AddDimension("UL->B3", "行业");
  analysis::TOLAP &heads = olap->AddDimension("UL->B4", "人数");
  heads.Fields = "(0,100](100,~)";
  olap->AddSpecialDimension(3);
  olap->AddIndicator("UL->B5", "收入", taskmodel::cmSum);
  olap->TopAxis = {"olap2"};
  olap->LeftAxis = {"olap0", "olap1"};
  EXPECT_EQ(Sheet(), "||2024年01月|2024年02月|2024年03月\n"
                     "(空)|100,~|30.50|30.50|30.50\n"
                     "A1|0,100|10.25|20.25|30.25\n"
                     "|100,~|7.00|14.00|21.00\n"
                     "a1|0,100|20.00|20.00|20.00\n"
                     "B2|0,100||1000.00|\n"
                     "|100,~|1000.00||\n");
}

// "A1" and "a1" share one line (the tree compares keys without case), so
// its figures hold F1, F6 and F2: 10.25+7.00+20.00 = 37.25 in January,
// 20.25+14.00+20.00 = 54.25, 30.25+21.00+20.00 = 71.25, three returns each.
// The total line adds the nine lines: 3×30.50 + 162.75 + 3×995.00 = 3239.25
// (the three monthly subtotals of the cross table, 1062.75+1079.75+1096.75)
// over 3×1 + 3×3 + 3×2 = 18 returns (six plants, three months).
TEST_F(OlapResultsTest, NestedListOfIndustryAndPeriod) {
  olap->AddDimension("UL->B3", "行业");
  olap->AddSpecialDimension(3);
  olap->AddIndicator("UL->B5", "收入", taskmodel::cmSum);
  olap->AddIndicator("UL->B5", "户数", taskmodel::cmCount);
  olap->TopAxis = {"zb"};
  olap->LeftAxis = {"olap0", "olap1"};
  EXPECT_EQ(Sheet(), "||收入|户数\n"
                     "合计||3239.25|18\n"
                     "|2024年01月|30.50|1.00\n"
                     "|2024年02月|30.50|1.00\n"
                     "|2024年03月|30.50|1.00\n"
                     "A1|2024年01月|37.25|3.00\n"
                     "|2024年02月|54.25|3.00\n"
                     "|2024年03月|71.25|3.00\n"
                     "B2|2024年01月|995.00|2.00\n"
                     "|2024年02月|995.00|2.00\n"
                     "|2024年03月|995.00|2.00\n");
}

// Each industry's subtotal line covers its months, "a1" among them
// (A1: 37.25+54.25+71.25 = 162.75; 102.75 would mean F2 was lost); the
// total line leaves the subtotal lines out and stays the nine lines' sum.
TEST_F(OlapResultsTest, NestedListSubtotalsOfIndustry) {
  analysis::TOLAP &industry = olap->AddDimension("UL->B3", "行业");
  industry.Needxj = true;
  olap->AddSpecialDimension(3);
  olap->AddIndicator("UL->B5", "收入", taskmodel::cmSum);
  olap->TopAxis = {"zb"};
  olap->LeftAxis = {"olap0", "olap1"};
  EXPECT_EQ(Sheet(), "||收入\n"
                     "合计||3239.25\n"
                     "|小计|91.50\n"
                     "|2024年01月|30.50\n"
                     "|2024年02月|30.50\n"
                     "|2024年03月|30.50\n"
                     "A1|小计|162.75\n"
                     "|2024年01月|37.25\n"
                     "|2024年02月|54.25\n"
                     "|2024年03月|71.25\n"
                     "B2|小计|2985.00\n"
                     "|2024年01月|995.00\n"
                     "|2024年02月|995.00\n"
                     "|2024年03月|995.00\n");
}

// One area whose lines compare the same left sides with several texts and
// operators, alone and joined with other parts: each line's sum and count
// of the income over every month.
TEST_F(OlapResultsTest, AreaLinesComparingOneSideWithManyTexts) {
  const std::vector<std::string> lines = {
      "TRIM(UL->B3)=\"A1\"",
      "TRIM(UL->B3)<>\"A1\"",
      "UL->B3>\"A\"",
      "UL->B3=NULL",
      "(TRIM(UL->B3)=\"B2\")&(BBQ(0)=\"202402--\")",
      "(UL->B4>=100)&(TRIM(UL->B3)=\"A1\")",
      "UL->B4>=100",
      "(BBQ(0)=\"202403--\")&(USERID()=\"F5\")&(TRIM(UL->B3)=\"B2\")",
      "(TRIM(UL->B3)=\"A1\")|(BBQ(0)=\"202401--\")"};
  taskmodel::TReport report(host->Report("UL").Task);
  report.Name = "AN";
  report.Kind = taskmodel::rkFormatCalc;
  report.SetGridSize(static_cast<int>(lines.size()) + 1, 3);
  report.AnalyseObj = std::make_unique<taskmodel::TFormatCal>(&report, host->task.get());
  dynamic_cast<analysis::TFilterOption &>(*report.AnalyseObj->FilterOption())
      .BBQOption.SelectOption = analysis::bsAllBBQ;
  auto area = std::make_unique<taskmodel::TFXQ>(&report, host->task.get());
  area->FxqRect = {2, 2, 3, static_cast<int>(lines.size()) + 1};
  for (const std::string &line : lines)
    area->CalcConditions.Add(line);
  area->AddIndicator("UL->B5", taskmodel::cmSum);
  area->AddIndicator("UL->B5", taskmodel::cmCount);
  for (int row = 1; row <= static_cast<int>(lines.size()); ++row)
    for (int col = 1; col <= 2; ++col) {
      taskmodel::TDataCell *cell = report.CellAt(row, col)->MainCell()->DataCell();
      cell->DataType = taskmodel::dtNumeric;
      cell->Len = 16;
      cell->Dec = 2;
    }
  report.AnalysisAreas.push_back(std::move(area));
  analysis::CalcFxqReport(*host->calc, report);
  std::string out;
  for (int row = 1; row <= static_cast<int>(lines.size()); ++row)
    out += report.CellAt(row, 1)->MainCell()->DataCell()->ValueText + "|" +
           report.CellAt(row, 2)->MainCell()->DataCell()->ValueText + "\n";
  EXPECT_EQ(out, "102.75|6.00\n"
                 "3136.50|12.00\n"
                 "3147.75|15.00\n"
                 "91.50|3.00\n"
                 "995.00|2.00\n"
                 "102.75|6.00\n"
                 "2194.25|11.00\n"
                 "1000.00|1.00\n"
                 "1148.25|10.00\n");
}

// Unit names holding double quotes (one, two, at either end, nothing
// else) are values of a dimension like any other: each row of the cross
// table sums and counts exactly the returns of the units of that name.
TEST_F(OlapResultsTest, NamesWithDoubleQuotesSelectTheirOwnUnits) {
  const struct {
    const char *code, *name;
    int income; // a month's income is this times the month
  } named[] = {{"Q1", "企业7", 1},       {"Q2", "企业\"7", 2},  {"Q3", "企业\"+\"7", 4},
               {"Q4", "\"企业7", 8},     {"Q5", "企业7\"", 16}, {"Q6", "\"", 32},
               {"Q7", "企业\"+\"7", 64}, {"Q8", "\"\"", 128}};
  samples::builder::BuiltTask task = ResultsTask();
  task.name = "OLAPQ";
  task.units = {{"R", "总局", "", "9"}};
  // Per name, of the three months' returns of the base units; the
  // summary unit counts in no line.
  std::map<std::string, double> income, returns;
  for (const auto &unit : named) {
    task.units.push_back({unit.code, unit.name, "R", "0"});
    for (const char *line : {unit.name, "合计"}) {
      income[line] += unit.income * (1 + 2 + 3);
      returns[line] += 3;
    }
  }
  std::map<std::string, int> ofCode;
  for (const auto &unit : named)
    ofCode[unit.code] = unit.income;
  task.values = [ofCode](const samples::builder::BuiltReport &,
                         const samples::builder::BuiltUnit &unit,
                         const std::string &bbq) -> std::vector<std::string> {
    const auto it = ofCode.find(unit.code);
    const int month = bbq[5] - '0';
    return {unit.name, "A1", "1.00",
            it == ofCode.end() ? "9999.00" : std::to_string(it->second * month) + ".00"};
  };
  UseTask(task);
  olap->AddDimension("UL->B2", "名称");
  olap->AddIndicator("UL->B5", "收入", taskmodel::cmSum);
  olap->AddIndicator("UL->B5", "户数", taskmodel::cmCount);
  olap->TopAxis = {"zb"};
  olap->LeftAxis = {"olap0"};

  const std::string sheet = Sheet("olap_cross_quoted_names");
  std::map<std::string, std::pair<std::string, std::string>> rows;
  std::size_t from = sheet.find('\n') + 1; // past the headings
  while (from < sheet.size()) {
    const std::size_t end = sheet.find('\n', from);
    const std::string line = sheet.substr(from, end - from);
    const std::size_t a = line.find('|'), b = line.find('|', a + 1);
    rows[line.substr(0, a)] = {line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    from = end + 1;
  }
  ASSERT_EQ(rows.size(), income.size()) << sheet;
  for (const auto &[name, sum] : income) {
    EXPECT_EQ(rtl::StrToFloatDef(rows[name].first, -1), sum) << name;
    EXPECT_EQ(rtl::StrToFloatDef(rows[name].second, -1), returns[name]) << name;
  }
}

// The walks find a formula's value once per inputs only where nothing but
// the unit list's record and the return feed it; anything else (another
// function, arithmetic) is evaluated at every return.
TEST_F(OlapResultsTest, FormulasFoundOncePerInputsAreOnlyThoseOfTheUnitRecordAndReturn) {
  taskmodel::TReport &units = host->Report("UL");
  const std::pair<const char *, bool> cases[] = {
      {"UL->B3", true},         {"TRIM(UL->B3)", true},
      {"BBQ(0)", true},         {"T(2)", true},
      {"USERID()", true},       {"LEFT(UL->B3,1)", false},
      {"UL->B4+1", false},      {"USERNAME()", false},
      {"UPPER(UL->B3)", false}, {"TRIM(USERNAME())", false}};
  for (const auto &[text, keyed] : cases) {
    const std::string compiled = host->calc->CompileQuiet(units, text, "维指标");
    ASSERT_FALSE(compiled.empty()) << text;
    const calc::TExpList list = calc::TokenizeCompiledFormula(host->calc->Adapter(units), compiled);
    EXPECT_EQ(analysis::TWalkInputs(*host->calc, list).Keyed(), keyed) << text;
  }
}

} // namespace
