// Cell-value adjustment ("表元数据调整"): the selected cells of a fixed
// sheet divided by a number, or given the value of an adjustment formula
// in which "$" stands for the cell's row ("C$-@-1D$" in row 3 is
// "C3-@-1D3"). Only numeric cells marked for adjustment take part; the
// values are the sheet's until posted. On a variable-length sheet the one
// cell is the grid's current cell, "$" is the data row's number and the
// formula reads the current row; a changed row is written at once.
#pragma once

#include <string>
#include <vector>

#include "totals/run_types.h"

namespace sheet::model {
class IPlanarGrid;
}
namespace taskmodel {
class TMainCell;
}

namespace totals {

inline constexpr const char *AdjustCellsCaption = "表元数据调整";
inline constexpr const char *NoAdjustableCellText =
    "没有选择任何数据表元,或者所选表元都不需要调整!";
inline constexpr const char *AdjustTooSmallText = "输入值不合法（不能小于%s），请重新输入！";
inline constexpr const char *AdjustFormulaText = "公式不合法!";
inline constexpr const char *AdjustRowFormulaText = "公式不合法！";
inline constexpr const char *AdjustQueryStateText = "示例查询状态下,不能调整数量级!";
inline constexpr const char *AdjustBalanceStateText = "舍位平衡状态下,不能调整数量级!";

// Why the adjustment text is refused (a number below 0.000001); empty when
// it is taken.
std::string AdjustTextRefusal(const std::string &text);

// The selected main cells of the report that may be adjusted, in the
// report's order.
std::vector<taskmodel::TMainCell *> AdjustableSelectedCells(taskmodel::TReport &report);

// Adjusts the cells in order; a formula that does not compile raises
// AdjustFormulaText at its cell, the cells before it keeping their new
// values. Each changed cell's dependants are worked out again.
void AdjustCellValues(calc::TTaskCalc &calc, taskmodel::TReport &report,
                      const std::vector<taskmodel::TMainCell *> &cells, const std::string &text);

// The grid's current cell when it may be adjusted; nullptr otherwise.
taskmodel::TMainCell *AdjustableRowCell(sheet::model::IPlanarGrid &grid);

// Adjusts the grid's current cell (AdjustableRowCell); a formula that does
// not compile raises AdjustRowFormulaText and leaves the row alone. A new
// value works out the row's dependants and writes the row.
void AdjustRowCellValue(calc::TTaskCalc &calc, taskmodel::TReport &report,
                        sheet::model::IPlanarGrid &grid, taskmodel::TMainCell &cell,
                        const std::string &text);

} // namespace totals
