// What the forecast window ("指标预测") asks before the forecast runs,
// without a display: the periods as a tree of years and months (the months
// still to be forecast marked "(待预测)"), the growth ratios as the list
// shows them, the checks of the growth-ratio dialog ("编辑增长率") and of
// the pages before the result is built.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "totals/indicators/forecast.h"

namespace totals {

inline constexpr const char *ForecastCaption = "指标预测";
inline constexpr const char *ForecastOneIndicatorText = "一次预测只能选取一个指标!";
inline constexpr const char *ForecastTwoYearsText = "至少选择两年报表期,无法预测!";
inline constexpr const char *ForecastMonthlyText = "目前预测只支持月报!";
inline constexpr const char *ForecastNoIndicatorYetText = "请先选择指标";
inline constexpr const char *ForecastBadIndicatorText = "预测指标不合法必须为基本表数值型指标!";
inline constexpr const char *ForecastTwoYearsChosenText = "至少选择两年报表期";
inline constexpr const char *ForecastNoJanuaryText = "待预测的年缺少一月份数据!";
inline constexpr const char *ForecastNoReportText = "无法创建预测表!";
inline constexpr const char *ForecastPendingText = "(待预测)";
inline constexpr const char *ForecastUnknownText = "未知";

struct TForecastMonthNode {
  std::string Text;   // "01月", "07月(待预测)"
  std::string Period; // the period code; empty for a month to forecast
};
struct TForecastYearNode {
  std::string Text; // "2024年"
  std::vector<TForecastMonthNode> Months;
};
struct TForecastPeriodTree {
  std::vector<TForecastYearNode> Years;
  std::vector<std::string> ForecastPeriods; // the months after the last, to December
};

// The task's periods as the tree; raises ForecastTwoYearsText for fewer
// than 13, ForecastMonthlyText for a task of other periods and
// "缺少:<next period>的数据无法预测!" when the last period is a December.
TForecastPeriodTree ForecastPeriodTreeOf(const taskmodel::TTask &task);

// A growth ratio as the list shows it: rate and weight in percent
// ("%2.2f"), "未知" for 0, joined by ",".
std::string GrowthRatioText(const TaccelerateRateinfo &rate);
// The list line's caption: the unit name with its code in parentheses.
std::string GrowthLineCaption(const TForeCastItem &item);

// The growth-ratio dialog's five boxes in the order planned ratio, planned
// weight, actual weight, expected ratio, expected weight (percent).
using TGrowthBoxes = std::array<std::string, 5>;
TGrowthBoxes GrowthBoxesOf(TForeCastItem &item);
// The first box that is empty ("<name>不能为空!") or no number ("<name>不是合法
// 的浮点数"); empty when all serve.
std::string GrowthBoxesRefusal(const TGrowthBoxes &boxes);
// Stores the boxes (percent) as fractions; the actual ratio is left alone.
void TakeGrowthBoxes(TForeCastItem &item, const TGrowthBoxes &boxes);

// The pages' checks before the result, in page order: 0 the indicator
// (compiled on the unit-list report as a number), 1 the chosen periods
// (sorted here), 2 the actual-growth weights. Returns the page that fails
// and sets the message; -1 when all pass.
int CheckForecastPages(calc::TTaskCalc &calc, TForeCastinfor &info, std::string &message);

} // namespace totals
