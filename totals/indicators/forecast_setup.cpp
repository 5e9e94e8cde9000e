/*
 * Prepares and checks what the user enters for a forecast. ForecastPeriodTreeOf offers the task's
 * months plus those still to be forecast. The growth box functions carry ratios between stored
 * fractions and percent texts. CheckForecastPages tests the whole input in page order, and also
 * trims the indicator and sorts the periods in place.
 */
#include "totals/indicators/forecast_setup.h"

#include <algorithm>
#include <cstdio>

#include "calc/task/task_calc.h"
#include "calc/views/formula_windows_model.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"

namespace totals {

namespace {

const char *const GrowthBoxNames[] = {"计划增长比", "计划增长比权", "实际增长比权", "预期增长比",
                                      "预期增长比权"};

// A fraction becomes a percent with two decimals, so 0.05 gives "5.00". Finer digits are lost when
// the text is read back.
std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.2f", fraction * 100);
  return text;
}

} // namespace

TForecastPeriodTree ForecastPeriodTreeOf(const taskmodel::TTask &task) {
  const rtl::TStringList &periods = task.BbqList;
  if (periods.Count() < 13)
    throw rtl::Exception(ForecastTwoYearsText);
  if (task.BbqKind != taskmodel::Pro_Type_month)
    throw rtl::Exception(ForecastMonthlyText);
  TForecastPeriodTree tree;
  // A new year node is added only when the year differs from the last one, so codes of one year
  // must stand together in the list. The returned reference is used at once, because a later
  // push_back may move the nodes.
  auto yearOf = [&tree](const std::string &code) -> TForecastYearNode & {
    const std::string text = code.substr(0, 4) + "年";
    if (tree.Years.empty() || tree.Years.back().Text != text)
      tree.Years.push_back({text, {}});
    return tree.Years.back();
  };
  for (int i = 0; i < periods.Count(); ++i)
    yearOf(periods[i]).Months.push_back({periods[i].substr(4, 2) + "月", periods[i]});
  const std::string last = periods[periods.Count() - 1];
  // A list ending in December leaves no month of that year to forecast; the message names the
  // period that follows it.
  if (last.substr(4, 2) == "12")
    throw rtl::Exception(
        "缺少:" + task.Context().BbqCaption(taskmodel::BbqAfter(last, task.BbqKind, 1)) +
        "的数据无法预测!");
  // Starting after 202410, the loop adds 202411 and 202412 and stops when the year changes or no
  // further code comes.
  for (std::string next = taskmodel::BbqAfter(last, task.BbqKind, 1);
       !next.empty() && next.substr(0, 4) == last.substr(0, 4);
       next = taskmodel::BbqAfter(next, task.BbqKind, 1)) {
    // The empty code marks a month that has no period in the task yet; its real code goes into
    // ForecastPeriods instead.
    yearOf(next).Months.push_back({next.substr(4, 2) + "月" + ForecastPendingText, {}});
    tree.ForecastPeriods.push_back(next);
  }
  return tree;
}

std::string GrowthRatioText(const TaccelerateRateinfo &rate) {
  // A zero is shown as unknown, so a ratio really set to 0 looks the same as one never entered.
  auto shown = [](double value) {
    return value == 0 ? std::string(ForecastUnknownText) : Percent(value);
  };
  return shown(rate.Rate) + "," + shown(rate.Weight);
}

std::string GrowthLineCaption(const TForeCastItem &item) {
  return item.UnitName + "(" + item.USERID + ")";
}

TGrowthBoxes GrowthBoxesOf(TForeCastItem &item) {
  const TaccelerateRateinfo *planned = item.Rate(PlannedRateName);
  const TaccelerateRateinfo *actual = item.Rate(ActualRateName);
  const TaccelerateRateinfo *expected = item.Rate(ExpectedRateName);
  return {Percent(planned ? planned->Rate : 0), Percent(planned ? planned->Weight : 0),
          Percent(actual ? actual->Weight : 0), Percent(expected ? expected->Rate : 0),
          Percent(expected ? expected->Weight : 0)};
}

std::string GrowthBoxesRefusal(const TGrowthBoxes &boxes) {
  // The box order is that of GrowthBoxNames, GrowthBoxesOf and TakeGrowthBoxes; a change in one
  // must be made in all. The first box at fault ends the check.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const std::string text = rtl::Trim(boxes[i]);
    double value = 0;
    if (text.empty())
      return std::string(GrowthBoxNames[i]) + "不能为空!";
    if (!rtl::TryStrToFloat(text, value))
      return std::string(GrowthBoxNames[i]) + "不是合法的浮点数";
  }
  return std::string();
}

void TakeGrowthBoxes(TForeCastItem &item, const TGrowthBoxes &boxes) {
  auto number = [&boxes](std::size_t i) {
    // "5.00" becomes 0.05. Text that is no number silently becomes 0, so GrowthBoxesRefusal should
    // have accepted the boxes before.
    return rtl::StrToFloatDef(rtl::Trim(boxes[i]), 0) / 100;
  };
  if (TaccelerateRateinfo *planned = item.Rate(PlannedRateName)) {
    planned->Rate = number(0);
    planned->Weight = number(1);
  }
  // The actual growth has a weight but no rate box, as its rate is worked out from the known
  // months during the forecast.
  if (TaccelerateRateinfo *actual = item.Rate(ActualRateName))
    actual->Weight = number(2);
  if (TaccelerateRateinfo *expected = item.Rate(ExpectedRateName)) {
    expected->Rate = number(3);
    expected->Weight = number(4);
  }
}

// Returns the page holding the first fault: 0 for the indicator, 1 for the periods, 2 for the
// units' ratios, or -1 with an empty message when everything passes.
int CheckForecastPages(calc::TTaskCalc &calc, TForeCastinfor &info, std::string &message) {
  taskmodel::TTask &task = calc.Task();
  info.Indicator = rtl::Trim(info.Indicator);
  if (info.Indicator.empty()) {
    message = ForecastNoIndicatorYetText;
    return 0;
  }
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  const std::string compiled =
      units ? calc.CompileQuiet(*units, info.Indicator, "预测指标") : std::string();
  if (compiled.empty() || !calc::FormulaTypeFits('N', compiled[0])) {
    message = ForecastBadIndicatorText;
    return 0;
  }
  // The sort stays in info, and TForeCastTable depends on it when it takes the first and last
  // period as bounds. Thirteen different months cannot fit in one year, hence the limit.
  std::sort(info.Periods.begin(), info.Periods.end());
  if (info.Periods.size() < 13) {
    message = ForecastTwoYearsChosenText;
    return 1;
  }
  if (info.Periods.back().ends_with("12--")) {
    message = ForecastNoJanuaryText;
    return 1;
  }
  for (TForeCastItem &item : info.Items) {
    const TaccelerateRateinfo *actual = item.Rate(ActualRateName);
    // A missing ratio is treated like a weight of 0. Requiring the actual weight means the known
    // months influence each unit's forecast.
    if (!actual || actual->Weight == 0) {
      message = item.UnitName + ActualRateName + "权不能为0!";
      return 2;
    }
  }
  message.clear();
  return -1;
}

} // namespace totals
