// The computed forecast (forecast.h) as the calculated analysis sheet
// "预测表": one row per unit and year under a header row, the columns
// "单  位" (only with several units), "年", "合计" and "1月" to "12月".
// A month without value shows "缺" and stays out of the total; a
// forecast month is bold red. The total cell sums the row's month cells.
#pragma once

#include <memory>

#include "analysis/sheets/rpf_factory.h"
#include "totals/indicators/forecast.h"

namespace totals {

inline constexpr const char *ForecastReportName = "预测表";
inline constexpr const char *ForecastReportGroup = "动态分析表";
inline constexpr const char *ForecastTitleText = "预测情况表";
inline constexpr const char *ForecastMissingText = "缺";
inline constexpr const char *ForecastNoIndicatorText = "预测指标为空!";
inline constexpr const char *ForecastNotNumberText = "预测指标必须为数值型指标!";

class TForcastRpfCalcFactory : public analysis::TRpfFactory {
public:
  TForcastRpfCalcFactory(calc::TTaskCalc &calc, const TForeCastinfor &info,
                         const TForeCastTable &table);

  // The value cells' format from the indicator; raises
  // ForecastNoIndicatorText or ForecastNotNumberText before any report.
  void NewReport() override;
  void BuildCells() override;
  void SetReportProperties() override;

  bool MultiUnit = false;
  char TypeLetter = 'N';
  int Width = 12;
  int Decimals = 2;

private:
  // The rows shown of a unit, in year order.
  std::vector<std::pair<std::string, const TForecastYear *>>
  UnitRows(const TForeCastItem &item) const;

  const TForeCastinfor &info_;
  const TForeCastTable &table_;
};

// The sheet of a computed forecast, built; the caller owns it.
std::unique_ptr<calc::TCalcReport> BuildForecastReport(calc::TTaskCalc &calc,
                                                       const TForeCastinfor &info,
                                                       const TForeCastTable &table,
                                                       const taskmodel::ITextMeasure &measure);

} // namespace totals
