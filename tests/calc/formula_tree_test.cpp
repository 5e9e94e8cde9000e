#include "calc/trees/formula_tree.h"

#include <gtest/gtest.h>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/trees/exp_value_provider.h"
#include "platform/rtl/number_text.h"
#include "tests/calc/fake_eval_context.h"
#include "tests/calc/fake_formula_report.h"

using namespace calc;
using namespace calctest;

namespace {

// Both evaluators' results in one form: "NULL", "ERROR", texts without
// quotes, numbers with eight decimals.
std::string TreeComparable(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  double v = 0;
  if (!text.empty() && text.find(' ') == std::string::npos && rtl::TryStrToFloat(text, v))
    return NumberText(v);
  return text;
}

// A compiled form written with "|" for the separator byte.
std::string Pieces(std::string text) {
  for (char &c : text)
    if (c == '|')
      c = kTokenSeparator;
  return text;
}

std::string StackComparable(const std::string &result) {
  if (result.empty() || result == "NULL")
    return "NULL";
  if (result == kAbortValue)
    return "ERROR";
  return TreeComparable(result);
}

std::string TreeResultComparable(const std::optional<TValue> &v) {
  if (!v)
    return "ERROR";
  if (v->IsNull)
    return "NULL";
  if (v->ValueType == 'L')
    return v->BoolValue ? "TRUE" : "FALSE";
  if (v->ValueType == 'I' || v->ValueType == 'N')
    return NumberText(v->NumberValue);
  return TreeComparable(v->AsText());
}

class FormulaTreeTest : public ::testing::Test {
protected:
  FormulaTreeTest() {
    cur = &task.AddReport("CUR", kReportFixed);
    cur->Grid(4, 3, 'N').Cell("E1", 'C').Cell("E2", 'C').Cell("G1", 'D').Cell("L1", 'L');
    cur->Cell("H1", ' ');
    mx = &task.AddReport("MX", kReportPlanar);
    mx->Cell("A2", 'N').Cell("B2", 'N').Cell("C2", 'C');
    ctx.UseCompiler(&compiler);
    ctx.Now = rtl::EncodeDateTime(2024, 3, 5, 7, 30, 0, 0);
    ctx.Set(*cur, "A1", "5");
    ctx.Set(*cur, "A2", "2.5");
    ctx.Set(*cur, "C1", "0");
    ctx.Set(*cur, "E1", "abc");
    ctx.Set(*cur, "G1", "20240305");
    ctx.Set(*cur, "L1", "T");
    ctx.SetAt("202402--", *cur, "A1", "4.5");
    ctx.AddRow(*mx, {{"A2", "3"}, {"B2", "1"}, {"C2", "x"}});
    ctx.AddRow(*mx, {{"A2", "4"}, {"B2", "2"}, {"C2", "y"}});
    ctx.AddRow(*mx, {{"A2", "6"}, {"B2", "3"}, {"C2", "x"}});
  }

  std::string Compile(const std::string &text) {
    std::string code = compiler.CompileFormulaText(cur, "", text);
    EXPECT_TRUE(sink.Messages.empty()) << text << ": " << sink.Messages[0].second;
    sink.Messages.clear();
    return code;
  }
  std::optional<TValue> Tree(const std::string &text) {
    std::unique_ptr<TNode> root = calculator.ParseExpression(provider(), Compile(text));
    EXPECT_TRUE(root) << text;
    return calculator.CalcNode(provider(), root.get());
  }
  std::string TreeText(const std::string &text) { return TreeResultComparable(Tree(text)); }
  std::string StackText(const std::string &text) {
    return StackComparable(TFormulaEvaluator(*cur, ctx).EvaluateFormula(Compile(text)));
  }
  // The message a parse raises; empty when it raises none.
  std::string ParseError(const std::string &compiled) {
    try {
      calculator.ParseExpression(provider(), compiled);
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return {};
  }
  TExpValueProvider &provider() { return providers.GetProvider(*cur); }

  TFakeTask task;
  TFakeReport *cur = nullptr;
  TFakeReport *mx = nullptr;
  TCollectingSink sink;
  TFormulaCompiler compiler{&sink};
  TFakeEvalContext ctx;
  TRpfExpValueProviders providers{ctx};
  TExpCalculator calculator;
};

// One table through both evaluators. Rows marked `differs` are where trees
// are meant to compute otherwise; `tree` is the tree's value in every row.
TEST_F(FormulaTreeTest, BothEvaluatorsAgreeExceptWhereTreesDifferByDesign) {
  struct Case {
    std::string formula, tree;
    bool differs = false;
  } cases[] = {
      {"A1+A2*2", "10.00000000"},
      {"-A1+B1", "-5.00000000"}, // a missing value counts 0
      {"A1>A2", "TRUE"},
      {"E1=\"abc\"", "TRUE"},
      {"\"ab\"^E1", "ababc"},
      {"IF(A1>1,E1,\"no\")", "abc"},
      {"IF(A1<1,E1,\"no\")", "no"},
      {"L1&(A1>4)", "TRUE"},
      {"SUM(A1:A2)", "7.50000000"},
      {"AVE(A1,A2)", "3.75000000"},
      {"MAX(A1,A2,1)", "5.00000000"},
      {"MIN(A1,A2,1)", "1.00000000"},
      {"PRODUCT(A1,A2)", "12.50000000"},
      {"POWER(2,10)", "1024.00000000"},
      {"POWER(-2,3)", "-8.00000000"},
      {"SQRT(16)", "4.00000000"},
      {"LOG(10,1000)", "3.00000000"},
      {"INT(-2.5)", "-2.00000000"},
      {"ABS(-2.5)", "2.50000000"},
      {"SIGN(-2.5)", "-1.00000000"},
      {"TRUNC(2.349,2)", "2.34000000"},
      {"ODD(2)", "3.00000000"},
      {"MOD(-7,2)", "-1.00000000"},
      {"STDEV(2,4,4,4,5,5,7,9)", "2.00000000"},
      {"VAR(2,4,4,4,5,5,7,9)", "4.00000000"},
      {"AVEDEV(2,4,4,4,5,5,7,9)", "1.50000000"},
      {"AND(A1>1,A2>1)", "TRUE"},
      {"OR(A1<1,A2<1)", "FALSE"},
      {"LEFT(\"ABC\",5)", "ABC"},
      {"MID(\"ABCDEF\",1,2)", "BC"},
      {"RIGHT(\"ABCDEF\",2)", "EF"},
      {"FIND(\"C\",\"ABCDE\")", "2.00000000"},
      {"FIND(\"Z\",\"ABCDE\")", "-1.00000000"},
      {"TRIM(\"  ab \")", "ab"},
      {"UPPER(\"ab中c\")", "AB中C"},
      {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", "a+b+c"},
      {"STRCAT(E1,\"d\")", "abcd"},
      {"REPT(\"ab\",3)", "ababab"},
      {"VALUE(\"12.5\")", "12.50000000"},
      {"SAME(\"abc\",\"ABC\")", "TRUE"},
      {"IN(\"b\",\"a b c\")", "TRUE"},
      {"WILDMATCH(\"abc\",\"a*\")", "TRUE"},
      {"CHAR(65)", "A"},
      {"CODE(\"A\")", "65.00000000"},
      {"RMBDX(1234.56)", "壹仟贰佰叁拾肆元伍角陆分整"},
      {"NUMUPPER(2.5)", "二点五"},
      {"FORMAT(\"%5.2f\",3.14159)", " 3.14"},
      {"COS(0)", "1.00000000", true},    // only trees compute COS, FACT and C
      {"FACT(5)", "120.00000000", true}, // (NULL on the stack)
      {"C(5,2)", "10.00000000", true},
      {"PI()", "3.14159265", true}, // the stack's pi has seven decimals
      {"MAX(-300000000,-400000000)", "-300000000.00000000"},
      {"IDC(\"12345678X\")", "FALSE"},
      {"DATE(2024,3,5)", "#2024-03-05#"},
      {"STRTODATE(\"2024-03-05\")", "#2024-03-05#"},
      {"YEAR(G1)", "2024.00000000"},
      {"MONTH(G1)", "3.00000000"},
      {"JIDU(G1)", "1.00000000"},
      {"DATETOSTR(G1)", "2024-03-05"},
      {"DAYS(G1,DATE(2024,3,1))", "-5.00000000"},
      {"WOFM(DATE(2024,3,10))", "2.00000000"},
      {"JSY(\"10\")", "TRUE"},
      {"JDY(\"12\")", "4.00000000"},
      {"ASNUM(\"12.50\")", "12.50000000"},
      {"BLANK(B1)", "TRUE"},
      {"BLANK(A1)", "FALSE"},
      {"@-1A1*2", "9.00000000"},
      {"USERID()", "U1"},
      {"USERNAME()", "unit one"},
      {"T(1)", "2024.00000000"},
      {"HIS(A1,1)", "4.50000000"}, // not rounded to an integer
      {"SUMIF(MX,A2,C2=\"x\")", "9.00000000"},
      {"COUNTIF(MX,C2=\"x\")", "2.00000000"},
      {"SUMIF(MX,A2,B2>5)", "0.00000000"},
      {"MAXIF(MX,A2,C2=\"x\")", "6.00000000"},
      // Where trees compute otherwise.
      {"A1/C1", "NULL", true},                         // trees divide by zero to null
      {"HIS(A1,2)", "NULL", true},                     // no return two months back: 0 on the stack
      {"SUMCHILD(\"a\",\"b\",\"c\")", "NULL", true},   // no value: 0 on the stack
      {"SEARCH(\"c\",\"ABCDE\")", "0.00000000", true}, // 1-based, arguments swapped
      {"LEN(\"  AB\")", "4.00000000", true},           // blanks count
      {"REPLACE(\"ABCDEF\",\"XY\",1,2)", "XYCDEF", true}, // 1-based start
      {"WILDMATCH(\"abc\",\"A*\")", "FALSE", true},       // case counts
      {"NUMUPPER(5)", "五点零", true},                    // the fraction is always written
      {"WEEKDAY(G1)", "3.00000000", true},                // Sunday first
      {"DXDATE(DATE(2024,12,25))", "二零二四年一二月二五日", true}, // digit by digit
      {"EVEN(2.2)", "2.00000000", true},                            // truncated first
      {"ASIN(0.5)", "ERROR", true},                                 // refused in trees
      {"FORMAT(\"%d\",2.5)", "2.00000000", true},                   // halves to even
      {"T(-1)", "202403--", true},                                  // no period shift
      {"LNAME()", "own unit", true},                                // not upper-cased
      {"DATASET()", "main", true},                                  // not upper-cased
  };
  std::vector<std::string> differing;
  for (const Case &c : cases) {
    std::string tree = TreeText(c.formula);
    std::string stack = StackText(c.formula);
    EXPECT_EQ(tree, c.tree) << c.formula;
    if (c.differs) {
      EXPECT_NE(stack, tree) << c.formula;
      differing.push_back(c.formula);
    } else {
      EXPECT_EQ(stack, tree) << c.formula;
    }
  }
  RecordProperty("differing", testing::PrintToString(differing));
}

TEST_F(FormulaTreeTest, OperatorsFollowTheFirstOperandsTypeAndNullRules) {
  ctx.Set(*cur, "B2", "0.00000001");
  ctx.Decimals(*cur, "B2", 8);
  struct Case {
    std::string compiled, tree;
  } cases[] = {
      {"N|7|B1|/", "NULL"},            // a null divisor
      {"N|7|B2|/", "NULL"},            // below the smallest divisor
      {"N|B1|2|+", "2.00000000"},      // null counts 0
      {"L|\"9\"|10|<", "FALSE"},       // text first: "9" sorts after "1"
      {"L|10|\"9\"|>", "TRUE"},        // number first
      {"C|E1|A1|^", "abc5"},           // joins the texts of any values
      {"L|L1|!", "FALSE"},             //
      {"L|TRUE|1|0|/|0|>|OR", "TRUE"}, // the right side is not read
      {"L|FALSE|1|0|/|0|>|&", "FALSE"},
      {"N|(|2.675|2|35|)", "2.68000000"}, // the decimal shown, not the double below it
      {"N|(|-2.5|0|35|)", "-3.00000000"},
      {"N|(|1234.5|-2|35|)", "1200.00000000"},
      {"I|(|7.5|2|30|)", "1.00000000"},           // MOD truncates
      {"I|(|2.2|28|)", "2.00000000"},             // EVEN of the truncated value
      {"C|(|\"A1\"|\"\"|123|)", "8.00000000"},    // TXT: the current unit's stored return
      {"C|(|\"ZZ9\"|\"\"|123|)", ""},             // no such cell
      {"N|(|2|4|4|4|5|5|7|9|51|)", "1.50000000"}, // AVEDEV as on the stack
      {"C|(|\"%5o号\"|8|73|)", "00010号"},        // octal, zero-padded to the width
      {"C|(|\"%3.6o\"|8|73|)", "   010"},         // then blank-padded to the precision
      {"C|(|\"%-3.6o\"|8|73|)", "010   "},
      {"C|(|\"第%U期\"|2024|73|)", "第二零二四期"},
      {"C|(|\"%q\"|1|73|)", "%q"}, // cannot be filled: the pattern
  };
  ctx.SetAt("202403--", *cur, "A1", "8");
  for (const Case &c : cases) {
    std::string code = Pieces(c.compiled);
    if (code.ends_with("OR")) // the operator "|" itself
      code.replace(code.size() - 2, 2, "|");
    std::unique_ptr<TNode> root = calculator.ParseExpression(provider(), code);
    ASSERT_TRUE(root) << c.compiled;
    EXPECT_EQ(TreeResultComparable(calculator.CalcNode(provider(), root.get())), c.tree)
        << c.compiled;
  }
}

TEST_F(FormulaTreeTest, ParsingBuildsCallsOverCellsAndRefusesWhatItCannotRead) {
  std::unique_ptr<TNode> root = calculator.ParseExpression(provider(), Compile("SUM(A1:A3)"));
  ASSERT_TRUE(root);
  auto *call = dynamic_cast<TOpNode *>(root.get());
  ASSERT_TRUE(call);
  EXPECT_EQ(call->FuncNumber, 0);
  ASSERT_EQ(call->Params.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<TCellNode *>(call->Params[i])->Cell.Name, "A" + std::to_string(i + 1));

  // No tree: other types, nothing after the type letter, an empty text.
  for (const char *text : {"M|A1", "N", "", "G|1"})
    EXPECT_FALSE(calculator.ParseExpression(provider(), Pieces(text))) << text;

  struct Case {
    std::string compiled, message;
  } cases[] = {
      {"N|ZZ9", "can not find cellobj:ZZ9"},
      {"N|(COUNTIF;|NOSUCH|;|L|TRUE%)%", "can not find parser when parse countif"},
      {"N|(SUMIF;|MX|;|L|TRUE%)%", "imposiable!"}, // no value formula
      {"N|(MAXIF;|NOSUCH|;|N|A2|;|L|TRUE%)%", "can not find parser when parse maxif"},
      {"N|+", "imposiable!"},   // an operator without operands
      {"N|1|)", "imposiable!"}, // a call without its marker
      {"N|@-9999999A1", "can not find cellobj:@-9999999A1"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ParseError(Pieces(c.compiled)), c.message) << c.compiled;
}

TEST_F(FormulaTreeTest, HostileCompiledFormsGiveErrorsNotOverflows) {
  auto repeat = [](const std::string &piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += piece;
    return s;
  };
  // Nesting far beyond the bound: a chain of negations, nested clauses.
  EXPECT_EQ(ParseError(Pieces("N|1" + repeat("|~", 200000))), "公式嵌套层次太多！");
  EXPECT_FALSE(ParseError(Pieces("N" + repeat("|(SUMIF;|CUR|;|N", 5000) + "|1")).empty());

  // Just inside the bound a long chain of sums evaluates and frees.
  std::string chain = Pieces("N|1" + repeat("|1|+", kMaxTreeDepth - 1));
  std::unique_ptr<TNode> root = calculator.ParseExpression(provider(), chain);
  ASSERT_TRUE(root);
  std::optional<TValue> v = calculator.CalcNode(provider(), root.get());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->AsFloat(), double(kMaxTreeDepth));
  EXPECT_EQ(ParseError(chain + Pieces("|1|+")), "公式嵌套层次太多！");

  // Calls nested to the bound, also through other periods' returns,
  // evaluate.
  ctx.SetAt("202403--", *cur, "A1", "8");
  for (const std::string &call : {std::string("|1|2|15|)"), std::string("|\"202403--\"|116|)")}) {
    std::string nested = "N|1";
    for (int i = 0; i < kMaxTreeDepth - 1; ++i)
      nested = "N|(" + nested.substr(1) + call;
    root = calculator.ParseExpression(provider(), Pieces(nested));
    ASSERT_TRUE(root);
    EXPECT_TRUE(calculator.CalcNode(provider(), root.get())) << call;
  }

  // A call of a huge number of arguments is flat.
  std::string wide = Pieces("N|(" + repeat("|1", 300000) + "|0|)");
  root = calculator.ParseExpression(provider(), wide);
  ASSERT_TRUE(root);
  EXPECT_EQ(calculator.CalcNode(provider(), root.get())->AsFloat(), 300000.0);
}

TEST_F(FormulaTreeTest, EvaluationErrorsGiveNoValueAndTreesEvaluateAlike) {
  // Raised inside: no value, and the calculator survives.
  for (const char *text : {"ASIN(0.5)", "REPT(\"a\",101)", "MOD(1,0)", "DATE(2024,13,45)"})
    EXPECT_FALSE(Tree(text)) << text;
  try {
    TValue r;
    TreeFunction(19)(provider(), {}, r);
    FAIL();
  } catch (const ERR_FUNC_NOT_SURPORTED &e) {
    EXPECT_EQ(e.Message, "Not surported function:ASIN");
  }

  std::unique_ptr<TNode> root = calculator.ParseExpression(provider(), Compile("A1*2"));
  EXPECT_EQ(calculator.CalcNode(provider(), root.get())->AsFloat(), 10);
  ctx.Set(*cur, "A1", "6");
  EXPECT_EQ(calculator.CalcNode(provider(), root.get())->AsFloat(), 12);
  std::unique_ptr<TNode> null = calculator.ParseExpression(provider(), Pieces("*|NULL"));
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(calculator.CalcNode(provider(), null.get())->IsNull);
  EXPECT_FALSE(calculator.CalcNode(provider(), nullptr));
}

TEST_F(FormulaTreeTest, TaskFunctionsReadOtherReturnsAndRows) {
  // The previous row of a variable-length table is matched by its key.
  std::unique_ptr<TNode> root =
      calculator.ParseExpression(providers.GetProvider(*mx), Pieces("N|@-1A2"));
  ASSERT_TRUE(root);
  EXPECT_EQ(calculator.CalcNode(providers.GetProvider(*mx), root.get())->AsFloat(), 7);
  EXPECT_EQ(ctx.Calls.back(), "same A2 main -1");

  // A parent chain that loops.
  ctx.SummaryUnits = {{"P1", "P2"}, {"P2", "P1"}};
  EXPECT_FALSE(Tree("ISUPID(\"X9\")"));
  EXPECT_EQ(TreeText("ISUPID(\"--\")"), "TRUE");

  EXPECT_EQ(TreeText("UPIDEXIST()"), "FALSE"); // P1 has no return of its own
}

} // namespace
