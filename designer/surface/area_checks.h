// The analysis step of a sheet's check before saving: statistics sheets
// need an area; an area no longer inside the grid is removed when rows or
// columns took it away entirely and refused when the grid cuts it; each
// area left is validated with the task's compiler (its texts untagged),
// then the sheet's floating positions and list. Messages go to the
// topmost error box.
#pragma once

#include <string>

#include "designer/surface/validity_check.h"

namespace designer::formula {
class TDesignCompiler;
}

namespace designer::surface {

// Texts after "统计分析表"/"报表" and the sheet code.
inline constexpr const char *AreaNeededText = "至少要有一个分析区!";
inline constexpr const char *AreaInvalidText = "分析区域非法!";
inline constexpr const char *AreaRemovedText = "分析区域不可见,已被删除!";
inline constexpr const char *AreaDefinitionText = "的分析区定义有误!";

// The areas of the sheet checked and those out of sight removed, as above;
// false after the message of the first failure.
bool CheckAnalysisAreas(TSheetSurface &surface, formula::TDesignCompiler &compiler);

// The analysis step of the validity check (over the task's compiler).
void AddAnalysisStep(TValiditySteps &steps);

} // namespace designer::surface
