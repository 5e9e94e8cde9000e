// Totals over the tree of reporting units: a summary unit's records (type
// "9") filled, report by report, with the sums of its lower units' records
// of the same period.
//
// A run starts at one summary unit. It may climb to the superiors (each
// totalled after the unit below it) and, for the start unit only, re-total
// its lower summary units first, depth first, so every unit is totalled
// before its superior reads it. Only numeric cells marked for totals are
// summed; every other field of a summary record keeps its value. A
// variable-length table's rows of the unit are made anew by its totals
// mode (planar_unit_sum.h).
//
// Invariants: every walk keeps the records it has entered, so a unit that
// is its own ancestor stops the run with the cycle message naming it. A
// unit's sums are checked against their fields before the first of its
// records is written: a sum too wide for its field writes nothing of that
// unit. A stop asked in the progress raises rtl::ECancelException between
// lower units, so every unit written before it is whole. Writes refuse a
// protected task, a read-only login and a read-only data set inside the
// run, whatever the caller checked.
//
// Life cycle: one object per run; the task's values-in-cells switch is off
// for the run and the unit table is put back on "MainIndex" on every way
// out. Units written before a failure stay written.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "totals/run_types.h"

namespace units {
class TUserList;
}
namespace xbase {
class Field4;
}

namespace totals {

class TPlanarUnitSum;

inline constexpr const char *SumCycleText = "报表户上下级关系循环%s(%s)!";
inline constexpr const char *SummingText = "正在汇总...";
inline constexpr const char *SumTooWideText =
    "汇总结果超出表元宽度，没有保存：报表户%s，报表%s，表元%s，合计%s";
inline constexpr const char *SummaryType = "9";
inline constexpr const char *NothingToSumText =
    "没有可以汇总的数据：本任务没有一张报表设置为需要汇总(报表属性\"本表需要汇总\")，"
    "汇总不会改变任何数值。";
inline constexpr const char *NoLowerUnitsText =
    "\"%s\"在本报表期没有下级报表户，没有可以汇总的数据。";

// The refusal of a protected task, a read-only login or a read-only data
// set; raises its message (rtl::Exception).
void CheckSumWritable(const taskmodel::TTask &task);

// The stored text of a sum for its field: N and F fields formatted to
// their width and decimals, other fields the number. `fits` is false when
// the field cannot hold it.
std::string SumStoredText(xbase::Field4 &field, long double sum, bool &fits);
// Raises SumTooWideText for the unit ("code(name)"), report and cell.
[[noreturn]] void RaiseSumTooWide(const std::string &unit, const std::string &report,
                                  const taskmodel::TDataCell &cell, const std::string &text);

// The task's data reports, in list order.
std::vector<taskmodel::TReport *> TaskDataReports(taskmodel::TTask &task);

// Whether a totals run writes anything: a report taking part with a cell
// marked for totals, a variable-length report taking part, or the unit
// list's count cell.
bool SumsAnything(taskmodel::TTask &task);

// The reports that take part in totals, in list order: the unit report,
// and fixed and variable-length reports marked for totals (a
// variable-length one by its totals mode: planar_unit_sum.h).
std::vector<taskmodel::TReport *> SummedReports(const std::vector<taskmodel::TReport *> &reports);

class TUnitTreeSum {
public:
  // `userList` (may be null) lets the climb go on through summary units
  // that have no record in the period yet; `progress` (may be null) shows
  // the run and may stop it.
  TUnitTreeSum(calc::TTaskCalc &calc, units::TUserList *userList, lib::IProgress *progress);
  ~TUnitTreeSum();
  TUnitTreeSum(const TUnitTreeSum &) = delete;
  TUnitTreeSum &operator=(const TUnitTreeSum &) = delete;

  // Totals the summary unit of the code in the task's current period over
  // the reports: with levelsUp every superior after it, with retotalLower
  // its lower summary units first. Nothing happens when the unit has no
  // summary record in the period.
  void SumUnitTree(const std::vector<taskmodel::TReport *> &reports, const std::string &unitCode,
                   bool levelsUp, bool retotalLower);

  // Before a re-total of the unit's lower units: every summary unit of the
  // list between the unit and base units that have records in the period
  // gets its summary record, so the downward walk reaches every level.
  // Nothing for a unit the list does not hold as a summary unit.
  void RunUnitSum(const std::string &unitCode);

  // A summary record was appended to the unit table while climbing.
  bool SummaryAdded = false;
  // The unit-table records written, in the order written.
  std::vector<long> Totalled;

private:
  struct TReportSlot;

  bool OpenUnitTable();
  void AppendSummaryRecord(const std::string &code, const std::string &parent,
                           const std::string &name, const char *option = nullptr);
  int SumUnitSubtree(long record, bool retotalLower);
  void WalkUp(const std::string &code, std::vector<long> &walk);
  std::string CycleMessage() const;
  void SumIntoUnit(long record, int count,
                   const std::vector<std::unique_ptr<TPlanarUnitSum>> &planar);
  // Before a re-total from the start unit: the sums of every summary unit
  // below it that has only base units below it, made in one pass over each
  // table's records of the period, read in record order a stretch at a
  // time (a district's enterprises lie scattered over a table of the whole
  // province). A unit is summed so for a table only when its lower units'
  // records lie in the table in their tree order, so that its sums add the
  // same numbers in the same order as a seek of each lower unit would.
  void SumBaseUnitsAhead(long start);

  calc::TTaskCalc &calc_;
  taskmodel::TTask &task_;
  units::TUserList *userList_;
  lib::IProgress *progress_;
  taskmodel::TRpDataset *units_ = nullptr;
  std::vector<TReportSlot> slots_;
  // The variable-length tables that take part, with their tables.
  std::vector<std::pair<taskmodel::TReport *, taskmodel::TReportTable *>> planar_;
  // Summary records entered by the downward walk, still open.
  std::set<long> open_;
  // A summary unit's sums made ahead of the walk (SumBaseUnitsAhead): the
  // lower units' records they were made for, in the tree's order, and per
  // report slot whether they were made and the sums.
  struct TSumsAhead {
    std::vector<long> Lower;
    std::vector<char> Made;
    std::vector<std::vector<long double>> Sums;
  };
  std::map<long, TSumsAhead> ahead_;
  std::string bbq_;
  int width_ = 18;
};

} // namespace totals
