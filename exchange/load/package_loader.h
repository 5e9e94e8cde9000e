// The record-level loader of received data packages: which files are
// packages and which task, unit and period a package belongs to, before
// anything of it is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <memory>

#include "exchange/load/unit_key_bounds.h"
#include "exchange/packages/package10.h"

namespace exchange {
class ITask;
class IRpReport;
struct TRpDataCellInfo;
} // namespace exchange

namespace lib {
class IProgress;
}

namespace exchange::load {

class TPackageLines;
class TTxtLoader;
class TStoreBatch;

// What a package names before it is loaded.
struct TPackageIdentity {
  std::string Guid;
  std::string MajorVersion;
  std::string Caption;
  std::string UserId;
  std::string UserName;
  std::string Bbq;
  std::string StructureHash; // empty for text packages and ".WDT"
  std::string HeadLine;      // empty for text packages
};

// The file name without its folder, upper-cased, and whether it ends in
// the (upper-case) extension.
std::string UpperFileName(const std::string &fileName);
bool NameEndsWith(const std::string &name, std::string_view tail);

// The name mask of a task's tax text files, by the task's kind letters.
std::string TaxTextFileMask(const std::string &taskTag);

// The load host's checks of one unit. Each may change the unit's texts
// and answers true to accept it.
struct TLoadUnit {
  std::string Bbq, UserId, BType, UpId, UserName;
};
class ILoadDataStandardProc {
public:
  virtual ~ILoadDataStandardProc() = default;
  virtual bool AskOverwriteUnit(TLoadUnit &unit) = 0;
  virtual bool CheckUnitInList(TLoadUnit &unit) = 0;
  virtual bool AskOtherBbq(TLoadUnit &unit) = 0;
  // A unit the loader refused: its key or a value cannot be stored as sent.
  // `why` names the unit, and the report and cell where a value failed.
  virtual void UnitRefused(const TLoadUnit &unit, const std::string &why) {
    (void)unit;
    (void)why;
  }
};

// Called for every value about to be stored; it may change the value or
// set `skip` to leave the cell as it is.
using TLoadCellEvent =
    std::function<void(const TLoadUnit &unit, const std::string &report,
                       const std::string &cellName, int cellIndex, std::string &value, bool &skip)>;

// Answers of a question: the button pressed (1 = the first), 0 when the box
// was closed; `dontAskAgain` set when its check box was ticked.
using TLoadAskEvent = std::function<int(
    const std::string &question, const std::vector<std::string> &buttons, bool &dontAskAgain)>;

class TDefaultCustomLoadData {
public:
  TDefaultCustomLoadData();
  virtual ~TDefaultCustomLoadData();

  // The own task; it also becomes the target task. Null clears the own
  // task only.
  void SetTask(ITask *task);
  ITask *TargetTask() const { return target_; }

  virtual bool IsPackageFile(const std::string &fileName);
  // False for a text package without an own task; raises "this is not a
  // valid package." for a file that is none.
  virtual bool IdentifyFile(const std::string &fileName, TPackageIdentity &identity);

  void SetStandardProc(ILoadDataStandardProc *proc) { standard_ = proc; }
  void SetCellCallback(TLoadCellEvent callback) { onCell_ = std::move(callback); }
  // Sets the target task and reads its options again; `goOn` false when
  // the package is to be passed over. `submitDate` is the file's time in
  // seconds since 1970 (0: none). At the top level a tax package of a
  // province-level unit whose units are held already asks whether the
  // national and local data are merged; "终止" raises an empty message.
  void BeginPackage(const std::string &fileName, ITask *target, bool &goOn,
                    std::int64_t submitDate = 0);
  // The whole package is read and checked before anything is stored: a
  // package that fails leaves the tables as they were. Raises the reason.
  virtual bool LoadFile(lib::IProgress *progress, const std::string &fileName);
  virtual bool CheckUnit(TLoadUnit &unit);

  // Storing: one unit after another, its fixed records and its rows. A new
  // unit's record is appended at once, with its parent; with `late` (a
  // reader whose unit report goes through BeginReport) it is appended when
  // its unit report begins, or at EndUnit without one, and written once,
  // with the report's values and the unit's marks.
  void BeginUnit(TLoadUnit &unit, bool late = false);
  void BeginReport(IRpReport &report);
  // The report's record appended at BeginReport is written, with its values.
  void EndReport(IRpReport &report);
  void AppendRow(IRpReport &report);
  void SetRowTags(IRpReport &report, const std::string &option, const std::string &total,
                  const std::string &check);
  bool IsReportIncluded(IRpReport &report);
  void EndUnit();
  void Synchronise(bool success);
  bool UnitAccepted() const { return accepted_ && storing_; }
  // While the store pass holds its tables: false when the unit table
  // (`units`, the target's unit report) cannot hold the unit's record
  // (unit_key_bounds.h), so a question about a held unit needs no seek.
  // True when it may, and outside the store pass.
  bool UnitTableMayHold(IRpReportData &units, const TLoadUnit &unit);
  bool NewRecord() const { return newRecord_; }
  int UnitsWritten() const { return static_cast<int>(recordNumbers_.size()); }

  const packages::TDataPackageHeader &Header() const { return header_; }
  // The units of the last package refused since a key or value could not be
  // stored as sent, each with its reason; the package's other units load.
  const std::vector<std::string> &RefusedUnits() const { return refusedUnits_; }

  // Questions of the loader (the change log); without it a question
  // counts as closed.
  TLoadAskEvent Ask;
  // The text reader stores empty values into the unit report too.
  bool StoreEmptyValues = false;
  // A data-set import of the load-data wizard runs: a unit outside the own
  // subtree is taken only below a summary unit the task holds.
  bool DataSetImport = false;
  // How far a package body may inflate while it is read.
  std::int64_t MaxInflatedSize = std::int64_t{1} << 30;

protected:
  friend class TTxtLoader;
  struct TColumns;
  enum TMergeMode { mmAppend, mmMerge, mmIgnore };
  void ReadTaskOptions();
  // Runs `read` twice, first only checking, then storing; a re-reported
  // unit's old records go between the two when `overwriteAll` says so.
  bool LoadChecked(const std::function<void()> &read, const std::function<bool()> &overwriteAll);
  // Holds every table the store pass may write (store_batch.h).
  void HoldStoreTables(TStoreBatch &batch);
  void ReadPackage(rtl::TStream &file);
  void ReadStructure(TPackageLines &lines);
  void ReadData(TPackageLines &lines);
  void ReadUnit(TPackageLines &lines, const std::string &head);
  struct TBlockHead {
    std::string name;          // the line's "reportName" ("" none)
    TColumns *entry = nullptr; // the structure's entry of that name
  };
  const TBlockHead &HeadOf(const std::string &line);
  TColumns *StructureEntry(const std::string &reportName);
  // Forgets the heads kept for the structure that was.
  void StructureChanged();
  std::unordered_map<std::string, TBlockHead> heads_; // by line
  TBlockHead noHead_;                                 // of a line without "="
  void ReadReportRows(TPackageLines &lines, TColumns &entry);
  void WriteRowValues(TColumns &entry, const std::string &text);
  // The values of one row, split; they may be changed on their way.
  void WriteRowFields(TColumns &entry, std::vector<std::string> &fields);
  std::vector<std::string> rowFields_; // the row being read, kept for its room
  std::vector<int> writeCells_;        // the cells of a row written whole
  std::string recordText_;             // a fixed report's lines, kept for their room
  void ReadMessage(TPackageLines &lines);
  void ReadDataLog(TPackageLines &lines);
  void NoteDeletedFrom(IRpReport &report);
  void PackDeletedTables();
  void Idle();
  bool TopLevel() const;
  std::string ShortenedName(const TLoadUnit &unit) const;
  TMergeMode AskMerge();
  void CopyUnitToSet(const TLoadUnit &unit, const std::string &dataSet);
  void AppendUnitWhenMissing(const std::string &dataSet, const TLoadUnit &unit);

  ITask *own_ = nullptr;
  ITask *target_ = nullptr;
  ILoadDataStandardProc *standard_ = nullptr;
  lib::IProgress *progress_ = nullptr;
  TLoadCellEvent onCell_;
  packages::TDataPackageHeader header_;
  std::string fileName_;

  // Options of the target task.
  bool sdms_ = false, sddq_ = false, summaryInstall_ = false;
  std::string ownUserId_;
  IRpReport *unitReport_ = nullptr;

  // The package being read; `storing_` is off while it is only checked.
  bool storing_ = false;
  bool reReport_ = false;       // the package replaces a summary unit's old data
  bool reReportByHead_ = false; // only when the head says OverwriteAll
  int reloadKinds_ = 0;         // the tax kinds a merge replaces
  int taxKind_ = 0;
  std::int64_t submitDate_ = 0;
  int dateCell_ = -1;
  // The national/local merge question's remembered answer.
  TMergeMode mergeMode_ = mmAppend;
  bool mergeDontAsk_ = false;
  std::map<std::string, std::unique_ptr<TColumns>> structure_;
  bool structureRead_ = false;
  bool hasDataLog_ = false;           // the package carries a change log
  TStoreBatch *storeBatch_ = nullptr; // the store pass's tables, while it runs
  // The reports whose tables the store pass deleted records from: packed
  // once when the package's data was stored.
  std::vector<IRpReport *> deletedFrom_;
  std::vector<int> recordNumbers_;
  // The keys of the units written, for the copy into a tax data set (the
  // record numbers no longer hold once the tables were packed).
  std::vector<TLoadUnit> written_;
  int taxCell_ = -1, taxWidth_ = 0;
  int logAnswer_ = 0;
  bool logDontAsk_ = false;

  std::unique_ptr<TTxtLoader> text_; // made for the first text package

  // The check pass: the unit being read, and why each unit whose key or
  // values cannot be stored is refused (by its key).
  void CheckUnitKey(const TLoadUnit &unit);
  void CheckValue(const std::string &report, const TRpDataCellInfo &info, const std::string &value);
  TLoadUnit checked_;
  std::map<std::string, std::string> unitFaults_;
  std::vector<std::string> refusedUnits_;

  // The unit being stored, and its record in the unit report (0: none).
  TLoadUnit unit_;
  long unitRecNo_ = 0;
  bool accepted_ = false, existed_ = false, writeName_ = true, newRecord_ = false;
  // The task option that leaves hidden reports out, read once a load.
  bool ignoreInvisible_ = false;
  // Which unit keys the tables lack, so the store pass seeks only where a
  // unit's records may be.
  TUnitKeyBounds keyBounds_;
  // The record appended and left open for its values (null: none): written
  // once, when its report or row ends, or before the loader reaches any
  // other record.
  IRpReportData *openData_ = nullptr;
  std::string openKey_;
  void OpenRecord(IRpReportData &data, const std::string &unitKey);
  // The same for a unit as given, with the name the record takes.
  void OpenRecord(IRpReportData &data, const std::string &unitKey, const std::string &bbq,
                  const std::string &userId, const std::string &btype, const std::string &userName);
  void PostOpenRecord();
  // A new unit's record: not appended yet (`unitLate_`), open for the unit
  // report's values (`unitOpen_`), written with the unit's marks
  // (`unitMarked_`, until the unit report's record is reached again).
  bool unitLate_ = false, unitOpen_ = false, unitMarked_ = false;
  void OpenUnitRecord(IRpReportData &units);
  // What a stored unit's record says of its load: its name, loaded mark,
  // tax kinds, submission date and check tag, and the check flag of a
  // package that carries one.
  void MarkUnitRecord(IRpReportData &units);
  // The unit's check flag from its package (-1: the package has none), and
  // whether the unit's record took it with its marks.
  int checkFlag_ = -1;
  bool flagged_ = false;
  int keyWidth_ = 0; // the task's unit-code width in keys
  std::string UnitKey() const;
  std::string unitKey_; // UnitKey() of the accepted unit being stored
  std::string taxText_;
};

// The loader the system makes: also network-submit packages (".WDT").
// Its store pass appends a ".WDT" package's records as it appends a ".PAT"
// package's (the reader's IBulkAppend).
class TSombrinLoadData : public TDefaultCustomLoadData, private packages::IBulkAppend {
public:
  bool IsPackageFile(const std::string &fileName) override;
  bool IdentifyFile(const std::string &fileName, TPackageIdentity &identity) override;
  // A ".WDT" package is read whole and checked before anything of it is
  // stored, as a ".PAT" one.
  bool LoadFile(lib::IProgress *progress, const std::string &fileName) override;

private:
  void ReadPackage30(const std::string &fileName, std::string &headText);
  bool MayHold(IRpReportData &data, const packages::TPackageUnit &unit) override;
  void Open(IRpReportData &data, const packages::TPackageUnit &unit,
            const std::string &userName) override;
  void Post() override { PostOpenRecord(); }
  void UnitStored(const packages::TPackageUnit &unit, bool checked) override;
  // The unit key of the unit whose records are stored.
  const std::string &KeyOf(const packages::TPackageUnit &unit);
  // The unit report's record of a new unit was opened for the block being
  // stored (not found): it took its marks as it was written.
  bool unitOpened_ = false;
  packages::TPackageUnit keyUnit_;
  int keyUnitWidth_ = -1;
  std::string keyOfUnit_;
};

} // namespace exchange::load
