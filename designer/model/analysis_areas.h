// The design program's side of a sheet's analysis areas and statistics
// objects. The areas (taskmodel::TFXQ), the macros and their stream and
// text forms are the runtime's; the designer adds copying, the places of
// an area's cells, the one-pass macro expansion its checks use and the
// placeholder coding that keeps indicator and macro references out of the
// way while the sheet editor renames cells. The checks that compile are
// designer/formula's (analysis_checks.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "taskmodel/analysis/analysis_areas.h"

namespace taskmodel {
class TCell;
class TReport;
class TTask;
} // namespace taskmodel

namespace designer::model {

// Indicator k of an area codes as the base minus k, macro i (0-based) as
// the base plus i.
inline constexpr long AreaPlaceholderBase = 71568650;

// Everything of the area but its owner: rectangle, orientation,
// conditions, indicators (fresh copies), source sheet, filter option and
// whether it uses the sheet's range.
void AssignArea(taskmodel::TFXQ &target, const taskmodel::TFXQ &source);
std::unique_ptr<taskmodel::TFXQ> CloneArea(const taskmodel::TFXQ &source, taskmodel::TReport *owner,
                                           taskmodel::TTask *task);

int AreaWidth(const taskmodel::TFXQ &area);
int AreaHeight(const taskmodel::TFXQ &area);
// The grid cell of indicator offset i and condition offset j (0-based);
// nullptr outside the grid.
taskmodel::TCell *AreaCellAtOffset(const taskmodel::TReport &sheet, const taskmodel::TFXQ &area,
                                   int i, int j);

// One pass over the macros in order: "$name" (case ignored) becomes
// "(" + exp + ")". A macro that names a later one is expanded with it, one
// that names an earlier one is not.
std::string ExpandFxqMacros(std::string_view text, const taskmodel::TFXQMacros *macros);
// "$z<k>" for k = 1..n, then every "$name", into placeholder numbers, and
// back.
std::string EncodeAreaRefs(std::string_view text, const taskmodel::TFXQMacros *macros, int n);
std::string DecodeAreaRefs(std::string_view text, const taskmodel::TFXQMacros *macros, int n);

} // namespace designer::model
