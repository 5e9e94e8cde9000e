/*
 * Takes formulas apart and checks the pieces: comparisons, signed sums, balance relations,
 * percentages, cell arrays, period codes and result text. Some helpers read formula source and are
 * handed the compiler, while CollectSumTerms and EvaluateFormulaAsCellText read compiled text,
 * which the fixture's Compile produces first. A refusal shows as a false or empty result, at times
 * also as a message in the sink. Sink and reports keep their contents through one test, so message
 * counts and added formulas depend on statement order.
 */
#include "calc/compiler/formula_analysis.h"

#include <gtest/gtest.h>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "platform/rtl/exception.h"
#include "tests/calc/fake_eval_context.h"
#include "tests/calc/fake_formula_report.h"

using namespace calc;
using namespace calctest;

namespace {

using TNames = std::vector<std::string>;

class FormulaAnalysisTest : public ::testing::Test {
protected:
  FormulaAnalysisTest() : compiler(&sink) {
    // The pointer stays in use while more reports are added, here and inside tests, so AddReport
    // must not move the reports it already holds.
    cur = &task.AddReport("CUR", kReportFixed);
    cur->Grid(3, 3, 'N').Cell("D1", ' ');
    task.AddReport("RPT", kReportFixed).Grid(2, 2, 'N');
  }
  std::string Compile(const std::string &text) {
    return compiler.CompileFormulaText(cur, "", text);
  }
  // A refusal comes back as the single entry "false", which is no cell name, so accepted and
  // refused formulas can be compared the same way; terms gathered before the refusal are dropped.
  TNames Terms(const std::string &text) {
    TNames terms;
    if (!CollectSumTerms(*cur, Compile(text), terms))
      return {"false"};
    return terms;
  }

  TFakeTask task;
  TFakeReport *cur = nullptr;
  // Declared before the compiler, which takes its address on construction and must not outlive it.
  TCollectingSink sink;
  TFormulaCompiler compiler;
};

TEST_F(FormulaAnalysisTest, ComparisonsSplitAtTheirOperator) {
  // The ">" inside "->" is not the operator, and the blanks around the real one stay in the side
  // texts.
  TComparisonSides s = SplitComparison(compiler, *cur, "RPT->A1 > B1");
  EXPECT_TRUE(s.Ok);
  EXPECT_EQ(s.LeftText, "RPT->A1 ");
  EXPECT_EQ(s.RightText, " B1");
  // The literal is in two pieces because "\x01B1" would be read as one long hex escape.
  EXPECT_EQ(s.RightCode, "N\x01"
                         "B1");
  EXPECT_EQ(SplitComparison(compiler, *cur, "A1>=B1+C1").RightText, "B1+C1");
  EXPECT_EQ(SplitComparison(compiler, *cur, "A1<=B1").LeftText, "A1");
  EXPECT_FALSE(SplitComparison(compiler, *cur, "A1<>B1").Ok);
  EXPECT_FALSE(SplitComparison(compiler, *cur, "A1+B1").Ok);
}

// A minus applies to every term its operand adds up: in A1-(B1+C1) both B1
// and C1 are subtracted.
TEST_F(FormulaAnalysisTest, SumTermsCarryTheirSigns) {
  // The array is expanded in place, so B1:B2 becomes two terms between A1 and -C1.
  EXPECT_EQ(Terms("A1+SUM(B1:B2)-C1"), (TNames{"A1", "B1", "B2", "-C1"}));
  EXPECT_EQ(Terms("A1-(B1+C1)"), (TNames{"A1", "-B1", "-C1"}));
  // Two minuses cancel: C1 is subtracted inside a subtracted bracket and comes out positive.
  EXPECT_EQ(Terms("A1-(B1-C1)"), (TNames{"A1", "-B1", "C1"}));
  EXPECT_EQ(Terms("-A1+RPT->B2"), (TNames{"-A1", "RPT->B2"}));
  EXPECT_EQ(Terms("SUM(A1,RPT->A1:RPT->B1)"), (TNames{"A1", "RPT->A1", "RPT->B1"}));
  // Factors, constants, other functions and arithmetic inside SUM each make the whole formula no
  // plain sum.
  EXPECT_EQ(Terms("A1*2"), (TNames{"false"}));
  EXPECT_EQ(Terms("A1+1"), (TNames{"false"}));
  EXPECT_EQ(Terms("MAX(A1,B1)"), (TNames{"false"}));
  EXPECT_EQ(Terms("SUM(A1+B1)"), (TNames{"false"}));
  TNames none;
  EXPECT_FALSE(CollectSumTerms(*cur, "", none));
}

TEST_F(FormulaAnalysisTest, BalanceRelationsNameTheTotalAndItsItems) {
  TNames items;
  TBalanceRelation r = SplitBalanceRelation(compiler, *cur, "A1=B1+B2", items);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Total, "CUR->A1");
  EXPECT_EQ(r.Operator, "=");
  EXPECT_EQ(items, (TNames{"CUR->B1", "CUR->B2"}));

  items.clear();
  // With the total on the right the relation is turned round, so its operator is mirrored:
  // B1+B2<=A1 is read as A1>=B1+B2.
  r = SplitBalanceRelation(compiler, *cur, "B1+B2<=A1", items);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Total, "CUR->A1");
  EXPECT_EQ(r.Operator, ">=");
  EXPECT_EQ(r.Other, "B1+B2");

  // Subtracted items keep their whole names.
  items.clear();
  task.AddReport("LONGNAME", kReportFixed).Grid(1, 1, 'N');
  r = SplitBalanceRelation(compiler, *cur, "A1=B1-(LONGNAME->A1+C1)", items);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(items, (TNames{"CUR->B1", "-LONGNAME->A1", "-CUR->C1"}));

  items.clear();
  EXPECT_TRUE(SplitBalanceRelation(compiler, *cur, "A1=B1", items).Ok);
  EXPECT_EQ(items, (TNames{"CUR->B1"}));
  EXPECT_FALSE(SplitBalanceRelation(compiler, *cur, "A1=0", items).Ok);
  EXPECT_FALSE(SplitBalanceRelation(compiler, *cur, "A1*2=B1*2", items).Ok);
  // A relation that repeats the total cell's own formula is no relation.
  cur->Formula("A1", Compile("B1+B2"));
  // The cell holds B1+B2 and the relation says B2+B1, so the order of the terms does not matter to
  // the comparison.
  EXPECT_FALSE(SplitBalanceRelation(compiler, *cur, "A1=B2+B1", items).Ok);
}

TEST_F(FormulaAnalysisTest, PercentageFormulasSplitIntoTheirParts) {
  TPercentageParts p = SplitPercentageFormula(compiler, "A1/B1*100");
  EXPECT_TRUE(p.Ok);
  EXPECT_EQ(p.Numerator, "A1");
  EXPECT_EQ(p.Denominator, "B1");
  EXPECT_EQ(p.Factor, 100);
  // Only the factor 100 is seen here to be split off; *50 stays in the denominator's text and
  // Factor is 1.
  p = SplitPercentageFormula(compiler, "A1/B1*50");
  EXPECT_EQ(p.Denominator, "B1*50");
  EXPECT_EQ(p.Factor, 1);
  p = SplitPercentageFormula(compiler, "(A1/2)+\"/\"");
  EXPECT_FALSE(p.Ok);
  // One message in all also shows that the two accepted formulas above reported nothing.
  ASSERT_EQ(sink.Messages.size(), 1u);
  EXPECT_EQ(sink.Messages[0].first, "统计指标");
  TFormulaCompiler::TRaiseModeScope raise(compiler);
  EXPECT_THROW(SplitPercentageFormula(compiler, "A1"), rtl::Exception);
}

TEST_F(FormulaAnalysisTest, CellArraysListTheirMainCells) {
  TNames cells;
  // The corners are given in reverse, yet the cells come row by row from the top left.
  ASSERT_TRUE(ExpandCellArray(compiler, *cur, "B2:A1", cells));
  EXPECT_EQ(cells, (TNames{"A1", "B1", "A2", "B2"}));
  cells.clear();
  // RPT->A1 lies in both arrays and is listed once.
  ASSERT_TRUE(ExpandCellArrayList(compiler, *cur, "RPT->A1:RPT->A2,RPT->A1:RPT->B1", cells, true));
  EXPECT_EQ(cells, (TNames{"RPT->A1", "RPT->A2", "RPT->B1"}));
  // A bad array empties the list, including what the valid A1:A2 before it could have added.
  EXPECT_FALSE(ExpandCellArrayList(compiler, *cur, "A1:A2,A1:X", cells));
  EXPECT_TRUE(cells.empty());
  ASSERT_FALSE(sink.Messages.empty());
  EXPECT_NE(sink.Messages.back().second.find("表元数组A1:X内起止表元非法！"), std::string::npos);
}

TEST_F(FormulaAnalysisTest, NamedRangesListTheirRowsUpToTheFirstGap) {
  cur->Cell("B4", 'N').Cell("A4", 'N').Cell("C4", ' ');
  TNames cells;
  ASSERT_TRUE(ExpandNamedCellRange(*cur, "cur->B3:CUR->D4", cells));
  // A gap ends only its own row: row 3 stops at D3, and row 4 still starts at B4. A4 lies left of
  // the range.
  EXPECT_EQ(cells, (TNames{"CUR->B3", "CUR->C3", "CUR->B4"}));        // D3 empty, C4 a label
  EXPECT_FALSE(ExpandNamedCellRange(*cur, "CUR->A2:CUR->A1", cells)); // rows descend
  EXPECT_TRUE(cells.empty());
  EXPECT_FALSE(ExpandNamedCellRange(*cur, "CUR->A1:RPT->A2", cells));
  EXPECT_FALSE(ExpandNamedCellRange(*cur, "A1:A2", cells));
}

TEST_F(FormulaAnalysisTest, SumOnlyCellsTakePartInTheBalance) {
  // B3 is a plain sum but is set with false, and C2 is set with true but multiplies; neither is
  // collected below. A3 is set last and still listed first.
  cur->Formula("C3", Compile("A1+B1-C1"), true)
      .Formula("C2", Compile("A1*2"), true)
      .Formula("B3", Compile("A1+A2"), false)
      .Formula("A3", Compile("SUM(A1:A2)"), true);
  EXPECT_TRUE(IsSumOnlyCell(*cur, "C3"));
  EXPECT_FALSE(IsSumOnlyCell(*cur, "C2"));
  EXPECT_FALSE(IsSumOnlyCell(*cur, "A1")); // no formula
  EXPECT_FALSE(IsSumOnlyCell(*cur, "D1")); // a label
  TNames names;
  CollectAdjustCells(*cur, names, false);
  EXPECT_EQ(names, (TNames{"A3", "C3"}));
  names.clear();
  CollectAdjustCells(*cur, names, true);
  EXPECT_EQ(names, (TNames{"CUR->A3", "CUR->C3"}));
}

// The balance rounds on the stored value: no tolerance below a half.
TEST_F(FormulaAnalysisTest, RoundingGoesAwayFromZeroWithoutTolerance) {
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(RoundHalfAway(2.4999999), 2);
  EXPECT_EQ(RoundHalfAway(1.005 * 100), 100); // 100.49999999999999
}

TEST_F(FormulaAnalysisTest, PeriodCodesAndTextTests) {
  // Positions a shorter period does not use hold "-". Target 2 turns 200707 into 200703, while
  // 200703 with source 2 stays as it is. A four-character code or target 10 gives an empty string.
  struct {
    const char *Code;
    int Source, Target;
    const char *Expected;
  } cases[] = {
      {"200707--", 1, 2, "200703--"},
      {"200707--", 1, 0, "2007----"},
      {"200707--", 1, 1, "200707--"},
      {"200703--", 2, 2, "200703--"},
      {"2007071-", 5, 2, "200703--"},
      {"20070705", 7, 7, "20070705"},
      {"2007", 1, 0, ""},
      {"200707--", 1, 10, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TruncatePeriodCode(c.Code, c.Source, c.Target), c.Expected) << c.Code << c.Target;
  EXPECT_TRUE(HasPriorPeriodRef("@-1A1+B1"));
  EXPECT_FALSE(HasPriorPeriodRef("A1-1"));
  EXPECT_TRUE(HasBracketName("A1+[x]"));
  EXPECT_TRUE(HasBracketName("A1+["));
  EXPECT_FALSE(HasBracketName("A1+[1]"));
  EXPECT_FALSE(HasBracketName("\"[x]\""));
  EXPECT_EQ(FillPlaceholder("A\x02\x02+B\x02\x02", 3, true), "A3+B3");
  // As a column the number counts from zero, so 2 gives C; as a row, above, 3 is written as it is.
  EXPECT_EQ(FillPlaceholder("\x02\x02"
                            "1",
                            2, false),
            "C1");
}

TEST_F(FormulaAnalysisTest, ResultsAsCellTextHaveTwoDecimals) {
  TFakeEvalContext ctx;
  TFormulaEvaluator eval(*cur, ctx);
  EXPECT_EQ(EvaluateFormulaAsCellText(eval, Compile("10/3")), "3.33");
  EXPECT_EQ(EvaluateFormulaAsCellText(eval, Compile("1>0")), "T");
}

} // namespace
