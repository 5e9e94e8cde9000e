/*
 * Tests how text typed into a query field becomes a formula condition on one cell, and how such
 * conditions select units. Input passes through BuildQueryCondition, which returns an empty string
 * for anything it refuses; the last test compiles the result and evaluates it against a fake
 * context. The main rule is that typed text can supply literals and a comparison, never a
 * reference to another cell or further logic.
 */
#include "calc/task/query_input_condition.h"

#include <gtest/gtest.h>

#include "calc/compiler/formula_compiler.h"
#include "calc/trees/qbe_conditions.h"
#include "tests/calc/fake_eval_context.h"
#include "tests/calc/fake_formula_report.h"

using namespace calc;
using namespace calctest;

namespace {

class QueryInputTest : public ::testing::Test {
protected:
  QueryInputTest() {
    cur = &task.AddReport("CUR", kReportFixed);
    cur->Cell("A1", 'N').Cell("A2", 'I').Cell("A3", 'D').Cell("A4", 'L').Cell("E1", 'C');
  }
  std::string Build(const std::string &cell, char letter, const std::string &input) {
    return BuildQueryCondition(compiler, *cur, cell, input, letter);
  }

  TFakeTask task;
  TFakeReport *cur = nullptr;
  TCollectingSink sink;
  // The compiler takes the sink's address, so the sink is declared before it and is destroyed
  // after it.
  TFormulaCompiler compiler{&sink};
};

TEST_F(QueryInputTest, TypedInputBecomesAConditionOfLiteralsOnly) {
  // In an interval list each interval becomes a bracketed pair joined by &, the intervals are
  // joined by |, and ~ drops that bound. Short dates are filled with zeros to eight characters
  // before the dashes go in: "2004" gives 2004-00-00 and "|1" gives |100-00-00. Plain text is
  // searched for anywhere by adding * on both sides, while an operator or quotes ask for the text
  // itself.
  struct Case {
    std::string cell;
    char letter;
    std::string input, condition;
  } cases[] = {
      {"A1", 'N', ">=100", "A1>=100"},
      {"A1", 'N', " 100 ", "A1 = 100"},
      {"A1", 'N', "=5", "A1 = 5"},
      {"A1", 'N', "<>-2.5", "A1<>-2.5"},
      {"A1", 'N', "[0,10),(20,~)", "((A1>=0)&(A1<10))|((A1>20))"}, // any interval
      {"A1", 'N', "(-~,5]", "((A1<=5))"},
      {"A1", 'N', "(~,~)", ""}, // unbounded on both sides
      {"A1", 'N', ">5|A2>0", ""},
      {"A1", 'N', "5)|(1=1", ""},
      {"A1", 'N', "(0,A2]", ""},
      {"A1", 'N', "abc", ""},
      {"A1", 'N', "=>5", ""},
      {"A2", 'I', "1.5", ""},
      {"A2", 'I', "3", "A2 = 3"},
      {"A3", 'D', "2004", "A3=strtodate(\"2004-00-00\")"},
      {"A3", 'D', ">=20040101", "A3>=strtodate(\"2004-01-01\")"},
      {"A3", 'D', "<", ""},
      {"A3", 'D', "|1", "A3=strtodate(\"|100-00-00\")"}, // a literal, whatever it holds
      {"A4", 'L', "t", "A4=TRUE"},
      {"A4", 'L', "F", "A4=FALSE"},
      {"A4", 'L', "yes", ""},
      {"E1", 'C', "abc", "WildMatch(E1,\"*abc*\")"},
      {"E1", 'C', "=abc", "E1=\"abc\""},
      {"E1", 'C', "\"a b\"", "E1=\"a b\""},
      {"E1", 'C', "张*", "WildMatch(E1,\"张*\")"},
      {"E1", 'C', "\"张?\"", "E1=\"张?\""}, // quoted: the text itself
      {"E1", 'C', ">=张三", "E1>=\"张三\""},
      {"E1", 'C', "a=b", "E1=\"a=b\""}, // never another cell or a formula
      {"E1", 'C', "a\")|A1>0|(\"", ""},
      {"E1", 'C', "\"x\"|E1=\"y\"", ""},
      {"E1", 'C', "<\"a\"&A1>0", ""},
      {"A1", 'N', "NULL", "blank(A1)"},
      {"E1", 'C', "NULL", "blank(E1)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Build(c.cell, c.letter, c.input), c.condition) << c.input;
}

TEST_F(QueryInputTest, IntervalListsReadBoundsAndRefuseOtherText) {
  std::vector<TQueryInterval> iv;
  // Blanks around a bound and a missing comma between intervals are both accepted.
  ASSERT_TRUE(ParseQueryIntervals("[1, 2) (3,~]", iv));
  ASSERT_EQ(iv.size(), 2u);
  EXPECT_EQ(iv[0].Lower, "1");
  EXPECT_TRUE(iv[0].LowerClosed);
  EXPECT_FALSE(iv[0].UpperClosed);
  EXPECT_EQ(iv[1].Upper, "~");
  // In turn: nothing at all, no brackets, no closing bracket, text after the end, a wrong
  // separator and a bound that is not a number.
  for (const char *bad : {"", "1,2", "(1,2", "(1,2]x", "(1;2)", "(a,2)"})
    EXPECT_FALSE(ParseQueryIntervals(bad, iv)) << bad;
}

// Conditions built from input select units when trees evaluate them.
TEST_F(QueryInputTest, QueryConditionsSelectByTheirTreesAndSpecialWords) {
  TFakeEvalContext ctx;
  TRpfExpValueProviders providers(ctx);
  // The list knows a single unit, U1 of type 0.
  struct TList : IQbeUnitList {
    bool Locate(std::string_view code, std::string_view type) override {
      return code == "U1" && type == "0";
    }
  } list;
  TQbeConditions conditions(providers, ctx, &list);
  auto test = [&](const std::string &cell, char letter, const std::string &input) {
    std::string code = compiler.CompileFormulaText(cur, "", Build(cell, letter, input));
    return conditions.Evaluate(*cur, code);
  };
  ctx.Set(*cur, "A1", "25");
  ctx.Set(*cur, "E1", "张三丰");
  // 25 fails the first interval but lies above 20, so one matching interval is enough; raising
  // that bound to 30 makes the next case fail.
  EXPECT_TRUE(test("A1", 'N', "[0,10),(20,~)"));
  EXPECT_FALSE(test("A1", 'N', "[0,10),(30,~)"));
  // Without an operator 三 matches inside 张三丰, whereas "=张三" below needs the whole text to be
  // equal.
  EXPECT_TRUE(test("E1", 'C', "三"));
  EXPECT_FALSE(test("E1", 'C', "=张三"));
  EXPECT_TRUE(test("A1", 'N', "<=25"));

  EXPECT_TRUE(conditions.Evaluate(*cur, "CHECKQBE")); // no tree: accepted
  EXPECT_TRUE(conditions.Evaluate(*cur, "INUSERLIST"));
  EXPECT_FALSE(conditions.Evaluate(*cur, "USERLIST"));
  EXPECT_TRUE(conditions.Evaluate(*cur, "UPIDEXIST"));
  // Once a parent exists the word turns false, so it accepts units whose parent is absent.
  ctx.ParentExists = true;
  EXPECT_FALSE(conditions.Evaluate(*cur, "UPIDEXIST"));
  // With no list given, USERLIST selects nothing.
  TQbeConditions withoutList(providers, ctx);
  EXPECT_FALSE(withoutList.Evaluate(*cur, "USERLIST"));
  // CUR was given no cell ZZ9, and Prepare throws instead of yielding a condition. The hex escape
  // ends before the first Z, which is no hex digit.
  EXPECT_THROW(conditions.Prepare(*cur, "L\x01ZZ9"), rtl::Exception);
}

} // namespace
