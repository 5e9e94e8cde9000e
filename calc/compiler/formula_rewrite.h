// Rewriting formula texts without compiling them: renaming the cells a
// formula names, collecting them, shifting addresses after rows or columns
// were inserted or deleted, tagging cell names with their cell ids so a
// formula survives renaming, and filling in the value of SVAL(). All work
// on the compiler's tokens; conditional clauses (SUMIF, COUNTIF, MAXIF)
// are cut out first and put back unchanged, so their cells are never
// rewritten.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"

namespace calc {

// Byte before a cell id in tagged formula texts.
inline constexpr char kCellIdTag = '\x06';

// Gets a cell token and gives its replacement.
using TCellRewrite = std::function<std::string(const std::string &cell, IFormulaReport &report)>;

// The text with every cell of the report offered to `rewrite` (cell arrays
// too when withArrays); empty when the text does not tokenise.
std::string RewriteFormulaCells(TFormulaCompiler &compiler, IFormulaReport &report,
                                std::string_view text, const TCellRewrite &rewrite,
                                bool withArrays);
// The cells the text names, each after ",", in order and with repeats.
std::string CollectFormulaItems(TFormulaCompiler &compiler, IFormulaReport &report,
                                std::string_view text);
// Grid addresses of main data cells at or after `at` (rows or columns,
// 0-based) moved by delta; every token followed by one blank. Deleting
// (delta < 0) moves only what lies after the deleted stretch.
std::string ShiftFormulaRefs(TFormulaCompiler &compiler, IFormulaReport &report,
                             std::string_view formulaName, std::string_view text, bool rows,
                             int delta, int at);
// The same for the names of the report's evaluation order; the lists are
// emptied (they are built again from the new order).
void ShiftEvaluationOrder(TCalcReport &report, int at, int delta, bool rows);
// Every data cell with an id gets kCellIdTag and the id after its name.
std::string TagFormulaCellIds(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                              std::string_view formulaName, std::string_view text);
std::string StripFormulaCellIds(std::string_view text);
// A tagged formula of the report with each tagged reference renamed to its
// cell's current name, looked up by the tag's id in the report its prefix
// names (tags kept). References are delimited by the formula's own tokens,
// so names of double-byte characters are replaced whole. A reference
// whose cell vanished (or whose prefix names no report of the task) is
// removed with the operator before it, or at the start with the operator
// after it (the whole text when it stands alone), and kept elsewhere; each
// is added to `lost` as "REPORT->CELL", tab, `title`, tab, the formula
// untagged.
std::string RetagCellRefs(const taskmodel::TReport &report, std::string_view text,
                          std::string_view title, std::vector<std::string> &lost);
// Every SVAL() replaced by the value as a literal: NULL for an empty value
// or NULL, a quoted text as it is, anything else between double quotes. A
// value that cannot be a text literal (a quote inside, a control byte)
// gives NULL, so a value never adds code.
std::string ReplaceSval(std::string_view text, std::string_view value);

} // namespace calc
