/*
 * Checks edits made on formula text: swapping cell names, shifting addresses when columns come or
 * go, tagging cells and removing the tags, and filling in SVAL(). The formula functions return new
 * text, which is compared exactly, blanks included. ShiftEvaluationOrder instead changes the
 * report in place, so the order text is set before each call.
 */
#include "calc/compiler/formula_rewrite.h"

#include <gtest/gtest.h>

#include "tests/calc/calc_task_fixture.h"

namespace {

using calctest::CalcTaskFixture;

class FormulaRewriteTest : public CalcTaskFixture {
protected:
  calc::TTaskFormulaReport &On(const std::string &report) { return calc->Adapter(Report(report)); }
};

TEST_F(FormulaRewriteTest, CellsAreRewrittenOutsideConditionalClauses) {
  auto toC2 = [](const std::string &cell, calc::IFormulaReport &) {
    // Returning the name unchanged leaves that cell as it is.
    return cell == "A2" ? std::string("C2") : cell;
  };
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"-A2+B2", "-C2+B2"},
      {"SUMIF(MXB,B2,A2>0)+A2", "SUMIF(MXB,B2,A2>0)+C2"},
      {"SUM(A2:B2)+A2", "SUM(A2:B2)+C2"}, // arrays only when asked
      {"\"A2\"+A2", "\"A2\"+C2"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(calc::RewriteFormulaCells(compiler, On("LRB"), c.text, toC2, false), c.expected)
        << c.text;
  // Each item gets a leading comma, repeats stay, and ZZ9 is dropped.
  EXPECT_EQ(calc::CollectFormulaItems(compiler, On("LRB"), "A2+B2*A2+ZZ9"), ",A2,B2,A2");
  EXPECT_EQ(calc::RewriteFormulaCells(compiler, On("LRB"), "A2+\"open", toC2, false), "");
}

TEST_F(FormulaRewriteTest, ShiftsMoveAddressesAtOrAfterTheChange) {
  // Columns count from 0: with at 4 and delta 2, E (4) becomes G (6) while C (2) stays.
  struct Case {
    std::string text;
    int delta, at;
    std::string expected;
  } cases[] = {
      {"E2+C2", 2, 4, "G2 + C2 "},
      {"F2+D2+E2", -2, 3, "D2 + D2 + E2 "}, // deleting D and E moves F onto D
      {"SUMIF(MXB,B2,A2>0)+F2", 1, 0, "SUMIF(MXB,B2,A2>0) + G2 "},
  };
  for (const Case &c : cases)
    EXPECT_EQ(calc::ShiftFormulaRefs(compiler, On("ZCB"), "", c.text, false, c.delta, c.at),
              c.expected)
        << c.text;
  // Text that cannot be read comes back unchanged here, whereas RewriteFormulaCells returns an
  // empty string.
  EXPECT_EQ(calc::ShiftFormulaRefs(compiler, On("ZCB"), "", "A2+\"open", false, 1, 0), "A2+\"open");

  calc::TCalcReport &zcb = Report("ZCB");
  SetFormulas("ZCB", {}, "A2 F2||E2");
  // The position comes before the delta here, the reverse of ShiftFormulaRefs.
  calc::ShiftEvaluationOrder(zcb, 4, 1, false);
  EXPECT_EQ(zcb.CalcOrder, "A2 G2 ||F2");
  EXPECT_TRUE(zcb.SecondList.empty());
  SetFormulas("ZCB", {}, "||B2");
  calc::ShiftEvaluationOrder(zcb, 0, 1, false);
  EXPECT_EQ(zcb.CalcOrder, "||C2");
}

TEST_F(FormulaRewriteTest, CellIdTagsComeOffAgain) {
  const std::string tagged = calc::TagFormulaCellIds(compiler, On("LRB"), "", "A2 + @-1B2*2");
  // The literal is split because \x06 would otherwise take the following digit into the escape.
  EXPECT_EQ(tagged, "A2\x06"
                    "1+@-1B2\x06"
                    "2*2");
  EXPECT_EQ(calc::StripFormulaCellIds(tagged), "A2+@-1B2*2");
}

TEST(ReplaceSval, TheValueGoesInOnlyAsALiteral) {
  // The last case shows that inserted text is not searched for SVAL() again.
  struct Case {
    std::string text, value, expected;
  } cases[] = {
      {"IF(SVAL()=0,1,2)", "", "IF(NULL=0,1,2)"},
      {"SVAL ( )+1", "5", "\"5\"+1"},
      {"sval()", "\"ab\"", "\"ab\""},
      {"SVAL()", "NULL", "NULL"},
      {"SVAL()=1", "a\"+TASK_CELL(\"x\")+\"", "NULL=1"}, // no code from a value
      {"SVAL()", "\"a\"+1", "NULL"},
      {"SVAL()+SVAL()", "SVAL()", "\"SVAL()\"+\"SVAL()\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(calc::ReplaceSval(c.text, c.value), c.expected) << c.text << " " << c.value;
}

} // namespace
