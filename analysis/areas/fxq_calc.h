// The calculation of every analysis area of one report: the areas are
// grouped by equal filter options and source reports, each group walks its
// units once, and every cell of every area accumulates the sum, average,
// maximum, minimum, count or percentage of its indicator over the unit
// records that pass the filter, its condition and the indicator's own
// condition. The results go into the cells only after every group has run,
// so a failure leaves the cells as they were.
//
// Formulas and conditions are compiled once, before any unit is read, and
// evaluated from their token lists against the record being walked.
// Values that come from returns only ever reach formulas as the values the
// formulas read; no text is put together from them.
#pragma once

#include <functional>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace lib {
class IProgress;
}
namespace taskmodel {
class TReport;
}

namespace analysis {

inline constexpr const char *AreaFormulaInvalidText = "分析区公式%s不合法!";
inline constexpr const char *PercentInvalidText = "百分比指标:%s不正确!";
inline constexpr const char *AreaSourceMissingText = "分析区的数据来源报表%s不存在!";
inline constexpr const char *AreaProgressText = "正在计算分析区...";

// `selected` gives the unit-table records selected in the workbook
// (nullptr: none). `progress` (may be nullptr) is stepped once per unit
// record; a stop asked there ends the run with the cells as they were.
// Marks the report changed when done.
void CalcFxqReport(calc::TTaskCalc &calc, taskmodel::TReport &report,
                   const std::function<std::vector<long>()> &selected = nullptr,
                   lib::IProgress *progress = nullptr);

} // namespace analysis
