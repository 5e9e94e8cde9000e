// Which references may serve as indicators, the rule's wording, and the
// selected cells of the open workbook turned into indicators, on a built
// task with a fixed report, a variable-length table given a total row and
// a calculated indicator.
#include "analysis/areas/indicator_rules.h"
#include "tests/analysis/planar_total_row.h"

#include <gtest/gtest.h>

#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;

// Describes the small task on which the tests check references, indicator definitions and cell
// selection. SetUp writes it to disk, opens it and adds what the description lacks: the total row
// of PL and two calculated indicators. The tests then name cells by reference. In the fixed report
// FIX the labels stand in column A and the data in column B from row 2, so B2 is the amount, B3
// the integer and B4 the date. In PL each entry of rows is a column instead, giving A3 and B3 in
// the data row and B4 in the total row.
BuiltTask RulesTask() {
  BuiltTask task;
  task.name = "RULES";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "收入表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2},
              {"人数", taskmodel::dtInteger, 8, 0},
              {"开业", taskmodel::dtDate, 8, 0},
              {"", taskmodel::dtChar, 20, 0}};
  BuiltReport planar{"PL", "明细", taskmodel::rkPlanar, {}, {}};
  planar.rows = {{"品名", taskmodel::dtChar, 20, 0}, {"金额", taskmodel::dtNumeric, 14, 2}};
  // A second variable-length table, needed to show that a query over PL refuses a data cell of
  // another such table.
  BuiltReport other{"PL2", "另表", taskmodel::rkPlanar, {}, {}};
  other.rows = {{"数量", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, fix, planar, other};
  task.units = {{"A1", "企业A1", "", "0"}};
  task.periods = {"202401--"};
  return task;
}

// Stands in for the open workbook: it ignores repaint requests and reports whichever sheet the
// test sets.
class RulesTestBook : public taskmodel::ITaskBook {
public:
  void RepaintCell(taskmodel::TReport &, taskmodel::TMainCell &) override {}
  void InvalidateCurrentSheet() override {}
  taskmodel::TReport *ShownReport() override { return shown; }
  // Not owned; null until a test points it at a report of the host.
  taskmodel::TReport *shown = nullptr;
};

class IndicatorRulesTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), RulesTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    // Has to follow the opening of the task, since the row is added to the loaded report; without
    // it PL->B4 would not exist.
    analysistest::AppendPlanarTotalRow(host->Report("PL"));
    // One item is pushed twice with changes in between, so the second keeps the formula FIX->B2.
    // The first ends up as a numeric cell that sums, the second as a text cell that does not.
    taskmodel::TCalcItem item;
    item.Name = "利润";
    item.Formula = "FIX->B2";
    item.Compiled = "N";
    item.Mode = 1;
    host->task->CalcItems.push_back(item);
    item.Name = "名";
    item.Compiled = "C";
    item.Mode = 0;
    host->task->CalcItems.push_back(item);
  }
  // Both settings outlive a test. The workbook hook captures a local variable of the test by
  // reference, so it must be cleared before anything calls it again.
  void TearDown() override {
    taskmodel::Messenger().OnGetTaskBook = nullptr;
    analysis::CollectGroupSelections = true;
  }
  // The flag goes on the main cell and stays until it is changed; collecting indicators does not
  // clear it.
  void Select(const std::string &report, const std::string &cell) {
    host->Report(report).CellByRef(cell)->MainCell()->Selected = true;
  }

  // Declared before the host so that it is destroyed after it: the task opened from this folder is
  // gone before the folder is.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

// Eligibility depends on the reference, the letters of the rule set and the mask of fixed report
// kinds. The mask does not govern total rows or calculated indicators, which pass with a mask of
// 0.
TEST_F(IndicatorRulesTest, ReferencesAreEligibleByTypeKindAndTotalRow) {
  struct Case {
    const char *reference;
    const char *rules;
    unsigned kinds;
    bool eligible;
  };
  const Case cases[] = {
      {"FIX->B2", "N", analysis::FixedReportKinds, true},
      {"FIX->B3", "N", analysis::FixedReportKinds, false}, // integer under N only
      {"FIX->B3", "CDHILN", analysis::FixedReportKinds, true},
      {"FIX->B4", "CDHILN", analysis::FixedReportKinds, true},
      {"FIX->A2", "CDHILN", analysis::FixedReportKinds, false}, // a label
      {"FIX->B2", "N", 0u, false},                              // fixed reports not allowed
      {"PL->B4", "HN", 0u, true},                               // total row joins under H
      {"PL->B4", "N", analysis::FixedReportKinds, false},
      {"PL->B4", "H", analysis::FixedReportKinds, false},       // H needs N too
      {"PL->B3", "CDHILNP", analysis::FixedReportKinds, false}, // a data-row cell
      {"%利润%", "N", 0u, true},
      {"%利润%", "C", 0u, false},
      {"%名%", "C", 0u, true},
      // Not a calculated indicator: falls through to the cell rules.
      {"%无此项%", "CDHILN", analysis::FixedReportKinds, false},
      {"FIX->Z99", "N", analysis::FixedReportKinds, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(analysis::IsEligibleRef(*host->task, host->Report("FIX"), c.reference,
                                      analysis::MakeRuleSet(c.rules), c.kinds),
              c.eligible)
        << c.reference << " under " << c.rules;

  std::string message;
  // An empty list is valid.
  EXPECT_TRUE(analysis::ValidateRefList(*host->task, host->Report("FIX"), {},
                                        analysis::MakeRuleSet("N"), message));
  // B3 and A2 are both refused under N, but the message names just B3: checking ends at the first
  // bad reference.
  EXPECT_FALSE(analysis::ValidateRefList(*host->task, host->Report("FIX"),
                                         {"FIX->B2", "FIX->B3", "FIX->A2"},
                                         analysis::MakeRuleSet("N"), message));
  EXPECT_EQ(message,
            "\"FIX->B3\"非法!\r" + analysis::CellTypeRuleText(analysis::MakeRuleSet("N"), false));
}

// The source report selects the rule: a fixed source takes fixed cells and total rows, a
// variable-length one also takes its own data cells. Formulas are accepted over both.
TEST_F(IndicatorRulesTest, QueryIndicatorsComeFromTheirSourceOrFormulas) {
  struct Case {
    const char *source;
    const char *reference;
    bool accepted;
    bool compiled;
  };
  // In "B3" with source PL the report name is left out, so the cell is looked up in the source.
  const Case cases[] = {
      {"FIX", "FIX->B2", true, false},
      {"FIX", "PL->B4", true, false}, // a total row over a fixed report
      {"FIX", "PL->A3", false, false},
      {"FIX", "FIX->A2", false, false}, // a label
      {"FIX", "FIX->B2*2+FIX->B3", true, true},
      {"FIX", "FIX->B2+", false, false},
      {"PL", "B3", true, false},
      {"PL", "FIX->B2", true, false},
      {"PL", "PL2->A3", false, false}, // another variable-length table
      {"PL", "B3*2", true, true},
  };
  for (const Case &c : cases) {
    // The leading indicator is valid for both sources and carries an old compiled form, which must
    // be emptied even when the second one is refused.
    std::vector<analysis::TIndicatorRecord> indicators = {{"FIX->B3", "stale"}, {c.reference, ""}};
    const std::string message =
        analysis::CheckIndicatorRefs(*host->calc, host->Report(c.source), indicators);
    // The refusal quotes the rule that belongs to the source, not to the report named in the
    // reference.
    const std::string rule = std::string(c.source) == "PL" ? analysis::PlanarIndicatorRuleText
                                                           : analysis::FixedIndicatorRuleText;
    EXPECT_EQ(message, c.accepted ? "" : "指标:" + std::string(c.reference) + "非法," + rule)
        << c.reference;
    EXPECT_EQ(indicators[0].Compiled, ""); // a cell keeps no compiled form
    if (c.accepted) {
      // Compiled is filled for a real formula such as B3*2 and stays empty for a plain cell.
      EXPECT_EQ(!indicators[1].Compiled.empty(), c.compiled) << c.reference;
    }
  }
}

// A single cell reference passes on its own type, length and decimals, also behind a period
// prefix: @-1FIX->B2 gives 14 and 2. A numeric formula gets 12 and 2 instead, even when built on
// that same cell.
TEST_F(IndicatorRulesTest, CellsTakeTheDefinitionTheirIndicatorNames) {
  // Negative, to stay apart from the data types listed in the table.
  constexpr int kStaysText = -1;
  struct Case {
    const char *reference;
    int type; // kStaysText: the cell stays a text cell
    int len, dec;
    bool autoSum;
  };
  // Read from the task's options because the length of id() follows them, whereas NAME() has 40.
  const int unitCode = host->calc->Tables().Options().UnitCodeWidth;
  const Case cases[] = {
      {"%利润%", taskmodel::dtNumeric, 12, 2, true},
      {"%名%", taskmodel::dtChar, 24, 0, false},
      {"FIX->B3", taskmodel::dtInteger, 8, 0, true},
      {"@-1FIX->B2", taskmodel::dtNumeric, 14, 2, true},
      {"FIX->B2*2", taskmodel::dtNumeric, 12, 2, true},
      {"id()", taskmodel::dtChar, unitCode, 0, false},
      {"NAME()", taskmodel::dtChar, 40, 0, false},
      {"FIX->B2+", kStaysText, 0, 0, false},
      {"FIX->A2", kStaysText, 0, 0, false}, // a label lends nothing
  };
  // A separate report tied to the same task, with one column per case, so the host's own reports
  // stay as they were built.
  taskmodel::TReport scratch(host->Report("UL").Task);
  scratch.SetGridSize(1, static_cast<int>(std::size(cases)));
  // Every cell starts as text; that is what the refused references must leave behind.
  for (int c = 0; c < scratch.ColCount; ++c)
    scratch.CellAt(0, c)->MainCell()->SetLabelText("x");
  for (int c = 0; c < scratch.ColCount; ++c) {
    const Case &k = cases[c];
    taskmodel::TCell &cell = *scratch.CellAt(0, c);
    analysis::TypeCellFromFormula(*host->calc, scratch, cell, k.reference);
    taskmodel::TMainCell &main = *cell.MainCell();
    if (k.type == kStaysText) {
      EXPECT_EQ(main.Kind, taskmodel::ckText) << k.reference;
      continue;
    }
    // Ends the test if the cell was not converted, because the lines below use its data cell.
    ASSERT_EQ(main.Kind, taskmodel::ckData) << k.reference;
    EXPECT_EQ(main.DataCell()->DataType, k.type) << k.reference;
    EXPECT_EQ(main.DataCell()->Len, k.len) << k.reference;
    EXPECT_EQ(main.DataCell()->Dec, k.dec) << k.reference;
    if (k.reference[0] == '%') { // a calculated indicator's summing flag
      EXPECT_EQ(main.DataCell()->AutoSum, k.autoSum) << k.reference;
    }
  }
  // A total-row cell of a variable-length table becomes a generated number.
  taskmodel::TCell &total = *scratch.CellAt(0, 0);
  analysis::TypeCellFromFormula(*host->calc, scratch, total, "PL->B4");
  EXPECT_EQ(total.MainCell()->DataCell()->DataType, taskmodel::dtNumeric);

  std::vector<std::string> columns;
  analysis::PlanarRowCellsList(host->Report("PL"), columns);
  // Two entries for the two data columns: the total row cell PL->B4 is not listed. Each entry
  // starts with the full reference, closed by the character \x02.
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_TRUE(columns[0].starts_with("PL->A3\x02")) << columns[0];
  EXPECT_TRUE(columns[1].starts_with("PL->B3\x02")) << columns[1];
}

// The type names follow a fixed order, not that of the letters: CDHILN starts with the logical
// type and ends with the total row. With the formula flag set, the closing noun is the formula
// instead of the cell.
TEST(IndicatorRuleTextTest, StatesTheRuleOfTheSet) {
  struct Case {
    const char *rules;
    bool formula;
    std::string text;
  };
  const Case cases[] = {
      {"N", false, "表元必须为数据表页的：浮点型、表元,且不能为二维表非合计行表元!"},
      {"CDHILN", false,
       "表元必须为数据表页的：逻辑型、整型、浮点型、字符型、日期型、或以上类型的二维表合计行表元、"
       "表元,且不能为二维表非合计行表元!"},
      {"NZP", true, "指标必须为数据表页的：浮点型、或以上类型的计算指标、公式!"},
      {"I", true, "表元必须为数据表页的：整型、或以上类型的公式,且不能为二维表非合计行表元!"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(analysis::CellTypeRuleText(analysis::MakeRuleSet(c.rules), c.formula), c.text)
        << c.rules;
}

TEST(IndicatorRuleTextTest, PrefixesAndMethodNames) {
  // The prefix is removed with all its digits, whether a report name or a bare cell follows, but
  // only at the start of the text.
  EXPECT_EQ(analysis::StripPeriodPrefix("@-12FIX->B3"), "FIX->B3");
  EXPECT_EQ(analysis::StripPeriodPrefix("@-1B3"), "B3");
  EXPECT_EQ(analysis::StripPeriodPrefix("B3@-1"), "B3@-1");
  EXPECT_EQ(analysis::MethodIndexOfName("降序排名"), 7);
  EXPECT_EQ(analysis::MethodIndexOfName("百分比"), 4);
  EXPECT_EQ(analysis::MethodIndexOfName("方差"), 0);
  EXPECT_EQ(analysis::PeriodsPerYear(taskmodel::Pro_Type_quarter), 4);
  EXPECT_EQ(analysis::PeriodsPerYear(taskmodel::Pro_Type_Day), 365);
}

// Each single cell gets the prefix while constants such as the 2 stay as they are. For the same
// period last year the distance is 12 periods in this task.
TEST_F(IndicatorRulesTest, PriorPeriodFormulasPrefixCellsButNotRanges) {
  taskmodel::TReport &fix = host->Report("FIX");
  EXPECT_EQ(analysis::PriorPeriodFormula(*host->calc, fix, "B2+B3*2"), "@-1B2+@-1B3*2");
  EXPECT_EQ(analysis::SamePeriodLastYearFormula(*host->calc, fix, "B2/B3"), "@-12B2/@-12B3");
  EXPECT_EQ(analysis::PriorPeriodFormula(*host->calc, fix, "SUM(B2:B3)"), "SUM(B2:B3)");
}

// Marks cells in two reports, then collects them with and without a workbook and under two rule
// sets.
TEST_F(IndicatorRulesTest, SelectedCellsBecomeIndicatorsWithCaptions) {
  std::vector<std::unique_ptr<taskmodel::TZb>> list;
  Select("FIX", "B2");
  Select("FIX", "A3"); // a label: not an indicator
  Select("FIX", "B3");
  Select("PL", "B4"); // the total row of the amount column
  Select("PL", "A3"); // a data-row cell of a variable-length table
  const analysis::TRuleSet rules = analysis::MakeRuleSet(analysis::PickIndicatorRules);

  // Without a workbook nothing is collected.
  analysis::SelectedCellsAsIndicators(*host->task, list, rules);
  // The hook is still unset at this point, so the selected cells are ignored.
  EXPECT_TRUE(list.empty());

  RulesTestBook book;
  book.shown = &host->Report("FIX");
  // From here on the collector finds a workbook. It shows FIX, yet the selected cell of PL is
  // collected as well.
  taskmodel::Messenger().OnGetTaskBook = [&book] { return &book; };
  analysis::SelectedCellsAsIndicators(*host->task, list, rules);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto &zb : list)
    got.emplace_back(zb->Name, zb->Caption);
  // A cell of the fixed report takes its row's label as caption; a total cell takes the column's
  // caption with the word for total added.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FIX->B2", "收入"}, {"FIX->B3", "人数"}, {"PL->B4", "金额合计"}};
  EXPECT_EQ(got, expected);

  // A type the rules leave out is not taken; a second call appends.
  analysis::SelectedCellsAsIndicators(*host->task, list, analysis::MakeRuleSet("HN"));
  // Three kept plus two new. The integer B3 drops out under HN, and FIX->B2 now stands in the list
  // twice, as existing entries are not compared.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[3]->Name, "FIX->B2");
  EXPECT_EQ(list[4]->Name, "PL->B4");
}

} // namespace
