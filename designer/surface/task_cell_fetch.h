// The cells "跨任务取数" works on: every main cell of the selection (the
// block, or the current cell), which must all be numeric data cells. The
// popup menu asks without messages to decide whether it offers the
// command; the command asks with them.
#pragma once

#include <vector>

namespace designer::model {
class TRPdatagrid;
class TRPCell;
} // namespace designer::model

namespace designer::surface {

inline constexpr const char *FixedCellNoFormulaText = "固定表元不能设置公式!";
inline constexpr const char *NumericOnlyFetchText = "只有数值性指标才能设置跨任务公式!";

bool CanGetTaskCells(const model::TRPdatagrid &grid, bool messages);
// The main cells of the selection rectangle, row by row.
std::vector<model::TRPCell *> CollectSelectedCells(const model::TRPdatagrid &grid);

} // namespace designer::surface
