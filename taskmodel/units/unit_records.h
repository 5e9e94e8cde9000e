// The records of one reporting unit across report tables and data sets:
// finding them by key, the unit's children in the unit table, the periods a
// table holds, copying a unit's record into another data set's table,
// deleting a unit's records and changing a unit's code everywhere.
//
// Every table here is a report table (report_table.h) with the tag
// "MainIndex" (BBQ + USERID + BTYPE first); the unit table also has
// "TreeIndex" (BBQ + UPID + USERID). Routines that select another tag or
// move a table put its tag and record back on every way out, unless they
// say that they leave the table on a record.
//
// Changing a unit's code is all or nothing: every record to change is found
// and locked first, the new keys are checked against what exists, and a
// failure (or a cancel from the progress callback) while writing puts back
// every value already written before the exception passes on. A program
// killed while writing leaves the change's journal, which the next opening
// of the task rolls back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"

namespace lib {
class IProgress;
}

namespace rtl {
class TStringList;
}

namespace taskmodel {

inline constexpr const char *NoBbqFieldText = "Can not Find BBQ Field!";
inline constexpr const char *UnitNotFoundText = "找不到";
inline constexpr const char *UnitExistsText = "已存在";

// Seeks the unit's key in the table's selected tag ("MainIndex"); found
// leaves the table on the unit's first record.
bool SeekUnitKeyInTable(TRpDataset &table, std::string_view bbq, std::string_view unitId,
                        std::string_view btype, int unitCodeWidth);

// Record numbers of the unit table's records of a period whose parent is
// the unit, in "TreeIndex" order; with recurse, after each summary child
// (type "9") its own children. A unit met twice (a loop in the tree) is
// not walked again.
void CollectChildUnitRecords(TRpDataset &unitTable, std::string_view bbq, std::string_view unitId,
                             bool recurse, int unitCodeWidth, std::vector<long> &records);

inline constexpr const char *CollectingPeriodsText = "正在收集报表期...";

// The valid period codes of the kind present in the table, in key order,
// added to the list when not there yet: one step per distinct BBQ key of
// "MainIndex" (every record when the table has no such tag), so there is
// no limit on their number. Raises NoBbqFieldText for a table without BBQ.
// With `progress` (the wait window) it shows CollectingPeriodsText, steps
// once per period found and may be stopped (rtl::ECancelException), which
// leaves the list as it was.
void CollectTablePeriods(TRpDataset &table, int bbqKind, rtl::TStringList &list,
                         lib::IProgress *progress = nullptr);
// Every period code the table holds (blanks left out), in key order,
// whatever the period kind: the periods a recode with no periods visits.
std::vector<std::string> TablePeriodCodes(TRpDataset &table);

// Record numbers of every record of the unit's key (all rows of a
// variable table), in "MainIndex" order; the table's position is kept.
std::vector<long> UnitRecordNumbers(TRpDataset &table, std::string_view bbq,
                                    std::string_view unitId, std::string_view btype, int width);

// Deletes every record of the unit's key (all rows of a variable table);
// `beforeDelete` (may be empty) sees the table on each record about to go.
// The number deleted.
int DeleteUnitRecords(TRpDataset &table, std::string_view bbq, std::string_view unitId,
                      std::string_view btype, int unitCodeWidth,
                      const std::function<void(TRpDataset &)> &beforeDelete = {});

// Copies the unit's records of a report from its table to the same report's
// table of another data set: a fixed report's record is updated or appended
// (same-named fields); a variable report's rows replace the target's; a unit
// without records in the source has none in the target afterwards.
void CopyUnitRecordToDataSet(const TReport &report, TRpDataset &source, TRpDataset &target,
                             const TReportRecordKey &key, int unitCodeWidth);

// Opens every existing "<data root><set>\<table name>.dbf" of every data
// set folder below the data root (shared, "MainIndex" selected).
std::vector<std::unique_ptr<TRpDataset>> OpenTablesOfAllDataSets(xbase::Code4 &engine,
                                                                 const std::string &dataRoot,
                                                                 const std::string &tableName);

// A change of one unit's code.
struct TUnitRecode {
  std::string OldId;
  std::string NewId;
  std::string Btype = "0";
  // Other fields of the unit's own records in the unit tables (field, new
  // value), changed together with the code; fields a table lacks are left
  // out. With OldId equal to NewId only these change.
  std::vector<std::pair<std::string, std::string>> UnitFields;
  // The periods to change; empty: every period each table holds.
  std::vector<std::string> Periods;
  int UnitCodeWidth = 18;
  int BbqKind = 0;
  // Called after each table is done (the progress window's step); may
  // raise, e.g. rtl::ECancelException, which undoes the whole change.
  std::function<void(TRpDataset &)> OnTableDone;
  // The task folder: the change keeps its journal there while it writes
  // (recode_journal.h), so a stopped program's change is rolled back when
  // the task opens again. Empty: no journal.
  std::string JournalFolder;
};

// Gives the unit its new code in every table of the list (its records of
// the periods asked) and, in the unit tables, the new parent code to its
// children's records. Raises, changing nothing, when a record is locked by
// another program or the new code already has a record of a period
// (<period caption> + "中" + <code> + "已存在"); the number of records
// changed otherwise.
int RecodeUnitInTables(const std::vector<TRpDataset *> &tables,
                       const std::vector<TRpDataset *> &unitTables, const TUnitRecode &change);

// Sets UPID of every record of the unit in the period (every record type)
// to `parent`; a record of type "0" takes `ownParent` (the registration's
// parent code) when `parent` is "--". Every record is locked first, or
// nothing changes; a failure puts back what was written. The table's tag
// and record are kept; the number of records changed.
int SetParentCode(TRpDataset &unitTable, std::string_view bbq, std::string_view unitId,
                  const std::string &parent, const std::string &ownParent, int unitCodeWidth);
// The same for the unit's children in the period ("TreeIndex"): they get
// `parent` as their parent code.
int SetParentCodeByTree(TRpDataset &unitTable, std::string_view bbq, std::string_view unitId,
                        const std::string &parent, const std::string &ownParent, int unitCodeWidth);

} // namespace taskmodel
