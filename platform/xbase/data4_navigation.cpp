// Moving over the records in file order and reading them, with the
// read-ahead of read-only tables.
#include "platform/xbase/data4.h"

#include "platform/rtl/byte_order.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/index4.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace xbase {

using namespace xbase::io;

int Data4::ReadRecord(long n, const char *image) {
  if (image)
    CopyRecordBytes(record_, image, size_t(recordLen_));
  else if (!ReadRecordBytes(n)) {
    record_.assign(size_t(recordLen_), ' ');
    return Fail(e4read, "Cannot read record " + std::to_string(n) + " of " + path_);
  }
  // Only a write compares against the record as read.
  if (!readOnly_)
    CopyRecordBytes(diskRecord_, record_.data(), record_.size());
  recordRewrite_ = seenRewrite_;
  for (auto &p : memoPending_)
    p.reset();
  changed_ = false;
  return 0;
}

bool Data4::ReadRecordBytes(long n) {
  if (!readOnly_) {
    if (!heldRecords_.empty())
      if (const char *held = heldRecords_.Find(n)) {
        std::memcpy(record_.data(), held, size_t(recordLen_));
        return true;
      }
    if (!stepReads_)
      return PReadAll(fd_, record_.data(), size_t(recordLen_),
                      int64_t(headerLen_) + int64_t(n - 1) * recordLen_);
  }
  return ReadAhead(n);
}

void Data4::SetStepReads(bool on) {
  stepReads_ = on && !readOnly_;
  if (!readOnly_)
    DropReadAhead();
}

// A gap between records read in one go costs its bytes' copy, a read of
// its own a system call: gaps up to a few pages are read through.
constexpr int64_t kReadThroughGapBytes = 8 * 1024;

void Data4::TakeWalk(size_t k) {
  TAheadWalk &w = otherWalks_[k];
  std::swap(ahead_, w.bytes);
  std::swap(aheadFirst_, w.first);
  std::swap(aheadCount_, w.count);
  std::swap(lastRead_, w.lastRead);
  std::swap(aheadChanges_, w.changes);
  std::swap(wentBack_, w.wentBack);
  std::rotate(otherWalks_.begin(), otherWalks_.begin() + long(k),
              otherWalks_.begin() + long(k) + 1);
}

void Data4::ParkWalk() {
  const long last = lastRead_;
  const bool back = wentBack_;
  // The oldest walk goes; its buffer serves the new one.
  std::rotate(otherWalks_.begin(), otherWalks_.end() - 1, otherWalks_.end());
  TakeWalk(0);
  aheadFirst_ = aheadCount_ = 0;
  lastRead_ = last;
  wentBack_ = back;
}

// A read-only table never changes its records itself, so while it steps
// one read serves the next records too; a writable one only in step reads,
// which this opener's writes end (held records are looked at first). A move
// a little forward (to a record of the block in hand, or over a gap of a
// few pages) passes over records as steps do: a walk going to its units'
// records in rising numbers, not every unit taken or holding one. A gap
// costs its bytes' copy, a read of its own a system call, as in
// ReadRecordRuns. In a writable table's step reads, a jump back into the
// block in hand or a second visit of the record in hand (a walk that sought
// a unit's rows and goes back to the first) takes the record from the block
// while no write was counted since the block was read, and a step back
// reads a block backwards only when the step before went back too (a
// walk's rows far apart are visited back and forth). There, too, a few
// walks through the table are kept side by side (a unit's first and second
// rows lie a table's length apart): a move that is not the walk in hand's
// goes on with the walk whose block holds the record, served under the
// same rule, or whose place it lies a little forward of; a jump that no
// walk owns starts another, the oldest going. Any other move (a jump back
// or far, a refresh) reads the record from disk. Records past the known
// count may still be half written by an appender and are never read ahead.
bool Data4::ReadAhead(long n) {
  const size_t len = size_t(recordLen_);
  // A step forward within the block in hand, which is what most reads of
  // a walk are: taken from the block as below, with nothing else to weigh.
  if (n > lastRead_ && n >= aheadFirst_ && n < aheadFirst_ + aheadCount_) {
    wentBack_ = false;
    lastRead_ = n;
    std::memcpy(record_.data(), ahead_.data() + size_t(n - aheadFirst_) * len, len);
    return true;
  }
  const auto at = [&](long recNo) {
    return int64_t(headerLen_) + int64_t(recNo - 1) * int64_t(len);
  };
  // Only an index's upkeep counts changes: without one a block cannot tell.
  const bool counted = stepReads_ && !hooks_.empty();
  if (counted && !(n >= aheadFirst_ && n < aheadFirst_ + aheadCount_) && n != lastRead_ - 1 &&
      !(n > lastRead_ && int64_t(n - lastRead_) * int64_t(len) <= kReadThroughGapBytes)) {
    // Not this walk's: another walk's block while no write was counted
    // since it was read, or a step a little forward of another walk's place.
    size_t k = 0;
    for (; k < kAheadWalks; ++k) {
      const TAheadWalk &w = otherWalks_[k];
      if (w.lastRead > 0 &&
          ((n >= w.first && n < w.first + w.count) ||
           (n > w.lastRead && int64_t(n - w.lastRead) * int64_t(len) <= kReadThroughGapBytes)))
        break;
    }
    if (k < kAheadWalks) {
      TakeWalk(k);
      if (aheadCount_ > 0 && ChangeCounter() != aheadChanges_)
        aheadCount_ = 0;
    } else {
      ParkWalk();
    }
  }
  const bool forward =
                 n > lastRead_ && (n == lastRead_ + 1 || n < aheadFirst_ + aheadCount_ ||
                                   int64_t(n - lastRead_) * int64_t(len) <= kReadThroughGapBytes),
             backward = n == lastRead_ - 1 && (!stepReads_ || wentBack_),
             backInBlock = counted && n <= lastRead_ && n >= aheadFirst_ &&
                           n < aheadFirst_ + aheadCount_ && ChangeCounter() == aheadChanges_;
  wentBack_ = n == lastRead_ - 1;
  lastRead_ = n;
  if (!forward && !backward && !backInBlock)
    aheadCount_ = 0;
  if (n < aheadFirst_ || n >= aheadFirst_ + aheadCount_) {
    aheadCount_ = 0;
    const long span = std::max<long>(1, long(kReadAheadBytes / len));
    long first = n, last = n;
    if (forward)
      last = std::min(recCount_, n + span - 1);
    else if (backward && n <= recCount_)
      first = std::max<long>(1, n - span + 1);
    if (last <= first)
      return PReadAll(fd_, record_.data(), len, at(n));
    ahead_.resize(size_t(last - first + 1) * len);
    aheadChanges_ = counted ? ChangeCounter() : 0; // before the bytes are read
    if (!PReadAll(fd_, ahead_.data(), ahead_.size(), at(first)))
      return PReadAll(fd_, record_.data(), len, at(n));
    aheadFirst_ = first;
    aheadCount_ = last - first + 1;
  }
  std::memcpy(record_.data(), ahead_.data() + size_t(n - aheadFirst_) * len, len);
  return true;
}

int Data4::ReadRecordRuns(const std::vector<long> &recNos,
                          const std::function<void(size_t, const char *)> &each) {
  // Gaps up to kReadThroughGapBytes are read through. A stretch is at most
  // kRunBytes.
  constexpr int64_t kRunBytes = 1 << 20;
  // A held write is handed as held and ends a stretch: records appended
  // under a hold are not in the file yet.
  const auto held = [this](long recNo) {
    return heldRecords_.empty() ? nullptr : heldRecords_.Find(recNo);
  };
  std::string run;
  for (size_t i = 0; i < recNos.size();) {
    const long first = recNos[i];
    if (first < 1)
      return Fail(e4read, "Cannot read record " + std::to_string(first) + " of " + path_);
    if (const char *image = held(first)) {
      each(i++, image);
      continue;
    }
    size_t end = i + 1;
    while (end < recNos.size() &&
           int64_t(recNos[end] - recNos[end - 1]) * recordLen_ <= kReadThroughGapBytes &&
           int64_t(recNos[end] - first) * recordLen_ < kRunBytes && !held(recNos[end]))
      ++end;
    const long last = recNos[end - 1];
    run.resize(size_t(last - first + 1) * size_t(recordLen_));
    if (!PReadAll(fd_, run.data(), run.size(),
                  int64_t(headerLen_) + int64_t(first - 1) * recordLen_))
      return Fail(e4read, "Cannot read record " + std::to_string(last) + " of " + path_);
    for (size_t k = i; k < end; ++k)
      each(k, run.data() + size_t(recNos[k] - first) * size_t(recordLen_));
    i = end;
  }
  return 0;
}

int Data4::ReadRecordStretch(long first, size_t count, char *into) {
  if (first < 1)
    return Fail(e4read, "Cannot read record " + std::to_string(first) + " of " + path_);
  if (count > 0 && !PReadAll(fd_, into, count * size_t(recordLen_),
                             int64_t(headerLen_) + int64_t(first - 1) * recordLen_))
    return Fail(e4read,
                "Cannot read record " + std::to_string(first + long(count) - 1) + " of " + path_);
  return 0;
}

int Data4::ReadDeletedMarks(const std::vector<long> &recNos, std::vector<char> &deleted) {
  deleted.assign(recNos.size(), 0);
  return ReadRecordRuns(recNos, [&](size_t k, const char *image) { deleted[k] = image[0] == '*'; });
}

void Data4::MapHead() {
  if (exclusive_ || fd_ < 0)
    return; // nobody else rewrites the table while it is open
  headMap_ = MapHeadBytes(fd_, kDbfHdrSize);
}

uint32_t Data4::RewriteGeneration() const {
  if (headMap_ != nullptr)
    return MappedRewriteGeneration();
  uint32_t generation = 0;
  if (fd_ >= 0)
    TFileSwap::ReadRewriteGeneration(fd_, generation);
  return generation;
}

int Data4::CatchUpRewrite(bool reload) {
  uint32_t now = RewriteGeneration();
  while ((now & 1u) != 0) {
    // Files are being copied in: wait until the finisher lets go, and look
    // while no finisher can hold the lock, so that the next rewrite, begun
    // at once, is not taken for a stopped one.
    LockByteWait(fd_, TFileSwap::kCopyLockByte, F_RDLCK);
    now = RewriteGeneration();
    LockByteWait(fd_, TFileSwap::kCopyLockByte, F_UNLCK);
    // Still odd: its finisher stopped half-way; the journal says what to
    // finish. Odd with no journal is how another program left the bytes.
    if ((now & 1u) == 0 || !TFileSwap::Pending(native_))
      break;
    if (readOnly_)
      return Fail(e4data, "Table was left half rebuilt by a program that stopped; open it "
                          "for writing to finish: " +
                              path_);
    if (int rc = FinishLeftRewrite(false); rc < 0)
      return rc;
    const uint32_t stopped = now;
    now = RewriteGeneration();
    if (now == stopped && TFileSwap::Pending(native_))
      return Fail(e4data, "Table was left half rebuilt by a program that stopped and cannot be "
                          "finished now: " +
                              path_);
  }
  // The record in hand stays as read: a step in tag order goes on from its
  // key, in the new files.
  if (reload || now != seenRewrite_)
    ForgetReplacedFiles(false);
  seenRewrite_ = now;
  return 0;
}

void Data4::ForgetReplacedFiles(bool reread) {
  seenRewrite_ = RewriteGeneration();
  ReadHeaderCount();
  ahead_.clear();
  DropReadAhead();
  lastRead_ = 0;
  if (index_)
    index_->Reload();
  if (!reread)
    return;
  ++stableDepth_; // reads of the new files need no bracket
  if (!appending_ && recNo_ >= 1 && recNo_ <= recCount_)
    ReadRecord(recNo_);
  else if (!appending_ && recNo_ > recCount_)
    GoEof();
  --stableDepth_;
}

int Data4::Go(long n) {
  if (int rc = changed_ ? FlushRecord() : 0; rc < 0)
    return rc;
  return Stable([&] { return GoRead(n); });
}

int Data4::GoListed(long n, std::string_view image, const TListedState &listed) {
  if (int rc = FlushRecord(); rc < 0)
    return rc;
  return Stable([&] {
    // Only an index's upkeep counts changes: a table without one cannot
    // tell that it stayed as listed.
    const bool current = listed.kept && image.size() == size_t(recordLen_) && index_ &&
                         !hooks_.empty() && heldRecords_.empty() && !heldChanges_ &&
                         seenRewrite_ == listed.generation && ChangeCounter() == listed.changes;
    return GoRead(n, current ? image.data() : nullptr);
  });
}

int Data4::GoRead(long n, const char *image) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  int rc = changed_ ? FlushRecord() : 0;
  if (rc < 0)
    return rc;
  appending_ = false;
  if (n < 1 || (n > recCount_ && n > RecCount()))
    return r4entry;
  if ((rc = ReadRecord(n, image)) != 0)
    return rc;
  recNo_ = n;
  eof_ = bof_ = false;
  return 0;
}

int Data4::GoEof(bool freshCount) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  int rc = FlushRecord();
  if (rc < 0)
    return rc;
  appending_ = false;
  recNo_ = (freshCount ? RecCount() : recCount_) + 1;
  eof_ = true;
  Blank();
  changed_ = false;
  diskRecord_ = record_;
  return r4eof;
}

int Data4::SkipOver(int dir) {
  // Moves from the current record in dir until a record that is not deleted.
  while (code_->SkipDeleted && Deleted()) {
    long n = recNo_ + dir;
    if (n < 1 || n > RecCount())
      return dir > 0 ? r4eof : r4bof;
    if (int rc = ReadRecord(n))
      return rc;
    recNo_ = n;
  }
  return 0;
}

int Data4::Top() {
  if (int rc = FlushRecord(); rc < 0)
    return rc;
  return Stable([&] { return TopRead(); });
}

int Data4::TopRead() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (index_ && index_->Selected())
    return index_->Top();
  if (RecCount() == 0) {
    GoEof();
    bof_ = true;
    return r4eof;
  }
  int rc = Go(1);
  if (rc != 0)
    return rc;
  rc = SkipOver(1);
  if (rc == r4eof) {
    GoEof();
    bof_ = true;
  }
  return rc;
}

int Data4::Bottom() {
  if (int rc = FlushRecord(); rc < 0)
    return rc;
  return Stable([&] { return BottomRead(); });
}

int Data4::BottomRead() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (index_ && index_->Selected())
    return index_->Bottom();
  long count = RecCount();
  if (count == 0) {
    GoEof();
    bof_ = true;
    return r4eof;
  }
  int rc = Go(count);
  if (rc != 0)
    return rc;
  rc = SkipOver(-1);
  if (rc == r4bof) {
    GoEof();
    bof_ = true;
    return r4eof;
  }
  return rc;
}

int Data4::Skip(long n) {
  if (int rc = FlushRecord(); rc < 0)
    return rc;
  return Stable([&] { return SkipRead(n); });
}

int Data4::SkipRead(long n) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (index_ && index_->Selected())
    return index_->Skip(n);
  int rc = FlushRecord();
  if (rc < 0)
    return rc;
  appending_ = false;
  if (recNo_ < 1)
    return Top() == r4eof ? r4eof : Skip(n);
  // Re-reading the header only when the move may pass the known end keeps
  // sequential reading to one read per record.
  long count = recNo_ + n > recCount_ ? RecCount() : recCount_;
  int dir = n >= 0 ? 1 : -1;
  long steps = n >= 0 ? n : -n;
  long pos = std::min(recNo_, count + 1);
  if (n == 0)
    return eof_ ? r4eof : 0;
  long loaded = 0; // the record record_ holds, when the loop read it
  for (long i = 0; i < steps; ++i) {
    long next = pos + dir;
    for (;;) {
      if (next > count && (count = RecCount()) < next) {
        GoEof();
        return r4eof;
      }
      if (next < 1) {
        // Stays on the first record reached, as xBase does at the top.
        if (pos >= 1 && pos <= count) {
          if ((rc = ReadRecord(pos)) != 0)
            return rc;
          recNo_ = pos;
          eof_ = false;
        }
        bof_ = true;
        return r4bof;
      }
      if (!code_->SkipDeleted)
        break;
      if ((rc = ReadRecord(next)) != 0)
        return rc;
      loaded = next;
      if (!Deleted())
        break;
      next += dir;
    }
    pos = next;
  }
  if (loaded != pos && (rc = ReadRecord(pos)) != 0)
    return rc;
  recNo_ = pos;
  eof_ = bof_ = false;
  return 0;
}

} // namespace xbase
