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
#include <unordered_map>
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
// The data cells of reports by their id texts, each report's found on
// first use; for many retaggings over reports whose cells stay put.
class TCellIdLookup {
public:
  // The cell's current name; empty when the report has no cell of the id.
  std::string NameOf(const taskmodel::TReport &report, std::string_view id);

private:
  std::unordered_map<const taskmodel::TReport *,
                     std::unordered_map<std::string, const taskmodel::TDataCell *>>
      reports_;
};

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
// The same with the cells looked up through `cells`.
std::string RetagCellRefs(const taskmodel::TReport &report, std::string_view text,
                          std::string_view title, std::vector<std::string> &lost,
                          TCellIdLookup &cells);
// The main cells of the rectangle from the first end of "X:Y" to the
// second, in that direction, rows outer: each as the first end's report
// prefix and its address, upper-cased, once. Nothing when an end is no
// address or the prefix names no report.
std::vector<std::string> ExpandCellRange(const taskmodel::TReport &report, std::string_view array);
// One formula for a row or column of cells from the cells' own formulas:
// each reference that moves with the cells written with a marker in place
// of its column letters (a row of cells) or its row number (a column):
// "$" in the first cell's column (row), "($-n)" n before it, "($+n)" after
// (B3+B4, C3+C4 for B5, C5 give $3+$4). Empty when the formulas differ in
// anything else or a formula does not tokenise; clauses stay placeholders.
std::string BlockFormulaOf(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                           const std::vector<std::string> &cellNames,
                           const std::vector<std::string> &formulas, std::string_view firstCell,
                           std::string_view lastCell);
// "上期" for one period back, "去年" for twelve in a monthly task, else
// "前<n>期".
std::string PeriodRefText(int count, bool monthlyTask);
// The formula read as a sentence: each cell with a title named by it,
// previous periods in words, SUM( as 合计(. The formula as it is when it
// does not tokenise.
std::string DescribeFormula(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                            std::string_view title, std::string_view formula, bool monthlyTask);
// The formula with its references to `number` (a row in row mode, a
// column otherwise, counted from 1) written for a floating row or column: the
// row's number (the column's letters) replaced by the bytes 2, 2, which the
// runtime fills in. Empty when the formula does not tokenise.
std::string MarkFloatingRefs(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                             std::string_view formula, int number, bool rowMode);

// Every SVAL() replaced by the value as a literal: NULL for an empty value
// or NULL, a quoted text as it is, anything else between double quotes. A
// value that cannot be a text literal (a quote inside, a control byte)
// gives NULL, so a value never adds code.
std::string ReplaceSval(std::string_view text, std::string_view value);

} // namespace calc
