// Selective totals ("选择汇总"): the returns of an ad-hoc set of units
// added up without touching the unit tree: either the base units of a
// range of periods that pass a filter formula, or the units chosen in the
// unit list in the current period. Fixed reports' totals cells get the
// sums as sheet values of the unit shown; variable-length reports get
// rows in their totals tables "Hz_<report>.Dbf" by their totals mode
// (planar_sum.h). Nothing is written into the units' stored records.
//
// Invariants: without OnlySelected only units of type "0" are added,
// whatever the filter; with it the chosen units are added whatever their
// type. The unit table's tag and position and the values-in-cells switch
// are back on every way out. A stop raises rtl::ECancelException before
// any sum is shown; the totals tables are then empty. Writes refuse a
// protected task, a read-only login and a read-only data set before the
// first table is made.
//
// Life cycle: one object per run: Run adds up and writes the totals
// tables; ShowInCells puts the sums into the sheets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "totals/run_types.h"
#include "totals/sums/planar_sum.h"

namespace xbase {
class Field4;
}

namespace totals {

inline constexpr const char *SelectiveFilterInvalidText = "过滤条件不合法!";
inline constexpr const char *SelectiveNoReportText = "请先选择需要汇总的报表！";
// The list is empty when no data report is marked for totals.
inline constexpr const char *SelectiveNoSumReportText =
    "本任务没有需要汇总的报表：只有报表属性中勾选了“本表需要汇总”的数据表才能选择汇总。";
inline constexpr const char *SelectivePeriodOrderText = "起始报表期不能大于终止报表期！";

struct TSelectiveSumOption {
  bool OnlySelected = false;
  std::vector<long> SelectedUnits; // unit-table records
  std::string Filter;              // logical formula on the unit report; empty: none
  int StartPeriod = 0;             // indexes into the task's period list
  int EndPeriod = 0;
  std::string Reports; // names joined by ";"
  std::string UnitCode;
  std::string UnitName; // empty: the unit-name cell unchanged
};

// One fixed report's totals cells and their sums.
struct TSelectiveSumReport {
  taskmodel::TReport *Report = nullptr;
  std::vector<taskmodel::TDataCell *> Cells;
  std::vector<long double> Sums;
  // Where the cells are read: the report's table (the unit table for the
  // unit report) and each cell's field in it, found once for the run.
  taskmodel::TReportTable *Table = nullptr;
  std::vector<xbase::Field4 *> Fields;
};

class TSelectiveSum {
public:
  TSelectiveSum(calc::TTaskCalc &calc, lib::IProgress *progress);
  ~TSelectiveSum();
  TSelectiveSum(const TSelectiveSum &) = delete;
  TSelectiveSum &operator=(const TSelectiveSum &) = delete;

  // Adds up the units the option chooses; the variable-length reports'
  // rows go to their totals tables under the task's current unit.
  void Run(const TSelectiveSumOption &option);
  // The sums as the values of the current unit's cells, the chosen
  // reports recalculated; other data reports (the unit report excepted)
  // shown empty; the unit name put in its cell when given.
  void ShowInCells(const TSelectiveSumOption &option);

  std::vector<TSelectiveSumReport> Results;
  // The unit-table records added, in the order added.
  std::vector<long> Added;

private:
  void AddUnit(taskmodel::TRpDataset &units, long record);

  calc::TTaskCalc &calc_;
  lib::IProgress *progress_;
  std::vector<taskmodel::TReport *> chosen_;
  std::vector<std::unique_ptr<taskmodel::TRpDataset>> hzTables_;
  TplanarsumCollection planar_;
};

} // namespace totals
