// The checks the design program runs over a sheet's formulas before it is
// saved: every formula compiled again with its code stored, the sheet's
// calculation order derived from what each formula reads (the runtime
// computes the cells in that order), circles inside a sheet and across the
// task's sheets refused, and the task's conditions that hide or lock rows,
// columns and cells compiled. Messages go through the compiler's reporter
// and its switches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"

namespace lib {
class IProgress;
}

namespace designer::formula {

// A formula cell waiting for its place in the calculation order.
struct TPendingFormula {
  std::string Name;                // its cell name
  std::vector<std::string> Tokens; // its folded tokens
};
using TPendingList = std::vector<TPendingFormula>;

// "A B ||C D ": the formula cells that read no cell of their own sheet,
// each followed by a blank, "||", then the others in calculation order
// (ending in byte 3 after a circle, which is reported). Empty when a
// formula does not compile.
std::string SheetFormulaOrder(TDesignCompiler &compiler, taskmodel::TReport &sheet);
// Compiles the formulas of the grid's data cells (row by row), then of the
// head and foot variables, storing each code; each cell goes to the list of
// those that read no cell of the sheet or to the other. False at the first
// formula that does not compile, whose code is the failed one.
bool CompileSheetCellFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                              TPendingList &independent, TPendingList &dependent);
// The pending cells in calculation order, each followed by a blank; byte 3
// when some read each other in a circle (reported with their names).
std::string OrderCellFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                              TPendingList &pending);

// The main cells a name or an array "A1:C3" covers on its sheet (the
// information sheet for a leading "\", the sheet of a "X->" prefix), row by
// row, added to `list` once each. False (reported) when an end is no cell.
bool ExpandCellArray(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view name,
                     std::vector<std::string> &list);
// The same for a comma-separated list; the list is emptied on failure.
bool ExpandCellList(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view text,
                    std::vector<std::string> &list);

// Searches the cells of the compiler's CrossSheetRefList and what their
// formulas read, across sheets, for circles: true when one was found and
// reported with "表间公式定义发现循环调用:" and the cells that lie on a
// circle or lead into one. The progress steps once per cell reached.
bool FindCrossSheetCycles(TDesignCompiler &compiler, lib::IProgress *progress = nullptr);

// A logical condition: blank is valid; "@Id" and "@UpId" stand as texts.
bool CheckConditionSyntax(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                          std::string_view condition, std::string_view title);

// The task's conditions hiding rows and columns, locking cells and hiding
// cells: each a text of lines "[SHEET.EXPn=]condition", and its code (for
// rows and columns "name=code;..." by name, "all" for lines without one).
struct TVisibleEditConditions {
  std::string RowText, ColText, CellEditText, CellHideText;
  std::string RowCode, ColCode, CellEditCode, CellHideCode;
};
// Raises rtl::Exception "不合法的公式:" and the line for a line that is not
// a logical formula.
void CompileVisibleAndEditConditions(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                     TVisibleEditConditions &conditions);

// A condition that may hold bracketed cell arrays ("[A1:A3]>0"): each
// member of the expansion in parentheses, joined with " & ", compiled; the
// code, failed as calc::IsFailedCompile tells. Strict compiles with
// messages and refuses an expansion that gives nothing with
// "表元数组<title>解析失败"; otherwise quietly.
std::string CompileArrayCondition(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                  std::string_view title, std::string_view text, bool strict);
// Every check formula of the sheet compiles, in list order; the first that
// does not ends it.
bool CheckSheetAuditFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             bool strict = true);

// "Exp1 / Exp2 [* 100]" taken apart: the factor is the number after the
// last "*" when it is 100, else 1 and the denominator keeps the product.
bool SplitPercentIndicator(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           std::string_view text, std::string &numerator, std::string &denominator,
                           double &factor);

} // namespace designer::formula
