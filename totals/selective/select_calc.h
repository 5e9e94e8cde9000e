// Selective calculation ("选择计算"): the calculation formulas of chosen
// reports run, straight on the report tables, for chosen periods and for
// every unit of them or only the units chosen in the unit list.
//
// Invariants: the task's current period, unit and values-in-cells switch
// are the same after a run as before, however it ends; units calculated
// before a stop or a failure keep their results. A unit without a record
// in a chosen period is not calculated for it. Writes refuse a protected
// task, a read-only login and a read-only data set before the first unit.
//
// Life cycle: one call per run.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace calc {
class TTaskCalc;
}

namespace totals {

inline constexpr const char *SelectCalcNoReportText = "至少选择一张报表!";
inline constexpr const char *SelectCalcNoPeriodText = "至少选择一个报表期!";

struct TSelectCalcinfor {
  std::vector<std::string> Reports; // names, in list order
  std::vector<std::string> Periods; // codes
  bool SelectedUnitsOnly = false;
};

// "共有<n>套报表正在计算,请稍候..."
std::string SelectCalcProgressText(std::size_t records);

// The unit-table records to calculate, period by period in code order:
// every unit of a chosen period, or with SelectedUnitsOnly the records of
// the chosen units (given as unit-table records) in each chosen period.
std::vector<long> SelectCalcRecords(calc::TTaskCalc &calc, const TSelectCalcinfor &info,
                                    const std::vector<long> &selectedUnits);

// Calculates the records; `progress` (may be null) steps once per record
// and may stop the run. With every data report chosen, the reports that
// refer across reports recompute their cross-report cells after the rest.
// True when one of the records is the current unit's.
bool RunSelectCalc(calc::TTaskCalc &calc, const TSelectCalcinfor &info,
                   const std::vector<long> &records, lib::IProgress *progress);

} // namespace totals
