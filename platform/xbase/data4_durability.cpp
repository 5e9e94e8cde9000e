// Power cuts (see data4.h): the open-for-writing mark, syncing what a
// commit or a clean close promises, and mending a table found marked with
// no live writer.
#include "platform/rtl/system_path.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/data4_detail.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/index4.h"
#include "platform/xbase/memo_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <time.h>
#include <unistd.h>

namespace xbase {

using namespace xbase::io;
using namespace xbase::data4_detail;

namespace {

// Findings listed one by one up to this many; the rest are counted.
constexpr size_t kRecoveredListed = 20;

bool SyncNamedFile(const std::string &native) {
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return true; // nothing there to sync
  const bool ok = SyncData(fd);
  close(fd);
  return ok;
}

bool OnlyOf(std::string_view bytes, std::string_view allowed) {
  for (char c : bytes)
    if (allowed.find(c) == std::string_view::npos)
      return false;
  return true;
}

} // namespace

// Coarse: served without a system call, exact enough for seconds.
int64_t data4_detail::QuietClockMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool Data4::SyncToDisk() {
  if (fd_ < 0 || readOnly_)
    return true;
  const bool synced = (!memo_ || memo_->Sync()) && SyncData(fd_);
  dataSyncs_ += synced ? 1 : 0;
  return synced;
}

bool Data4::SyncFiles(const std::string &path) {
  const std::string native = rtl::NativeFileName(path);
  std::filesystem::path index(native);
  index.replace_extension(".cdx");
  std::filesystem::path upperIndex(native);
  upperIndex.replace_extension(".CDX");
  return SyncNamedFile(MemoPathOf(native)) && SyncNamedFile(index.string()) &&
         SyncNamedFile(upperIndex.string()) && SyncNamedFile(native);
}

int Data4::MarkWriting() {
  if (writingMarked_ || readOnly_ || fd_ < 0)
    return 0;
  // Waits only while another opener clears the mark or mends the table.
  if (!exclusive_ && !LockByteWait(fd_, kWriterByte, F_RDLCK))
    return Fail(e4lock, "Cannot lock table for writing: " + rtl::ShownSystemPath(path_));
  unsigned char mark = 0;
  bool ok = PReadAll(fd_, &mark, 1, kDbfHdrWriting);
  if (ok && mark == 0) {
    // On disk before any change: a cut after it finds the mark.
    const unsigned char on = 1;
    ok = PWriteAll(fd_, &on, 1, kDbfHdrWriting) && SyncData(fd_);
  }
  if (!ok) {
    if (!exclusive_)
      UnlockBytes(fd_, kWriterByte, 1);
    return Fail(e4write, "Cannot write table: " + rtl::ShownSystemPath(path_));
  }
  writingMarked_ = true;
  return 0;
}

void Data4::SettleWriting(bool atOnce, bool dataSynced) {
  // Only a shared writer whose every write has reached the files (and the
  // index's with them) may say the files are whole.
  if (!writingMarked_ || exclusive_ || changed_ || appending_ || fileLocked_ || appendLocked_ ||
      !lockedRecords_.empty() || heldCount_ || heldChanges_ || !heldRecords_.empty() ||
      rewriteDepth_ > 0 || repairDepth_ > 0)
    return;
  // A kept mark is settled only by the end of a hold, which syncs.
  if (!atOnce && (keepMark_ || QuietClockMs() - lastChangeMs_ < WriterQuietMs))
    return;
  ClearWriting(index_ ? rtl::NativeFileName(index_->FileName()) : std::string(), dataSynced);
}

void Data4::ClearWriting(const std::string &indexNative, bool dataSynced) {
  if (!writingMarked_)
    return;
  const auto sync = [&] {
    return (dataSynced || !memo_ || memo_->Sync()) &&
           (indexNative.empty() || SyncNamedFile(indexNative)) && (dataSynced || SyncData(fd_));
  };
  if (keepMark_) {
    // The end of one hold of a run: what it wrote is on disk, and the mark
    // stands for the next hold.
    sync();
    return;
  }
  writingMarked_ = false;
  // Only the last writer clears; while others write, the mark stays theirs.
  if (exclusive_ || LockBytes(fd_, kWriterByte, 1, true, *code_, true) == 0) {
    const unsigned char off = 0;
    if (sync())
      PWriteAll(fd_, &off, 1, kDbfHdrWriting); // lost in a cut: the next open checks needlessly
  }
  if (!exclusive_)
    UnlockBytes(fd_, kWriterByte, 1);
}

void Data4::RecoverAfterCut(std::string &head, int64_t size) {
  auto *h = reinterpret_cast<unsigned char *>(head.data());
  const int64_t headerLen = rtl::GetLE16(h + kDbfHdrHeaderLen);
  const int64_t recordLen = rtl::GetLE16(h + kDbfHdrRecordLen);
  const uint32_t count = rtl::GetLE32(h + kDbfHdrCount);
  if (recordLen < 1 || headerLen + int64_t(count) * recordLen <= size)
    return;
  // The count reached the disk, the records it names did not.
  const long kept = long(std::max<int64_t>(0, (size - headerLen) / recordLen));
  rtl::PutLE32(h + kDbfHdrCount, uint32_t(kept));
  unsigned char b[4];
  rtl::PutLE32(b, uint32_t(kept));
  PWriteAll(fd_, b, sizeof b, kDbfHdrCount);
  code_->Recovered.push_back("数据表上次未正常关闭，记录数由 " + std::to_string(count) + " 改为 " +
                             std::to_string(kept) + "：" + path_);
}

std::string Data4::TornField(std::string_view record) const {
  if (record[0] != ' ' && record[0] != '*')
    return "删除标记";
  for (const auto &f : fields_) {
    if (f->Nullable() && IsNullIn(record, *f))
      continue;
    const std::string_view v = record.substr(size_t(f->offset), size_t(f->len));
    bool sound = true;
    switch (f->type) {
    case 'N':
    case 'F':
      sound = OnlyOf(v, " 0123456789.+-eE*");
      break;
    case 'D':
      sound = OnlyOf(v, "0123456789") || OnlyOf(v, " ");
      break;
    case 'L':
      sound = OnlyOf(v, " TtFfYyNn?");
      break;
    case 'M':
    case 'G':
    case 'X':
      if (f->memoAsText) {
        sound = OnlyOf(v, " 0123456789");
      } else if (memo_) {
        const uint32_t block = rtl::GetLE32(reinterpret_cast<const unsigned char *>(v.data()));
        long len = 0;
        std::string error;
        // A value is never stored empty (block 0 stands for that): a
        // block that reads as empty never reached the disk.
        sound = block == 0 || (memo_->Length(block, len, error) == 0 && len > 0);
      }
      break;
    default:
      break; // binary numbers and characters: any bytes are a value
    }
    if (!sound)
      return f->name;
  }
  return std::string();
}

void Data4::CheckTornRecords() {
  std::vector<std::pair<long, std::string>> torn;
  const long chunk = std::max(1L, (1L << 20) / recordLen_);
  std::string block;
  for (long first = 1; first <= recCount_; first += chunk) {
    const long n = std::min(chunk, recCount_ - first + 1);
    block.resize(size_t(n) * size_t(recordLen_));
    if (!PReadAll(fd_, block.data(), block.size(),
                  int64_t(headerLen_) + int64_t(first - 1) * recordLen_))
      break;
    for (long i = 0; i < n; ++i) {
      std::string field = TornField(
          std::string_view(block).substr(size_t(i) * size_t(recordLen_), size_t(recordLen_)));
      if (!field.empty())
        torn.emplace_back(first + i, std::move(field));
    }
  }
  // Appended records whose page never reached the disk end the table with
  // bytes no writer wrote as a deleted mark: they were never committed.
  long count = recCount_;
  while (!torn.empty() && torn.back().first == count && torn.back().second == "删除标记") {
    torn.pop_back();
    --count;
  }
  if (count != recCount_) {
    if (WriteHeaderCount(count) == 0) {
      code_->Recovered.push_back("数据表上次未正常关闭，末尾 " + std::to_string(recCount_ - count) +
                                 " 条未写完的记录已去掉：" + path_);
      recCount_ = count;
    }
  }
  for (size_t i = 0; i < torn.size() && i < kRecoveredListed; ++i)
    code_->Recovered.push_back("数据表上次未正常关闭，第 " + std::to_string(torn[i].first) +
                               " 条记录的字段 " + torn[i].second + " 未写完整，请核对：" + path_);
  if (torn.size() > kRecoveredListed)
    code_->Recovered.push_back("另有 " + std::to_string(torn.size() - kRecoveredListed) +
                               " 条记录未写完整：" + path_);
}

void Data4::FinishRecovery() {
  CheckTornRecords();
  // The index's nodes and the table's records are separate unsynced
  // writes: only the values say what the index must hold.
  if (index_) {
    if (index_->Reindex() == 0)
      code_->Recovered.push_back("数据表上次未正常关闭，索引已按数据重建：" + path_);
    else
      code_->Recovered.push_back("数据表上次未正常关闭，索引未能重建：" + path_);
  }
  if (SyncToDisk()) {
    const unsigned char off = 0;
    PWriteAll(fd_, &off, 1, kDbfHdrWriting);
  }
  if (!exclusive_)
    UnlockBytes(fd_, kWriterByte, 1);
}

} // namespace xbase
