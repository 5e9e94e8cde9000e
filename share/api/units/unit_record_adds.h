// Adding reporting units to the report tables of a period: each unit gets
// a record in every report that keeps one record per unit (calculated as a
// new return is), a copy of its unit-list record with the new period, and
// the rows its variable-length tables make by themselves.
//
// A unit is added whole or not at all: a failure or a stop while a unit is
// written removes what was written for it before the exception passes on,
// so the tables never hold a unit in some reports and not in others. A
// unit that already has records of the period in a table keeps them and
// gets nothing more there.
//
// The task's unit list and the calculation belong to later parts of the
// system; they reach this code through the two interfaces below.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"

namespace lib {
class IProgress;
}

namespace taskmodel {

class TTask;

inline constexpr const char *AddAllUnitsQuestion = "即将添加报表户清单中的全部报表户，是否继续?";
inline constexpr const char *CopyingUnitsText = "正在拷贝报表户";

// One unit of the task's list of reporting units.
struct TListedUnit {
  std::string Code;
  std::string Name;
  std::string Btype = "0";
  std::string Upid;
  // Other fields of its unit-list record (field, value), written over what
  // an earlier period's record gave; fields the table lacks are left out.
  std::vector<std::pair<std::string, std::string>> Fields;
};

// The task's list of reporting units, as far as adding units reads it.
class IUnitList {
public:
  virtual ~IUnitList() = default;
  virtual int Count() = 0;
  virtual TListedUnit UnitAt(int index) = 0;
};

// What adding units asks of the formula side.
class IUnitRecordCalculation {
public:
  virtual ~IUnitRecordCalculation() = default;
  // The report's table in the current data set, the one records are added
  // to; nullptr for a report that keeps none.
  virtual TRpDataset *TableOf(TReport &report) = 0;
  // The report's first calculation phase and its default values on the
  // unit's record of the period, which its table holds.
  virtual void CalculateNewRecord(TReport &report, const TReportRecordKey &key) = 0;
  // Both calculation phases on the new row the table stands on.
  virtual void CalculateNewRow(TReport &report, TRpDataset &table) = 0;
};

// The rows a variable-length report gets by itself for a new unit: one
// per code of its code cell's group, then copies of the unit's rows of the
// period before, each only when the report is set up for it and each row
// calculated. The number of rows added.
int AddNewUnitRows(TTask &task, TReport &report, TRpDataset &table, const TReportRecordKey &key,
                   IUnitRecordCalculation &calculation);

// Adds units to the tables of `reports` for `period`. A task registered
// for a base unit adds the unit of the first record of the period in the
// unit-list table, unless that is a summary unit; any other task asks
// AddAllUnitsQuestion (No adds nothing) and adds every unit of `units`
// that has a code, stepping `progress` (when given) once per unit and
// stopping when it says so. The number of units gone through, those
// already there too.
int AddUnitRecords(TTask &task, const std::vector<TReport *> &reports, const std::string &period,
                   IUnitList &units, IUnitRecordCalculation &calculation, lib::IProgress *progress);

} // namespace taskmodel
