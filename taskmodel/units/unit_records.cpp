/*
 * Finds, copies, deletes and recodes the records of a unit by their padded keys. Searches first
 * collect record numbers, and the changes then go to those numbers, so writing cannot disturb an
 * index walk. All code and parent changes pass through one plan: the callers list every edit with
 * its old value, and ApplyRecodePlan locks, writes the journal if a folder is given, writes the
 * values and undoes them on failure. Deleting and copying work directly on the tables, outside
 * that plan.
 */
#include "taskmodel/units/unit_records.h"

#include <algorithm>
#include <set>

#include "common/tables/xbase_field_write.h"
#include "common/text/text_routines.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/engine_error.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/text/period_codes.h"

namespace taskmodel {

namespace unit_records_detail {

// The unit key of the table's current record.
std::string CurrentUnitKey(TRpDataset &table, int width) {
  return MakeUnitKey(table.GetFieldText(BbqField), table.GetFieldText(UnitIdField),
                     table.GetFieldText(BtypeField), width);
}

// The distinct BBQ values of the table in key order (record order without
// "MainIndex"), blanks left out; a walk of the records asks `progress`
// whether to stop.
std::vector<std::string> DistinctBbqs(TRpDataset &table, lib::IProgress *progress = nullptr) {
  if (!table.FieldByName(BbqField))
    throw rtl::Exception(NoBbqFieldText);
  std::vector<std::string> codes;
  xbase::Index4 *index = table.Handle()->Index();
  xbase::Tag4 *tag = index ? index->Tag(MainIndexTag) : nullptr;
  // Since the tag's key begins with BBQ, its first eight characters are the period, and one entry
  // per prefix is enough: three periods of 5000 units give three entries. A tag that starts with
  // another field cannot be used this way and falls through to the record walk.
  if (tag && gbk::SameText(tag->Expression().substr(0, 3), BbqField)) {
    std::vector<xbase::TKeyPrefixFirst> firsts;
    xbase::CheckEngineResult(table.Engine(), index->FirstRecordsByPrefix(*tag, 8, firsts));
    for (const xbase::TKeyPrefixFirst &first : firsts) {
      std::string code = rtl::Trim(first.prefix);
      if (!code.empty())
        codes.push_back(code);
    }
    return codes;
  }
  std::set<std::string> seen;
  TRpPositionScope keep(table, std::string());
  for (table.First(); !table.Eof(); table.Next()) {
    if (progress)
      progress->CheckCancel();
    std::string code = rtl::Trim(table.GetFieldText(BbqField));
    // The set keeps out repeats, as records in their stored order can return to a period at any
    // time.
    if (!code.empty() && seen.insert(code).second)
      codes.push_back(code);
  }
  // Sorting gives the walk the same ascending order as the index path.
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Needs "TreeIndex" selected by the caller and leaves the table moved. It adds a child before that
// child's own children: with A (type "9") and B under the unit, and C under A, the order is A, C,
// B.
void ChildRecords(TRpDataset &unitTable, std::string_view bbq, std::string_view unitId,
                  bool recurse, int width, std::set<std::string> &visited,
                  std::vector<long> &records) {
  // Marked before the walk, so a loop in the tree ends. If A lies under R and R under A, the
  // record of R is still listed as a child of A, but its children are not walked again.
  visited.insert(std::string(unitId));
  // Period and parent code are padded to fixed widths, as in the index: with a width of 18 the key
  // has 26 characters, and a code "12" cannot match "123".
  const std::string key =
      common::PadRightText(bbq, 8, ' ') + common::PadRightText(unitId, width, ' ');
  if (!unitTable.Seek(key))
    return;
  for (;;) {
    const std::string id = unitTable.GetFieldText(UnitIdField);
    if (common::PadRightText(unitTable.GetFieldText(BbqField), 8, ' ') +
            common::PadRightText(unitTable.GetFieldText(UpidField), width, ' ') !=
        key)
      break;
    const long recNo = unitTable.RecNo();
    records.push_back(recNo);
    if (recurse && unitTable.GetFieldText(BtypeField) == "9" && !visited.count(id)) {
      ChildRecords(unitTable, bbq, id, recurse, width, visited, records);
      // The nested walk has moved the table, so it returns to this child before Next looks for the
      // sibling.
      unitTable.GotoBookmark(recNo);
    }
    if (!unitTable.Next())
      break;
  }
}

// One field value to change, with the value it had.
struct TRecodeEdit {
  long RecNo;
  std::string Field;
  std::string OldValue;
  std::string NewValue;
};

// Written tells how many edits, counted from the front, have reached the table; the undo takes
// back exactly those.
struct TRecodeTable {
  TRpDataset *Table;
  std::vector<TRecodeEdit> Edits;
  std::size_t Written = 0;
};

// Gives each table one entry, so a table that is in both lists of a recode is written once and
// reported once. The reference is good only until the next call, because growing the plan can move
// its entries.
TRecodeTable &RecodeEntry(std::vector<TRecodeTable> &plan, TRpDataset *table) {
  for (TRecodeTable &entry : plan)
    if (entry.Table == table)
      return entry;
  plan.push_back({table, {}, 0});
  return plan.back();
}

void WriteField(TRpDataset &table, long recNo, const std::string &field, const std::string &value) {
  table.GotoBookmark(recNo);
  WriteFieldText(table, field, value);
  // Flushing each value makes an error show at the value that caused it, before the caller counts
  // it as written.
  xbase::CheckEngineResult(table.Engine(), table.Handle()->FlushRecord());
}

// Locks every record of the plan, or changes nothing; then writes the new
// values, putting back every value already written when anything fails
// (or `onTableDone` raises). The number of values written.
int ApplyRecodePlan(std::vector<TRecodeTable> &plan,
                    const std::function<void(TRpDataset &)> &onTableDone,
                    const std::string &journalFolder = std::string()) {
  // Every record locked, or nothing changes. Locks are held together.
  std::vector<std::unique_ptr<TScopedValue<xbase::TAutoUnlock>>> unlockModes;
  std::vector<xbase::Code4 *> engines;
  // The mode is saved once per engine. A second scope on the same engine would remember auNone as
  // the old mode and could leave it set afterwards. With automatic unlocking on, taking one lock
  // could release those taken before.
  for (TRecodeTable &entry : plan)
    if (std::find(engines.begin(), engines.end(), &entry.Table->Engine()) == engines.end()) {
      engines.push_back(&entry.Table->Engine());
      unlockModes.push_back(std::make_unique<TScopedValue<xbase::TAutoUnlock>>(
          entry.Table->Engine().AutoUnlock, xbase::TAutoUnlock::auNone));
    }
  auto unlockAll = [&] {
    for (TRecodeTable &entry : plan)
      entry.Table->Handle()->Unlock();
  };
  for (TRecodeTable &entry : plan)
    for (const TRecodeEdit &edit : entry.Edits) {
      const int rc = entry.Table->Handle()->LockRecord(edit.RecNo);
      // A negative code is an engine error, a positive one means the record could not be locked.
      // Either way the locks taken so far are given up before the exception.
      if (rc != 0) {
        unlockAll();
        if (rc < 0)
          xbase::RaiseEngineError(entry.Table->Engine(), rc);
        throw rtl::Exception("Record " + std::to_string(edit.RecNo) +
                             " is locked by another user: " + entry.Table->TableName);
      }
    }

  // The journal goes first: a program stopped from here on leaves it for
  // the next opening of the task, which puts the old values back.
  std::unique_ptr<TRecodeJournal> journal;
  if (!journalFolder.empty()) {
    std::vector<TRecodeJournalEdit> edits;
    for (const TRecodeTable &entry : plan)
      for (const TRecodeEdit &edit : entry.Edits)
        edits.push_back(
            {entry.Table->FileName(), edit.RecNo, edit.Field, edit.OldValue, edit.NewValue});
    // No value has been written yet, so when the journal cannot be made only the locks have to be
    // released.
    try {
      journal = std::make_unique<TRecodeJournal>(journalFolder, edits);
    } catch (...) {
      unlockAll();
      throw;
    }
  }

  // The new values, put back on any failure.
  std::vector<std::unique_ptr<TRpPositionScope>> positions;
  for (TRecodeTable &entry : plan)
    positions.push_back(std::make_unique<TRpPositionScope>(*entry.Table));
  int changed = 0;
  try {
    for (TRecodeTable &entry : plan) {
      for (const TRecodeEdit &edit : entry.Edits) {
        WriteField(*entry.Table, edit.RecNo, edit.Field, edit.NewValue);
        ++entry.Written;
        ++changed;
      }
      // Called inside the try block: an exception from it, such as a cancel, undoes this table and
      // those done before it.
      if (onTableDone)
        onTableDone(*entry.Table);
    }
  } catch (...) {
    // A value that failed to reach the table must not be written later.
    for (TRecodeTable &entry : plan)
      entry.Table->Handle()->Refresh();
    bool undone = true;
    for (auto entry = plan.rbegin(); entry != plan.rend(); ++entry)
      for (std::size_t i = entry->Written; i-- > 0;) {
        const TRecodeEdit &edit = entry->Edits[i];
        // Undo goes on past a failure so that as much as can be is put back;
        // what could not be stays in the journal for the next opening.
        try {
          WriteField(*entry->Table, edit.RecNo, edit.Field, edit.OldValue);
        } catch (...) {
          undone = false;
        }
      }
    if (journal && undone)
      journal->Finish();
    unlockAll();
    throw;
  }
  // The journal ends before the locks do, so no other program can change a record while the
  // journal could still put an old value back.
  if (journal)
    journal->Finish();
  unlockAll();
  // Counts values, so a record with two changed fields counts twice.
  return changed;
}

} // namespace unit_records_detail

using namespace unit_records_detail;

std::vector<long> UnitRecordNumbers(TRpDataset &table, std::string_view bbq,
                                    std::string_view unitId, std::string_view btype, int width) {
  std::vector<long> records;
  if (!table.Active())
    return records;
  TRpPositionScope keep(table, MainIndexTag);
  const std::string key = MakeUnitKey(bbq, unitId, btype, width);
  if (!table.Seek(key))
    return records;
  // Equal keys lie next to each other in the index, so the first different key ends the walk. The
  // numbers are returned as a list so that callers can delete or move the table freely.
  do {
    if (CurrentUnitKey(table, width) != key)
      break;
    records.push_back(table.RecNo());
  } while (table.Next());
  return records;
}

bool SeekUnitKeyInTable(TRpDataset &table, std::string_view bbq, std::string_view unitId,
                        std::string_view btype, int unitCodeWidth) {
  if (!table.Active())
    return false;
  // A tag already selected is kept, whichever it is, so the caller must have "MainIndex" selected
  // for the key to fit. The position is not put back, as callers read the record found.
  if (table.TagName().empty())
    table.SetTag(MainIndexTag);
  return table.Seek(MakeUnitKey(bbq, unitId, btype, unitCodeWidth));
}

void CollectChildUnitRecords(TRpDataset &unitTable, std::string_view bbq, std::string_view unitId,
                             bool recurse, int unitCodeWidth, std::vector<long> &records) {
  if (!unitTable.Active())
    return;
  TRpPositionScope keep(unitTable, TreeIndexTag);
  std::set<std::string> visited;
  ChildRecords(unitTable, bbq, unitId, recurse, unitCodeWidth, visited, records);
}

std::vector<std::string> TablePeriodCodes(TRpDataset &table) {
  return DistinctBbqs(table);
}

void CollectTablePeriods(TRpDataset &table, int bbqKind, rtl::TStringList &list,
                         lib::IProgress *progress) {
  if (progress)
    progress->SetMessage(CollectingPeriodsText);
  const std::vector<std::string> codes = DistinctBbqs(table, progress);
  if (progress)
    progress->SetRange(0, static_cast<int32_t>(codes.size()), 1, 0);
  // New codes wait here until the loop is over, because a cancel inside it must not leave half of
  // them in the list.
  std::vector<std::string> found;
  for (const std::string &code : codes) {
    if (progress)
      progress->CheckCancel();
    if (IsValidBbq(code, bbqKind) && list.IndexOf(code) < 0 &&
        std::find(found.begin(), found.end(), code) == found.end())
      found.push_back(code);
    if (progress)
      progress->Step(0);
  }
  for (const std::string &code : found)
    list.Add(code);
}

int DeleteUnitRecords(TRpDataset &table, std::string_view bbq, std::string_view unitId,
                      std::string_view btype, int unitCodeWidth,
                      const std::function<void(TRpDataset &)> &beforeDelete) {
  // The numbers are taken before the first deletion and stay valid, as deleting an xBase record
  // only marks it.
  const std::vector<long> records = UnitRecordNumbers(table, bbq, unitId, btype, unitCodeWidth);
  if (records.empty())
    return 0;
  TRpPositionScope keep(table);
  try {
    for (long recNo : records) {
      table.GotoBookmark(recNo);
      if (beforeDelete)
        beforeDelete(table);
      table.Delete();
      table.Flush();
    }
  } catch (...) {
    table.Handle()->Unlock();
    throw;
  }
  table.Unlock();
  return static_cast<int>(records.size());
}

void CopyUnitRecordToDataSet(const TReport &report, TRpDataset &source, TRpDataset &target,
                             const TReportRecordKey &key, int unitCodeWidth) {
  if (report.IsAnalysisReport() || !source.Active() || !target.Active())
    return;
  const std::vector<long> rows =
      UnitRecordNumbers(source, key.Bbq, key.UnitId, key.Btype, unitCodeWidth);
  TRpPositionScope keepSource(source);
  // Row tables are replaced as a whole because their number of rows may differ: five target rows
  // and three source rows end as three. Without source rows the loop does nothing and only the
  // deletion remains.
  if (rows.empty() || report.IsPlanar()) {
    DeleteUnitRecords(target, key.Bbq, key.UnitId, key.Btype, unitCodeWidth);
    for (long recNo : rows) {
      source.GotoBookmark(recNo);
      target.BeginAppend();
      CopyRecordFields(*target.Handle(), *source.Handle());
      target.Post();
    }
    return;
  }
  // From here on the source has at least one row, and a fixed report uses just the first.
  source.GotoBookmark(rows.front());
  const std::vector<long> existing =
      UnitRecordNumbers(target, key.Bbq, key.UnitId, key.Btype, unitCodeWidth);
  if (existing.empty()) {
    target.BeginAppend();
    CopyRecordFields(*target.Handle(), *source.Handle());
    target.Post();
    return;
  }
  target.GotoBookmark(existing.front());
  // The existing record is rewritten in place, so it keeps its record number.
  RewriteCurrentRecord(target, [&] { CopyRecordFields(*target.Handle(), *source.Handle()); });
}

std::vector<std::unique_ptr<TRpDataset>> OpenTablesOfAllDataSets(xbase::Code4 &engine,
                                                                 const std::string &dataRoot,
                                                                 const std::string &tableName) {
  std::vector<std::unique_ptr<TRpDataset>> tables;
  auto entries = fs::ListDir(dataRoot);
  // A folder that cannot be listed gives an empty result, not an error.
  if (!entries)
    return tables;
  for (const fs::DirEntry &entry : *entries) {
    // The root is joined without a separator, so it must end in one already.
    const std::string path = dataRoot + entry.name + "\\" + tableName + ".dbf";
    if (!entry.isDirectory || !fs::FileExists(path))
      continue;
    auto table = std::make_unique<TRpDataset>(engine);
    table->OpenFile(path);
    // A table without the tag is returned all the same, with no tag selected here.
    if (table->Handle()->Index() && table->Handle()->Index()->Tag(MainIndexTag))
      table->SetTag(MainIndexTag);
    tables.push_back(std::move(table));
  }
  return tables;
}

int RecodeUnitInTables(const std::vector<TRpDataset *> &tables,
                       const std::vector<TRpDataset *> &unitTables, const TUnitRecode &change) {
  const int width = change.UnitCodeWidth;
  const bool recoding = change.OldId != change.NewId;
  std::vector<TRecodeTable> plan;
  // With no periods given, each table supplies its own, so tables that hold different periods are
  // all covered.
  auto periodsOf = [&](TRpDataset &table) {
    return change.Periods.empty() ? DistinctBbqs(table) : change.Periods;
  };
  // Every value to change, and the new key checked against each table.
  for (TRpDataset *table : tables) {
    // With equal codes this loop plans nothing, and only the unit fields further down can change.
    if (!recoding || !table || !table->Active())
      continue;
    TRecodeTable &entry = RecodeEntry(plan, table);
    for (const std::string &bbq : periodsOf(*table)) {
      const std::vector<long> records =
          UnitRecordNumbers(*table, bbq, change.OldId, change.Btype, width);
      if (records.empty())
        continue;
      // Checked while planning, before anything is locked or written, so the exception leaves all
      // tables as they were. A period without records of the old code is not checked, since
      // nothing would change there.
      if (!UnitRecordNumbers(*table, bbq, change.NewId, change.Btype, width).empty())
        throw rtl::Exception(BbqCaption(bbq, change.BbqKind) + "中" + change.NewId +
                             UnitExistsText);
      for (long recNo : records)
        entry.Edits.push_back({recNo, UnitIdField, change.OldId, change.NewId});
    }
  }
  for (TRpDataset *table : unitTables) {
    if (!table || !table->Active() || !table->FieldByName(UpidField))
      continue;
    TRecodeTable &entry = RecodeEntry(plan, table);
    for (const std::string &bbq : periodsOf(*table)) {
      // The old code still finds the records here, because the edits of the first loop are only
      // planned so far.
      const std::vector<long> own =
          UnitRecordNumbers(*table, bbq, change.OldId, change.Btype, width);
      for (long recNo : own)
        for (const auto &[field, value] : change.UnitFields)
          if (table->FieldByName(field)) {
            TRpPositionScope keep(*table);
            table->GotoBookmark(recNo);
            // The present value is read now, as the undo and the journal need it later.
            entry.Edits.push_back({recNo, field, table->GetFieldText(field), value});
          }
      // Children follow their unit, never a code the period has no unit
      // of (of this type): that would leave them under a parent nobody has.
      if (!recoding || own.empty())
        continue;
      std::vector<long> children;
      // Only direct children hold the old code as their parent. If C lies under the unit and D
      // under C, C gets the new parent code and D stays as it is.
      CollectChildUnitRecords(*table, bbq, change.OldId, false, width, children);
      for (long recNo : children)
        entry.Edits.push_back({recNo, UpidField, change.OldId, change.NewId});
    }
  }

  // One record of the unit in each of two periods, with three children in each, gives 2 code edits
  // and 6 parent edits, so 8 is returned.
  return ApplyRecodePlan(plan, change.OnTableDone, change.JournalFolder);
}

namespace {

// UPID of the records to the parent code; a record of type "0" takes
// `ownParent` when the code is "--".
int SetParentOfRecords(TRpDataset &unitTable, const std::vector<long> &records,
                       const std::string &parent, const std::string &ownParent) {
  std::vector<TRecodeTable> plan;
  TRecodeTable &entry = RecodeEntry(plan, &unitTable);
  {
    TRpPositionScope keep(unitTable);
    for (long recNo : records) {
      unitTable.GotoBookmark(recNo);
      // With parent "--" and ownParent "A1", a record of type "0" gets "A1" and one of type "9"
      // gets "--". With any other parent all records get that parent.
      const bool own = parent == "--" && unitTable.GetFieldText(BtypeField) == "0";
      entry.Edits.push_back(
          {recNo, UpidField, unitTable.GetFieldText(UpidField), own ? ownParent : parent});
    }
  }
  TRpPositionScope keep(unitTable);
  // No folder is passed, so there is no journal: a failure is undone here, but a killed program
  // leaves nothing to roll back from.
  return ApplyRecodePlan(plan, {});
}

} // namespace

int SetParentCode(TRpDataset &unitTable, std::string_view bbq, std::string_view unitId,
                  const std::string &parent, const std::string &ownParent, int unitCodeWidth) {
  if (!unitTable.Active() || !unitTable.FieldByName(UpidField))
    return 0;
  std::vector<long> records;
  {
    TRpPositionScope keep(unitTable, MainIndexTag);
    // The key stops before the record type, so the records of every type of this unit match.
    const std::string prefix =
        common::PadRightText(bbq, 8, ' ') + common::PadRightText(unitId, unitCodeWidth, ' ');
    for (bool on = unitTable.Seek(prefix);
         on && !unitTable.Eof() &&
         common::PadRightText(unitTable.GetFieldText(BbqField), 8, ' ') +
                 common::PadRightText(unitTable.GetFieldText(UnitIdField), unitCodeWidth, ' ') ==
             prefix;
         on = unitTable.Next())
      records.push_back(unitTable.RecNo());
  }
  return SetParentOfRecords(unitTable, records, parent, ownParent);
}

int SetParentCodeByTree(TRpDataset &unitTable, std::string_view bbq, std::string_view unitId,
                        const std::string &parent, const std::string &ownParent,
                        int unitCodeWidth) {
  if (!unitTable.Active() || !unitTable.FieldByName(UpidField))
    return 0;
  std::vector<long> children;
  // Collected in full before writing: a new UPID moves the record within "TreeIndex", and a walk
  // that wrote as it went would lose its place.
  CollectChildUnitRecords(unitTable, bbq, unitId, false, unitCodeWidth, children);
  return SetParentOfRecords(unitTable, children, parent, ownParent);
}

} // namespace taskmodel
