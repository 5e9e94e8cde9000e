/*
 * Reads one indicator from the unit table for each chosen month and unit, then extrapolates the
 * open months of the last year. Compute drives the run: CheckPeriods sets the year and month
 * bounds, Fill builds Rows from the returns, and ForecastUnit completes one unit's last row in
 * place. Rows is the state they share, so the order matters: ForecastUnit relies on the bounds and
 * on the rows read before it.
 */
#include "totals/indicators/forecast.h"

#include <cmath>
#include <optional>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "calc/views/formula_windows_model.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"

namespace totals {

TForeCastItem::TForeCastItem() {
  ResetRates();
}

TaccelerateRateinfo *TForeCastItem::Rate(const std::string &name) {
  for (TaccelerateRateinfo &rate : Rates)
    if (rate.Name == name)
      return &rate;
  return nullptr;
}

void TForeCastItem::ResetRates() {
  // With weights 0, 1 and 0 the factor in ForecastUnit comes down to the growth measured from the
  // known months.
  Rates = {{PlannedRateName, 0, 0}, {ActualRateName, 0, 1}, {ExpectedRateName, 0, 0}};
}

TForeCastTable::TForeCastTable(calc::TTaskCalc &calc, const TForeCastinfor &info)
    : calc_(calc), info_(info) {}

namespace {

int PeriodNumber(const std::string &code, std::size_t from, std::size_t length) {
  // A code too short for the part asked for, or a part that is no number, gives 0. "202403--" from
  // position 4 with length 2 gives 3.
  return code.size() >= from + length ? rtl::StrToIntDef(code.substr(from, length), 0) : 0;
}

} // namespace

bool TForeCastTable::CheckPeriods() {
  const std::vector<std::string> &periods = info_.Periods;
  if (periods.size() < 2)
    return false;
  FirstYear = PeriodNumber(periods.front(), 0, 4);
  LastYear = PeriodNumber(periods.back(), 0, 4);
  LastMonth = PeriodNumber(periods.back(), 4, 2);
  // The last period itself is not tried. With 202301 to 202405, LastYear is 2024 and 202301
  // already satisfies the test. Taking front and back as the bounds relies on the ascending order
  // of the periods.
  for (std::size_t i = 0; i + 1 < periods.size(); ++i)
    if (PeriodNumber(periods[i], 0, 4) == LastYear - 1)
      return true;
  return false;
}

void TForeCastTable::Fill() {
  taskmodel::TTask &task = calc_.Task();
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc_.Tables().TableOf(*unitReport) : nullptr;
  // Without an open unit table Rows stays empty, and ForecastUnit then returns early for each
  // unit.
  if (!unitTable || !unitTable->IsOpen())
    return;
  const std::string compiled = calc_.CompileQuiet(*unitReport, info_.Indicator, "预测指标");
  // The first character of the compiled formula is its type letter; an indicator that does not fit
  // a number stops the run before any row is read.
  if (compiled.empty() || !calc::FormulaTypeFits('N', compiled[0]))
    throw rtl::Exception(ForecastIndicatorText + info_.Indicator);
  taskmodel::TRpDataset &units = unitTable->Table();
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
  taskmodel::TDataCell *cell = unitReport->DataCellByRef(rtl::Trim(info_.Indicator));
  // A cell without a column in the unit table cannot be read as field text, so it is evaluated as
  // a formula like any other expression.
  if (cell && !units.FieldByName(cell->FieldName()))
    cell = nullptr;
  auto *context = dynamic_cast<calc::TTaskEvalContext *>(&calc_.Context());
  const int width = calc_.Tables().Options().UnitCodeWidth;
  for (const std::string &period : info_.Periods) {
    const std::string year = period.substr(0, 4);
    const int month = PeriodNumber(period, 4, 2);
    if (month < 1 || month > 12)
      continue;
    for (const TForeCastItem &item : info_.Items) {
      if (!taskmodel::SeekUnitKeyInTable(units, period, item.USERID, item.BTYPE, width))
        continue;
      // The scope is created inside the loop so that it ends with its unit. It points the
      // evaluation at the record just found, taking the key from the table's own fields.
      std::optional<calc::TTaskEvalContext::TBatchReturnScope> at;
      if (context)
        at.emplace(*context, calc::TReturnKey{units.GetFieldText(taskmodel::BbqField),
                                              units.GetFieldText(taskmodel::UnitIdField),
                                              units.GetFieldText(taskmodel::BtypeField)});
      // The row is created only after the return was found, so a year without returns has no row
      // at all. ForecastUnit tests for exactly that.
      TForecastYear &row = Rows[item.USERID + "|" + item.BTYPE][year];
      row.Option[static_cast<std::size_t>(month - 1)] = '0';
      // A cell's blank stays blank: the known months end at the last value.
      row.Values[static_cast<std::size_t>(month - 1)] =
          rtl::Trim(cell ? units.GetFieldText(cell->FieldName())
                         : calc_.EvaluateFormula(*unitReport, compiled));
    }
  }
}

void TForeCastTable::ForecastUnit(const TForeCastItem &item) {
  using Real = long double;
  const TaccelerateRateinfo none;
  auto rateOf = [&item, &none](const char *name) -> const TaccelerateRateinfo & {
    for (const TaccelerateRateinfo &rate : item.Rates)
      if (rate.Name == name)
        return rate;
    return none;
  };
  const TaccelerateRateinfo &planned = rateOf(PlannedRateName);
  const TaccelerateRateinfo &expected = rateOf(ExpectedRateName);
  const TaccelerateRateinfo &actual = rateOf(ActualRateName);
  const Real weights = Real(planned.Weight) + expected.Weight + actual.Weight;
  // The weights are divided by their sum below, so they need not add up to 1, but a sum of 0 would
  // divide by zero.
  if (weights == 0)
    return;
  auto found = Rows.find(item.USERID + "|" + item.BTYPE);
  if (found == Rows.end())
    return;
  std::map<std::string, TForecastYear> &years = found->second;
  auto last = years.find(std::to_string(LastYear));
  auto before = years.find(std::to_string(LastYear - 1));
  if (last == years.end() || before == years.end())
    return;
  auto value = [](const TForecastYear &row, int m) {
    return static_cast<Real>(rtl::StrToFloatDef(row.Values[static_cast<std::size_t>(m - 1)], 0));
  };
  std::array<Real, 13> current{};
  int known = 0;
  // Going down from the last month, the first one with text fixes known. With January 10, February
  // blank and March 12, known is 3 and February counts as 0.
  for (int m = std::min(LastMonth, 12); m >= 1; --m) {
    current[static_cast<std::size_t>(m)] = value(last->second, m);
    if (known == 0 && !last->second.Values[static_cast<std::size_t>(m - 1)].empty())
      known = m;
  }
  Real previousTotal = 0;
  for (int m = 1; m <= 12; ++m)
    previousTotal += value(before->second, m);
  // The profile: the years before the forecast year that have a row.
  std::array<Real, 13> profile{};
  int profileYears = 0;
  // The map is ordered by year, so the walk stops at the forecast year. The year before was found
  // above, so profileYears is at least 1 when it divides below.
  for (auto it = years.begin(); it != years.end() && it != last; ++it) {
    ++profileYears;
    for (int m = 1; m <= 12; ++m)
      profile[static_cast<std::size_t>(m)] += value(it->second, m);
  }
  Real profileTotal = 0;
  for (int m = 1; m <= 12; ++m) {
    profile[static_cast<std::size_t>(m)] /= profileYears;
    profileTotal += profile[static_cast<std::size_t>(m)];
  }
  if (profileTotal == 0)
    return;
  std::array<Real, 13> base{};
  // The previous year's total is spread in the proportions of the average profile. With a total of
  // 1200, a month holding 80 of a profile total of 1000 gets 96.
  for (int m = 1; m <= 12; ++m)
    base[static_cast<std::size_t>(m)] =
        previousTotal * profile[static_cast<std::size_t>(m)] / profileTotal;
  Real baseKnown = 0;
  Real currentKnown = 0;
  for (int m = 1; m <= known; ++m) {
    baseKnown += base[static_cast<std::size_t>(m)];
    currentKnown += current[static_cast<std::size_t>(m)];
  }
  // This also catches known == 0, where both sums are empty, and keeps the growth division
  // defined.
  if (baseKnown == 0)
    return;
  const Real growth = (currentKnown - baseKnown) / baseKnown;
  // Known months of 330 against a base of 300 give a growth of 0.1. With actual and planned
  // weighted 0.5 each and a planned rate of 0.2, the factor is 0.55 + 0.6 = 1.15, and a base month
  // of 96 becomes 110.4.
  const Real factor = (expected.Rate + 1) * (expected.Weight / weights) +
                      (growth + 1) * (actual.Weight / weights) +
                      (planned.Rate + 1) * (planned.Weight / weights);
  // Months read as blank after the last known one are overwritten too, and their mark changes from
  // "0" to "1".
  for (int m = known + 1; m <= 12; ++m) {
    last->second.Values[static_cast<std::size_t>(m - 1)] =
        rtl::FloatToFixedText(static_cast<double>(base[static_cast<std::size_t>(m)] * factor), 5);
    last->second.Option[static_cast<std::size_t>(m - 1)] = '1';
  }
}

void TForeCastTable::Compute(lib::IProgress *progress) {
  auto tableMode = calc_.Task().Context().WithValuesInCells(false);
  // Rows from an earlier run must go, or its forecast months could pass for values read this time.
  Rows.clear();
  if (!CheckPeriods())
    throw rtl::Exception(ForecastPeriodsText);
  Fill();
  if (progress) {
    progress->SetMessage(ForecastProgressText);
    progress->SetRange(0, static_cast<int>(info_.Items.size()), 1, 0);
  }
  for (const TForeCastItem &item : info_.Items) {
    ForecastUnit(item);
    if (progress) {
      progress->Step(0);
      // Cancelling is looked at between units, so no unit is left half forecast.
      progress->CheckCancel();
    }
  }
}

} // namespace totals
