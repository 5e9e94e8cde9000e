/*
 * Runs formulas through the compiler and evaluator over fake reports, a fake task and a fixed
 * clock, and compares the result texts. Most tests put cell values into ctx, then call Eval, which
 * compiles a source text and evaluates the compiled form. Others hand compiled text or a function
 * number straight to the evaluator, which reaches inputs and unshaped results that the usual path
 * would not show. Cells are read anew on each evaluation, so the order of setting values and
 * evaluating matters within a test.
 */
#include "calc/eval/formula_eval.h"

#include <gtest/gtest.h>

#include <random>

#include "calc/compiler/formula_compiler.h"
#include "platform/rtl/exception.h"
#include "tests/calc/fake_eval_context.h"
#include "tests/calc/fake_formula_report.h"

using namespace calc;
using namespace calctest;

namespace {

// An aborted formula returns this single byte as its whole result, which keeps it apart from
// "NULL" and from an empty text.
const std::string kEvalAbort(1, '\x03');

struct TEvalCase {
  std::string Formula;
  std::string Expected;
};

class FormulaEvalTest : public ::testing::Test {
protected:
  // Members are initialised in declaration order, so cur_, rpt and mx already hold their null
  // defaults when the initialiser of eval calls cur() and fills them. Declared after eval, they
  // would be reset to null once cur() had set them.
  FormulaEvalTest() : compiler(&sink), eval(*cur(), ctx) {
    ctx.UseCompiler(&compiler);
    ctx.Now = rtl::EncodeDateTime(2024, 3, 5, 7, 30, 0, 0);
  }

  // Builds the reports on the first call and returns the cached pointer afterwards, so the
  // evaluator, the compiler and the tests all work on the same report.
  TFakeReport *cur() {
    if (!cur_) {
      TEvalReports reports(task);
      cur_ = &reports.Cur;
      rpt = &reports.Rpt;
      mx = &reports.Mx;
    }
    return cur_;
  }

  // The compiled text starts with a letter for the result type, followed by items in postfix order
  // separated by byte 1: a sum of A1 and E1 reads N, A1, E1, +. The message is read only when the
  // expectation fails, which is when the list has a first entry, and clearing the list keeps one
  // bad formula from failing the next.
  std::string Compile(const std::string &text) {
    std::string code = compiler.CompileFormulaText(cur_, "", text);
    EXPECT_TRUE(sink.Messages.empty()) << text << ": " << sink.Messages[0].second;
    sink.Messages.clear();
    return code;
  }
  std::string Eval(const std::string &text) { return eval.EvaluateFormula(Compile(text)); }
  void ExpectCases(const std::vector<TEvalCase> &cases) {
    for (const TEvalCase &c : cases)
      EXPECT_EQ(Eval(c.Formula), c.Expected) << c.Formula;
  }

  // The order of these members matters: each is constructed before the ones whose initialisers use
  // it, task before the reports and all of them before eval.
  TFakeTask task;
  TFakeReport *cur_ = nullptr;
  TFakeReport *rpt = nullptr;
  TFakeReport *mx = nullptr;
  TCollectingSink sink;
  TFormulaCompiler compiler;
  TFakeEvalContext ctx;
  TFormulaEvaluator eval;
};

TEST_F(FormulaEvalTest, DivisionByZeroAbortsOutsideTheFirstIfCall) {
  ctx.Set(*cur_, "A1", "5");
  ctx.Set(*cur_, "C1", "0");
  ctx.Set(*cur_, "A2", "0");
  ExpectCases({
      {"A1/B1", "0"},                      // B1 has no value: NULL
      {"A1/C1", kEvalAbort},               // 5 / 0
      {"A2/C1", "0.00000000"},             // 0 / 0
      {"IF(A1/C1>1,1,0)", "0"},            // inside IF: a missing value
      {"A1/C1+IF(1>0,1,0)", "1.00000000"}, // before the close of IF
      {"IF(1>0,1,0)+A1/C1", kEvalAbort},   // after it
      {"SUM(A1,1)/C1", kEvalAbort},        // no IF: calls rescue nothing
      {"A1*NULL", "0"},                    // NULL, shown as 0 in a number
  });
  // The type letter * leaves the result unshaped, so the A1/B1 that shows 0 under type N shows
  // NULL here.
  EXPECT_EQ(eval.EvaluateFormula("*\x01"
                                 "A1\x01"
                                 "B1\x01/"),
            "NULL");
  // A text cell in arithmetic: empty counts 0, a text that is no number
  // aborts, and so does its unary minus.
  const std::string plus = "N\x01"
                           "A1\x01"
                           "E1\x01+";
  const std::string minus = "N\x01"
                            "E1\x01~";
  EXPECT_EQ(eval.EvaluateFormula(plus), "5.00000000");
  EXPECT_EQ(eval.EvaluateFormula(minus), "0.00000000");
  // The compiled texts stay the same and only the cell changes, so the abort below comes from
  // reading E1 again.
  ctx.Set(*cur_, "E1", "abc");
  EXPECT_EQ(eval.EvaluateFormula(plus), kEvalAbort);
  // A call placed after the failed minus does not rescue it. In the compiled form the arguments
  // follow "(" and the function's number is the last item before ")".
  EXPECT_EQ(eval.EvaluateFormula("N\x01"
                                 "E1\x01~\x01(\x01"
                                 "1\x01"
                                 "0\x01"
                                 "1\x01"
                                 "15\x01)\x01+"),
            kEvalAbort);
}

TEST_F(FormulaEvalTest, ComparisonsFollowTheStoredValueRules) {
  // Less and greater are not mirror images: 1<1.0000005 is false because the gap of 5e-7 is below
  // the tolerance, while 1.0000005>1 is true. NULL and a cell without value differ too, since only
  // the cell equals 0; the cell also counts as 0 for order, which makes A3>-1 true and A3<-1
  // false.
  ctx.Set(*cur_, "E1", "abc");
  ExpectCases({
      {"1=1.000001", "TRUE"},                     // below 1e-5
      {"1<1.0000005", "FALSE"},                   // below 1e-6
      {"1.0000005>1", "TRUE"},                    // greater compares exactly
      {"NULL=0", "FALSE"},      {"A3=0", "TRUE"}, // a cell without value equals 0
      {"NULL<1", "TRUE"},       {"\"\"=NULL", "TRUE"},    {"E1=\"abc\"", "TRUE"},
      {"E1<\"abd\"", "TRUE"},   {"E1>\"abd\"", "FALSE"},  {"E1<>\"abc\"", "FALSE"},
      {"E2=\"\"", "TRUE"},      {"E2<\"a\"", "TRUE"},     {"A3<-1", "FALSE"},
      {"A3>-1", "TRUE"},        {"2>=2", "TRUE"},         {"2<=1.9", "FALSE"},
      {"!(1>0)", "FALSE"},      {"(1>0)&(2>3)", "FALSE"}, {"(1>0)|(2>3)", "TRUE"},
  });
}

TEST_F(FormulaEvalTest, ResultsAreShapedByTheFormulaType) {
  // The column decides the type of a cell here: A is a number, E a text, G a date and L a logic
  // value. A cell that is the whole formula keeps its two decimals, so A1 gives 1234.50, while a
  // computed number gets eight, so A1+1 gives 1235.50000000.
  ctx.Set(*cur_, "E1", "abc");
  ctx.Set(*cur_, "G1", "20050331");
  ctx.Set(*cur_, "L1", "T");
  ctx.Set(*cur_, "A1", "1,234.5");
  ExpectCases({
      {"A3", "0"},       // N without value
      {"E1", "\"abc\""}, // C from a cell
      {"E2", "\"\""},
      {"G1", "#2005-03-31#"}, // D cell: its eight digits
      {"L1", "TRUE"},
      {"A1", "1234.50"}, // separators dropped, two decimals
      {"A1+1", "1235.50000000"},
      {"E1^\"x\"", "\"abcx\""},
      {"1+2*3", "7.00000000"},
      {"-(1-3)", "2.00000000"},
      {"A1*.5", "617.25000000"}, // a number written from its point
  });
}

TEST_F(FormulaEvalTest, EvaluationForACellFormatsTheResult) {
  // Formatting for a cell drops trailing zeros, the quotes around texts and the marks around
  // dates. An integer cell cuts the fraction instead of rounding it, so 7.9 becomes 7, and a
  // missing number leaves the cell empty.
  EXPECT_EQ(FormatResultForCell('N', 2, "12.500000"), "12.5");
  EXPECT_EQ(FormatResultForCell('N', 2, "3.00000000"), "3");
  EXPECT_EQ(FormatResultForCell('D', 0, "#2024-03-05#"), "20240305");
  EXPECT_EQ(FormatResultForCell('L', 0, "TRUE"), "T");
  EXPECT_EQ(FormatResultForCell('L', 0, ""), "F");
  EXPECT_EQ(FormatResultForCell('N', 2, "NULL"), "");
  EXPECT_EQ(FormatResultForCell('C', 0, "\"ab\""), "ab");
  EXPECT_EQ(FormatResultForCell('I', 0, "7.9"), "7");
  EXPECT_EQ(eval.EvaluateWithDecimals(Compile("10/4"), 1), "2.5");
  // This takes source text, not a compiled form, and the sum comes back without the eight decimals
  // that Eval would show.
  EXPECT_EQ(eval.EvaluateSourceText("1+1"), "2");
}

TEST_F(FormulaEvalTest, NumberFunctions) {
  for (const char *a : {"A1", "A2", "A3", "A4"})
    ctx.Set(*cur_, a, "");
  // These four values serve AVE, 26 / 4 = 6.5, and RANK: two of them exceed 5, so descending order
  // puts 5 in place 3, while nothing is below it and ascending order gives place 1. The two equal
  // fives share a place.
  ctx.Set(*cur_, "A1", "9");
  ctx.Set(*cur_, "A2", "5");
  ctx.Set(*cur_, "A3", "7");
  ctx.Set(*cur_, "A4", "5");
  ctx.Set(*cur_, "B2", "NULL");
  ctx.Set(*cur_, "B1", "1");
  // The deviations divide by the full count: the eight values have mean 5 and squared distances
  // adding up to 32, so VAR is 32 / 8 = 4 and STDEV is 2. ROUND takes halves away from zero, and
  // so do EVEN and ODD with any real fraction, 2.2 becoming 4, but a trace like 2.0000001 still
  // counts as 2. MOD keeps the sign of the dividend, LOG takes the base first, and RANGE(5,1,3)
  // holds 5 to the upper bound 3.
  ExpectCases({
      {"SUM(1,PMN(\"x\"),2)", "3.00000000"}, // an empty argument counts 0
      {"AVE(1,PMN(\"x\"),2)", "1.00000000"}, // and ends AVE
      {"SUM(B1:B3)", "1.00000000"},
      {"SUM(A1:A4,B1)", "27.00000000"},
      {"AVE(A1:A4)", "6.50000000"},
      {"MAX(-300000000,-400000000)", "-300000000.00000000"},
      {"MIN(5000000000,6000000000)", "5000000000.00000000"},
      {"PRODUCT(2,3,4)", "24.00000000"},
      {"ROUND(2.125,2)", "2.13"},
      {"ROUND(-2.5,0)", "-3"},
      {"ROUND(1234.5,-2)", "1200"},
      {"TRUNC(2.349,2)", "2.34000000"},
      {"EVEN(1.2)", "2"},
      {"EVEN(2.2)", "4"},
      {"EVEN(3)", "4"},
      {"EVEN(-3)", "-4"},
      {"EVEN(2.0000001)", "2"},
      {"ODD(0)", "1"},
      {"ODD(2)", "3"},
      {"MOD(-7,2)", "-1"},
      {"MOD(1,0)", kEvalAbort},
      {"POWER(-8,1/3)", kEvalAbort},
      {"POWER(-2,3)", "-8.00000000"},
      {"POWER(0,2)", "0.00000000"},
      {"LOG(10,1000)", "3.00000000"},
      {"SQRT(-1)", kEvalAbort},
      {"LN(0)", kEvalAbort},
      {"SQRT(16)", "4.00000000"},
      {"INT(-2.7)", "-2"},
      {"SIGN(-0.5)", "-1"},
      {"ABS(-1.5)", "1.50000000"},
      {"RANGE(5,1,3)", "3.00000000"},
      {"RANGE(0,1,3)", "1.00000000"},
      {"STDEV(2,4,4,4,5,5,7,9)", "2.00000000"},
      {"VAR(2,4,4,4,5,5,7,9)", "4.00000000"},
      {"AVEDEV(2,4,4,4,5,5,7,9)", "1.50000000"},
      {"PI()", "3.1415926"},
      {"COS(0)", "0"}, // only trees compute COS, SINH, C and FACT: NULL
      {"SINH(0)", "0"},
      {"C(5,2)", "0"},
      {"FACT(5)", "0"},
      {"RANK(5,\"A1:A4\",0)", "3"},
      {"RANK(5,\"A1:A4\",1)", "1"},
      {"RANK(6,\"A1:A4\",1)", "0"}, // none equal: NULL, an I result of 0
      {"ASNUM(\"12.50\")", "12.50"},
      {"ASNUM(\"0.000001\")", "0.000001"},
      {"ASNUM(\"x\")", kEvalAbort},
      {"ASINT(\"-7.9\")", "-7"},
      {"ASBOOL(\"TRUE\")", "TRUE"},
      {"AND(1>0,2>1)", "TRUE"},
      {"OR(1>2,2>3)", "FALSE"},
      {"IF(1>2,\"a\",\"b\")", "\"b\""},
      {"SUMCHILD(\"a\",\"b\",\"c\")", "0"},
  });
  // The value is random, so only its bounds can be checked: 0 is allowed and 1 is not.
  double r = std::stod(Eval("RAND()"));
  EXPECT_GE(r, 0.0);
  EXPECT_LT(r, 1.0);
  // Functions without a body, and MAX/AVE over no values, give NULL.
  EXPECT_EQ(eval.CallBuiltin(143, ""), "NULL");
  // CallBuiltin takes a function number and arguments separated by byte 1. It skips the compiler
  // and the shaping by formula type, so a missing value appears as NULL and not as 0.
  EXPECT_EQ(eval.CallBuiltin(19, "1"), "NULL");
  EXPECT_EQ(eval.CallBuiltin(2, ""), "NULL");
  EXPECT_EQ(eval.CallBuiltin(1, ""), "NULL");
  EXPECT_EQ(eval.CallBuiltin(154, ""), "NULL");
  // Integer arguments the compiler only takes as integers.
  EXPECT_EQ(eval.CallBuiltin(30, "7.5\x01"
                                 "2"),
            "0"); // 7.5 becomes 8
  EXPECT_EQ(eval.CallBuiltin(112, "2.5"), "\"3\"");
  // Numbers beyond the integers give the abort value, never an overflow.
  EXPECT_EQ(eval.CallBuiltin(28, "1e300"), kEvalAbort);
  // One third of the lowest 32-bit integer, cut toward zero, is -715827882, so the extreme value
  // passes through without overflow.
  EXPECT_EQ(eval.CallBuiltin(114, "\"-2147483648\""), "\"-715827882\"");
  EXPECT_EQ(eval.CallBuiltin(26, "5"), "NULL");
}

TEST_F(FormulaEvalTest, TextFunctions) {
  // Positions count from 0, so MID from 1 with length 2 gives BC, and a failed search gives -1.
  // Lengths count two for a Chinese character, and LEN leaves out leading blanks. FIND respects
  // case while SEARCH, SUBSTITUTE, SAME and WILDMATCH ignore it. REPT with a count of 100000000
  // would need 200 million characters and aborts instead. IDC accepts the check character with or
  // without a hyphen but only a capital X, and GENIDC gives an empty text when it gets seven
  // digits instead of eight.
  ExpectCases({
      {"MID(\"ABCDEF\",1,2)", "\"BC\""},
      {"LEFT(\"ABC\",5)", "\"ABC\""},
      {"RIGHT(\"ABCDE\",2)", "\"DE\""},
      {"FIND(\"C\",\"ABCDE\")", "2"},
      {"FIND(\"Z\",\"ABCDE\")", "-1"},
      {"SEARCH(\"c\",\"ABCDE\")", "2"},
      {"SEARCH(\"ABCDE\",\"c\")", "-1"},
      {"LEN(\"  AB\")", "2"},
      {"LEN(\"中文\")", "4"},
      {"REPLACE(\"ABCDEF\",\"XY\",1,2)", "\"AXYDEF\""},
      {"SUBSTITUTE(\"aXbXc\",\"X\",\"--\")", "\"a--b--c\""},
      {"REPT(\"ab\",3)", "\"ababab\""},
      {"REPT(\"ab\",100000000)", kEvalAbort},
      {"TRIM(\"  a b  \")", "\"a b\""},
      {"UPPER(\"ab中c\")", "\"AB中C\""},
      {"LOWER(\"AB\")", "\"ab\""},
      {"CHAR(65)", "\"A\""},
      {"CHAR(9)", "\" \""},
      {"CODE(\"A\")", "65"},
      {"CODE(\"\")", "32"},
      {"STRCAT(\"a\",\"b\",\"c\")", "\"abc\""},
      {"VALUE(\"1,234.5\")", "1234.50000000"},
      {"VALUE(\"x\")", kEvalAbort},
      {"SAME(\"abc\",\"ABC\")", "TRUE"},
      {"WILDMATCH(\"abc\",\"A*\")", "TRUE"},
      {"MT(\"abc\",\"?b\")", "FALSE"},
      {"IN(\"b\",\"a b c\")", "TRUE"},
      {"IN(\"bc\",\"a b c\")", "FALSE"},
      {"IN(\"\",\"a\")", "TRUE"},
      {"ASSTR(\"x\")", "\"x\""},
      {"RMBDX(1234.56)", "\"壹仟贰佰叁拾肆元伍角陆分整\""},
      {"RMBDX(1000305)", "\"壹佰万零叁佰零伍元整\""},
      {"RMBDX(0.5)", "\"伍角整\""},
      {"RMBDX(0.05)", "\"零伍分整\""},
      {"RMBDX(100000000)", "\"壹亿元整\""},
      {"RMBDX(0.001)", "\"零元整\""},
      {"NUMUPPER(105.25)", "\"一百零五点二五\""},
      {"NUMUPPER(0.5)", "\"点五\""},
      {"NUMUPPER(100)", "\"一百\""},
      {"IDC(\"123456788\")", "TRUE"},
      {"IDC(\"12345678-8\")", "TRUE"},
      {"IDC(\"123456787\")", "FALSE"},
      {"IDC(\"00000006X\")", "TRUE"},
      {"IDC(\"00000006x\")", "FALSE"},
      {"GENIDC(\"12345678\",1)", "\"12345678-8\""},
      {"GENIDC(\"1234567\",0)", "\"\""},
  });
}

// FORMAT reads its pattern itself: one placeholder with bounded width and
// precision; anything else gives NULL and never reaches a printf routine.
TEST_F(FormulaEvalTest, FormatFillsOneBoundedPlaceholder) {
  // %d rounds, so 2.5 gives 3, and both %f and %n use two decimals when the pattern names none. A
  // pattern without a placeholder comes back unchanged. A refused pattern is NULL, which a formula
  // of text type shows as an empty quoted text.
  ExpectCases({
      {"FORMAT(\"%d\",2.5)", "\"3\""},
      {"FORMAT(\"%5.2f\",3.14159)", "\" 3.14\""},
      {"FORMAT(\"%-6.1f|\",2)", "\"2.0   |\""},
      {"FORMAT(\"%.3d\",7)", "\"007\""},
      {"FORMAT(\"%n\",1234.5)", "\"1,234.50\""},
      {"FORMAT(\"%f%%\",12.5)", "\"12.50%\""},
      {"FORMAT(\"abc\",1)", "\"abc\""},
      {"FORMAT(\"%s\",1)", "\"\""},
      {"FORMAT(\"%d %d\",1)", "\"\""},
      {"FORMAT(\"%999d\",1)", "\"\""},
      {"FORMAT(\"%.99f\",1)", "\"\""},
      {"FORMAT(\"%n%n%n%n%n%n\",1)", "\"\""},
      {"FORMAT(\"%*d\",1)", "\"\""},
  });
}

TEST_F(FormulaEvalTest, DateFunctions) {
  // The stored form is eight bare digits, from which YEAR, MONTH and DAY take their parts.
  ctx.Set(*cur_, "G1", "20240305");
  // DATE only assembles its parts, so month 13 and day 45 pass through. DAYS counts both ends: the
  // same day gives 1, the next day 2, and a reversed pair the negative count. WEEKDAY runs from
  // Monday as 1 to Sunday as 7. For WOFM, 1 March 2024 is a Friday and still shares week 1 with
  // Saturday the 9th; Sunday the 10th is in week 2.
  ExpectCases({
      {"DATE(2024,3,5)", "#2024-03-05#"},
      {"DATE(2024,13,45)", "#2024-13-45#"},
      {"STRTODATE(\"20240305\")", "#2024-03-05#"},
      {"STRTODATE(\"2024/3/5\")", "#2024-03-05#"},
      {"STRTODATE(\"05.03.2024\")", "#2024-03-05#"},
      {"STRTODATE(\"x\")", kEvalAbort},
      {"YEAR(G1)", "2024"},
      {"MONTH(G1)", "3"},
      {"DAY(G1)", "5"},
      {"JIDU(G1)", "1"},
      {"YEAR(G2)", "0"}, // an empty date: NULL
      {"WEEKDAY(#2024-03-04#)", "1"},
      {"WEEKDAY(#2024-03-10#)", "7"},
      {"DAYS(#2024-03-01#,#2024-03-01#)", "1"},
      {"DAYS(#2024-03-01#,#2024-03-02#)", "2"},
      {"DAYS(#2024-03-02#,#2024-03-01#)", "-2"},
      {"WOFM(#2024-03-01#)", "1"},
      {"WOFM(#2024-03-09#)", "1"},
      {"WOFM(#2024-03-10#)", "2"},
      {"JSY(\"10\")", "TRUE"},
      {"JSY(\"2\")", "FALSE"},
      {"JDY(\"12\")", "\"4\""},
      {"JDY(\"x\")", kEvalAbort},
      {"DATETOSTR(G1)", "\"2024-03-05\""},
      {"DXDATE(#2024-03-05#)", "\"二零二四年三月五日\""},
      {"DXDATE(#2024-12-31#)", "\"二零二四年十二月三十一日\""},
      {"DXDATE(#2024-10-20#)", "\"二零二四年十月二十日\""},
      {"ASDATE(\"2024/3/5\")", "#2024-03-05#"},
      {"ASDATE(\"\")", ""}, // NULL as a date: no value
      // The clock stands at 07:30 local time on 5 March: today is the
      // local date, whatever the universal time.
      {"TODAY()", "#20240305#"},
      {"NOW()", "\"07:30:00\""},
  });
  // Called directly, the empty date shows its plain NULL; YEAR(G2) above is shaped to 0 by its
  // number type.
  EXPECT_EQ(eval.CallBuiltin(42, "G2"), "NULL");
}

TEST_F(FormulaEvalTest, OperandsReadCellsPeriodsAndRanges) {
  ctx.Set(*cur_, "A1", "1,234.5");
  ctx.Set(*cur_, "G1", "20050331");
  ctx.Set(*rpt, "B2", "4");
  // A period is year and month padded with two dashes. Starting in January makes @-1 cross the
  // year: it must read 202312, where A1 is 10, and with 4 from RPT->B2 the sum is 14.
  ctx.Key.Period = "202401--";
  ctx.SetAt("202312--", *cur_, "A1", "10");
  EXPECT_EQ(eval.ArgAsLiteral("A1"), "1234.50");
  EXPECT_EQ(eval.ArgAsLiteral("G1"), "#2005-03-31#");
  EXPECT_EQ(eval.ArgAsLiteral("RPT->B2"), "4.00");
  EXPECT_EQ(eval.ArgAsLiteral("NOPE->B2"), "");
  EXPECT_EQ(Eval("@-1A1+RPT->B2"), "14.00000000");                 // January reads December
  EXPECT_EQ(Eval("@-2A1"), "0");                                   // no return: NULL
  EXPECT_EQ(eval.EvaluateFormula("N\x01@-1NOPE->A1"), kEvalAbort); // no such report
  EXPECT_EQ(eval.EvaluateFormula("N\x01@-1NOPE->A1\x01"
                                 "1\x01+"),
            kEvalAbort);
  EXPECT_EQ(eval.PriorPeriodValue("@-1MX->A2", true), "NULL"); // variable-length table

  std::vector<std::string> refs;
  PriorReferencesOf(Compile("@-1A1+@-12RPT->B2*A1"), refs);
  // Only references with a period offset are collected, in formula order and with their report
  // prefix; the plain A1 at the end is left out.
  EXPECT_EQ(refs, (std::vector<std::string>{"@-1A1", "@-12RPT->B2"}));

  std::vector<std::string> values;
  ctx.Set(*cur_, "B1", "1");
  ctx.Set(*cur_, "B2", "2");
  ctx.Set(*cur_, "C1", "3");
  ctx.Set(*cur_, "C2", "4");
  ASSERT_TRUE(eval.ExpandCellArray("B1:C2", values));
  // The range is walked column by column: B1 and B2 come before C1 and C2.
  EXPECT_EQ(values, (std::vector<std::string>{"1.00", "2.00", "3.00", "4.00"}));
  ASSERT_TRUE(eval.ExpandCellArray("A3:A1", values));
  // A reversed range counts as valid but empty. The vector still held four values from the call
  // before, so this also shows that the old content is cleared.
  EXPECT_TRUE(values.empty());
  ASSERT_TRUE(eval.ExpandCellArray("C1:A1", values));
  EXPECT_TRUE(values.empty());
  // A false result means the range cannot be read, which callers must keep apart from the empty
  // ranges above.
  EXPECT_FALSE(eval.ExpandCellArray("NOPE->A1:NOPE->A2", values));
  EXPECT_FALSE(eval.ExpandCellArray("G1:H1", values)); // holds a label

  // While Collect is set, each cell read leaves a note in reading order. Repeats are kept, and a
  // name without a report gets that of the evaluator's own report.
  ctx.Collect = true;
  Eval("B1+B1+RPT->A1");
  EXPECT_EQ(ctx.Notes, (std::vector<std::string>{"CUR->B1", "CUR->B1", "RPT->A1"}));
}

TEST_F(FormulaEvalTest, TaskAndUnitFunctions) {
  // Each pair is a unit and its parent. The chain runs from P1 to P2 to P3 and back to P2, so a
  // search for P2 succeeds at once, while a search for X would circle forever without a guard and
  // has to end in an abort.
  ctx.SummaryUnits = {{"P1", "P2"}, {"P2", "P3"}, {"P3", "P2"}};
  // A1 is 3 in the current March, 2 in February and 1 in January, so each expected value tells
  // which period was read: HIS one period back gives 2, and TXT evaluates A1*2 in February to 4.
  ctx.Set(*cur_, "A1", "3");
  ctx.SetAt("202402--", *cur_, "A1", "2");
  ctx.SetAt("202401--", *cur_, "A1", "1");
  ExpectCases({
      {"USERID()", "\"U1\""},
      {"ID()", "\"U1\""},
      {"NAME()", "\"unit one\""},
      {"UPID()", "\"P1\""},
      {"ISHZ()", "FALSE"},
      {"BBQ(1)", "\"2024\""},
      {"T(2)", "\"03\""},
      {"BBQ(0)", "\"202403--\""},
      {"BBQ(-1)", "\"2024-02\""},
      {"ISUPID(\"--\")", "TRUE"},
      {"ISUPID(\"P2\")", "TRUE"},
      {"ISUPID(\"X\")", kEvalAbort}, // the chain of parents loops
      {"HIS(A1,1)", "2.00000000"},
      {"HIS(A1,6)", "0"}, // no return then: NULL
      {"HIS1(A1,\"202401\")", "1.00000000"},
      {"LOGININF(3)", "\"Molv\""},
      {"LOGININF(4)", "\"\""},
      {"DATASET()", "\"MAIN\""},
      {"BLANK(\"0\")", "TRUE"},
      {"BLANK(\"H1\")", "FALSE"}, // a label
      {"BLANK(\"A2\")", "TRUE"},
      {"BLANK(\"A1\")", "FALSE"},
      {"SELF()", "NULL"}, // no cell being calculated (a check)
      {"TXT(\"A1*2\",\"202402\")", "\"4\""},
  });
  // PMI's catalogue row takes one argument; a second one is read when given.
  EXPECT_EQ(eval.CallBuiltin(135, "A1\x01"
                                  "2"),
            "6");
  EXPECT_EQ(eval.CallBuiltin(135, "A1"), "3");
  // PC reads n periods away: back for a negative n, ahead for a positive.
  ctx.SetAt("202404--", *cur_, "A1", "4");
  // The sign runs opposite to HIS, where a positive count goes back. From March, -1 reads
  // February's 2 and 1 reads April's 4, while -5 lands in October 2023, which has no return.
  EXPECT_EQ(eval.CallBuiltin(117, "A1\x01-1"), "2.00");
  EXPECT_EQ(eval.CallBuiltin(117, "\"A1\"\x01"
                                  "1"),
            "4.00");
  EXPECT_EQ(eval.CallBuiltin(117, "A1\x01-5"), ""); // none: NULL, empty for a number
  // An unknown report aborts, unlike a period without a return, which only gives a missing value.
  EXPECT_EQ(eval.CallBuiltin(117, "NOPE->A1\x01-1"), kEvalAbort);
  ctx.Self = "12.5";
  EXPECT_EQ(Eval("SELF()"), "12.5");
}

TEST_F(FormulaEvalTest, CellAndCodeFunctionsAskTheTask) {
  // A key joins code table, code and column number. CODESTR reads column 0 and trims the caption,
  // so a caption of one blank counts as empty; CODESTRN with 2 reads HY/01/2.
  ctx.Codes = {{"HY/01/0", " 农业 "}, {"HY/02/0", " "}, {"HY/01/2", "A"}};
  ctx.Filled = {"RPT"};
  ctx.Shown = "RPT";
  ExpectCases({
      {"CODESTR(\"HY\",\"01\")", "\"农业\""},
      {"CODESTR(\"HY\",\"02\")", "\"\""}, // empty caption: NULL
      {"CODESTR(\"HY\",\"09\")", "\"\""},
      {"CODESTRN(\"HY\",\"01\",2)", "\"A\""},
      {"ISFILLED(\"RPT\")", "TRUE"},
      {"ISFILLED(\"\")", "FALSE"}, // the calculated report has none
      {"ISFILLED(\"NOPE\")", "FALSE"},
      {"ISHJ()", "FALSE"}, // not a variable-length table
      {"CHECKTAG()", "FALSE"},
      {"UPIDEXIST()", "FALSE"},
      {"L_ID(1)", "\"OWN\""},
      {"L_ID(2)", "\"OWNPARENT\""},
      {"LNAME()", "\"OWN UNIT\""},
      {"THISRPT()", "\"RPT\""},
      {"VFIELD(\"F1\")", "\"CUR.F1\""},
      {"VFIELD(\"RPT.F2\")", "\"RPT.F2\""},
      {"VFIELD(\"NOPE.F2\")", "\"\""},
      {"VFIELD(\"NOSUCH\")", kEvalAbort}, // the table's error ends the formula
  });
  ctx.Shown.reset();
  EXPECT_EQ(Eval("THISRPT()"), "\"\"");
  EXPECT_EQ(eval.CallBuiltin(89, "\"HY\"\x01\"01\"\x01\"x\""), "\"\""); // no column number
}

TEST_F(FormulaEvalTest, TotalRowsAndOtherRowsOfVariableLengthTables) {
  // The argument may carry period and unit before the cell, separated by colons, and lower-case
  // names are raised. From March, @-2 means January.
  ExpectCases({
      {"GETHJH(\"MX->A2\")", "9.00"},
      {"GETHJH(\"@-2:*0001:MX->A2\")", "9.00"},
      {"GETHJH(\"202401:0002:mx->a2\")", "9.00"},
      {"GETHJH(\"RPT->A1\")", "0"}, // not a variable-length table: NULL
      {"GETHJH(\"MX->Z9\")", "0"},
      {"GETXJ(\"A2\")", "0"}, // only in a variable-length table
  });
  ctx.Sheet = false; // table mode: a unit of the current record's type
  ctx.Key.UnitType = "5";
  Eval("GETHJH(\"202401:0002:MX->A2\")");
  // The two failing formulas leave no entry, since they end before a total is asked for. A star
  // before the unit code selects type 9, and a code without one takes type 0 in sheet mode but the
  // current record's type 5 in table mode.
  EXPECT_EQ(ctx.Calls, (std::vector<std::string>{"total MX->A2", "total MX->A2 202401-- 0001 9",
                                                 "total MX->A2 202401-- 0002 0",
                                                 "total MX->A2 202401-- 0002 5"}));
  ctx.Calls.clear();
  // This second evaluator works on the variable-length table itself, because functions such as
  // GETXJ have a value only there. It shares ctx, whose call list was emptied so that only its own
  // lookups are compared.
  TFormulaEvaluator rows(*mx, ctx);
  EXPECT_EQ(rows.CallBuiltin(132, "\"a2\""), "4");
  EXPECT_EQ(rows.CallBuiltin(101, "\"B2\"\x01"
                                  "0\x01-1"),
            "7.00");
  // In a variable-length table PC moves by rows, not periods: the call list below records it as
  // row -1 of the main table.
  EXPECT_EQ(rows.CallBuiltin(117, "A2\x01-1"), "7.00");
  EXPECT_EQ(rows.CallBuiltin(126, ""), "FALSE");
  ctx.TotalRow = true;
  EXPECT_EQ(rows.CallBuiltin(126, ""), "TRUE");
  EXPECT_EQ(ctx.Calls, (std::vector<std::string>{"group A2", "same B2 aux -1", "same A2 main -1"}));
}

// Texts from formulas that name tables and fields are checked before a
// lookup sees them: a report or task is a plain name, a field a plain field
// or arithmetic on fields.
TEST_F(FormulaEvalTest, CrossTaskReadingsPassOnlyPlainNames) {
  ctx.FieldAnswer = "12.5";
  // The first text splits at its colons into task, report and field. @-1 turns March into
  // 202402--, and the star before 0001 selects unit type 9.
  EXPECT_EQ(Eval("TC(\"OTHER:RPT:F1\",\"@-1\",\"*0001\")"), "12.50000000");
  ASSERT_EQ(ctx.Queries.size(), 1u);
  EXPECT_EQ(ctx.Queries[0].TaskName, "OTHER");
  EXPECT_EQ(ctx.Queries[0].ReportName, "RPT");
  EXPECT_EQ(ctx.Queries[0].Period, "202402--");
  EXPECT_EQ(ctx.Queries[0].UnitCode, "0001");
  EXPECT_EQ(ctx.Queries[0].UnitType, "9");
  EXPECT_EQ(ctx.Queries[0].Field, "F1");
  ctx.Queries.clear();
  // Empty arguments fall back to the current period and unit, and ROW2 before the @ picks the
  // second row. The value is typed as text here, so it keeps its form, where TC gives a number
  // with eight decimals.
  EXPECT_EQ(Eval("TASK_CELL(\"\",\"ROW2@MX\",\"\",\"\",\"F1+F2*2\")"), "\"12.5\"");
  EXPECT_EQ(Eval("TC(\":HJH@MX:(F1 + 2)/F3\",\"pre\",\"\")"), "12.50000000");
  ASSERT_EQ(ctx.Queries.size(), 2u);
  EXPECT_EQ(ctx.Queries[0].RowNumber, 2);
  EXPECT_EQ(ctx.Queries[0].Period, "202403--");
  EXPECT_EQ(ctx.Queries[0].UnitCode, "U1");
  EXPECT_EQ(ctx.Queries[1].RowKey, "HJH");
  EXPECT_EQ(ctx.Queries[1].Period, "PRE");
  EXPECT_EQ(Eval("TC(\"::F1\",\"\",\"\")"), "12.50000000");
  EXPECT_EQ(ctx.Queries.back().ReportName, "CUR");
  ctx.Queries.clear();
  for (const char *hostile :
       {"TC(\"..\\\\x:RPT:F1\",\"\",\"\")", "TC(\":..\\\\RPT:F1\",\"\",\"\")",
        "TC(\":RPT:F1;DELETE ALL\",\"\",\"\")", "TC(\":RPT:SUBSTR(F1,1)\",\"\",\"\")",
        "TC(\":RPT:UPPER(F1)\",\"\",\"\")"})
    EXPECT_EQ(Eval(hostile), "0") << hostile; // refused: no value
  // A result of 0 could also come from a lookup without an answer, so the empty list is what shows
  // that the names were refused beforehand. Function calls such as UPPER(F1) are refused although
  // brackets around plain arithmetic pass.
  EXPECT_TRUE(ctx.Queries.empty());
}

TEST_F(FormulaEvalTest, ConditionalAggregatesWalkTheRowsTheTaskGives) {
  // The condition C2="x" selects 5 and -2, so the sum is 3 and the count 2; the single y row gives
  // the maximum 7.
  ctx.AddRow(*mx, {{"A2", "5"}, {"C2", "x"}});
  ctx.AddRow(*mx, {{"A2", "7"}, {"C2", "y"}});
  ctx.AddRow(*mx, {{"A2", "-2"}, {"C2", "x"}});
  ExpectCases({
      {"SUMIF(MX,A2,C2=\"x\")", "3"},
      {"COUNTIF(MX,C2=\"x\")", "2"},
      {"MAXIF(MX,A2,C2=\"y\")+1", "8.00000000"},
      {"MAXIF(MX,A2,C2=\"z\")", "0"}, // no row: NULL
      {"SUMIF(MX,A2,A2>100)", "0"},
  });
  // A clause over a report the task lacks aborts the formula.
  std::string code = Compile("SUMIF(MX,A2,C2=\"x\")");
  std::size_t at = code.find("MX");
  // Without a match the replacement would throw, so the test stops here. The name is swapped after
  // compiling so that the unknown report first meets the evaluator.
  ASSERT_NE(at, std::string::npos);
  code.replace(at, 2, "ZZ");
  EXPECT_EQ(eval.EvaluateFormula(code), kEvalAbort);
}

// Cells and check formulas evaluated many times keep a token list: the
// same values, except that missing values stay empty and any IF call of the
// formula turns failures into missing values.
TEST_F(FormulaEvalTest, TokenListsEvaluateLikeTheCompiledText) {
  ctx.Set(*cur_, "A1", "5");
  ctx.Set(*cur_, "C1", "0");
  ctx.Set(*cur_, "E1", "abc");
  ctx.SetAt("202402--", *cur_, "A1", "2");
  ctx.AddRow(*mx, {{"A2", "5"}, {"C2", "x"}});
  // Text and Tokens differ in two rows. A3 stays empty as a token list, and the failed division
  // after the IF becomes a missing value there, so 1 plus nothing gives 1, where the compiled text
  // aborts.
  struct {
    const char *Formula;
    std::string Text, Tokens;
  } cases[] = {
      {"A1+B1*2", "5.00000000", "5.00000000"},
      {"A3", "0", ""},
      {"A1/C1", kEvalAbort, kEvalAbort},
      {"IF(1>0,1,0)+A1/C1", kEvalAbort, "1.00000000"},
      {"A1/C1+IF(1>0,1,0)", "1.00000000", "1.00000000"},
      {"A1<=6", "TRUE", "TRUE"},
      {"A1<>5", "FALSE", "FALSE"},
      {"E1^\"x\"", "\"abcx\"", "\"abcx\""},
      {"HIS(A1,1)", "2.00000000", "2.00000000"},
      {"SUM(A1:A2)+RPT->A1", "5.00000000", "5.00000000"},
      {"SUMIF(MX,A2,C2=\"x\")*2", "10.00000000", "10.00000000"},
      {"@-1A1*3", "6.00000000", "6.00000000"},
  };
  for (const auto &c : cases) {
    std::string code = Compile(c.Formula);
    EXPECT_EQ(eval.EvaluateFormula(code), c.Text) << c.Formula;
    EXPECT_EQ(eval.EvaluateTokens(TokenizeCompiledFormula(*cur_, code)), c.Tokens) << c.Formula;
  }
  TExpList list = TokenizeCompiledFormula(*cur_, "L\x01RPT->A1\x01NOPE->A1\x01>=");
  // The type letter is not an item of its own, which leaves two cells and the operator. An unknown
  // report gives a null pointer instead of an error, and the two-character >= is stored as the
  // single letter G.
  ASSERT_EQ(list.Items.size(), 3u);
  EXPECT_EQ(list.Items[0].Report, rpt);
  EXPECT_EQ(list.Items[0].CellName, "A1");
  EXPECT_EQ(list.Items[1].Report, nullptr);
  EXPECT_EQ(list.Items[2].Text, "G");
  EXPECT_EQ(eval.EvaluateTokens(TokenizeCompiledFormula(*cur_, "")), kEvalAbort);
}

// Damaged and hostile compiled forms end with the abort value: no crash,
// no deep recursion, no unbounded allocation.
TEST_F(FormulaEvalTest, DamagedCompiledFormsGiveTheAbortValue) {
  EXPECT_EQ(eval.EvaluateFormula(""), kEvalAbort);
  EXPECT_EQ(eval.EvaluateFormula("\x01"), kEvalAbort);
  EXPECT_EQ(eval.EvaluateFormula("N\x01"
                                 "1\x01"
                                 "2\x01)"),
            kEvalAbort);                                             // ")" without "("
  EXPECT_EQ(eval.EvaluateFormula("N\x01(\x01)"), kEvalAbort);        // no number
  EXPECT_EQ(eval.EvaluateFormula("N\x01(SUMIF;\x01MX"), kEvalAbort); // no "%)%"
  EXPECT_EQ(eval.EvaluateFormula("N\x01"
                                 "1\x01+"),
            "1.00000000"); // missing operand: NULL
  // Each of the 100000 nested calls closes with function number 0 and passes the 1 outward.
  // Evaluation that recursed once per bracket could exhaust the stack here.
  std::string deep = "N";
  for (int i = 0; i < 100000; ++i)
    deep += "\x01(";
  deep += "\x01"
          "1";
  for (int i = 0; i < 100000; ++i)
    deep += "\x01"
            "0\x01)";
  EXPECT_EQ(eval.EvaluateFormula(deep), "1.00000000");
  // One call with 200000 arguments tests width instead of depth: the last item, 0, is the function
  // number, and the ones add up to 200000.
  std::string wide = "N\x01(";
  for (int i = 0; i < 200000; ++i)
    wide += "\x01"
            "1";
  wide += "\x01"
          "0\x01)";
  EXPECT_EQ(eval.EvaluateFormula(wide), "200000.00000000");

  // The engine's sequence is fixed by the standard and reduced with % alone, so a failing round
  // can be repeated on any platform.
  std::mt19937 rng(20);
  // Separators, brackets, operators and byte 3, the abort value itself, are all in the mix, so
  // damaged structure is as likely as odd operands.
  const std::string alphabet = "\x01()+-*/~&|!^=<>NLCD\"#@0123456789.:;%ABMX"
                               "\x03";
  for (int round = 0; round < 3000; ++round) {
    std::string code(1, "NCDLI*"[rng() % 6]);
    std::size_t len = rng() % 40;
    for (std::size_t i = 0; i < len; ++i)
      code += alphabet[rng() % alphabet.size()];
    eval.EvaluateFormula(code); // must simply return
    eval.EvaluateTokens(TokenizeCompiledFormula(*cur_, code));
  }
  // Every built-in over odd arguments: huge and negative numbers, broken
  // dates, arrays, names of nothing.
  const char *odd[] = {"1e300",
                       "-1e300",
                       "-9223372036854775808",
                       "4294967040",
                       "0",
                       "-1",
                       "2.5",
                       "\"\"",
                       "\"%d%n%s\"",
                       "#9999-99-99#",
                       "#-1#",
                       "\"x\"",
                       "A1:C4",
                       "ZZZZ1:A1",
                       "@-99999999999A1",
                       "NOPE->A1",
                       "NULL",
                       "TRUE",
                       "\"2147483648\"",
                       "\"-2147483648\""};
  // Each round passes zero to four arguments to a random function number below kFuncCount,
  // whatever that function expects.
  for (int round = 0; round < 4000; ++round) {
    std::string args;
    for (std::size_t i = 0, n = rng() % 5; i < n; ++i)
      args += (i ? "\x01" : "") + std::string(odd[rng() % std::size(odd)]);
    // An rtl::Exception is an accepted outcome; an exception of another type is not caught here
    // and fails the test.
    try {
      eval.CallBuiltin(static_cast<int>(rng() % taskmodel::kFuncCount), args);
    } catch (const rtl::Exception &) {
      // JDY, STRTODATE, WOFM, ISUPID and VFIELD raise; the formula ends.
    }
  }
}

} // namespace
