// Report tables: the xBase table that holds a report's returns in one data
// set, one record per unit and period (or per row of a unit's
// variable-length table). This file owns the table's layout and tags as a
// report defines them, opening a table and bringing it to that layout, and
// moving the current unit's record between the table and the data cells.
//
// Layout, in field order: the key fields BBQ C8, USERID C<unit-code width>,
// BTYPE C1, OPTION C12, SHTAG C1; UPID (unit-list report only); ISHJ C1
// (kinds 1, 3, 4); COLORINDEX C10 (kind 3); then one field per data cell in
// ascending cell id order, named after the cell, with its type letter,
// width and decimals (N becomes B under DbVersion 2). Every tag has the
// filter ".NOT. DELETED()": "MainIndex" (BBQ+USERID+BTYPE, unique; for
// kinds 1, 3, 4 BBQ+USERID+BTYPE+ISHJ and the report's code and key cells,
// not unique), "TreeIndex" on the unit list, "AuxIndex" for aux key cells,
// "HZINDEX" on variable-length tables.
//
// Invariants: a table this code opened has exactly that layout. A table
// found with another layout is rebuilt: the new table is written under a
// scratch name beside the old one with every record and the values of
// every field that remains, then swapped in through the engine's journal
// (swap_file.h), so a stop at any point leaves the old table or the new
// one, whole. The rebuild needs the table to itself; while another program
// has it open the opening fails with "<path> 数据库结构不符！" and nothing
// changes.
//
// Saving takes the record's lock (or the append lock for a new record)
// before any field is written; a save that cannot get its lock raises and
// leaves both the table and the cells as they were, still marked changed.
//
// TReportTable's invariants (checked when its operations return):
// - a data cell's bound field is none or a field of the table as it is
//   open now, so values never go to a table closed or opened again;
// - a save that returns has released the record's lock, unless the lock
//   was held before the save (an exclusive table, a batch).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"

namespace taskmodel {

// What the layout takes from the task.
struct TReportTableOptions {
  int UnitCodeWidth = 18; // option "useridlen" (TTaskOptions::UnitCodeWidth)
  int DbVersion = 1;      // 2: numeric cells get B fields
};

inline constexpr int MaxTableDataCells = 2000;
inline constexpr const char *TooManyDataCellsText =
    "数据表元过多无法创建数据库!，目前表元数:%d超过允许的最大表元数:%d";
inline constexpr const char *StructureMismatchText = " 数据库结构不符！";
inline constexpr const char *BlankUnitKeyText = "impossible!";
inline constexpr const char *TreeIndexTag = "TreeIndex";
inline constexpr const char *AuxIndexTag = "AuxIndex";
inline constexpr const char *HzIndexTag = "HZINDEX";
inline constexpr const char *NotDeletedFilter = ".NOT. DELETED()";
// The key of the template record of a report that is no data report.
inline constexpr const char *TemplateBbq = "1900----";
inline constexpr const char *TemplateUnitId = "Addition";
inline constexpr const char *TemplateBtype = "0";

// What the analysis side knows of a report it builds that the report's
// table layout takes (the analysis objects are not part of this library).
struct TAnalysisTableKeys {
  // A temporary-indicator report: the field of its unit-code cell (the
  // cell linked to ID() or USERID()); the main key becomes unique.
  std::string UnitCodeField;
  // A same-unit comparison report: the field of its dirty-unit cell.
  std::string DirtyUnitField;
  // A list report whose list object has a group definition: the fields
  // ADDTION, ADDTIONTAG and CODETAG, and the main key ends with them.
  bool HasGroupDefinition = false;
  // A tax-code list report: COLORINDEX, and its main key cells are the
  // sort indicators of its tax-code options.
  bool IsTaxCodeList = false;
  std::string TaxCodeSortCells;
  bool TaxCodeDescending = false;
  // The cells linked to the analysis object's indicators ("," separated).
  std::string IndicatorCells;
  // The list object asks for descending order.
  bool Descending = false;
};
// Fills the keys of a report; false when the report has none. Registered
// by the analysis side at start-up; without it no report has any.
using TAnalysisTableKeysSource = std::function<bool(const TReport &, TAnalysisTableKeys &)>;
void RegisterAnalysisTableKeys(TAnalysisTableKeysSource source);

// The key expression of a list of cell names ("," separated when the list
// holds one, else ";"): each cell's field in a form that sorts as the
// value does, joined by "+". Names that are no data cell are left out.
std::string CellKeyExpression(const TReport &report, std::string_view cellNames);

// The fields and tags of the report's table. Raises TooManyDataCellsText
// for more than MaxTableDataCells data cells.
void BuildReportStructure(const TReport &report, const TReportTableOptions &options,
                          std::vector<xbase::FieldDef> &fields, std::vector<xbase::TagDef> &tags);

// Copies the values of the source's current record into the target's
// fields of the same name: same types as they are, other types and
// narrower texts through the value's text (cut at a character boundary).
void CopyRecordFields(xbase::Data4 &target, xbase::Data4 &source);

// Deletes "<path>.dbf", ".cdx" and ".fpt" (the path's extension replaced)
// where they exist.
void DeleteTableFiles(const std::string &path);

// Creates the table at the path afresh (folder made when missing) and
// opens it; a failed creation removes the partial files and raises.
void CreateReportTable(const TReport &report, const TReportTableOptions &options, TRpDataset &table,
                       const std::string &path);

// Writes a new table with the fields and tags under a scratch name beside
// the path, lets `fill` add its records, and swaps it in for the table's
// files through the engine's journal (swap_file.h): a stop at any point
// leaves the old files or the new ones, whole, and a failure before the
// swap (`fill` raising among them) leaves the old files as they were. The
// caller holds the old table exclusively, or no opener can read it.
using TTableFill = std::function<void(xbase::Data4 &newTable)>;
void ReplaceTableFiles(xbase::Code4 &engine, const std::string &path,
                       const std::vector<xbase::FieldDef> &fields,
                       const std::vector<xbase::TagDef> &tags, const TTableFill &fill);

// Rebuilds a table opened exclusively with the fields and tags: `copy`
// fills the new table from the old one (empty: every record not deleted,
// fields of the same name as CopyRecordFields copies them). The new table is written under a
// scratch name beside the old one and swapped in through the engine's
// journal (swap_file.h), so a stop at any point leaves the old table or the
// new one, whole; a failure before the swap leaves the old table as it was.
// The table is closed afterwards.
using TTableCopy = std::function<void(xbase::Data4 &oldTable, xbase::Data4 &newTable)>;
void RebuildOpenTable(TRpDataset &table, const std::vector<xbase::FieldDef> &fields,
                      const std::vector<xbase::TagDef> &tags, const TTableCopy &copy);

// Opens the table at the path, creating it when missing or when recreate
// is asked, and rebuilding it when its layout differs from the report's;
// selects "MainIndex". Kinds 2 and 6 keep no table: nothing happens. A
// table already open stays as it is unless recreate is asked.
void OpenOrCreateReportTable(const TReport &report, const TReportTableOptions &options,
                             TRpDataset &table, const std::string &path, bool recreate);

// The key and names a record is written under.
struct TReportRecordKey {
  std::string Bbq;
  std::string UnitId;
  std::string Btype;
  std::string Upid;     // the unit-list report's UPID
  std::string UnitName; // USERNAME of a new blank record, where the field exists
};

// One value a save changed, as the change log keeps it.
struct TCellChange {
  std::string CellName; // "REPORT->CELL"
  std::string NewValue;
  std::string OldValue; // as it was stored
};

// The task's cell change log. The side that keeps it adds the
// registration's unit, the computer and the time to each entry.
class IChangeLog {
public:
  virtual ~IChangeLog() = default;
  virtual void Append(const TReportRecordKey &key, const std::string &reportName,
                      const std::vector<TCellChange> &changes) = 0;
};

// Whether a cell's value differs from its stored value for the change log:
// texts equal without regard to ASCII case do not; numeric cells compare as
// numbers, a blank or "NULL" counting as 0.
bool IsLoggedChange(const TDataCell &cell, std::string_view stored, std::string_view value);

// A report's main table in the current data set, and its current record.
class TReportTable {
public:
  TReportTable(TReport &report, xbase::Code4 &engine, TReportTableOptions options);
  TReportTable(const TReportTable &) = delete;
  TReportTable &operator=(const TReportTable &) = delete;

  TRpDataset &Table() { return table_; }
  TReport &Report() const { return report_; }
  const TReportTableOptions &Options() const { return options_; }
  bool IsOpen() const { return table_.Active(); }

  // OpenOrCreateReportTable on the main table, then binds every data
  // cell to its field.
  void Open(const std::string &path, bool recreate = false);
  void Close();

  // Seeks the key in "MainIndex"; the table is left on the record.
  bool LocateRecord(const TReportRecordKey &key);
  // Finds the unit's record and loads the data cells from it; a fixed data
  // report other than the unit list gets a blank record appended for a
  // unit that has none. Not found: the cells are cleared. Afterwards the
  // record-changed flag is `keepChanged`.
  bool LoadRecord(const TReportRecordKey &key, bool keepChanged = false);
  // Every data cell's value from the current record.
  void LoadFromTable(bool onlyAutoGetPre = false);
  // Writes the data cells of a changed fixed report into the unit's record
  // (appended when missing) under its lock. Raises BlankUnitKeyText for a
  // blank unit code and the engine's lock message when the lock cannot be
  // had; the cells keep their values and stay marked changed.
  void SaveRecord(const TReportRecordKey &key);
  // The key fields of the current record.
  void SetKeyFields(const TReportRecordKey &key);
  // A named field of the current record; empty without table or field.
  std::string TableFieldText(std::string_view name) const;
  // The key text of a variable-length row: record n's key code cell value
  // (formatted by the cell, unpadded, when `formatted`) and the value of
  // every key cell; without a separator each part blank-padded to its
  // cell's width, with one the parts joined by it. The position is kept;
  // empty for n below 1.
  std::string RowKeyAtRecord(long recNo, std::string_view separator, bool formatted);
  // Saves of an existing record of a data report (other than the check-note
  // report) tell the log of every value they changed, once the record is
  // written. Null: no log (tasks of other kinds keep none).
  void SetChangeLog(IChangeLog *log) { changeLog_ = log; }

private:
  void CheckInvariants() const;
  void BindFields();
  bool AppendBlankRecord(const TReportRecordKey &key);
  void WriteCells();
  TReportRecordKey EffectiveKey(const TReportRecordKey &key) const;

  TReport &report_;
  TReportTableOptions options_;
  TRpDataset table_;
  std::vector<xbase::Field4 *> cellFields_; // parallel to report_.DataCells
  IChangeLog *changeLog_ = nullptr;

  std::vector<TCellChange> ChangedCells();
};

} // namespace taskmodel
