// The checks of an analysis area's definition: its conditions must be
// logical formulas over the unit list, its indicators numeric cells of the
// kinds the report allows (or formulas or calculated indicators giving a
// number), each indicator condition a logical formula over the source.
#pragma once

#include <string>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TFXQ;
class TReport;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *AreaPlanarCellsRuleText = "只能为同一变长表的数值表元!";
inline constexpr const char *AreaDataCellsRuleText = "只能来自数据报表数值表元、变长表合计表元!";

// Raises prefix + "行"/"列" + "条件:" + condition + "非法" for the first
// non-blank condition that is not a logical over the unit-list report.
void CheckAreaConditions(calc::TTaskCalc &calc, const taskmodel::TReport &report,
                         const taskmodel::TFXQ &area);
// Raises prefix + "指标全为空!" for an area without indicators; otherwise
// the message of the first indicator that fails, empty when all pass.
std::string CheckAreaIndicators(calc::TTaskCalc &calc, const taskmodel::TReport &report,
                                const taskmodel::TFXQ &area);
// Both checks over every area of the report; the first failure is raised.
void CheckAnalysisAreas(calc::TTaskCalc &calc, taskmodel::TReport &report);

} // namespace analysis
