/*
 * Takes formula text apart by trial: a piece is compiled, and the first character of the resulting
 * code, its data type letter, decides whether the piece is what it was taken for. An indicator
 * line first loses an outer statistic call, is then tested whole, and is cut at a comma into
 * formula and condition when the whole is not numeric. A comparison is cut at its operator and
 * both sides are compiled. Trial compiles use the compiler's quiet entry.
 */
#include "designer/formula/formula_text_tools.h"

#include <array>

#include "calc/compiler/formula_compiler_internal.h"
#include "calc/compiler/formula_rewrite.h"
#include "platform/gbk/gbk.h"

namespace designer::formula {

namespace {

struct TStatisticRow {
  std::string_view Call;
  std::string_view Name;
};

constexpr std::array<TStatisticRow, 8> kStatistics{{
    {"SUM", "求和"},
    {"AVE", "平均值"},
    {"MAX", "最大值"},
    {"MIN", "最小值"},
    {"BFB", "百分比"},
    {"JS", "计数"},
    {"PM1", "升序排名"},
    {"PM2", "降序排名"},
}};

// A failed compile gives '\0', which equals none of the type letters tested here, so callers need
// no separate failure check.
char QuietLetter(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view text) {
  const std::string code = compiler.CompileFormulaQuiet(sheet, "", text);
  return calc::IsFailedCompile(code) ? '\0' : code[0];
}

bool IsNumericLetter(char c) {
  return c == 'I' || c == 'N';
}

} // namespace

bool CompilesToCode(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view title,
                    std::string_view formula) {
  return !calc::IsFailedCompile(compiler.CompileFormula(sheet, title, formula));
}

bool IsNumericFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view text) {
  return IsNumericLetter(QuietLetter(compiler, sheet, text));
}

bool SplitMethodCall(std::string &text, std::string &statistic) {
  const std::size_t open = text.find('(');
  if (open == std::string::npos || text.empty() || text.back() != ')')
    return false;
  const std::string call = gbk::UpperCase(calc::fc::Trim(std::string_view(text).substr(0, open)));
  for (const TStatisticRow &row : kStatistics)
    if (call == row.Call) {
      statistic = std::string(row.Name);
      // Drops the name, the first "(" and the final ")": for "SUM(A1)", open is 3 and the size 7,
      // so 2 characters from position 4 remain, "A1". On a false return neither argument has been
      // changed.
      text = text.substr(open + 1, text.size() - open - 2);
      return true;
    }
  return false;
}

bool SplitFormulaCondition(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           std::string_view text, std::string &formula, std::string &condition) {
  // A comma may also belong to the formula itself, so the search goes on until both halves have
  // the right type. The right half is compiled only when the left one is numeric.
  for (std::size_t comma = text.find(','); comma != std::string_view::npos;
       comma = text.find(',', comma + 1)) {
    const std::string_view left = text.substr(0, comma), right = text.substr(comma + 1);
    if (IsNumericLetter(QuietLetter(compiler, sheet, left)) &&
        QuietLetter(compiler, sheet, right) == 'L') {
      formula = std::string(left);
      condition = std::string(right);
      return true;
    }
  }
  return false;
}

bool ParseIndicatorLine(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string &text) {
  std::string statistic = "求和";
  std::string inner = text;
  if (!SplitMethodCall(inner, statistic))
    inner = text;
  const std::string sep(1, kIndicatorFieldSeparator);
  // The whole text is tried before any comma is considered, so a numeric formula with commas of
  // its own stays in one piece. Its condition field is empty, but the second separator is still
  // written: the line has three fields either way.
  if (IsNumericFormula(compiler, sheet, inner)) {
    text = inner + sep + statistic + sep;
    return true;
  }
  std::string formula, condition;
  if (!SplitFormulaCondition(compiler, sheet, inner, formula, condition))
    return false;
  text = formula + sep + statistic + sep + condition;
  return true;
}

bool SplitComparison(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view text,
                     TComparisonSides &sides) {
  std::string_view op;
  // ">=" must be looked for before ">", which would match its first character and leave "=" on the
  // right side.
  std::size_t at = calc::fc::FindAligned(text, ">=");
  if (at != std::string_view::npos) {
    op = ">=";
  } else {
    // The ">" of a sheet arrow is no operator: in "S1->A1>5" the one at 3 follows "-" and is
    // passed over, the one at 6 splits the text into "S1->A1" and "5".
    for (std::size_t p = calc::fc::FindAligned(text, ">"); p != std::string_view::npos;
         p = calc::fc::FindAligned(text, ">", p + 1))
      if (p == 0 || text[p - 1] != '-') {
        at = p;
        op = ">";
        break;
      }
    for (std::string_view candidate : {"<=", "<", "="}) {
      if (!op.empty())
        break;
      at = calc::fc::FindAligned(text, candidate);
      if (at != std::string_view::npos)
        op = candidate;
    }
  }
  if (op.empty())
    return false;
  sides.Left = std::string(text.substr(0, at));
  sides.Right = std::string(text.substr(at + op.size()));
  // Both sides and their codes are filled in before the verdict, so they are set even when a side
  // fails to compile.
  sides.LeftCode = compiler.CompileFormulaQuiet(sheet, "", sides.Left);
  sides.RightCode = compiler.CompileFormulaQuiet(sheet, "", sides.Right);
  return !calc::IsFailedCompile(sides.LeftCode) && !calc::IsFailedCompile(sides.RightCode);
}

std::string MapCellRefs(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                        std::string_view formula,
                        const std::function<std::string(const std::string &cell)> &map) {
  return calc::RewriteFormulaCells(
      compiler.Compiler(), compiler.Adapter(sheet), formula,
      [&map](const std::string &cell, calc::IFormulaReport &) { return map(cell); }, false);
}

} // namespace designer::formula
