// The design program's checks of a sheet's analysis definitions before the
// sheet is saved: its analysis areas, the floating positions of a
// floating statistics sheet, list queries and horizontal lists with their
// grouping cells. Each check shows one error box (the compiler's "错误"
// box, ShowError) naming the sheet and place, and returns false; nothing
// raises and nothing of the definition changes but the derived parts the
// checks refresh (floating positions, indicator captions, compiled
// grouping bases).
#pragma once

#include <string>
#include <string_view>

#include "designer/formula/design_compiler.h"

namespace taskmodel {
class TFXQ;
class TGroupDefCell;
class TReport;
} // namespace taskmodel

namespace designer::formula {

inline constexpr const char *AreaRegionIllegalText = "分析区区域定义不合法!";
inline constexpr const char *AreaSourceIllegalText = "指标定义非法!";
inline constexpr const char *NoFloatCellText = "浮动表至少要有一个浮动表元!";
inline constexpr const char *NoGroupIdCellText = "未指定组标识表元!";

// The area lies inside the grid, holds an integer or numeric data cell and
// shares no cell with another area of the sheet.
bool CanPlaceArea(const taskmodel::TReport &sheet, const taskmodel::TFXQ &area);
// Region and indicator count, conditions, indicators, in this order.
bool ValidateArea(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                  const taskmodel::TFXQ &area);
// Refreshes the floating positions of a floating statistics sheet from its
// floating cells; false when there is none.
bool ValidateFloatFormatCal(TDesignCompiler &compiler, taskmodel::TReport &sheet);
// Every finding of a list query or horizontal list in one box.
bool ValidateList(TDesignCompiler &compiler, taskmodel::TReport &sheet);
// The group identifier cell of a horizontal list: a character data cell
// whose indicator is a character formula. Empty message when it is.
bool CheckGroupCell(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view name,
                    std::string &message);
// Compiles the grouping basis on the sheet and keeps its code.
bool CheckGroupBasis(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                     taskmodel::TGroupDefCell &group);
// What the sheet's check before saving asks of its analysis: the floating
// positions, then the areas in order; the list of a list sheet.
bool ValidateSheetAnalysis(TDesignCompiler &compiler, taskmodel::TReport &sheet);

} // namespace designer::formula
