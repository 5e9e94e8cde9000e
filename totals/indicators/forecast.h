// The indicator forecast ("指标预测"): one numeric indicator of a monthly
// task extrapolated, unit by unit, to the months of the last selected year
// that have no value yet. The months known in that year are compared with
// the average seasonal profile of the earlier years brought to the level
// of the year before; the growth found (weighted with a planned and an
// expected growth ratio) carries the profile into the remaining months.
//
// The rows live in memory here, one per unit and year with twelve values
// and a mark per month: "_" no value, "0" read from the returns, "1"
// forecast. A unit that cannot be forecast (weights summing to 0, no row
// for the forecast year or the year before, a profile or known months
// summing to 0) keeps its rows as read, without "1" marks.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "totals/run_types.h"

namespace totals {

inline constexpr const char *PlannedRateName = "计划增长比";
inline constexpr const char *ActualRateName = "实际增长比";
inline constexpr const char *ExpectedRateName = "预期增长比";
inline constexpr const char *ForecastProgressText = "正在对选择的用户进行预测计算...";
inline constexpr const char *ForecastPeriodsText =
    "请至少选择两年的报表期（最后一年以外须有上一年的报表期），才能进行预测!";
inline constexpr const char *ForecastIndicatorText = "预测指标不是数值型的表元或公式：";

struct TaccelerateRateinfo {
  std::string Name;
  double Rate = 0;   // a fraction: 0.05 is 5 %
  double Weight = 0; // a fraction
};

struct TForeCastItem {
  TForeCastItem();
  // The ratio of that name (exact), nullptr when none.
  TaccelerateRateinfo *Rate(const std::string &name);
  // Only the actual growth counts.
  void ResetRates();

  std::vector<TaccelerateRateinfo> Rates;
  std::string USERID;
  std::string BTYPE;
  std::string UnitName;
};

struct TForeCastinfor {
  std::vector<TForeCastItem> Items;
  std::vector<std::string> Periods; // monthly codes, ascending
  std::string Indicator;            // a cell of the unit-list report or a formula
  std::string IndicatorCaption;
  bool OnlyForecastYear = false;
};

struct TForecastYear {
  std::string Option = "____________";
  std::array<std::string, 12> Values; // empty: no value
};

class TForeCastTable {
public:
  TForeCastTable(calc::TTaskCalc &calc, const TForeCastinfor &info);

  // At least two periods, and one before the last in the year before the
  // last period's year.
  bool CheckPeriods();
  // Reads the indicator's monthly values and forecasts every unit. Raises
  // ForecastPeriodsText when the periods do not serve, and
  // ForecastIndicatorText with the indicator when it is no number.
  void Compute(lib::IProgress *progress);

  // "<USERID>|<BTYPE>" -> year ("2024") -> row.
  std::map<std::string, std::map<std::string, TForecastYear>> Rows;
  int FirstYear = 0;
  int LastYear = 0;
  int LastMonth = 0;

private:
  void Fill();
  void ForecastUnit(const TForeCastItem &item);

  calc::TTaskCalc &calc_;
  const TForeCastinfor &info_;
};

} // namespace totals
