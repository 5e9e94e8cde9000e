// Record, append and file locks shared with other processes (lock region
// in data4.h), and the lock a rewrite of the whole table takes.
#include "platform/rtl/system_path.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/data4_detail.h"

#include "platform/xbase/index4.h"
#include "platform/xbase/memo_file.h"

#include <fcntl.h>

namespace xbase {

using namespace xbase::data4_detail;

int Data4::BeforeNewLock() {
  switch (code_->AutoUnlock) {
  case TAutoUnlock::auAll:
    code_->UnlockAll();
    break;
  case TAutoUnlock::auData:
    Unlock();
    break;
  case TAutoUnlock::auNone:
    break;
  }
  return 0;
}

bool Data4::IsRecordLocked(long n) const {
  return exclusive_ || fileLocked_ || lockedRecords_.count(n) > 0;
}

int Data4::LockRecord(long n) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (IsRecordLocked(n))
    return 0;
  BeforeNewLock();
  if (LockBytes(fd_, kLockBase - n, 1, true, *code_, false) != 0)
    return r4locked;
  lockedRecords_.insert(n);
  if (int rc = FinishLeftRewrite(); rc < 0) {
    UnlockBytes(fd_, kLockBase - n, 1);
    lockedRecords_.erase(n);
    return rc;
  }
  return 0;
}

int Data4::LockAll() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (exclusive_ || fileLocked_)
    return 0;
  BeforeNewLock();
  if (LockBytes(fd_, kFileLockStart, kFileLockLen, true, *code_, false) != 0)
    return r4locked;
  fileLocked_ = true;
  // A journal left before the lock was had is finished under it: a rewrite
  // stopped before its copy began left the generation as it was, and what
  // this holder writes must not land on files a later finish copies over.
  if (int rc = FinishLeftRewrite(true, true); rc < 0) {
    UnlockBytes(fd_, kFileLockStart, kFileLockLen);
    fileLocked_ = false;
    return rc;
  }
  ReadHeaderCount();
  if (index_)
    index_->TableHeld(true);
  return 0;
}

int Data4::LockAppend() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (exclusive_ || fileLocked_ || appendLocked_)
    return 0;
  if (LockBytes(fd_, kLockBase, 1, true, *code_, false) != 0)
    return r4locked;
  appendLocked_ = true;
  if (int rc = FinishLeftRewrite(); rc < 0) {
    UnlockBytes(fd_, kLockBase, 1);
    appendLocked_ = false;
    return rc;
  }
  return 0;
}

int Data4::Unlock() {
  if (fd_ < 0)
    return 0;
  int rc = FlushRecord();
  // The held records reach the table before the index says it agrees with
  // them; when they cannot, the index keeps its mark and is rebuilt. A
  // locked batch's index changes are written while the lock still keeps an
  // opener from taking the index's mark for a dead writer's.
  const int held = WriteHeld();
  // The index's flush of a held table syncs the table first (its commit);
  // nothing is written to the table after that here.
  const uint64_t syncsWere = dataSyncs_;
  if (held < 0 && rc == 0)
    rc = held;
  if (index_ && held < 0)
    index_->DropChanges();
  else if (index_ && !exclusive_ && index_->Flush() < 0 && rc == 0)
    rc = code_->errorCode;
  if (index_ && fileLocked_)
    index_->TableHeld(false);
  for (long n : lockedRecords_)
    UnlockBytes(fd_, kLockBase - n, 1);
  lockedRecords_.clear();
  const bool heldWhole = fileLocked_;
  if (fileLocked_)
    UnlockBytes(fd_, kFileLockStart, kFileLockLen);
  else if (appendLocked_)
    UnlockBytes(fd_, kLockBase, 1);
  fileLocked_ = appendLocked_ = false;
  changesHeld_ = exclusive_ && changesHeld_;
  // Others may write the records again.
  if (!readOnly_)
    DropReadAhead();
  // A hold's writes are committed: the writer is done for now.
  if (heldWhole && rc == 0)
    SettleWriting(true, dataSyncs_ != syncsWere);
  return rc < 0 ? rc : 0;
}

int Data4::LockForRewrite() {
  if (rewriteDepth_ == 0 && !exclusive_ && !fileLocked_) {
    if (LockBytes(fd_, kFileLockStart, kFileLockLen, true, *code_, false) != 0)
      return r4locked;
    rewriteLocked_ = true;
    // As for LockAll: a rewrite built from files that a left journal
    // replaces would undo what that journal owes (a kept batch's rollback).
    if (int rc = FinishLeftRewrite(); rc < 0) {
      UnlockBytes(fd_, kFileLockStart, kFileLockLen);
      rewriteLocked_ = false;
      return rc;
    }
  }
  ++rewriteDepth_;
  return 0;
}

void Data4::UnlockAfterRewrite() {
  if (--rewriteDepth_ == 0 && rewriteLocked_) {
    UnlockBytes(fd_, kFileLockStart, kFileLockLen);
    rewriteLocked_ = false;
  }
}

int Data4::LockForRepair(bool once) {
  // A table held whole by this opener keeps every other finisher out.
  if (repairDepth_ == 0 && !exclusive_ && !fileLocked_ && !rewriteLocked_) {
    if (LockBytes(fd_, kRewriteByte, 1, true, *code_, once) != 0)
      return r4locked;
    if (LockBytes(fd_, kFileLockStart, 1, false, *code_, once) != 0) {
      UnlockBytes(fd_, kRewriteByte, 1);
      return r4locked;
    }
    repairLocked_ = true;
  }
  ++repairDepth_;
  return 0;
}

void Data4::UnlockAfterRepair() {
  if (--repairDepth_ == 0 && repairLocked_) {
    UnlockBytes(fd_, kFileLockStart, 1);
    UnlockBytes(fd_, kRewriteByte, 1);
    repairLocked_ = false;
  }
}

bool Data4::TableLockedElsewhere() const {
  // Only a file lock covers its first byte; record locks lie above it.
  return LockedElsewhere(fd_, kFileLockStart, F_RDLCK);
}

bool Data4::JournalPending() {
  if (folderFd_ < 0) {
    folderFd_ = TFileSwap::OpenFolder(native_);
    if (folderFd_ < 0)
      return TFileSwap::Pending(native_);
    journalName_ = TFileSwap::JournalName(native_);
  }
  return TFileSwap::PendingIn(folderFd_, journalName_);
}

int Data4::FinishLeftRewrite(bool reread, bool holdTaken) {
  rewritten_ = false;
  if (readOnly_ || exclusive_)
    return 0;
  // A table held whole was looked at when it was taken: no rewrite can
  // leave a journal while this opener holds it. A reader catching up
  // finishes a stopped copy even then: it cannot read the files half copied.
  if ((fileLocked_ && reread && !holdTaken) || !JournalPending()) {
    // The common case costs one look for the journal. Another opener's
    // rewrite that finished since this one read: what it read is of the
    // old files.
    if (RewriteGeneration() != seenRewrite_) {
      if (reread)
        ForgetReplacedFiles(true);
      rewritten_ = true;
    }
    return 0;
  }
  // A journal seen under a table lock belongs to a rewrite that stopped (a
  // live one holds the file lock, or the rewrite byte while it repairs):
  // it is finished before this opener writes, so a later finish cannot
  // copy the old files over what this opener wrote. This opener's own file
  // lock already keeps every other finisher out (LockForRepair takes
  // nothing then).
  if (LockForRepair(false) != 0)
    return Fail(e4lock, "Table was left half rebuilt by a program that stopped and is in use: " +
                            rtl::ShownSystemPath(path_));
  std::string error;
  const bool pending = TFileSwap::Pending(native_);
  int rc = pending ? TFileSwap::Finish(native_, error, &rewritten_) : 0;
  rewritten_ = rewritten_ || !pending; // finished by another meanwhile: of what kind is unknown
  UnlockAfterRepair();
  if (rc != 0)
    return Fail(rc, error);
  if (!rewritten_ || !reread)
    return 0; // only the index was replaced, or the reader forgets it itself
  // What this opener read before is of the old files.
  ForgetReplacedFiles(true);
  return 0;
}

} // namespace xbase
