/*
 * Wraps one engine table in a component that raises exceptions instead of handing back error
 * codes. Open puts a Data4 into data_ and Close takes it out; the moving, editing and batch calls
 * in between require an open table and pass the engine's result to Check. First, Last and Next
 * pair a raw engine move with FilterStep, which steps on until IsValidRecord accepts. Batches
 * count their nesting in batchDepth_, and the outermost end writes, drops the copy and unlocks.
 */
#include "platform/xbase/cb_table.h"

#include "platform/rtl/checks.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/system_path.h"
#include "platform/xbase/engine_error.h"

#include <algorithm>

namespace xbase {

TCBTable::TCBTable(Code4 &engine) : engine_(&engine) {}

// Works on the engine table directly and drops the result code, since Check can throw and an
// exception leaving a destructor ends the program.
TCBTable::~TCBTable() {
  if (data_)
    data_->Close();
}

void TCBTable::Check(int rc) {
  CheckEngineResult(*engine_, rc);
}

void TCBTable::RequireActive() const {
  if (!data_)
    throw rtl::Exception("Table is not open: " + rtl::ShownSystemPath(TableName));
}

void TCBTable::CheckInvariants() const {
  SYS_ASSERT(batchDepth_ >= 0);
  SYS_ASSERT(data_ || batchDepth_ == 0);
  SYS_ASSERT(!data_ || &data_->Engine() == engine_);
  SYS_ASSERT(!data_ || std::find(engine_->OpenTables().begin(), engine_->OpenTables().end(),
                                 data_.get()) != engine_->OpenTables().end());
  SYS_ASSERT(!data_ || !data_->HasCopy() || batchDepth_ > 0);
}

// Tests the deleted mark but not OnFilterRecord, so the check does not call the event a second
// time.
void TCBTable::CheckPositioned() const {
  SYS_ASSERT(Eof() || !SkipDeleted || !data_->Deleted());
  CheckInvariants();
}

void TCBTable::Open() {
  Close();
  bool exclusive = engine_->Exclusive, readOnly = engine_->ReadOnly;
  // Both flags belong to the engine, not to this table, so they are lent for this one open and put
  // back before a failed open is raised.
  engine_->Exclusive = Exclusive;
  engine_->ReadOnly = ReadOnly;
  data_ = Data4::Open(*engine_, TableName);
  engine_->Exclusive = exclusive;
  engine_->ReadOnly = readOnly;
  if (!data_)
    RaisePendingEngineError(*engine_, e4open);
  First();
  CheckInvariants();
}

void TCBTable::Close() {
  if (!data_)
    return;
  int rc = data_->Close();
  // The table is released and the depth cleared before Check can throw, so a failed close still
  // leaves the component closed.
  data_.reset();
  batchDepth_ = 0;
  Check(rc);
  CheckInvariants();
}

void TCBTable::CreateTable() {
  Close();
  std::unique_ptr<Data4> created = Data4::Create(*engine_, TableName, FieldDefs);
  if (!created)
    RaisePendingEngineError(*engine_, e4create);
  if (!TagDefs.empty() && !Index4::Create(*created, Index4::ProductionPath(*created), TagDefs))
    RaisePendingEngineError(*engine_, e4index);
  // The creating handle is closed and the file opened again through the virtual Open, so Exclusive
  // and ReadOnly apply and a derived class's Open runs too.
  created->Close();
  Open();
}

void TCBTable::Post() {
  RequireActive();
  if (data_->Appending())
    Check(data_->Append());
}

bool TCBTable::IsValidRecord() {
  if (!data_ || data_->Eof())
    return false;
  // Tested before the event, so OnFilterRecord is not called for a deleted record while
  // SkipDeleted is set.
  if (SkipDeleted && data_->Deleted())
    return false;
  return !OnFilterRecord || OnFilterRecord(*this);
}

bool TCBTable::FilterStep(int dir) {
  RequireActive();
  while (!data_->Eof() && !IsValidRecord()) {
    int rc = data_->Skip(dir);
    Check(rc);
    if (rc == r4eof)
      return false;
    // The walk has to end here even on an invalid record, as there is nothing further back. With
    // records 1 and 2 both deleted and dir -1, a start at 2 steps to 1, then gets r4bof and
    // answers false.
    if (rc == r4bof)
      return IsValidRecord();
  }
  return !data_->Eof();
}

void TCBTable::First() {
  RequireActive();
  Check(data_->Top());
  FilterStep(1);
  CheckPositioned();
}

void TCBTable::Last() {
  RequireActive();
  int rc = data_->Bottom();
  Check(rc);
  if (rc == 0 && !FilterStep(-1)) {
    // Nothing valid from the end backwards: the table shows empty.
    Check(data_->GoEof());
  }
  CheckPositioned();
}

bool TCBTable::Next() {
  const bool moved = SkipRaw(1) != r4eof && FilterStep(1);
  CheckPositioned();
  return moved;
}

int TCBTable::SkipRaw(long n) {
  RequireActive();
  int rc = data_->Skip(n);
  Check(rc);
  return rc;
}

bool TCBTable::Bof() const {
  return !data_ || data_->Bof();
}

long TCBTable::RecordCount() const {
  return data_ ? data_->RecCount() : 0;
}

// Goes by number alone without FilterStep, so it can land on a deleted or rejected record.
bool TCBTable::GotoBookmark(long recNo) {
  RequireActive();
  int rc = data_->Go(recNo);
  Check(rc);
  return rc == 0;
}

bool TCBTable::GotoListed(long recNo, std::string_view image, const TListedState &listed) {
  RequireActive();
  int rc = data_->GoListed(recNo, image, listed);
  Check(rc);
  return rc == 0;
}

void TCBTable::GoEof() {
  RequireActive();
  Check(data_->GoEof());
}

void TCBTable::AppendStart(bool blank, bool useMemoEntries) {
  RequireActive();
  Check(data_->AppendStart(useMemoEntries));
  if (blank)
    Check(data_->Blank());
}

void TCBTable::AppendNullStart() {
  RequireActive();
  Check(data_->AppendStart(false));
  Check(data_->BlankNull());
}

bool TCBTable::Modified() const {
  return data_ && data_->Changed();
}

void TCBTable::Delete() {
  RequireActive();
  if (!data_->Appending())
    RecordLock();
  Check(data_->Delete());
}

void TCBTable::RecordLock() {
  RequireActive();
  int rc = data_->LockRecord(data_->RecNo());
  Check(rc);
  // A refused lock passes Check without raising, so it needs its own exception; Delete therefore
  // does not go on without the lock.
  if (rc == r4locked)
    throw rtl::Exception("Record " + std::to_string(data_->RecNo()) +
                         " is locked by another user: " + rtl::ShownSystemPath(TableName));
}

void TCBTable::Unlock() {
  RequireActive();
  // The depth alone is not enough: an engine-wide unlock can end the lock while the depth is still
  // above zero, and then the full unlock runs.
  if (batchDepth_ > 0 && data_->IsFileLocked())
    Check(data_->FlushRecord());
  else
    Check(data_->Unlock());
}

bool TCBTable::BeginBatch() {
  RequireActive();
  // Nesting counts only while the lock is held. Two calls give depth 2, and the first EndBatch
  // just brings it back to 1. If the lock is gone, the table is locked again and the count
  // restarts at 1.
  if (batchDepth_ > 0 && data_->IsFileLocked()) {
    ++batchDepth_;
    return true;
  }
  const int rc = data_->LockAll();
  Check(rc);
  batchDepth_ = rc == 0 ? 1 : 0;
  CheckInvariants();
  return batchDepth_ > 0;
}

void TCBTable::EndBatch() {
  RequireActive();
  if (batchDepth_ > 1) {
    --batchDepth_;
    CheckInvariants();
    return;
  }
  batchDepth_ = 0;
  // A kept batch whose held records cannot be written is put back whole.
  const int written = data_->WriteHeld();
  if (written < 0 && data_->HasCopy())
    data_->RestoreCopy();
  data_->DropCopy();
  // Unlocking comes before either code is checked, so a failed write does not leave the table
  // locked. When both fail, the write's error is the one raised.
  const int unlocked = data_->Unlock();
  Check(written);
  Check(unlocked);
  CheckInvariants();
}

bool TCBTable::BeginKeptBatch(const std::string &folder) {
  if (!BeginBatch())
    return false;
  if (const int rc = data_->KeepCopy(folder); rc < 0) {
    // The depth and the lock are given up before Check raises, so a failed copy leaves no batch
    // open.
    batchDepth_ = 0;
    data_->Unlock();
    Check(rc);
  }
  CheckInvariants();
  return true;
}

void TCBTable::RollBackBatch() {
  RequireActive();
  // The files are put back while the table is still locked, and the depth then drops to zero
  // however deeply the batches were nested.
  const int rc = data_->RestoreCopy();
  batchDepth_ = 0;
  const int unlocked = data_->Unlock();
  Check(rc);
  Check(unlocked);
  CheckInvariants();
}

void TCBTable::Flush() {
  RequireActive();
  if (batchDepth_ > 0 && data_->IsFileLocked())
    Check(data_->FlushRecord());
  else
    Check(data_->Flush());
}

// Keeps the engine table's bare pointer, so the table must not be closed or reopened before the
// scope ends.
TStepReadScope::TStepReadScope(TCBTable &table) : data_(table.Handle()) {
  if (data_)
    data_->SetStepReads(true);
}

TStepReadScope::~TStepReadScope() {
  if (data_)
    data_->SetStepReads(false);
}

void TCBTable::Refresh() {
  RequireActive();
  Check(data_->Refresh());
}

int TCBTable::FieldCount() const {
  return data_ ? data_->NumFields() : 0;
}

Field4 *TCBTable::FieldAt(int position) const {
  return data_ ? data_->FieldJ(position) : nullptr;
}

Field4 *TCBTable::FieldByName(std::string_view name) const {
  return data_ ? data_->Field(name) : nullptr;
}

} // namespace xbase
