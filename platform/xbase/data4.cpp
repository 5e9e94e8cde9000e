// The table's life and its record writes: opening, closing, appending,
// writing and deleting records, pack and zap. The other concerns of Data4
// are in the data4_*.cpp files beside this one (see data4.h).
#include "platform/xbase/data4.h"
#include "platform/rtl/system_path.h"
#include "platform/xbase/data4_detail.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/expr4.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/index4.h"
#include "platform/xbase/memo_file.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace xbase {

using namespace xbase::io;
using namespace xbase::data4_detail;

namespace data4_detail {

bool LockedElsewhere(int fd, int64_t at, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

void StampDateAndCount(unsigned char *header, long count) {
  std::time_t now = std::time(nullptr);
  std::tm tmv;
  localtime_r(&now, &tmv);
  header[kDbfHdrDate] = (unsigned char)(tmv.tm_year % 100);
  header[kDbfHdrDate + 1] = (unsigned char)(tmv.tm_mon + 1);
  header[kDbfHdrDate + 2] = (unsigned char)tmv.tm_mday;
  rtl::PutLE32(header + kDbfHdrCount, uint32_t(count));
}

// Types whose bytes are binary rather than text in a FoxPro table.
bool IsBinaryType(const Field4 &f) {
  switch (f.type) {
  case 'I':
  case 'B':
  case 'Y':
  case 'T':
    return true;
  case 'M':
  case 'G':
  case 'X':
    return !f.memoAsText;
  default:
    return false;
  }
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
    s.remove_suffix(1);
  return s;
}

std::string MemoPathOf(const std::string &native) {
  std::filesystem::path path(native);
  const std::string ext = path.extension().string();
  std::string memo = ".fpt";
  if (ext.size() == memo.size())
    for (std::size_t i = 1; i < memo.size(); ++i)
      if (ext[i] >= 'A' && ext[i] <= 'Z')
        memo[i] = static_cast<char>(memo[i] - 'a' + 'A');
  path.replace_extension(memo);
  return path.string();
}

} // namespace data4_detail

namespace {

constexpr int64_t kShareByte = 0x7FFFFFFF; // held by every opener

} // namespace

namespace {
std::atomic<std::uint64_t> data4Serials{0};
} // namespace

Data4::Data4(Code4 &code) : code_(&code), serial_(++data4Serials) {}

Data4::~Data4() {
  Close();
}

int Data4::Fail(int code, const std::string &text) {
  return code_->Error(code, text);
}

std::unique_ptr<Data4> Data4::Open(Code4 &code, const std::string &path) {
  std::unique_ptr<Data4> d(new Data4(code));
  d->path_ = path;
  d->native_ = rtl::NativeFileName(path);
  d->readOnly_ = code.ReadOnly;
  d->exclusive_ = code.Exclusive;
  d->fd_ = open(d->native_.c_str(), (d->readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (d->fd_ < 0) {
    code.Error(e4open, "Cannot open table: " + rtl::ShownSystemPath(path));
    return nullptr;
  }
  if (LockBytes(d->fd_, kShareByte, 1, d->exclusive_, code, false) != 0) {
    code.Error(e4open, "Table is in use by another program: " + rtl::ShownSystemPath(path));
    return nullptr;
  }
  if (TFileSwap::Pending(d->native_) && d->FinishSwap() != 0)
    return nullptr;
  // A file shorter than its header has no page to map: reading the map
  // would end the program.
  if (FileSizeOf(d->fd_) < kDbfHdrSize) {
    code.Error(e4data, "Table file is damaged (short header): " + rtl::ShownSystemPath(path));
    return nullptr;
  }
  // Taken before the header: a rewrite copied in meanwhile changes it, and
  // the first read catches up.
  d->MapHead();
  d->seenRewrite_ = d->RewriteGeneration();
  // The size is taken after the header: another process may append in
  // between, and its records are on disk before its count.
  unsigned char fixed[kDbfHdrSize];
  if (!PReadAll(d->fd_, fixed, kDbfHdrSize, 0)) {
    code.Error(e4data, "Table file is damaged (short header): " + rtl::ShownSystemPath(path));
    return nullptr;
  }
  int headerLen = rtl::GetLE16(fixed + kDbfHdrHeaderLen);
  d->tableFlags_ = fixed[kDbfHdrFlags];
  int64_t size = FileSizeOf(d->fd_);
  if (headerLen < kDbfHdrSize + 1 || headerLen > size) {
    code.Error(e4data, "Table file is damaged (bad header length): " + rtl::ShownSystemPath(path));
    return nullptr;
  }
  std::string head(size_t(headerLen), '\0');
  if (!PReadAll(d->fd_, head.data(), head.size(), 0))
    return nullptr;
  // Left open for writing with nobody else holding the table (as after a
  // power cut): it may be torn. A writer killed beside other openers is
  // the index's business (index4.h).
  bool recovering = false;
  if (!d->readOnly_ && fixed[kDbfHdrWriting] != 0 &&
      (d->exclusive_ || (!LockedElsewhere(d->fd_, kShareByte, F_WRLCK) &&
                         LockBytes(d->fd_, kWriterByte, 1, true, code, true) == 0))) {
    recovering = true;
    d->RecoverAfterCut(head, size);
  }
  if (!d->ParseHeader(head, FileSizeOf(d->fd_)))
    return nullptr;
  bool hasMemo = false;
  for (auto &f : d->fields_)
    hasMemo = hasMemo || f->IsMemo();
  if (hasMemo) {
    // Named as Create names it; tables named by others may use either case.
    std::filesystem::path memo = MemoPathOf(d->native_);
    std::error_code ec;
    for (const char *ext : {".fpt", ".FPT"})
      if (!std::filesystem::exists(memo, ec)) {
        std::filesystem::path other(d->native_);
        other.replace_extension(ext);
        if (std::filesystem::exists(other, ec))
          memo = other;
      }
    d->memoPath_ = memo.string();
    d->memo_ = std::make_unique<TMemoFile>();
    std::string error;
    if (int rc = d->memo_->Open(d->memoPath_, d->readOnly_, error)) {
      code.Error(rc, error);
      return nullptr;
    }
  }
  code.Register(d.get());
  if (!d->readOnly_)
    d->DropUnfinishedRewrite();
  if (!OpenProductionIndex(*d))
    return nullptr;
  if (recovering)
    d->FinishRecovery();
  d->Top();
  if (recovering && code.OnRecovered && !code.Recovered.empty())
    code.OnRecovered();
  return d;
}

int Data4::Close() {
  if (fd_ < 0)
    return 0;
  appending_ = false;
  int rc = FlushRecord();
  Unlock();
  DropCopy();
  const std::string indexNative = index_ ? rtl::NativeFileName(index_->FileName()) : std::string();
  index_.reset();
  keepMark_ = false;
  ClearWriting(indexNative);
  UnmapHeadBytes(headMap_, kDbfHdrSize);
  close(fd_);
  fd_ = -1;
  if (folderFd_ >= 0)
    close(folderFd_);
  folderFd_ = -1;
  memo_.reset();
  code_->Unregister(this);
  return rc < 0 ? rc : 0;
}

int Data4::Flush() {
  int rc = FlushRecord();
  if (rc == 0)
    rc = WriteHeld();
  if (rc == 0 && index_)
    rc = index_->Flush();
  return rc;
}

void Data4::SetIndex(std::unique_ptr<Index4> index) {
  index_ = std::move(index);
}

int Data4::PrepareWrite(Field4 &) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (readOnly_)
    return Fail(e4write, "Table is open read-only: " + rtl::ShownSystemPath(path_));
  if (code_->LockEnforce && !appending_ && !exclusive_ && !fileLocked_ && recNo_ >= 1 &&
      recNo_ <= recCount_ && !IsRecordLocked(recNo_))
    return Fail(e4lock, "Lock Required.");
  return 0;
}

int Data4::Blank() {
  return BlankFrom(blankImage_);
}

int Data4::BlankNull() {
  return BlankFrom(nullImage_);
}

int Data4::BlankFrom(const std::string &image) {
  // The images hold bytes 1 up to the fields' end; bytes past the last field
  // keep what they hold, as a field by field blank leaves them.
  std::memcpy(record_.data() + 1, image.data(), std::min(image.size(), record_.size() - 1));
  for (auto &pending : memoPending_)
    pending.reset();
  record_[0] = ' ';
  changed_ = true;
  return 0;
}

void Data4::MakeBlankImages() {
  std::string record(size_t(recordLen_), ' ');
  size_t end = 1;
  for (auto &f : fields_) {
    char fill = IsBinaryType(*f) ? '\0' : ' ';
    std::memset(record.data() + f->offset, fill, size_t(f->len));
    end = std::max(end, size_t(f->offset + f->len));
  }
  if (nullOffset_ >= 0) {
    std::memset(record.data() + nullOffset_, 0, size_t(nullLen_));
    end = std::max(end, size_t(nullOffset_ + nullLen_));
  }
  blankImage_ = record.substr(1, end - 1);
  std::swap(record_, record);
  for (auto &f : fields_)
    SetNullBit(*f, true);
  std::swap(record_, record);
  nullImage_ = record.substr(1, end - 1);
}

int Data4::Delete() {
  return SetDeletedMark('*');
}

int Data4::Recall() {
  return SetDeletedMark(' ');
}

int Data4::SetDeletedMark(char mark) {
  if (int rc = PrepareWrite(*fields_[0]))
    return rc;
  if (eof_ && !appending_)
    return r4eof;
  if (record_[0] != mark) {
    record_[0] = mark;
    changed_ = true;
  }
  return 0;
}

int Data4::AppendStart(bool useMemoEntries) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (readOnly_)
    return Fail(e4write, "Table is open read-only: " + rtl::ShownSystemPath(path_));
  if (!appending_) {
    int rc = FlushRecord();
    if (rc < 0)
      return rc;
  }
  for (auto &f : fields_) {
    if (f->memoSlot < 0)
      continue;
    auto &pending = memoPending_[size_t(f->memoSlot)];
    // The new record gets its own copy: sharing blocks would let an edit of
    // one record change the other.
    if (useMemoEntries && !pending && MemoBlock(*f) != 0 && !IsNull(*f))
      pending = MemoStr(*f);
    if (!useMemoEntries)
      pending.reset();
    SetMemoBlock(*f, 0);
  }
  record_[0] = ' ';
  appending_ = true;
  changed_ = true;
  return 0;
}

int Data4::Append() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (!appending_)
    return Fail(e4append, "Append without append start: " + rtl::ShownSystemPath(path_));
  bool needLock = !exclusive_ && !fileLocked_ && !appendLocked_;
  if (needLock && LockBytes(fd_, kLockBase, 1, true, *code_, false) != 0) {
    Fail(e4lock, "Cannot lock table for append: " + rtl::ShownSystemPath(path_));
    return r4locked;
  }
  auto release = [&] {
    if (needLock)
      UnlockBytes(fd_, kLockBase, 1);
  };
  if (int rc = FinishLeftRewrite(); rc < 0) {
    release();
    return rc;
  }
  long count = (exclusive_ || fileLocked_) && !rewritten_ ? recCount_ : ReadHeaderCount();
  long newRec = count + 1;
  // The index is marked before the record reaches the table and the lock
  // stays until the index holds it (see the opening comment).
  if (int rc = BeginChange()) {
    release();
    return rc;
  }
  for (IIndexHook *hook : hooks_) {
    int rc = hook->CheckWrite(*this, newRec, std::string_view(), record_);
    if (rc != 0) {
      EndChange();
      release();
      appending_ = false;
      changed_ = false;
      if (recNo_ >= 1 && recNo_ <= count)
        ReadRecord(recNo_);
      return rc < 0 ? Fail(rc, rc == e4unique
                                   ? "Duplicate key in unique tag: " + rtl::ShownSystemPath(path_)
                                   : code_->errorText)
                    : rc;
    }
  }
  int rc = StoreMemos();
  bool counted = false;
  if (rc == 0 && (rc = PutRecord(newRec, record_, true)) == 0) {
    if (HoldsWrites())
      counted = heldCount_ = true;
    else
      counted = (rc = WriteHeaderCount(newRec)) == 0;
  }
  if (rc == 0)
    rc = CountChange();
  if (rc == 0)
    recCount_ = newRec;
  countCurrent_ = rc == 0; // counted under the append lock: the index need not read it
  rc = RecordWrittenToHooks(rc, newRec, std::string_view());
  countCurrent_ = false;
  if (rc != 0 && counted) {
    // The index could not take the record: the table gives it up again
    // while the index is still locked, so a failed append leaves no record
    // behind (the index stays marked and is rebuilt).
    recCount_ = count;
    if (HoldsWrites()) {
      heldBytes_ -= heldRecords_.Erase(newRec);
    } else {
      WriteHeaderCount(count);
    }
  }
  EndChange();
  release();
  if (rc != 0)
    return rc;
  recNo_ = newRec;
  appending_ = changed_ = false;
  eof_ = bof_ = false;
  diskRecord_ = record_;
  recordRewrite_ = seenRewrite_;
  return 0;
}

int Data4::RecordWrittenToHooks(int rc, long recNo, std::string_view oldRecord) {
  for (size_t i = 0; rc == 0 && i < hooks_.size(); ++i)
    rc = hooks_[i]->RecordWritten(*this, recNo, oldRecord, record_);
  for (size_t i = 0; rc == 0 && i < hooks_.size(); ++i)
    rc = hooks_[i]->ChangeWritten(*this);
  return rc;
}

int Data4::BeginChange() {
  // The kept copy is of the files as they were, without this writer's mark.
  if (int rc = TakeKeptCopy())
    return rc;
  if (int rc = MarkWriting())
    return rc;
  lastChangeMs_ = QuietClockMs();
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (int rc = hooks_[i]->ChangeStarting(*this)) {
      while (i-- > 0)
        hooks_[i]->ChangeEnded(*this);
      return rc;
    }
  return 0;
}

void Data4::EndChange() {
  for (size_t i = hooks_.size(); i-- > 0;)
    hooks_[i]->ChangeEnded(*this);
}

int Data4::CountChange() {
  // Only an index compares the counter; it is bumped under the index's
  // write lock or the file lock, so writers never race for it.
  if (hooks_.empty())
    return 0;
  // A table held whole knows its counter after the first read.
  const bool held = exclusive_ || fileLocked_;
  unsigned char b[4];
  if (!held || !changesHeld_) {
    static_assert(kDbfHdrChanges % 4 == 0 && kDbfHdrCount % 4 == 0);
    if (headMap_ != nullptr) {
      // The mapped page is the file's (the writers' pwrites reach it): the
      // counter and the count beside it without a read call. A count equal
      // to this opener's needs no check against the file's size: it had it.
      changes_ = MappedHeadWord(kDbfHdrChanges);
      if (!heldCount_ && long(MappedHeadWord(kDbfHdrCount)) == recCount_)
        countCurrent_ = true;
    } else {
      if (!PReadAll(fd_, b, 4, kDbfHdrChanges))
        return Fail(e4read, "Cannot read table: " + rtl::ShownSystemPath(path_));
      changes_ = rtl::GetLE32(b);
    }
    changesHeld_ = held;
  }
  ++changes_;
  if (HoldsWrites()) {
    heldChanges_ = true;
    return 0;
  }
  rtl::PutLE32(b, changes_);
  if (!PWriteAll(fd_, b, 4, kDbfHdrChanges))
    return Fail(e4write, "Cannot write table: " + rtl::ShownSystemPath(path_));
  return 0;
}

uint32_t Data4::MappedHeadWord(int at) const {
  // A load that stays in its place among the reads and writes around it, as
  // a read call would.
  const uint32_t raw =
      __atomic_load_n(reinterpret_cast<const uint32_t *>(headMap_ + at), __ATOMIC_SEQ_CST);
  return rtl::GetLE32(reinterpret_cast<const unsigned char *>(&raw));
}

uint32_t Data4::ChangeCounter() {
  // Held whole, this opener's count is the only one (CountChange).
  if (heldChanges_ || ((exclusive_ || fileLocked_) && changesHeld_))
    return changes_;
  if (headMap_ != nullptr) {
    // A walk asks once a unit: the mapped page spares a read call.
    changes_ = MappedHeadWord(kDbfHdrChanges);
    return changes_;
  }
  unsigned char b[4];
  if (fd_ >= 0 && PReadAll(fd_, b, 4, kDbfHdrChanges)) {
    changes_ = rtl::GetLE32(b);
    changesHeld_ = exclusive_ || fileLocked_;
  }
  return changes_;
}

int Data4::FlushRecord() {
  if (!changed_ || fd_ < 0)
    return 0;
  if (appending_)
    return 0; // written by Append; moving away abandons it
  if (eof_ || recNo_ < 1 || recNo_ > recCount_) {
    changed_ = false;
    return 0;
  }
  return WriteRecord();
}

int Data4::WriteRecord() {
  if (readOnly_) {
    changed_ = false;
    return Fail(e4write, "Table is open read-only: " + rtl::ShownSystemPath(path_));
  }
  bool tempLock = !exclusive_ && !fileLocked_ && !IsRecordLocked(recNo_);
  if (tempLock) {
    if (code_->LockEnforce || LockBytes(fd_, kLockBase - recNo_, 1, true, *code_, false) != 0) {
      // The change cannot be written; drop it and leave the error pending.
      ReadRecord(recNo_);
      return Fail(e4lock, "Lock Required.");
    }
  }
  // A journal left by a rewrite that stopped is finished first; the change
  // was made to a record of the old files and is not written. A record
  // lock taken through LockRecord looked for one once it was had, and no
  // rewrite can leave a new one while it is held (a rewrite locks every
  // record's byte): then there is nothing to look for.
  int left = 0;
  if (!tempLock && lockedRecords_.count(recNo_) > 0)
    rewritten_ = false;
  else
    left = FinishLeftRewrite();
  if (int rc = left; rc < 0 || rewritten_) {
    if (tempLock)
      UnlockBytes(fd_, kLockBase - recNo_, 1);
    return rc < 0 ? rc
                  : Fail(e4data, "Table was rebuilt meanwhile; the change was not written: " +
                                     rtl::ShownSystemPath(path_));
  }
  // As in Append: the index is marked first (unless the rewrite leaves every
  // entry as it is, Index4::ChangeStarting), the lock held until it is done.
  rewriteStarting_ = true;
  int rc = BeginChange();
  rewriteStarting_ = false;
  bool started = rc == 0;
  for (size_t i = 0; started && i < hooks_.size() && rc == 0; ++i)
    rc = hooks_[i]->CheckWrite(*this, recNo_, diskRecord_, record_);
  if (rc == 0)
    rc = StoreMemos();
  bool written = false;
  if (rc == 0)
    rc = PutRecord(recNo_, record_, false);
  if (rc == 0) {
    written = true;
    rc = CountChange();
  }
  if (written)
    rc = RecordWrittenToHooks(rc, recNo_, diskRecord_);
  countCurrent_ = false;
  // The index could not take the change: the record goes back to what it
  // was (its memo blocks are still the old ones) while the index is still
  // locked; the index stays marked (or its state differs from the table's)
  // and is rebuilt.
  if (rc != 0 && written)
    PutRecord(recNo_, diskRecord_, false);
  if (started)
    EndChange();
  if (rc == 0) {
    diskRecord_ = record_;
    recordRewrite_ = seenRewrite_;
    changed_ = false;
  }
  if (tempLock)
    UnlockBytes(fd_, kLockBase - recNo_, 1);
  if (rc != 0) {
    ReadRecord(recNo_);
    return rc < 0 ? Fail(rc, rc == e4unique
                                 ? "Duplicate key in unique tag: " + rtl::ShownSystemPath(path_)
                                 : code_->errorText)
                  : rc;
  }
  return 0;
}

std::vector<THeldRecords::TPlace>::const_iterator THeldRecords::Lower(long recNo) const {
  if (places_.empty() || places_.back().RecNo < recNo)
    return places_.end();
  return std::lower_bound(places_.begin(), places_.end(), recNo,
                          [](const TPlace &place, long n) { return place.RecNo < n; });
}

const char *THeldRecords::Find(long recNo) const {
  const auto at = Lower(recNo);
  return at != places_.end() && at->RecNo == recNo ? bytes_.data() + at->At : nullptr;
}

size_t THeldRecords::Put(long recNo, std::string_view bytes) {
  const auto at = places_.begin() + (Lower(recNo) - places_.cbegin());
  if (at != places_.end() && at->RecNo == recNo) {
    const size_t was = at->Size;
    if (was == bytes.size()) {
      std::memcpy(bytes_.data() + at->At, bytes.data(), was);
      return 0;
    }
    at->At = bytes_.size();
    at->Size = bytes.size();
    bytes_.append(bytes);
    return bytes.size() - was;
  }
  places_.insert(at, TPlace{recNo, bytes_.size(), bytes.size()});
  bytes_.append(bytes);
  return bytes.size();
}

void THeldRecords::Reserve(size_t more, size_t whole) {
  constexpr size_t kFirstRoom = size_t(128) << 10;
  const size_t need = bytes_.size() + more;
  if (need > bytes_.capacity())
    bytes_.reserve(std::max(need, need > kFirstRoom ? whole : std::min(whole, kFirstRoom)));
}

size_t THeldRecords::Erase(long recNo) {
  const auto at = Lower(recNo);
  if (at == places_.end() || at->RecNo != recNo)
    return 0;
  const size_t size = at->Size;
  places_.erase(at);
  return size;
}

void THeldRecords::Clear() {
  places_.clear();
  bytes_.clear();
}

int Data4::PutRecord(long recNo, const std::string &bytes, bool last) {
  if (HoldsWrites()) {
    // The held bytes are written once they pass the limit, the last
    // record with them.
    heldRecords_.Reserve(bytes.size(), HeldWriteLimit + bytes.size());
    heldBytes_ += heldRecords_.Put(recNo, bytes);
    return heldBytes_ < HeldWriteLimit ? 0 : WriteHeld();
  }
  if (!readOnly_)
    DropReadAhead();
  // New memo values reach the disk before the record that names them: the
  // disk may keep a record's page and lose a value's later sectors.
  if (memo_ && !memo_->SyncWritten())
    return Fail(e4write, "Cannot write memo file: " + memoPath_);
  const int64_t at = int64_t(headerLen_) + int64_t(recNo - 1) * recordLen_;
  bool ok;
  if (last) {
    std::string out = bytes;
    out.push_back(char(kDbfEofMark));
    ok = PWriteAll(fd_, out.data(), out.size(), at);
  } else {
    ok = PWriteAll(fd_, bytes.data(), bytes.size(), at);
  }
  return ok ? 0 : Fail(e4write, "Cannot write table: " + rtl::ShownSystemPath(path_));
}

int Data4::WriteHeld() {
  if (heldRecords_.empty() && !heldCount_ && !heldChanges_)
    return 0;
  int rc = 0;
  // Adjacent records go in one write, straight from where they are held;
  // the run that ends the table carries the end mark.
  static const char endMark = char(kDbfEofMark);
  std::vector<iovec> run;
  run.reserve(std::min<size_t>(heldRecords_.size() + 1, kHeldWriteParts));
  long first = 0, next = 0;
  const auto writeRun = [&] {
    if (run.empty() || rc != 0)
      return;
    if (next - 1 >= recCount_)
      run.push_back({const_cast<char *>(&endMark), 1});
    if (!PWriteAllParts(fd_, run.data(), int(run.size()),
                        int64_t(headerLen_) + int64_t(first - 1) * recordLen_))
      rc = Fail(e4write, "Cannot write table: " + rtl::ShownSystemPath(path_));
    run.clear();
  };
  if (!heldRecords_.empty() && memo_ && !memo_->SyncWritten())
    rc = Fail(e4write, "Cannot write memo file: " + memoPath_);
  heldRecords_.ForEach([&](long recNo, std::string_view bytes) {
    if (recNo != next || run.size() + 1 >= kHeldWriteParts) {
      writeRun();
      first = recNo;
    }
    // Records held one after another (appends, a walk) lie side by side in
    // the buffer too: one part of the write takes them all.
    if (!run.empty() && recNo == next &&
        static_cast<char *>(run.back().iov_base) + run.back().iov_len == bytes.data())
      run.back().iov_len += bytes.size();
    else
      run.push_back({const_cast<char *>(bytes.data()), bytes.size()});
    next = recNo + 1;
  });
  writeRun();
  // The header last: its count never names records not yet written.
  if (rc == 0 && heldCount_)
    rc = WriteHeaderCount(recCount_);
  if (rc == 0 && heldChanges_) {
    unsigned char b[4];
    rtl::PutLE32(b, changes_);
    if (!PWriteAll(fd_, b, 4, kDbfHdrChanges))
      rc = Fail(e4write, "Cannot write table: " + rtl::ShownSystemPath(path_));
  }
  DropHeld();
  if (rc != 0) {
    changesHeld_ = false;
    ReadHeaderCount();
  }
  return rc;
}

void Data4::DropHeld() {
  // What was read ahead under the held records is older than them.
  if (!readOnly_)
    DropReadAhead();
  heldRecords_.Clear();
  heldBytes_ = 0;
  heldCount_ = heldChanges_ = false;
}

int Data4::Refresh() {
  appending_ = false;
  if (!readOnly_)
    DropReadAhead();
  changed_ = false;
  return Stable([&] {
    if (recNo_ >= 1 && recNo_ <= RecCount() && !eof_)
      return ReadRecord(recNo_);
    return 0;
  });
}

int Data4::Pack() {
  if (fd_ >= 0 && !readOnly_) {
    if (int rc = FlushRecord(); rc < 0)
      return rc;
  }
  return Rewrite(true);
}

int Data4::Zap() {
  changed_ = false;
  return Rewrite(false);
}

int Data4::Rewrite(bool keepRecords) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (readOnly_)
    return Fail(e4write, "Table is open read-only: " + rtl::ShownSystemPath(path_));
  appending_ = false;
  DropReadAhead();
  if (int rc = LockForRewrite(); rc != 0)
    return rc < 0 ? rc
                  : Fail(e4lock, std::string("Cannot lock table for ") +
                                     (keepRecords ? "pack: " : "zap: ") + path_);
  if (int rc = WriteHeld(); rc != 0 || (rc = TakeKeptCopy()) != 0) {
    UnlockAfterRewrite();
    return rc;
  }
  // The packed table, its memo file and its index are built beside the old
  // ones and swapped in together (swap_file.h).
  std::vector<TSwapTarget> files{{'T', native_}};
  if (memo_)
    files.push_back(TSwapTarget{'M', memoPath_});
  const std::string freshTable = TFileSwap::NewPath(native_);
  std::string error;
  long count = ReadHeaderCount(), kept = 0;
  std::unique_ptr<TMemoFile> fresh;
  int rc = 0;
  if (memo_) {
    const std::string freshMemo = TFileSwap::NewPath(memoPath_);
    if ((rc = TMemoFile::CreateFile(freshMemo, memo_->BlockSize(), error)) == 0) {
      fresh = std::make_unique<TMemoFile>();
      rc = fresh->Open(freshMemo, false, error);
    }
    if (rc != 0)
      Fail(rc, error);
  }
  int out = rc == 0 ? open(freshTable.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
  if (rc == 0 && out < 0)
    rc = Fail(e4create, "Cannot create table: " + freshTable);
  std::string head(size_t(headerLen_), '\0');
  if (rc == 0 && !PReadAll(fd_, head.data(), head.size(), 0))
    rc = Fail(e4read, "Cannot read table: " + rtl::ShownSystemPath(path_));
  // Records are read and written in large blocks; memo values are copied
  // into the fresh memo file and the records point at their new blocks.
  const long chunk = std::max(1L, (1L << 20) / recordLen_);
  std::string in, keptRecords;
  const std::string saved = record_;
  for (long first = 1; keepRecords && rc == 0 && first <= count; first += chunk) {
    long n = std::min(chunk, count - first + 1);
    in.resize(size_t(n) * size_t(recordLen_));
    if (!PReadAll(fd_, in.data(), in.size(), int64_t(headerLen_) + (first - 1) * recordLen_)) {
      rc = Fail(e4read, "Cannot read table: " + rtl::ShownSystemPath(path_));
      break;
    }
    keptRecords.clear();
    for (long i = 0; i < n && rc == 0; ++i) {
      record_.assign(in, size_t(i) * size_t(recordLen_), size_t(recordLen_));
      if (Deleted())
        continue;
      for (auto &f : fields_) {
        if (f->memoSlot < 0 || MemoBlock(*f) == 0)
          continue;
        std::string value;
        memo_->Read(MemoBlock(*f), value, error); // unreadable values become empty
        uint32_t block = 0;
        if ((rc = fresh->Write(value, f->type == 'M', block, *code_, error)) != 0) {
          Fail(rc, error);
          break;
        }
        SetMemoBlock(*f, block);
      }
      keptRecords += record_;
    }
    if (rc == 0 && !PWriteAll(out, keptRecords.data(), keptRecords.size(),
                              int64_t(headerLen_) + kept * recordLen_))
      rc = Fail(e4write, "Cannot write table: " + freshTable);
    kept += long(keptRecords.size()) / recordLen_;
  }
  record_ = saved;
  if (rc == 0) {
    StampDateAndCount(reinterpret_cast<unsigned char *>(head.data()), kept);
    char eofMark = char(kDbfEofMark);
    if (!PWriteAll(out, head.data(), head.size(), 0) ||
        !PWriteAll(out, &eofMark, 1, int64_t(headerLen_) + int64_t(kept) * recordLen_))
      rc = Fail(e4write, "Cannot write table: " + freshTable);
  }
  if (out >= 0)
    close(out);
  fresh.reset();
  for (size_t i = 0; rc == 0 && i < files.size(); ++i)
    if ((rc = TFileSwap::SyncNew(files[i].native, error)) != 0)
      Fail(rc, error);
  for (size_t i = 0; rc == 0 && i < hooks_.size(); ++i)
    rc = hooks_[i]->BuildBeside(*this, freshTable, kept, files);
  if (rc == 0 && (rc = TFileSwap::Commit(native_, files, error)) != 0)
    Fail(rc, error);
  if (rc != 0) {
    TFileSwap::Discard(files);
    UnlockAfterRewrite();
    return rc;
  }
  // Committed: a stop from here on is finished by the next opener.
  if ((rc = TFileSwap::Finish(native_, error)) != 0) {
    UnlockAfterRewrite();
    return Fail(rc, error);
  }
  seenRewrite_ = RewriteGeneration();
  recCount_ = kept;
  UnlockAfterRewrite();
  for (IIndexHook *hook : hooks_) {
    if (keepRecords)
      hook->TablePacked(*this);
    else
      hook->TableZapped(*this);
  }
  Top();
  return 0;
}

int Data4::FinishSwap() {
  if (readOnly_)
    return Fail(e4open, "Table was left half rebuilt by a program that stopped; open it for "
                        "writing to finish: " +
                            path_);
  // Record locks of other openers do not stop it: none of them writes
  // before it has seen the journal finished (FinishLeftRewrite).
  if (LockForRepair(false) != 0)
    return Fail(e4open, "Table is in use by another program: " + rtl::ShownSystemPath(path_));
  // The program that wrote the journal may have finished meanwhile.
  std::string error;
  int rc = TFileSwap::Pending(native_) ? TFileSwap::Finish(native_, error) : 0;
  UnlockAfterRepair();
  return rc != 0 ? Fail(rc, error) : 0;
}

void Data4::DropUnfinishedRewrite() {
  std::vector<TSwapTarget> files{{'T', native_},
                                 {'I', rtl::NativeFileName(Index4::ProductionPath(*this))}};
  if (memo_)
    files.push_back(TSwapTarget{'M', memoPath_});
  const std::string temp = TFileSwap::JournalTempPath(native_);
  std::error_code ec;
  bool any = std::filesystem::exists(temp, ec);
  for (const TSwapTarget &t : files)
    any = any || std::filesystem::exists(TFileSwap::NewPath(t.native), ec);
  // Only when no rewrite is running: a live one holds the file lock or,
  // repairing, the rewrite byte.
  if (!any || LockForRepair(true) != 0)
    return;
  if (!TFileSwap::Pending(native_)) {
    TFileSwap::Discard(files);
    io::RemoveFile(temp.c_str());
  }
  UnlockAfterRepair();
}

void Data4::AddIndexHook(IIndexHook *hook) {
  hooks_.push_back(hook);
}

void Data4::RemoveIndexHook(IIndexHook *hook) {
  hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
}

} // namespace xbase
