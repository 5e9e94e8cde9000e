// The built-in functions, group by group, from the case files under
// tests/calc/builtins: every formula is compiled, evaluated on the string
// stack and parsed and evaluated as a formula tree, and every row of the
// function catalogue must be called by some case.
//
// A case file is UTF-8 text, one case a line (blank lines and lines
// starting with "#" are skipped):
//
//   [REPORT] formula => stack result [=> tree result] [ # why]
//
// - " # " starts the reason, so no formula or result holds it.
// - REPORT, when given, names the report the formula is compiled and
//   evaluated on (CUR by default).
// - The stack result is the evaluator's text as it is: "3.00000000",
//   "\"ab\"", TRUE, NULL, the empty text as EMPTY, the abort byte as ABORT.
// - The tree result, when given, is where trees are meant to compute
//   otherwise; the reason follows " # ". Without it the tree must give the
//   same value: a tree number written with the decimals of the stack
//   result, a text in double quotes, a null value NULL. Tree results: NULL, TRUE, FALSE, a number,
//   a text in quotes, a date "#yyyy-mm-dd#", ERROR for a tree that raises or cannot be parsed
//   (ERROR message: that message).
// - "compile: message" in place of the results: the formula does not
//   compile and the compiler says that message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/trees/exp_value_provider.h"
#include "calc/trees/formula_tree.h"
#include "common/text/numeral_text.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/formula/function_catalogue.h"
#include "tests/calc/fake_eval_context.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/comma_locale.h"

using namespace calc;
using namespace calctest;

namespace {

const std::filesystem::path kCaseDir = CALC_BUILTIN_CASES;

struct TBuiltinCase {
  std::string File;
  int Line = 0;
  std::string Report = "CUR";
  std::string Formula;
  std::string Stack;
  std::optional<std::string> Tree;
  std::string CompileMessage;
  bool CompileFails = false;
};

std::string TrimCaseText(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// The cases of one file, converted to GBK.
std::vector<TBuiltinCase> ReadCaseFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::vector<TBuiltinCase> cases;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string text = TrimCaseText(gbk::FromUtf8(line));
    if (text.empty() || text[0] == '#')
      continue;
    TBuiltinCase c;
    c.File = path.filename().string();
    c.Line = number;
    if (std::size_t why = text.find(" # "); why != std::string::npos)
      text = TrimCaseText(text.substr(0, why));
    if (text[0] == '[') {
      std::size_t close = text.find(']');
      c.Report = text.substr(1, close - 1);
      text = TrimCaseText(text.substr(close + 1));
    }
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
      std::size_t at = text.find("=>", from);
      parts.push_back(TrimCaseText(text.substr(from, at == std::string::npos ? at : at - from)));
      if (at == std::string::npos)
        break;
      from = at + 2;
    }
    EXPECT_GE(parts.size(), 2u) << c.File << ":" << number << ": no result";
    if (parts.size() < 2)
      continue;
    c.Formula = parts[0];
    if (parts[1].starts_with("compile:")) {
      c.CompileFails = true;
      c.CompileMessage = TrimCaseText(parts[1].substr(8));
    } else {
      c.Stack = parts[1];
      if (parts.size() > 2)
        c.Tree = parts[2];
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<TBuiltinCase> ReadAllCases() {
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(kCaseDir))
    if (entry.path().extension() == ".txt")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<TBuiltinCase> all;
  for (const auto &f : files) {
    std::vector<TBuiltinCase> cases = ReadCaseFile(f);
    all.insert(all.end(), cases.begin(), cases.end());
  }
  return all;
}

// The catalogue numbers of the functions a formula text calls: names
// followed by "(" outside quoted texts.
std::set<int> CalledFunctions(std::string_view formula) {
  std::set<int> called;
  bool quoted = false;
  for (std::size_t i = 0; i < formula.size(); ++i) {
    if (formula[i] == '"') {
      quoted = !quoted;
      continue;
    }
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    if (quoted || !isName(formula[i]) || (i > 0 && isName(formula[i - 1])))
      continue;
    std::size_t end = i;
    while (end < formula.size() && isName(formula[end]))
      ++end;
    std::size_t open = end;
    while (open < formula.size() && formula[open] == ' ')
      ++open;
    if (open < formula.size() && formula[open] == '(') {
      taskmodel::TCatalogueEntry e =
          taskmodel::FindCatalogueFunction(taskmodel::FuncTexts, formula.substr(i, end - i));
      if (e.Index >= 0)
        called.insert(e.Index);
    }
    i = end - 1;
  }
  return called;
}

std::string ShownStack(const std::string &result) {
  if (result == kAbortValue)
    return "ABORT";
  return result.empty() ? "EMPTY" : result;
}

// Decimals of a plain number text; -1 when the text is no plain number.
int PlainDecimals(std::string_view text) {
  double v;
  if (text.empty() || text.find_first_not_of("-0123456789.") != std::string_view::npos ||
      !rtl::TryStrToFloat(text, v))
    return -1;
  std::size_t point = text.find('.');
  return point == std::string_view::npos ? 0 : int(text.size() - point - 1);
}

// A tree value in the form of the expected text (numbers with its
// decimals).
std::string ShownTree(const TValue &v, std::string_view expected) {
  if (v.IsNull)
    return "NULL";
  switch (v.ValueType) {
  case 'L':
    return v.BoolValue ? "TRUE" : "FALSE";
  case 'N':
  case 'I': {
    int decimals = PlainDecimals(expected);
    if (decimals >= 0 && decimals <= 8)
      return common::FormatNumberPlain(decimals, v.NumberValue);
    return TreeValueLiteral(v);
  }
  case 'D':
  case 'T': {
    int y, m, d;
    DecodeDaySerial(v.DateValue, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%.4d-%.2d-%.2d#", y, m, d);
    return buf;
  }
  default:
    return "\"" + v.AsText() + "\"";
  }
}

// The context and reports every case file works on:
// - CUR, a fixed report: numbers A1..C4 (A1 5, A2 2.5, A3 7, A4 5, B1 1,
//   B2 empty, B3 NULL, C1 0), texts E1 "abc", E2 "中文AB", integer F1 3,
//   dates G1 20240305 and G2 empty, the label H1, the logical L1 true;
//   A1 was 4.5 in February 2024 and 1 in January;
// - RPT, a fixed report of numbers A1..B2 (A1 8); MX, a variable-length
//   table (A2, B2 numbers, C2 a text) with the rows (3, 1, x), (4, 2, y),
//   (6, 3, x);
// - the unit U1 under P1 in the period 202403--, the task's code group HY,
//   the shown report RPT, the clock at 2024-03-05 07:30 local.
class BuiltinCasesTest : public ::testing::Test {
protected:
  BuiltinCasesTest() {
    TEvalReports reports(task);
    cur = &reports.Cur;
    rpt = &reports.Rpt;
    mx = &reports.Mx;
    ctx.UseCompiler(&compiler);
    ctx.Now = rtl::EncodeDateTime(2024, 3, 5, 7, 30, 0, 0);
    const std::pair<const char *, const char *> values[] = {
        {"A1", "5"},      {"A2", "2.5"},  {"A3", "7"},        {"A4", "5"},
        {"B1", "1"},      {"B3", "NULL"}, {"C1", "0"},        {"E1", "abc"},
        {"E2", "中文AB"}, {"F1", "3"},    {"G1", "20240305"}, {"L1", "T"},
    };
    for (const auto &[cell, value] : values)
      ctx.Set(*cur, cell, value);
    ctx.Set(*rpt, "A1", "8");
    ctx.SetAt("202402--", *cur, "A1", "4.5");
    ctx.SetAt("202401--", *cur, "A1", "1");
    ctx.AddRow(*mx, {{"A2", "3"}, {"B2", "1"}, {"C2", "x"}});
    ctx.AddRow(*mx, {{"A2", "4"}, {"B2", "2"}, {"C2", "y"}});
    ctx.AddRow(*mx, {{"A2", "6"}, {"B2", "3"}, {"C2", "x"}});
    ctx.Codes = {{"HY/01/0", " 农业 "}, {"HY/01/2", "A"}};
    ctx.Filled = {"RPT"};
    ctx.Shown = "RPT";
    ctx.FieldAnswer = "12.5";
  }

  TFakeReport &ReportNamed(const std::string &name) {
    return *static_cast<TFakeReport *>(task.FindReport(name));
  }

  std::string Stack(TFakeReport &report, const std::string &code) {
    return TFormulaEvaluator(report, ctx).EvaluateFormula(code);
  }

  // The tree's value in the form of `expected`; ERROR [message] when it
  // raises or cannot be parsed.
  std::string Tree(TFakeReport &report, const std::string &code, const std::string &expected) {
    TExpValueProvider &provider = providers.GetProvider(report);
    try {
      std::unique_ptr<TNode> root = calculator.ParseExpression(provider, code);
      if (!root)
        return "NOTREE";
      const TValue &v = root->Evaluate(provider);
      return ShownTree(v, expected);
    } catch (const rtl::Exception &e) {
      return expected == "ERROR" ? "ERROR" : "ERROR " + e.Message;
    }
  }

  // Every case compiled and evaluated in both evaluators.
  void RunEveryCase();

  TFakeTask task;
  TFakeReport *cur = nullptr;
  TFakeReport *rpt = nullptr;
  TFakeReport *mx = nullptr;
  TCollectingSink sink;
  TFormulaCompiler compiler{&sink};
  TFakeEvalContext ctx;
  TRpfExpValueProviders providers{ctx};
  TExpCalculator calculator;
};

TEST_F(BuiltinCasesTest, EveryCaseGivesItsResultInBothEvaluators) {
  RunEveryCase();
}

// The program runs under the user's locale: its results keep the point.
TEST_F(BuiltinCasesTest, EveryCaseGivesItsResultUnderACommaDecimalLocale) {
  testsupport::CommaDecimalLocale locale;
  ASSERT_TRUE(locale.Active());
  RunEveryCase();
}

void BuiltinCasesTest::RunEveryCase() {
  std::vector<TBuiltinCase> cases = ReadAllCases();
  ASSERT_FALSE(cases.empty());
  for (const TBuiltinCase &c : cases) {
    SCOPED_TRACE(c.File + ":" + std::to_string(c.Line) + ": " + gbk::ToUtf8(c.Formula));
    TFakeReport &report = ReportNamed(c.Report);
    sink.Messages.clear();
    std::string code = compiler.CompileFormulaText(&report, "", c.Formula);
    if (c.CompileFails) {
      ASSERT_FALSE(sink.Messages.empty());
      EXPECT_NE(sink.Messages[0].second.find(c.CompileMessage), std::string::npos)
          << gbk::ToUtf8(sink.Messages[0].second);
      continue;
    }
    if (!sink.Messages.empty()) {
      ADD_FAILURE() << "does not compile: " << gbk::ToUtf8(sink.Messages[0].second);
      continue;
    }
    EXPECT_EQ(gbk::ToUtf8(ShownStack(Stack(report, code))), gbk::ToUtf8(c.Stack));
    std::string treeExpected = c.Tree.value_or(c.Stack);
    EXPECT_EQ(gbk::ToUtf8(Tree(report, code, treeExpected)), gbk::ToUtf8(treeExpected));
  }
}

TEST_F(BuiltinCasesTest, EveryCatalogueRowHasACase) {
  std::set<int> called;
  for (const TBuiltinCase &c : ReadAllCases())
    for (int number : CalledFunctions(c.Formula))
      called.insert(number);
  std::string missing;
  for (int i = 0; i < taskmodel::kFuncCount; ++i)
    if (!called.count(i))
      missing +=
          " " +
          std::string(taskmodel::SplitCatalogueText(taskmodel::FuncTexts[std::size_t(i)], i).Name);
  EXPECT_EQ(missing, "") << "catalogue rows without a case";
}

} // namespace
