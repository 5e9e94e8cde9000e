/*
 * Stores variable-length values in blocks of a memo file that several processes may share, and
 * reads them back by block number. A read first has the stored length tested against the file's
 * size and only then allocates. A write appends: under a one-byte lock it takes the next free
 * block from the header, writes the value, then moves the header's pointer on. The lock helpers
 * work on any descriptor and tie a lock to the open file, not to the process. A flag set by writes
 * and cleared by a successful sync lets callers skip needless syncs.
 */
#include "platform/xbase/memo_file.h"

#include "platform/rtl/byte_order.h"
#include "platform/xbase/file_io.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace xbase {

using namespace xbase::io;

namespace {

constexpr int kMemoHeader = 512;
// Only a byte number to lock: the file need not reach this far, and reads or writes there are not
// held up by it.
constexpr int64_t kMemoLockByte = 0x7FFFFFFE;

} // namespace

// A negative LockAttempts retries for ever, and 0 still makes one try. With LockAttempts 3 and
// LockDelay 5 there are three tries with 50 ms between them.
int LockBytes(int fd, int64_t start, int64_t len, bool write, const Code4 &code, bool once) {
  int attempts = once ? 1 : code.LockAttempts;
  for (int i = 0; attempts < 0 || i < std::max(attempts, 1); ++i) {
    struct flock fl;
    // Open-file-description locks require l_pid to be 0, so the whole struct is cleared first.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = write ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
      return 0;
    // Only a conflict or an interrupting signal is worth another try; any other error ends the
    // loop at once.
    if (errno != EAGAIN && errno != EACCES && errno != EINTR)
      return r4locked;
    bool last = attempts >= 0 && i + 1 >= std::max(attempts, 1);
    if (!last)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(code.LockDelay, 0) * 10));
  }
  return r4locked;
}

void UnlockBytes(int fd, int64_t start, int64_t len) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fcntl(fd, F_OFD_SETLK, &fl);
}

// Also closes a descriptor that Open left behind when it refused the header.
TMemoFile::~TMemoFile() {
  if (fd_ >= 0)
    close(fd_);
}

// An existing file at path is emptied. blockSize must be 1 to 65535, as it divides here and is
// stored in 16 bits.
int TMemoFile::CreateFile(const std::string &path, int blockSize, std::string &error) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "Cannot create memo file: " + path;
    return e4create;
  }
  unsigned char head[kMemoHeader] = {};
  // Rounded up so that no value overlaps the header: 64-byte blocks give first block 8 (byte 512),
  // 1024-byte blocks give block 1 (byte 1024).
  uint32_t first = uint32_t((kMemoHeader + blockSize - 1) / blockSize);
  rtl::PutBE32(head, first);
  rtl::PutBE16(head + 6, uint16_t(blockSize));
  bool ok = PWriteAll(fd, head, sizeof head, 0);
  close(fd);
  if (!ok) {
    error = "Cannot write memo file: " + path;
    return e4write;
  }
  return 0;
}

int64_t TMemoFile::FileSize() const {
  return fd_ >= 0 ? io::FileSizeOf(fd_) : -1;
}

bool TMemoFile::Sync() const {
  if (fd_ < 0 || readOnly_)
    return true;
  if (!io::SyncData(fd_))
    return false;
  // Cleared only after success, so that SyncWritten tries again after a failed sync.
  unsynced_ = false;
  return true;
}

int TMemoFile::Open(const std::string &path, bool readOnly, std::string &error) {
  path_ = path;
  readOnly_ = readOnly;
  fd_ = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) {
    error = "Cannot open memo file: " + path;
    return e4open;
  }
  unsigned char head[8];
  if (FileSizeOf(fd_) < kMemoHeader || !PReadAll(fd_, head, sizeof head, 0)) {
    error = "Memo file is damaged (short header): " + path;
    return e4memoCorrupt;
  }
  blockSize_ = rtl::GetBE16(head + 6);
  if (blockSize_ == 0) {
    error = "Memo file is damaged (block size 0): " + path;
    return e4memoCorrupt;
  }
  return 0;
}

int TMemoFile::Length(uint32_t block, long &len, std::string &error) const {
  len = 0;
  // Block 0 stands for an empty value, as Write hands it out.
  if (block == 0)
    return 0;
  int64_t size = FileSizeOf(fd_);
  // Multiplied in 64 bits, since a 32-bit block number times the block size can pass 4 GB.
  int64_t off = int64_t(block) * blockSize_;
  unsigned char bh[8];
  if (off < kMemoHeader || off + 8 > size || !PReadAll(fd_, bh, 8, off)) {
    error = "Memo file is damaged (block outside the file): " + path_;
    return e4memoCorrupt;
  }
  uint32_t n = rtl::GetBE32(bh + 4);
  // With 64-byte blocks and a file of 576 bytes, block 8 starts at 512 and may claim at most 576 -
  // 512 - 8 = 56 bytes.
  if (int64_t(n) > size - off - 8) {
    error = "Memo file is damaged (value runs past the end): " + path_;
    return e4memoCorrupt;
  }
  len = long(n);
  return 0;
}

// On failure out is left empty, never half filled.
int TMemoFile::Read(uint32_t block, std::string &out, std::string &error) const {
  out.clear();
  long len = 0;
  if (int rc = Length(block, len, error))
    return rc;
  if (len == 0)
    return 0;
  out.resize(size_t(len));
  if (!PReadAll(fd_, out.data(), out.size(), int64_t(block) * blockSize_ + 8)) {
    out.clear();
    error = "Cannot read memo file: " + path_;
    return e4read;
  }
  return 0;
}

int TMemoFile::Write(std::string_view bytes, bool text, uint32_t &newBlock, const Code4 &code,
                     std::string &error) {
  newBlock = 0;
  if (readOnly_) {
    error = "Memo file is read-only: " + path_;
    return e4write;
  }
  if (bytes.empty())
    return 0;
  // Counts the 8-byte value header too: with 64-byte blocks 56 bytes fit in one block, 57 need
  // two.
  auto blocksFor = [this](int64_t n) { return (n + 8 + blockSize_ - 1) / blockSize_; };
  std::string buf(8, '\0');
  rtl::PutBE32(reinterpret_cast<unsigned char *>(buf.data()), text ? 1 : 0);
  rtl::PutBE32(reinterpret_cast<unsigned char *>(buf.data()) + 4, uint32_t(bytes.size()));
  buf.append(bytes);
  if (LockBytes(fd_, kMemoLockByte, 1, true, code, false) != 0) {
    error = "Memo file is locked: " + path_;
    return e4lock;
  }
  int rc = 0;
  unsigned char head[4];
  if (!PReadAll(fd_, head, 4, 0)) {
    error = "Cannot read memo file: " + path_;
    rc = e4read;
  } else {
    uint32_t next = rtl::GetBE32(head);
    int64_t size = FileSizeOf(fd_);
    // A next-free pointer behind the end of the data would overwrite values.
    int64_t minNext = (std::max<int64_t>(size, kMemoHeader) + blockSize_ - 1) / blockSize_;
    // The header may lag when a writer stopped after its value but before the pointer. With
    // 64-byte blocks and a size of 600, minNext is 10, so the value starts at byte 640.
    if (int64_t(next) < minNext)
      next = uint32_t(minNext);
    int64_t count = blocksFor(bytes.size());
    // The pointer after this value must still fit the header's 32 bits.
    if (int64_t(next) + count > 0xFFFFFFFFLL) {
      error = "Memo file is full: " + path_;
      rc = e4write;
    } else {
      // Padded with zeros to whole blocks, so the file ends on a block boundary.
      buf.resize(size_t(count * blockSize_), '\0');
      rtl::PutBE32(head, uint32_t(next + count));
      // Set before writing, because a write that fails half-way may have changed the file too.
      unsynced_ = true;
      if (!PWriteAll(fd_, buf.data(), buf.size(), int64_t(next) * blockSize_) ||
          !PWriteAll(fd_, head, 4, 0)) {
        error = "Cannot write memo file: " + path_;
        rc = e4write;
      } else {
        // Given out only when value and pointer are both written; on any error the caller keeps
        // block 0.
        newBlock = next;
      }
    }
  }
  UnlockBytes(fd_, kMemoLockByte, 1);
  return rc;
}

} // namespace xbase
