// Kept copies of a table's files (data4.h): taken while the table is held
// whole, put back through a swap journal when the work that followed
// fails.
#include "platform/rtl/system_path.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/data4_detail.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/cdx_file.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/index4.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace xbase {

using namespace xbase::data4_detail;

namespace {

std::string KeptCopyPath(const std::string &folder, const std::string &native) {
  return (std::filesystem::path(folder) / std::filesystem::path(native).filename()).string();
}

// An index the work wrote to disk (a pack rebuilt it) comes back with a
// counter past the one its readers may have seen meanwhile, so none of them
// takes the old nodes for the ones it cached.
bool KeptIndexAfterCounter(const std::string &fresh, uint32_t now) {
  const int fd = open(fresh.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return false;
  unsigned char b[4];
  bool ok = io::PReadAll(fd, b, 4, kCdxHdrCounter);
  if (ok && rtl::GetBE32(b) != now) {
    rtl::PutBE32(b, now + 1);
    ok = io::PWriteAll(fd, b, 4, kCdxHdrCounter);
  }
  close(fd);
  return ok;
}

} // namespace

int Data4::KeepCopy(const std::string &folder) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (!exclusive_ && !fileLocked_)
    return Fail(e4lock, "Table is not held whole: " + rtl::ShownSystemPath(path_));
  if (int rc = Flush(); rc < 0)
    return rc;
  DropCopy();
  keepFolder_ = rtl::NativeFileName(folder);
  return 0;
}

int Data4::TakeKeptCopy() {
  if (keepFolder_.empty())
    return 0;
  if (int rc = WriteHeld())
    return rc;
  const std::string folder = keepFolder_;
  keepFolder_.clear();
  std::vector<TSwapTarget> files{{'T', native_}};
  if (memo_)
    files.push_back({'M', memoPath_});
  if (index_)
    files.push_back({'I', rtl::NativeFileName(Index4::ProductionPath(*this))});
  for (const TSwapTarget &file : files) {
    const std::string copy = KeptCopyPath(folder, file.native);
    std::error_code ec;
    if (!std::filesystem::copy_file(file.native, copy,
                                    std::filesystem::copy_options::overwrite_existing, ec)) {
      DropCopy();
      keepFolder_ = folder;
      return Fail(e4create, "Cannot create file: " + copy);
    }
    kept_.push_back({file, copy});
  }
  return 0;
}

int Data4::RestoreCopy() {
  if (kept_.empty() && keepFolder_.empty())
    return 0;
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (!exclusive_ && !fileLocked_)
    return Fail(e4lock, "Table is not held whole: " + rtl::ShownSystemPath(path_));
  // What this opener has not written belongs to the failed work.
  changed_ = appending_ = false;
  DropReadAhead();
  for (auto &pending : memoPending_)
    pending.reset();
  if (heldCount_ || heldChanges_ || !heldRecords_.empty()) {
    DropHeld();
    changesHeld_ = false;
    ReadHeaderCount();
  }
  if (kept_.empty()) {
    // Never changed on disk: the record is read again as it is there.
    keepFolder_.clear();
    return recNo_ >= 1 && recNo_ <= RecCount() && !eof_ ? ReadRecord(recNo_) : 0;
  }
  std::vector<TSwapTarget> targets;
  std::string error;
  int rc = 0;
  for (const TKeptFile &kept : kept_) {
    const std::string fresh = TFileSwap::NewPath(kept.target.native);
    std::error_code ec;
    io::ChangePoint();
    if (!std::filesystem::copy_file(kept.copy, fresh,
                                    std::filesystem::copy_options::overwrite_existing, ec) ||
        (kept.target.kind == 'I' &&
         !KeptIndexAfterCounter(fresh, TCdxFile::CounterOf(kept.target.native)))) {
      rc = Fail(e4create, "Cannot create file: " + fresh);
      break;
    }
    targets.push_back(kept.target);
    if ((rc = TFileSwap::SyncNew(kept.target.native, error)) != 0) {
      Fail(rc, error);
      break;
    }
  }
  if (rc == 0 && (rc = TFileSwap::Commit(native_, targets, error)) != 0)
    Fail(rc, error);
  if (rc != 0) {
    TFileSwap::Discard(targets);
    return rc;
  }
  // Committed: a stop from here on is finished by the next opener.
  if ((rc = TFileSwap::Finish(native_, error)) != 0)
    return Fail(rc, error);
  seenRewrite_ = RewriteGeneration();
  // The files are back as they were, synced, without this writer's mark:
  // its next change marks the table again.
  if (writingMarked_) {
    writingMarked_ = false;
    if (!exclusive_)
      UnlockBytes(fd_, kWriterByte, 1);
  }
  DropCopy();
  changesHeld_ = countCurrent_ = false;
  ReadHeaderCount();
  for (IIndexHook *hook : hooks_)
    hook->TablePacked(*this);
  Top();
  return 0;
}

void Data4::DropCopy() {
  keepFolder_.clear();
  for (const TKeptFile &kept : kept_) {
    std::error_code ec;
    std::filesystem::remove(kept.copy, ec); // best effort: the copy is ours alone
  }
  kept_.clear();
}

} // namespace xbase
