// The rules of the formula definition dialog ("公式定义向导") without a
// window: what a selection of a sheet offers the dialog (its reference text
// and its current expression), whether the dialog may open on it, the
// hints of the expression box's tokens, the cells an expression marks, and
// what "确定" stores on the selection. The operator buttons, the function
// list "funclist.txt" and the caret after an insertion are the formula
// wizard's (totals/formula_wizard_model.h).
//
// A selection is a block of the report's positions (rows and columns from
// 0, as TReport::CellAt): one block, or a rectangle of blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"
#include "taskmodel/cells/sheet_cell.h"
#include "totals/formula_wizard_model.h"

namespace designer::formula {

// The expression of a data cell the dialog defines.
enum TFormulaKind : int { fkFormula = 0, fkDefaultValue = 1, fkCalcCondition = 2 };

inline constexpr const char *FormulaDialogCaption = "公式定义向导";
inline constexpr const char *CalcConditionOnlyText = "只有公式表元才能定义计算条件!";
// A rectangle of several rows and several columns of blocks has no one
// formula: the dialog says so instead of not opening without a word.
inline constexpr const char *FormulaBlockShapeText =
    "只能为一个表元、一行表元或一列表元定义公式，请重新选择!";
inline constexpr const char *PeriodHintFormat = "（前%d期）";
inline constexpr const char *RegisteredTypeText = "任务已注册,公式返回值与表元数据类型不同!";
inline constexpr const char *DbStructureLockedText =
    "已产生数据库的报表不能做破坏数据库结构的操作！";

// The undo descriptions of the three kinds.
const char *FormulaKindUndoText(int kind);

// The selection's reference text: the cell's name for one block; for one
// column of blocks its column letters and "$", for one row "$" and its row
// number; empty for any other rectangle.
std::string SelectionRef(const taskmodel::TReport &sheet, const taskmodel::TCellRange &selection);
// The main cells of the selection, rows outer.
std::vector<taskmodel::TMainCell *> SelectionCells(const taskmodel::TReport &sheet,
                                                   const taskmodel::TCellRange &selection);

// The expression of that kind (text, code) of a data cell; empty for a
// label.
taskmodel::TExp CellExpression(taskmodel::TMainCell &cell, int kind);
void SetCellExpression(taskmodel::TMainCell &cell, int kind, const taskmodel::TExp &exp);

// The text the box opens with: one cell's expression without cell-id
// tags; for a row or column of blocks the one formula of its cells with
// "$" in place of what moves (calc::BlockFormulaOf), empty when they differ.
std::string SelectionFormulaText(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                 const taskmodel::TCellRange &selection, int kind);

// Why the dialog does not open on the selection (the message to show), or
// empty when it may: a calculation condition only on calculated cells, and
// no rectangle of several rows and columns of blocks.
std::string FormulaOpenRefusal(const taskmodel::TReport &sheet,
                               const taskmodel::TCellRange &selection, int kind);

// A block formula written for one cell: "$" becomes the cell's row number
// (a column of blocks) or its column letters (a row), "($-n)" and "($+n)"
// the row or column n before or after it. Quoted texts stay as they are.
std::string ExpandBlockFormula(std::string_view text, const taskmodel::TMainCell &cell,
                               bool columnOfBlocks);

// "确定" in grid mode: a blank text clears the kind's expression on every
// data cell of the selection; otherwise every cell's text is compiled and,
// only when all compile, stored with its code. On a registered task a
// calculation formula must give the cell's type (or "*"): else
// RegisteredTypeText. False (the message shown, nothing stored) when one
// does not compile or is refused.
bool StoreSelectionFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           const taskmodel::TCellRange &selection, int kind,
                           const std::string &text, bool registered = false);

// The text a click on `clicked` inserts while the dialog edits `target`'s
// selection of reference `selectionRef`: the clicked block's name; on the
// sheet itself, while a column (row) of blocks is edited, its column
// letters and "$" ("$" and its row number); on another sheet the name after
// that sheet's code and "->".
std::string FormulaPickText(const taskmodel::TReport &target, const taskmodel::TReport &clicked,
                            const taskmodel::TCellRange &block, std::string_view selectionRef);

// "确定" on a header/footer data object: a blank text clears the kind's
// expression; otherwise the text is compiled under the object's name and
// stored with its code. On a sheet whose structure is locked the result
// type must be the object's type letter or "*": else DbStructureLockedText
// is shown (the compiler's error box). False, nothing
// stored, when the text does not compile or the type is refused.
bool StoreObjectFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                        taskmodel::THeadMainCell &object, int kind, const std::string &text,
                        bool structureLocked);

// "@-12C5": 12 and "C5"; digits that do not form a number give 0.
void SplitPeriodRef(std::string_view token, int &periods, std::string &cellName);
// The title of the cell a token names (the main cell of its block).
std::string CellTitle(const taskmodel::TReport &sheet, std::string_view name);
// The hint of a token of the expression box: a cell's title (a previous
// period's with "（前n期）" before it), a cell array's names and titles
// after "表元组：", a function's entry of the list. Empty when none.
std::string FormulaTokenHint(const taskmodel::TReport &sheet, const totals::TFunctionList &list,
                             std::string_view token, bool isFunction);

// The names of the cells an expression references, once each, as the
// sheet marks them: previous-period tokens by their cell, arrays expanded.
// Names that name no cell are left out.
std::vector<std::string> ReferencedCells(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                         std::string_view text);

} // namespace designer::formula
