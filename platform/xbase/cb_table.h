// The table component over one engine table: what the report table and the
// other table classes of the system derive from. It opens the file named by
// TableName with the engine's settings, moves only over valid records (not
// deleted when SkipDeleted, accepted by the record-filter event), starts and
// ends appends, locks before deleting, and turns engine failures into
// exceptions carrying the engine's text (the pending code is then cleared).
//
// Life cycle: created closed; Open (or CreateTable) makes it active; Close
// writes what is pending and releases the table. Re-opening gives a new
// engine table, so field handles taken before must not be kept.
//
// Invariants, checked (SYS_ASSERT) when a public operation that changes
// the component returns normally:
// - the batch depth is never negative, and zero while the table is closed;
// - an open table belongs to this component's engine and is in its list
//   of open tables (so the engine's automatic unlock reaches it);
// - a kept copy (armed or taken) exists only inside a batch: EndBatch and
//   RollBackBatch leave none behind;
// - First, Last and Next leave the table at an end or on a record that is
//   not deleted while SkipDeleted is set.
#pragma once

#include "platform/xbase/data4.h"
#include "platform/xbase/index4.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xbase {

class TCBTable {
public:
  explicit TCBTable(Code4 &engine);
  virtual ~TCBTable();
  TCBTable(const TCBTable &) = delete;
  TCBTable &operator=(const TCBTable &) = delete;

  std::string TableName; // the .dbf file, as the system names it
  bool Exclusive = false;
  bool ReadOnly = false;
  bool SkipDeleted = true;         // deleted records fail the validity test
  std::vector<FieldDef> FieldDefs; // layout for CreateTable
  std::vector<TagDef> TagDefs;     // production index tags for CreateTable
  // Record-filter event: false rejects the current record.
  std::function<bool(TCBTable &)> OnFilterRecord;

  virtual void Open();
  virtual void Close();
  // Ends an append (the new record is written); otherwise nothing.
  virtual void Post();
  // Creates TableName from FieldDefs and opens it.
  void CreateTable();

  bool Active() const { return data_ != nullptr; }
  Data4 *Handle() const { return data_.get(); }
  Code4 &Engine() const { return *engine_; }

  // Positioning over valid records.
  void First();
  void Last();
  // Steps to the next valid record; false at the end.
  bool Next();
  // Steps in dir (+1 / -1) from the current record while it is not valid;
  // false when the end (or the beginning) was reached instead.
  bool FilterStep(int dir);
  bool IsValidRecord();
  // Raw one-record step; r4eof / r4bof at the ends.
  int SkipRaw(long n);
  // Asked with every record a walk reaches: kept in line.
  bool Eof() const { return !data_ || data_->Eof(); }
  bool Bof() const;
  long RecNo() const { return data_ ? data_->RecNo() : -1; }
  long RecordCount() const;
  // The count last seen, read from no file (see Data4::KnownRecCount).
  long KnownRecordCount() const { return data_ ? data_->KnownRecCount() : 0; }
  // Goes to a record number kept as a bookmark; false when there is none.
  bool GotoBookmark(long recNo);
  // The same with the record's image from a listing (RecordsByPrefix),
  // taken while the table is as listed (Data4::GoListed).
  bool GotoListed(long recNo, std::string_view image, const TListedState &listed);
  void GoEof();

  // Editing.
  void AppendStart(bool blank = true, bool useMemoEntries = false);
  // A new record, blank and with every nullable field null.
  void AppendNullStart();
  bool Appending() const { return data_ && data_->Appending(); }
  bool Modified() const;
  void Delete();
  void RecordLock();
  // Release the locks / write what is pending; while a batch holds the
  // table both only write the record, and the batch keeps the rest.
  void Unlock();
  void Flush();
  // A batch: locks the whole table, so that its writes reach the index
  // (and the table is synced) once, when EndBatch ends it. False, changing
  // nothing, when another opener holds a lock in the table. An engine-wide
  // unlock (Code4's auto unlock) ends the lock early; the writes then go
  // one by one again.
  bool BeginBatch();
  void EndBatch();
  // Batches nest: only the outermost EndBatch ends one. A kept batch also
  // copies the table's files into the folder (the caller's, one per
  // table): RollBackBatch puts them back as they were when it began and
  // ends the batch; EndBatch drops the copy. A kept batch needs the lock
  // for its whole length: the engine must not unlock all on a new lock
  // meanwhile (Code4::AutoUnlock).
  bool BeginKeptBatch(const std::string &folder);
  void RollBackBatch();
  void Refresh();

  // Tags of the production index. SetTag selects by name (any case; empty
  // for record order) and returns the previous tag's name; a name the
  // table lacks raises the engine's tag error.
  std::string SetTag(const std::string &name);
  std::string TagName() const;
  // Limits moves in the selected tag to keys from low to high.
  void SetScope(const std::string &low, const std::string &high);
  // The selected tag's scope (low, high); empty without one.
  std::pair<std::string, std::string> Scope() const;
  // Seek on the selected tag: true when a key starting with key was found.
  bool Seek(const std::string &key);
  bool SeekNext(const std::string &key);
  // What Seek and SeekNext would visit on the tag, read at once (records
  // in stretches, not one by one); the table does not move.
  void RecordsByPrefix(const std::string &tag, const std::string &key, TKeyedRecords &out);
  // Their keys and record numbers only, deleted records among them.
  void RecordNumbersByPrefix(const std::string &tag, const std::string &key, TKeyedRecords &out);
  // Their record numbers alone (Index4::RecordOrderByPrefix).
  void RecordOrderByPrefix(const std::string &tag, const std::string &key, std::vector<long> &out);
  // The records of the numbers read at once, in that order, deleted ones
  // left out while the engine skips them (Index4::RecordsByNumbers); the
  // table does not move.
  void RecordsByNumbers(const std::vector<long> &recNos, TKeyedRecords &out);

  // Fields (1-based positions).
  int FieldCount() const;
  Field4 *FieldAt(int position) const;
  Field4 *FieldByName(std::string_view name) const;

protected:
  // Raises the engine's pending error when rc is an error code.
  void Check(int rc);
  void RequireActive() const;
  // The invariants stated above (no effect where SYS_ASSERT is off).
  void CheckInvariants() const;
  void CheckPositioned() const;

private:
  // The tag of that name; raises the engine's tag error without it.
  Tag4 &RequireTag(const std::string &tag);

  Code4 *engine_;
  std::unique_ptr<Data4> data_;
  int batchDepth_ = 0;
};

// Step reads of a table for the scope's length (Data4::SetStepReads): for
// a walk that holds the table whole or only gathers what the records said
// as it passed. A table not open is left alone.
class TStepReadScope {
public:
  explicit TStepReadScope(TCBTable &table);
  ~TStepReadScope();
  TStepReadScope(const TStepReadScope &) = delete;
  TStepReadScope &operator=(const TStepReadScope &) = delete;

private:
  Data4 *data_;
};

} // namespace xbase
