// The indicator pivot ("指标透视工具"): chosen indicators of many units side
// by side, one row per unit, in a list whose indicator columns may be
// edited and written back into the units' returns ("回写基本表").
//
// This file holds the pivot's rules without its window: the columns the
// list gets, and the write-back.
#pragma once

#include <string>
#include <vector>

#include "analysis/lists/query_list_report.h"

namespace calc {
class TTaskCalc;
}
namespace lib {
class IProgress;
}
namespace taskmodel {
class TReport;
class TRpDataset;
} // namespace taskmodel

namespace totals {

inline constexpr const char *PivotToolCaption = "指标透视工具";
inline constexpr const char *PivotCodeCaption = "单位代码";
inline constexpr const char *PivotNameCaption = "单位名称";
inline constexpr const char *PivotWrittenBackText = "回写完成!";
inline constexpr const char *PivotWriteBackQuestion = "数据已修改，是否要回写基本表?";

// The user's columns with the unit columns in front where missing: "ID()"
// ("单位代码") and "Name()" ("单位名称"); with both missing, ID() first.
std::vector<analysis::TQueryListColumn>
PivotColumns(std::vector<analysis::TQueryListColumn> columns);

// Writes each row of the pivot's table into the returns: for every unit
// with a record of the current period (type "0") in the unit report, each
// indicator column whose formula names a cell of the returns stores the
// row's trimmed value there (the unit's record of that report appended
// when missing). Rows of units without such a record, the unit columns and
// formulas that name no cell are passed over. Refuses a protected task, a
// read-only login or data set; a value its cell cannot hold is refused
// naming unit, report and cell before the unit's values are written.
void WritePivotBack(calc::TTaskCalc &calc, const taskmodel::TReport &pivot,
                    taskmodel::TRpDataset &rows, lib::IProgress *progress = nullptr);

} // namespace totals
