/*
 * Compiles formula texts against a small set of fake reports and compares the compiled string and
 * the messages exactly. Success yields a type letter followed by tokens in postfix order; failure
 * yields an empty string or the byte 3, usually with messages that the sink collects as pairs of
 * box title and text. Further tests cover report kinds, conditional clauses, calculation items,
 * raise and quiet modes, bare tokenizing and period prefixes. The sink accumulates within a test,
 * so it has to be cleared before a later comparison of the full message list.
 */
#include "calc/compiler/formula_compiler.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/rtl/exception.h"
#include "tests/calc/fake_formula_report.h"

using namespace calc;
using namespace calctest;

namespace {

// A compiled formula from its type letter and tokens.
std::string Code(std::string letter, std::initializer_list<std::string> tokens) {
  std::string s = std::move(letter);
  // The separator goes before each token, the first included: Code("N", {"A1", "~"}) is N, byte 1,
  // A1, byte 1, ~.
  for (const std::string &t : tokens)
    s += "\x01" + t;
  return s;
}

// Built from a count and a character. In the error cases below, bad characters, dates, array
// bounds, period references, items and clauses give an empty string, while unknown names, wrong
// operand types and misplaced brackets give this byte.
const std::string kAbort(1, '\x03');

class FormulaCompilerTest : public ::testing::Test {
protected:
  FormulaCompilerTest() : compiler(&sink) {
    cur = &task.AddReport("CUR", kReportFixed);
    // One cell for each type letter the cases need, beside the numeric block A1 to C3. H1 has a
    // blank type and is refused as an operand, and BX1 has a type that header variables may not
    // have in a formula.
    cur->Grid(3, 3, 'N')
        .Cell("E1", 'C')
        .Cell("E2", 'C')
        .Cell("F1", 'I')
        .Cell("G1", 'D')
        .Cell("H1", ' ')
        .Cell("L1", 'L')
        .Cell("L2", 'L')
        .Named("total1", "C3")
        .Variable("BT1", 'C')
        .Variable("BX1", 'G');
    task.AddReport("RPT", kReportFixed).Grid(3, 3, 'N');
    task.AddReport("MX", kReportPlanar).Cell("A2", 'N').Cell("B2", 'N').Cell("C2", 'C');
    fmt = &task.AddReport("FMT", kReportFormatCalc);
    fmt->Grid(2, 2, 'N');
    TFakeReport &unit = task.AddReport("DWB", kReportPlanar);
    unit.Cell("A1", 'C');
    task.SetUnitReport(&unit);
  }

  std::string Compile(const std::string &text, const std::string &name = "") {
    return compiler.CompileFormulaText(cur, name, text);
  }
  // Drops the box titles; tests that care about them read the sink's pairs directly.
  std::vector<std::string> Texts() const {
    std::vector<std::string> v;
    for (const auto &m : sink.Messages)
      v.push_back(m.second);
    return v;
  }
  // Messages framed for a formula without a name.
  static std::vector<std::string> Framed(std::initializer_list<std::string> messages) {
    // With an empty formula name nothing stands before the fixed words, so each message starts
    // with them and a line break.
    std::vector<std::string> v;
    for (const std::string &m : messages)
      v.push_back("中发现错误！\n" + m);
    return v;
  }

  // Members are built in this order, so the sink exists before the compiler receives its address,
  // and the task before the constructor body fills it.
  TCollectingSink sink;
  TFakeTask task;
  TFakeReport *cur;
  TFakeReport *fmt;
  TFormulaCompiler compiler;
};

struct TCompileCase {
  std::string Text;
  std::string Expected;
};

TEST_F(FormulaCompilerTest, CompilesToPostfixForm) {
  // A clause is a single token of the outer formula, though its compiled value and condition
  // contain byte 1 themselves. Splitting a compiled formula at that byte alone would therefore cut
  // the clause apart; its end is marked by "%)%".
  const std::string clause = "(SUMIF;\x01MX\x01;\x01" + Code("N", {"B2"}) + "\x01;\x01" +
                             Code("L", {"A2", "0", ">"}) + "%)%";
  const TCompileCase cases[] = {
      {"A1+B1*2", Code("N", {"A1", "B1", "2", "*", "+"})},
      {"-a01", Code("N", {"A1", "~"})},
      {"SUM(A1:A3,B1)", Code("N", {"(", "A1:A3", "B1", "0", ")"})},
      {"IF(A1>0,\"yes\",\"no\")", Code("C", {"(", "A1", "0", ">", "\"yes\"", "\"no\"", "15", ")"})},
      {"SELF()", Code("*", {"(", "79", ")"})},
      {"@-1A1+RPT->B3", Code("N", {"@-1A1", "RPT->B3", "+"})},
      {"SUMIF(MX,B2,A2>0)+1", Code("N", {clause, "1", "+"})},
      {"A1 - (B1 + C1)", Code("N", {"A1", "B1", "C1", "+", "-"})},
      {"a1", Code("N", {"a1"})},
      {"a01", Code("N", {"a01"})},
      {"a1+0", Code("N", {"A1", "0", "+"})},
      {"a01:a3", Code("N", {"A01:A3"})},
      {"true", Code("L", {"TRUE"})},
      {"null", Code("*", {"NULL"})},
      {"007", Code("I", {"007"})},
      {"\"Ab\"", Code("C", {"\"Ab\""})},
      {"#2005-2-3#", Code("D", {"#2005-02-03#"})},
      {"@-01a2", Code("N", {"@-01a2"})},
      {"@-01a2*2", Code("N", {"@-1A2", "2", "*"})},
      {"@-10A1+1", Code("N", {"@-10A1", "1", "+"})},
      {"rpt -> b03 + 1", Code("N", {"RPT->B3", "1", "+"})},
      {"RPT\t->\tB3+1", Code("N", {"RPT->B3", "1", "+"})},
      {"SUM(rpt->a1:rpt->b2)", Code("N", {"(", "RPT->A1:RPT->B2", "0", ")"})},
      {"ROUND(A1,0)", Code("I", {"(", "A1", "0", "35", ")"})},
      {"ROUND(A1,2)", Code("N", {"(", "A1", "2", "35", ")"})},
      {"TRUNC(A1,10)", Code("N", {"(", "A1", "10", "36", ")"})},
      {"IF(L1,1,2.5)", Code("N", {"(", "L1", "1", "2.5", "15", ")"})},
      {"IF(L1,\"x\",NULL)", Code("C", {"(", "L1", "\"x\"", "NULL", "15", ")"})},
      {"A1--1", Code("N", {"A1", "1", "~", "-"})},
      {"A1*-1", Code("N", {"A1", "1", "~", "*"})},
      {"F1*F1-F1", Code("I", {"F1", "F1", "*", "F1", "-"})},
      {"F1/F1", Code("N", {"F1", "F1", "/"})},
      {"-F1", Code("I", {"F1", "~"})},
      {"NULL+1", Code("N", {"NULL", "1", "+"})},
      {"E1^\"x\"^BT1", Code("C", {"E1", "\"x\"", "^", "BT1", "^"})},
      {"A1+B1*LEN(E1^E2)", Code("N", {"A1", "B1", "(", "E1", "E2", "^", "67", ")", "*", "+"})},
      {"!L1&L2", Code("L", {"L1", "!", "L2", "&"})},
      {"!(A1>0)", Code("L", {"A1", "0", ">", "!"})},
      {"(A1>=B1)|(A1<>B1)", Code("L", {"A1", "B1", ">=", "A1", "B1", "<>", "|"})},
      {"A1<=F1", Code("L", {"A1", "F1", "<="})},
      {"E1=\"a\"", Code("L", {"E1", "\"a\"", "="})},
      {"G1=#2024-03-05#", Code("L", {"G1", "#2024-03-05#", "="})},
      {"TOTAL1*2", Code("N", {"TOTAL1", "2", "*"})},
      {"MOD(F1,2)", Code("I", {"(", "F1", "2", "30", ")"})},
      {"DATE(2024,3,5)", Code("D", {"(", "2024", "3", "5", "37", ")"})},
      {"pi()*2", Code("N", {"(", "31", ")", "2", "*"})},
      {"SUM(A1:C3)", Code("N", {"(", "A1:C3", "0", ")"})},
      {"SUM(A1,SUM(B1,C1),2)", Code("N", {"(", "A1", "(", "B1", "C1", "0", ")", "2", "0", ")"})},
      {"LEFT(E1,2)", Code("C", {"(", "E1", "2", "8", ")"})},
      {"TC(\"T->R->A1\")", Code("N", {"(", "\"T->R->A1\"", "\"\"", "\"\"", "108", ")"})},
      {"TC(\"T\"^E1,\"2024\")",
       Code("N", {"(", "\"T\"", "E1", "^", "\"2024\"", "\"\"", "108", ")"})},
      {"TXT(\"A1\")", Code("M", {"(", "\"A1\"", "\"\"", "123", ")"})},
      {"TXT(\"A1\",\"202401\")", Code("M", {"(", "\"A1\"", "\"202401\"", "123", ")"})},
      {"STRCAT(E1,E2,\"x\")", Code("C", {"(", "E1", "E2", "\"x\"", "66", ")"})},
      {"PC(\"A1\",-1)", Code("N", {"(", "\"A1\"", "1", "~", "117", ")"})},
      {"%code%", Code("C", {"\"@code\""})},
      {"SUMCHILD(E1,E1,E1)", Code("N", {"(", "E1", "E1", "E1", "143", ")"})},
      {".5+1.", Code("N", {".5", "1.", "+"})},
      // A clause keyword inside a text literal is text.
      {"STRCAT(\"SUMIF\",LEFT(E1,1))",
       Code("C", {"(", "\"SUMIF\"", "(", "E1", "1", "8", ")", "66", ")"})},
  };
  for (const TCompileCase &c : cases) {
    sink.Messages.clear();
    EXPECT_EQ(Compile(c.Text), c.Expected) << c.Text;
    // The text after << is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(sink.Messages.empty()) << c.Text << ": " << Texts().front();
  }
}

// Messages are written without the frame, which the loop adds, and are listed in the order they
// are reported.
struct TErrorCase {
  std::string Text;
  std::string Result; // "" or the byte 3
  std::vector<std::string> Messages;
};

TEST_F(FormulaCompilerTest, RefusesBadFormulasWithTheirMessages) {
  const std::string illegal = "公式中出现非法的内容：";
  // Blank text, and text that starts with byte 1, gives an empty result without a message, so an
  // empty result alone does not prove that something was reported. Character positions count from
  // one: in A1, tab, +B1 the tab is the third. The literal with a zero byte needs its length, 8,
  // because a plain C string would end at that byte. An operator without its operand must not
  // borrow one from the next argument: MAX(5,+2) is refused although a 5 is at hand.
  const TErrorCase cases[] = {
      {"", "", {}},
      {"    ", "", {}},
      {"\x01"
       "A1",
       "",
       {}},
      {"A1+", kAbort, {"公式非法：+的操作数个数或类型不对！"}},
      {"1+A1:A3", kAbort, {"操作数的项目类型非法！", "公式非法：+的操作数个数或类型不对！"}},
      {"LEFT(A1:A3,1)",
       kAbort,
       {"函数中非法的表元数组！", "公式非法：LEFT的参数个数或参数类型不匹配！"}},
      {"--A1", kAbort, {"公式非法：~的操作数个数或类型不对！"}},
      {"@-0A1", "", {"向前引用表元(@)有错！"}},
      {"@-1X9", "", {"向前引用表元(@)有错！"}},
      {"A1+@A1", "", {"向前表元符号(@)非法！"}},
      {"A1:", "", {"表元数组符号(:)非法！"}},
      {":A1", "", {"表元数组符号(:)非法！"}},
      {"SUM(A1:RPT->B1)", "", {"公式中表元数组非法！"}},
      {"SUM(A1:H1)", "", {"公式中表元数组非法！"}},
      {"SUM(A1:E1)", kAbort, {"公式非法：表元数组A1:E1内的表元数据类型不一致！"}},
      {"#98-1-1#", "", {"公式中日期常量的年份请用四位表示！"}},
      {"#2005-2-30#", "", {"公式中的日期常量非法！"}},
      {"#2005-2#", "", {"公式中的日期常量非法！"}},
      {"#2005-x-1#", "", {"公式中的日期常量非法！"}},
      {"A1\t+B1", "", {"在公式的第3个字符处有非法字符！", "公式中有非法符号！"}},
      {"A1+B1;", "", {"在公式的第6个字符处有非法字符！", "公式中有非法符号！"}},
      {"A1+\xd6\xd0", "", {"在公式的第4个字符处有非法字符！", "公式中有非法符号！"}},
      {"\"a\x01"
       "b\"",
       "",
       {"在公式的第3个字符处有非法字符！", "公式中有非法符号！"}},
      {std::string("E1=\"a\0b\"", 8),
       "",
       {"在公式的第6个字符处有非法字符！", "公式中有非法符号！"}},
      {"E1+\"abc", "", {"公式非法，可能是\"、%或# 不匹配！", "公式中有非法符号！"}},
      {"#2005-1-1", "", {"公式非法，可能是\"、%或# 不匹配！", "公式中有非法符号！"}},
      {"A1+%", kAbort, {illegal + "%"}},
      {"A1+[1]", kAbort, {illegal + "["}},
      {"1.2.3", kAbort, {illegal + "1.2.3"}},
      {"XYZ9+1", kAbort, {illegal + "XYZ9"}},
      {"RPT+1", kAbort, {illegal + "RPT"}},
      {"A1+H1", kAbort, {illegal + "H1"}},
      {"A1 B1", kAbort, {"公式非法！"}},
      // No operand may be taken from a neighbouring argument or dropped.
      {"MAX(5,+2)", kAbort, {"公式非法：+的操作数个数或类型不对！"}},
      {"MAX(B1,A1*,2)", kAbort, {"公式非法：*的操作数个数或类型不对！"}},
      {"MAX(B1,(A1+))", kAbort, {"公式非法：+的操作数个数或类型不对！"}},
      {"SUM(A1 B1)", kAbort, {"公式非法！"}},
      {"AND(L1 !L2)", kAbort, {"公式非法！"}},
      {")", kAbort, {"公式非法：括弧\"()\"错误！"}},
      {"()", kAbort, {"公式非法：()错误！"}},
      {",A1", kAbort, {"公式非法：\",\"的位置不对！"}},
      {"SUM(A1", kAbort, {"公式非法：SUM的操作数个数或类型不对！"}},
      {"(A1", kAbort, {"公式非法：(的操作数个数或类型不对！"}},
      {"SUM+1", kAbort, {"公式非法：函数SUM定义有误！"}},
      {"SUM", kAbort, {"公式非法：函数SUM定义有误！"}},
      {"SUMIF+1", kAbort, {"公式非法：函数SUMIF定义有误！"}},
      {"SUMIF(MX,B2,A2>0", kAbort, {illegal + "MX"}},
      {"IF(L1,1,\"x\")", kAbort, {"公式非法：IF函数中两个侯选参数的类型不一致！"}},
      {"W(1)", kAbort, {"公式非法：W的参数个数或参数类型不匹配！"}},
      {"LEFT(A1,1)", kAbort, {"公式非法：LEFT的参数个数或参数类型不匹配！"}},
      {"TODAY(1)", kAbort, {"公式非法：TODAY的参数个数或参数类型不匹配！"}},
      {"E1+1", kAbort, {"公式非法：+的操作数个数或类型不对！"}},
      {"A1=E1", kAbort, {"公式非法：=的操作数个数或类型不对！"}},
      {"SUMIF(RPT,B2,A2>0)", "", {"公式子句 SUMIF(RPT,B2,A2>0) 不正确！"}},
      {"SUMIF(MX,B2,A2)", "", {"公式子句 SUMIF(MX,B2,A2) 不正确！"}},
      {"COUNTIF(MX)", "", {"公式子句 COUNTIF(MX) 不正确！"}},
      {"COUNTIF(,A2>0)", "", {"公式子句 COUNTIF(,A2>0) 不正确！"}},
      {"%NOPE%+1", "", {"计算指标：NOPE并不存在！"}},
      {"DWB->A1+1",
       kAbort,
       {"任务内的变长表、统计分析表表元不能参与其他报表的公式运算！", illegal + "DWB->A1"}},
      {"PC(\"MX->A2\",1)", kAbort, {illegal + "MX->A2\r\n基本表PC函数只能从基本表取数!"}},
      {"PC(\"A1+\",1)", kAbort, {illegal + "A1+\r\nPC函数内表达式有误"}},
  };
  for (const TErrorCase &c : cases) {
    sink.Messages.clear();
    EXPECT_EQ(Compile(c.Text), c.Result) << c.Text;
    std::vector<std::string> expected;
    for (const std::string &m : c.Messages)
      expected.push_back("中发现错误！\n" + m);
    // Comparing whole lists also catches an extra message, a lost one or a changed order.
    EXPECT_EQ(Texts(), expected) << c.Text;
  }
}

TEST_F(FormulaCompilerTest, HeadVariableOfAnotherTypeIsRefusedWithItsOwnBox) {
  EXPECT_EQ(Compile("BX1+1"), kAbort);
  // The variable lookup reports first under its own title, and the general message follows, so one
  // bad name leads to two entries.
  ASSERT_EQ(sink.Messages.size(), 2u);
  EXPECT_EQ(sink.Messages[0].first, "表元名");
  EXPECT_EQ(sink.Messages[0].second, "表头表尾变量表元<BX1>不存在！");
  EXPECT_EQ(sink.Messages[1].first, "公式分析");
  sink.Messages.clear();
  // The lower-case name is reported in upper case, and it is refused as the second operand just as
  // it was as the first.
  EXPECT_EQ(Compile("1+bx1"), kAbort);
  ASSERT_FALSE(sink.Messages.empty());
  EXPECT_EQ(sink.Messages[0].second, "表头表尾变量表元<BX1>不存在！");
}

TEST_F(FormulaCompilerTest, ReportKindsLimitReferences) {
  // FindReport returns the interface type; the cast holds because the fake task made this report
  // itself.
  TFakeReport &mx = static_cast<TFakeReport &>(*task.FindReport("MX"));
  // In MX a reference to a previous period is refused, and PC may read only MX's own cells:
  // RPT->A1 fails while B2 passes.
  EXPECT_EQ(compiler.CompileFormulaText(&mx, "", "@-1A2+1"), kAbort);
  EXPECT_EQ(compiler.CompileFormulaText(&mx, "", "PC(\"RPT->A1\",1)"), kAbort);
  EXPECT_EQ(compiler.CompileFormulaText(&mx, "", "PC(\"B2\",1)"),
            Code("N", {"(", "\"B2\"", "1", "117", ")"}));

  EXPECT_EQ(compiler.CompileFormulaText(fmt, "", "RPT->A1+1"), kAbort);
  EXPECT_EQ(compiler.CompileFormulaText(fmt, "", "SUM(RPT->A1:RPT->B2)"), kAbort);
  // The same text was refused just above with an empty name; this formula name lifts the ban on
  // cells of other reports.
  EXPECT_EQ(compiler.CompileFormulaText(fmt, "统计公式", "RPT->A1+1"),
            Code("N", {"RPT->A1", "1", "+"}));

  // This report is not added to the task, so any reference with a report name is refused, even one
  // to itself, while bare cell names compile.
  TFakeReport solo("SOLO", kReportFixed);
  solo.Grid(2, 2, 'N');
  EXPECT_EQ(compiler.CompileFormulaText(&solo, "", "SOLO->A1+1"), kAbort);
  EXPECT_EQ(compiler.CompileFormulaText(&solo, "", "A1+B2"), Code("N", {"A1", "B2", "+"}));

  // One entry for each of the five refused formulas above, in call order; the three accepted ones
  // add nothing.
  std::vector<std::string> expected = {
      "变长表中不能含向前表元！",
      "公式中出现非法的内容：RPT->A1\r\n变长表PC函数只能从本表取数!",
      "公式非法：统计分析表中不能含外表表元（RPT->A1）！",
      "公式非法：统计分析表中不能含外表表元数组（RPT->A1:RPT->B2）！",
      "公式非法：单表或单表任务中不能有表间引用（SOLO->A1）！",
  };
  std::vector<std::string> got;
  for (const std::string &t : Texts())
    got.push_back(t.substr(t.find('\n') + 1));
  EXPECT_EQ(got, expected);
}

TEST_F(FormulaCompilerTest, ConditionalClauses) {
  const std::string a2 = Code("L", {"A2", "0", ">"});
  // Each clause keeps its place, whatever the keyword order.
  EXPECT_EQ(
      Compile("COUNTIF(MX,A2>0)-SUMIF(mx, B2 ,A2>0)"),
      Code("N", {"(COUNTIF;\x01MX\x01;\x01" + a2 + "%)%",
                 "(SUMIF;\x01mx\x01;\x01" + Code("N", {"B2"}) + "\x01;\x01" + a2 + "%)%", "-"}));
  // The period prefix stays attached to the report name, and the blank before the condition is
  // dropped.
  EXPECT_EQ(Compile("COUNTIF(@-1MX, A2>0)"),
            Code("N", {"(COUNTIF;\x01@-1MX\x01;\x01" + a2 + "%)%"}));
  // The keyword is put in upper case and the quotes round the report name are removed, but "(,)"
  // in the condition keeps its quotes and does not split the arguments.
  EXPECT_EQ(Compile("maxif(\"q@MX\",IF(A2>0,B2,0),C2=\"(,)\")"),
            Code("N", {"(MAXIF;\x01q@MX\x01;\x01" +
                       Code("I", {"(", "A2", "0", ">", "B2", "0", "15", ")"}) + "\x01;\x01" +
                       Code("L", {"C2", "\"(,)\"", "="}) + "%)%"}));
  // Quoted brackets and commas in the value do not cut it.
  EXPECT_EQ(Compile("SUMIF(MX,IF(C2=\"(\",B2,0),A2>0)"),
            Code("N", {"(SUMIF;\x01MX\x01;\x01" +
                       Code("I", {"(", "C2", "\"(\"", "=", "B2", "0", "15", ")"}) + "\x01;\x01" +
                       a2 + "%)%"}));
  // Keywords in text literals, before a clause or inside one, are text.
  EXPECT_EQ(
      Compile("IF(E1=\"maxif(x)\",1,0)+COUNTIF(MX,C2=\"SUMIF(\")"),
      Code("N", {"(", "E1", "\"maxif(x)\"", "=", "1", "0", "15", ")",
                 "(COUNTIF;\x01MX\x01;\x01" + Code("L", {"C2", "\"SUMIF(\"", "="}) + "%)%", "+"}));
  EXPECT_TRUE(sink.Messages.empty());

  // Clauses nested without end are refused, not followed.
  std::string deep = "B2";
  // Each pass wraps the previous text as the value argument, which makes forty clauses inside one
  // another. The empty result shows that the depth is bounded.
  for (int i = 0; i < 40; ++i)
    deep = "SUMIF(MX," + deep + ",A2>0)";
  EXPECT_EQ(Compile(deep), "");
}

TEST_F(FormulaCompilerTest, CalculationItemsAreExpandedInBrackets) {
  // Y uses X, P holds a percent sign inside a text literal, and Z refers to itself.
  task.AddItem("X", "A1+1");
  task.AddItem("Y", "%X%*B1");
  task.AddItem("P", "\"5%\"");
  task.AddItem("Z", "%Z%+1");
  // The brackets matter: (A1+1)*2 adds first, whereas plain insertion would give A1+1*2 and
  // multiply first.
  EXPECT_EQ(Compile("%X%*2"), Code("N", {"A1", "1", "+", "2", "*"}));
  EXPECT_EQ(Compile("%Y%"), Code("N", {"A1", "1", "+", "B1", "*"}));
  // Inside a text literal the percent signs are ordinary characters and nothing is expanded.
  EXPECT_EQ(Compile("E1=\"%X%\""), Code("L", {"E1", "\"%X%\"", "="}));
  EXPECT_EQ(Compile("%X% + %P%^E1"), kAbort); // N + C: expanded, then refused by type
  // The item is found whatever the case of its name, and X is bracketed inside it while the outer
  // text is not.
  EXPECT_EQ(compiler.CalcItemFormulaText(task, "y"), "(A1+1)*B1");
  EXPECT_EQ(compiler.CalcItemFormulaText(task, "none"), "");
  sink.Messages.clear();
  EXPECT_EQ(Compile("%Z%"), "");
  EXPECT_EQ(Texts(), Framed({"计算指标：Z循环引用！"}));

  // Each level uses the next twice: the text would double forty times.
  for (int i = 0; i < 40; ++i) {
    // D0 is %D1%+%D1% and so on up to D39, which uses D40. There is no cycle, so a check for
    // circular items cannot stop this; full expansion would hold 2 to the power 40 copies of A1.
    const std::string next = testsupport::Numbered("%D", i + 1) + "%";
    task.AddItem(testsupport::Numbered("D", i), next + "+" + next);
  }
  task.AddItem("D40", "A1");
  sink.Messages.clear();
  EXPECT_EQ(Compile("%D0%"), "");
  ASSERT_EQ(sink.Messages.size(), 1u);
  EXPECT_NE(sink.Messages[0].second.find("展开后的公式过长！"), std::string::npos);
}

TEST_F(FormulaCompilerTest, MessagesAreFramedByFormulaAndReport) {
  // A cell name brings the report into the frame, any other name stands there as it is, and a name
  // of blanks is not treated as empty. An error from item expansion gets the same frame as one
  // from the syntax check.
  Compile("A1+", "B3");
  Compile("A1+", "审核公式");
  Compile("A1+", "  ");
  Compile("%NONE%", "B3");
  ASSERT_EQ(sink.Messages.size(), 4u);
  const std::string m = "公式非法：+的操作数个数或类型不对！";
  EXPECT_EQ(sink.Messages[0],
            std::make_pair(std::string("公式分析"), "报表CUR中B3的公式分析中发现错误！\n" + m));
  EXPECT_EQ(sink.Messages[1].second, "审核公式中发现错误！\n" + m);
  EXPECT_EQ(sink.Messages[2].second, "  中发现错误！\n" + m);
  EXPECT_EQ(sink.Messages[3].second, "报表CUR中B3的公式分析中发现错误！\n计算指标：NONE并不存在！");
}

TEST_F(FormulaCompilerTest, RaiseModeAndQuietCompile) {
  {
    TFormulaCompiler::TRaiseModeScope raise(compiler);
    try {
      Compile("A1+", "B3");
      FAIL() << "no exception";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message,
                "报表CUR中B3的公式分析中发现错误！\n公式非法：+的操作数个数或类型不对！");
    }
    // Still inside the raise scope: the quiet call must return the abort byte here and not throw.
    EXPECT_EQ(compiler.CompileFormulaTextQuiet(cur, "", "A1+"), kAbort);
  }
  // Leaving the block restores the mode, and the quiet calls likewise leave MessagesOn set, so
  // later compiles report as before.
  EXPECT_FALSE(compiler.RaiseMode);
  EXPECT_EQ(compiler.CompileFormulaTextQuiet(cur, "", "#98-1-1#"), "");
  EXPECT_TRUE(compiler.MessagesOn);
  // Neither the raised message nor the quiet failures reached the sink.
  EXPECT_TRUE(sink.Messages.empty());

  // A failure inside the report model becomes the abort byte.
  struct TThrowingReport : TFakeReport {
    using TFakeReport::TFakeReport;
    // Throws from within the compiler's own cell lookup, so the failure is not one the compiler
    // reports itself.
    TCellInfo LookupCell(std::string_view) const override { throw rtl::Exception("broken"); }
  } broken("B", kReportFixed);
  EXPECT_EQ(compiler.CompileFormulaTextQuiet(&broken, "", "A1+1"), kAbort);
  // Raise mode is off by now, so what arrives is the report's own exception, passed on; only the
  // quiet call turns it into a result.
  EXPECT_THROW(compiler.CompileFormulaText(&broken, "", "A1+1"), rtl::Exception);
}

TEST_F(FormulaCompilerTest, TokenizeWithoutFolding) {
  // Unfolded, the parts of @-1A1 are separate tokens and every minus stays "-". Two-character
  // operators are already whole, the date is padded to two digits and blanks are gone.
  auto tokens = compiler.TokenizeFormula(cur, "", "a-1 , @-1A1:b2<>#2024-3-5#", false);
  ASSERT_TRUE(tokens);
  EXPECT_EQ(*tokens, (std::vector<std::string>{"a", "-", "1", ",", "@", "-", "1", "A1", ":", "b2",
                                               "<>", "#2024-03-05#"}));
  auto folded = compiler.TokenizeFormula(cur, "", "-A1:B2*-@-1A1", true);
  ASSERT_TRUE(folded);
  // Folding joins arrays and period references into one token and marks a sign as "~", both at the
  // start and after "*".
  EXPECT_EQ(*folded, (std::vector<std::string>{"~", "A1:B2", "*", "~", "@-1A1"}));
}

TEST_F(FormulaCompilerTest, LongTextsCompileWithoutLimits) {
  std::string sum = "A1";
  std::string expected = Code("N", {"A1"});
  for (int i = 0; i < 20000; ++i) {
    sum += "+B1";
    // Addition groups to the left, so each further +B1 appends exactly B1 and + to the postfix
    // form. The literal is split so that B1 is not taken into the hex escape.
    expected += "\x01"
                "B1\x01+";
  }
  EXPECT_EQ(Compile(sum), expected);
  // Parsing that recursed once per bracket could run out of stack at this depth. The brackets
  // leave no trace in the result.
  std::string nested = std::string(50000, '(') + "A1" + std::string(50000, ')');
  EXPECT_EQ(Compile(nested), Code("N", {"A1"}));
  std::string unbalanced = std::string(50000, '(') + "A1";
  EXPECT_EQ(Compile(unbalanced), kAbort);
}

// What formula rewriting builds on: items expanded, clauses cut out of the
// tokens and put back.
TEST_F(FormulaCompilerTest, ExpandsItemsAndCutsAndRestoresClauses) {
  task.AddItem("X", "A1+1");
  EXPECT_EQ(compiler.ExpandCalcItems(cur, "", "%X%*2"), "(A1+1)*2");
  TFakeReport solo("SOLO", kReportFixed);
  // A report outside a task has no items to look up, so the text comes back unchanged and is not
  // an error.
  EXPECT_EQ(compiler.ExpandCalcItems(&solo, "", "%X%*2"), "%X%*2");
  // An unknown item gives no value at all, which keeps failure apart from a text that expands to
  // nothing.
  EXPECT_EQ(compiler.ExpandCalcItems(cur, "", "%NOPE%"), std::nullopt);
  EXPECT_EQ(Texts(), Framed({"计算指标：NOPE并不存在！"}));

  const std::string text = "sumif(MX,B2,A2>0)-STRCAT(\"SUMIF(\",E1)+COUNTIF(MX, C2=\")\")";
  auto tokens = compiler.TokenizeFormula(cur, "", text, false);
  ASSERT_TRUE(tokens);
  // Every clause is replaced by this same number, so only the order of the placeholders tells
  // which clause belongs where.
  const std::string placeholder = "4294967041.00001";
  EXPECT_EQ(*tokens, (std::vector<std::string>{placeholder, "-", "STRCAT", "(", "\"SUMIF(\"", ",",
                                               "E1", ")", "+", placeholder}));
  // Taken as a copy, because the next TokenizeFormula call replaces the compiler's list, as the
  // end of this test shows. The clauses keep their case and inner blanks; the quoted SUMIF( is not
  // cut out, and the quoted bracket does not close COUNTIF.
  const std::vector<std::string> clauses = compiler.ConditionalClauses();
  EXPECT_EQ(clauses, (std::vector<std::string>{"sumif(MX,B2,A2>0)", "COUNTIF(MX, C2=\")\")"}));
  TFormulaCompiler::RestoreConditionalClauses(*tokens, clauses);
  std::string joined;
  for (const std::string &t : *tokens)
    joined += t;
  // Equality holds because the only blank in the text lies inside a clause; blanks between tokens
  // would be lost.
  EXPECT_EQ(joined, text);

  // An unclosed clause ends the cutting; the text after it stays as it is.
  tokens = compiler.TokenizeFormula(cur, "", "COUNTIF(MX,A2>0)+SUMIF(MX", false);
  ASSERT_TRUE(tokens);
  EXPECT_EQ(*tokens, (std::vector<std::string>{placeholder, "+", "SUMIF", "(", "MX"}));
  EXPECT_EQ(compiler.ConditionalClauses(), std::vector<std::string>{"COUNTIF(MX,A2>0)"});
}

TEST(PeriodPrefix, ParsesTheThreeForms) {
  // The letter before @ sets Kind in either case: q gives 2, M gives 1, y gives 0. Kind is also 0
  // without a prefix, so Relative has to tell y@MX from MX. Surrounding quotes are removed, and
  // @-01 counts as -1. Text that fits no form, such as @-MX or x@MX, comes back whole with offset
  // 0.
  struct {
    std::string Text, Rest;
    int Offset;
    bool Relative;
    int Kind;
  } cases[] = {
      {"@-2MX", "MX", -2, false, 0}, {"@-01mx", "mx", -1, false, 0}, {"q@MX", "MX", 0, true, 2},
      {"M@MX", "MX", 0, true, 1},    {"\"y@MX\"", "MX", 0, true, 0}, {"\"MX\"", "MX", 0, false, 0},
      {"MX", "MX", 0, false, 0},     {"@-", "@-", 0, false, 0},      {"@-MX", "@-MX", 0, false, 0},
      {"x@MX", "x@MX", 0, false, 0},
  };
  for (const auto &c : cases) {
    TPeriodPrefix p;
    // A value no case expects, so the parser has to reset the offset itself even when it finds no
    // prefix.
    p.Offset = 99;
    EXPECT_EQ(ParsePeriodPrefix(c.Text, p), c.Rest) << c.Text;
    EXPECT_EQ(p.Offset, c.Offset) << c.Text;
    EXPECT_EQ(p.Relative, c.Relative) << c.Text;
    EXPECT_EQ(p.Kind, c.Kind) << c.Text;
  }
}

} // namespace
