// The design program's formula text tools that ask the compiler: an
// analysis indicator line taken apart into formula, statistic and
// condition, a comparison split into its sides, and a formula's cells
// mapped through a caller's function. The rewriting that needs no compile
// (block formulas, readable descriptions, floating references) is the
// runtime's, calc/compiler/formula_rewrite.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "designer/formula/design_compiler.h"

namespace designer::formula {

// The separator of an indicator line's fields.
inline constexpr char kIndicatorFieldSeparator = '\x02';

// True when the formula compiles to a code that stands.
bool CompilesToCode(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view title,
                    std::string_view formula);
// The text compiles quietly to an integer or a number.
bool IsNumericFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view text);
// "SUM(x)", "AVE(x)", ... of the statistics list: the text becomes x and
// the statistic's name ("求和", "平均值", ...) is given.
bool SplitMethodCall(std::string &text, std::string &statistic);
// The first comma from the left at which the left part is numeric and the
// right part logical.
bool SplitFormulaCondition(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           std::string_view text, std::string &formula, std::string &condition);
// "formula", byte 2, statistic, byte 2, condition: the line as the analysis
// areas store it ("求和" without a statistic call). False when the text is
// neither numeric nor a numeric formula and a condition.
bool ParseIndicatorLine(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string &text);

// The two sides of a comparison (">=", ">" not after "-", "<=", "<", "=",
// the first present in that order) and their codes; false without an
// operator or when a side does not compile.
struct TComparisonSides {
  std::string Left, Right, LeftCode, RightCode;
};
bool SplitComparison(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view text,
                     TComparisonSides &sides);

// Every cell of the sheet the formula names (no arrays) replaced by what
// `map` gives for it; unary minus written "-"; empty when the formula does
// not tokenise.
std::string MapCellRefs(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                        std::string_view formula,
                        const std::function<std::string(const std::string &cell)> &map);

} // namespace designer::formula
