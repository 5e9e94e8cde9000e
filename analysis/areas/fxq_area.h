// Analysis areas as data: formula macros of statistics tables, the cells of
// an area addressed by indicator and condition, the indicator references
// "$z<n>", the checks of an area's definition and its stored text.
//
// Macro expansion replaces "$name" (any case) by the macro's expansion in
// parentheses. A macro is circular when its own reference "$name" comes
// back while it is being expanded; a name that merely occurs in its
// formula (a macro "A1" over the cell A1) is no reference.
#pragma once

#include <string>
#include <string_view>

#include "taskmodel/analysis/analysis_areas.h"

namespace taskmodel {
class TCell;
class TDataCell;
class TReport;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *MacroCycleText = "出现循环引用:";
inline constexpr const char *PercentFormsText =
    "求百分比的指标不符合要求，允许的模式为：\r\nExp1 / Exp2   或则   Exp1 / Exp2 * 100";

// A message pattern with its "%s" filled by the text.
std::string FillMessage(const char *pattern, const std::string &text);

// Passes of a macro's expansion: a "$" that no macro replaces, or macros
// that refer to each other round a circle not through the one expanded,
// would otherwise keep it going; what is left is the compiler's to report.
inline constexpr int MacroFormulaPassLimit = 21;

// The place of the first "$" + name at or after `from` (ASCII case ignored;
// the name given upper-cased); npos when none.
std::size_t FindMacroReference(std::string_view text, std::string_view upperName, std::size_t from);
// Every "$" + name (ASCII case ignored) replaced by the replacement.
void ReplaceMacroReference(std::string &text, const std::string &name,
                           const std::string &replacement);
// The macro's text upper-cased with the macros replaced, pass after pass
// while a "$" is left, at most MacroFormulaPassLimit passes; raises
// "宏<name>出现循环引用:<text>" once "$name" comes back.
std::string ExpandMacroFormula(const std::string &name, const std::string &text,
                               const taskmodel::TFXQMacros &macros);

// The macros of a fixed or floating statistics table; nullptr otherwise.
const taskmodel::TFXQMacros *FormatCalMacros(const taskmodel::TReport *report);
// Raises "宏<name>出现循环引用:<expression>" for a circular macro; every
// macro is expanded (and so checked) once the text holds a "$".
std::string ExpandMacros(const std::string &text, const taskmodel::TFXQMacros *macros);

// "Exp1 / Exp2" or "Exp1 / Exp2 * 100", split at the first "/" outside
// quotes and parentheses.
bool SplitPercentExpression(const std::string &text, std::string &numerator,
                            std::string &denominator);

// Indicator i and condition j (both 0-based): the report's grid cell, or
// nullptr outside the area's lists.
taskmodel::TCell *AreaCellAt(const taskmodel::TReport &report, const taskmodel::TFXQ &area, int i,
                             int j);
// The data cell that the calculation fills at (i, j): a numeric data cell
// without a formula of its own, for an indicator that is no rank and not
// blank; nullptr otherwise.
taskmodel::TDataCell *ComputedCellAt(const taskmodel::TReport &report, const taskmodel::TFXQ &area,
                                     int i, int j);
// 0-based grid row (or column) to the condition index; -1 outside.
int ConditionIndexOf(const taskmodel::TFXQ &area, int gridRowOrCol);
// "$z<n>" to "(" + indicator n + ")", removed for a blank indicator.
std::string SubstituteIndicatorRefs(const taskmodel::TFXQ &area, const std::string &text);
// "在报表<name>表元<cell>所在的分析区中发现以下错误:".
std::string AreaErrorPrefix(const taskmodel::TReport &report, const taskmodel::TFXQ &area);

} // namespace analysis
