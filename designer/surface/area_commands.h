// The analysis areas of a sheet under its selection: which area holds a
// cell or a whole rectangle, whether a rectangle is free for an area, and
// deleting the areas the selection meets ("删除分析项").
#pragma once

#include "designer/model/model_grid.h"

namespace taskmodel {
class TFXQ;
class TReport;
} // namespace taskmodel

namespace designer::model {
class TRPForm;
}

namespace designer::surface {

inline constexpr const char *DeleteAreasQuestion = "确实要删除当前选中的分析区吗?";
inline constexpr const char *NoAreaSelectedText = "请选择要删除的分析区的一个表元！";
inline constexpr const char *NoAreasOnSheetText = "只有基本表和分析表才有分析区!该表无分析区!";

// The first area in list order holding the cell; nullptr when none.
taskmodel::TFXQ *FxqAt(const taskmodel::TReport &sheet, int row, int col);
// A cell of the selection (the block, else the current cell's block) lies
// in an area.
bool SelectionHasAreas(const model::TRPForm &sheet);
// The one area holding every cell of the rectangle; nullptr when a cell
// lies outside all areas or two areas are involved.
taskmodel::TFXQ *AreaCovering(const model::TRPForm &sheet, const model::TSel &rect);
// The rectangle lies inside the grid and meets no area but `area`.
bool CanPlaceFxq(const model::TRPForm &sheet, const taskmodel::TFXQ *area, const model::TSel &rect);
bool SelectionFreeOfAreas(const model::TRPForm &sheet);
// Asks once and removes every area the selection meets; true when any
// went. Sheets other than basic, standard statistics and floating
// statistics ones, or without areas, say they have none.
bool DeleteAreasInSelection(model::TRPForm &sheet);

} // namespace designer::surface
