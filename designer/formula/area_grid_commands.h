// The commands of the analysis-area dialog's grids without the window: the
// rows as texts (column 0 the title), adding and inserting under the rule
// that the area stays placeable, deleting and clearing, the text export
// and import, and the templates that rewrite indicator formulas.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"
#include "taskmodel/analysis/analysis_areas.h"

namespace designer::formula {

inline constexpr const char *CannotAddConditionText = "不能增加条件!增加行列将使分析区域不合法!";
inline constexpr const char *CannotAddIndicatorText = "不能增加指标!增加行列将使分析区域不合法!";
inline constexpr const char *KeepOneRowText = "不能删除该行,至少保留一行!";

// Each data row's cells from column 0 (the title) on.
using TGridRows = std::vector<std::vector<std::string>>;

// The area grows by the row or column one more condition (or indicator)
// needs when it can still be placed; false leaves it as it was.
bool GrowArea(const taskmodel::TReport &sheet, taskmodel::TFXQ &area, bool condition,
              std::size_t conditions, std::size_t indicators);
// After the grid got one more row: the rows from `row` on move down and
// `row` is emptied (a row past the end only adds).
void InsertGridRow(TGridRows &rows, std::size_t row, std::size_t columns);
// False when it is the only row.
bool DeleteGridRow(TGridRows &rows, std::size_t row);
// Every row keeps its title only.
void ClearGridRows(TGridRows &rows);
// One line a row: columns 1 to the last joined by TAB, lines ending CR LF.
std::string GridRowsText(const TGridRows &rows);
// Line i into row i while rows last; a blank line empties its row (title
// too); fields go to columns 1 on while columns last.
void LoadGridRowsText(TGridRows &rows, std::string_view text);

// The offset to the same period of the previous year by period type (0
// for a type without one).
int DesignPeriodsPerYear(int periodType);

enum TPeriodTemplate : int {
  ptLastYearAmount = 0, // 比去年同期+-额
  ptLastYearPercent,    // 比去年同期+-%
  ptPriorAmount,        // 比上期+-额
  ptPriorPercent        // 比上期+-%
};
// Every single-cell reference read `back` periods back ("A1@-12"); ranges
// stay. Empty when the formula does not tokenise.
std::string PeriodFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                          std::string_view formula, int back);
// The comparison's formula and its method name (求和 or 百分比).
std::string PeriodTemplateFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                  std::string_view formula, TPeriodTemplate kind,
                                  int periodsPerYear, std::string &method);
// A stored template applied to one cell's text: "$$" the text, "@@@" it
// last year, "@@" it one period back (case ignored).
std::string ApplyTemplateText(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                              std::string_view model, std::string_view text, int periodsPerYear);
// Each reference to a non-fixed cell moved one column right (+1) or left
// (-1) where that neighbour is a non-fixed main cell, as a full name.
std::string ShiftIndicatorColumn(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                 std::string_view formula, int direction);

} // namespace designer::formula
