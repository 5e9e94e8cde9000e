// The FoxPro memo file (.fpt) of a table.
//
// Layout: a 512-byte header whose first 4 bytes are the next free block
// (big-endian) and bytes 6-7 the block size (big-endian); values are stored
// from a block boundary as a 4-byte big-endian block type (1 text, 0
// binary), a 4-byte big-endian length and the bytes. Block b starts at byte
// b * block size.
//
// Invariants: every length read is checked against the file's size before
// anything is allocated; a value is never rewritten in place: a new value
// goes to new blocks at the end of the file and the record is switched to
// them when it is written, so a program that stops in between leaves the
// record with its old value, and others read the old value until then
// (the table syncs new values before it writes a record naming them, so a
// power cut cannot leave a record pointing to a value half on disk)
// (pack gives the old blocks back). Space is
// taken under a lock on the header region, so two processes never get the
// same blocks. The file is owned by its table and lives as long as it.
#pragma once

#include "platform/xbase/code4.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

// Places an fcntl open-file-description lock, retrying as the engine says
// (once: a single try). 0 when held, r4locked when another holder keeps it.
int LockBytes(int fd, int64_t start, int64_t len, bool write, const Code4 &code, bool once);
void UnlockBytes(int fd, int64_t start, int64_t len);

class TMemoFile {
public:
  TMemoFile() = default;
  ~TMemoFile();
  TMemoFile(const TMemoFile &) = delete;
  TMemoFile &operator=(const TMemoFile &) = delete;

  // 0 or an error code (with the text in error).
  int Open(const std::string &path, bool readOnly, std::string &error);
  static int CreateFile(const std::string &path, int blockSize, std::string &error);

  // Reads the value stored in a block; 0, or e4memoCorrupt when the block
  // lies outside the file or its length overruns it.
  int Read(uint32_t block, std::string &out, std::string &error) const;
  int Length(uint32_t block, long &len, std::string &error) const;
  // Stores a value in new blocks; block 0 for an empty value. 0 or an
  // error code.
  int Write(std::string_view bytes, bool text, uint32_t &newBlock, const Code4 &code,
            std::string &error);

  int BlockSize() const { return blockSize_; }
  // The file's size now; -1 when it cannot be told.
  int64_t FileSize() const;
  // Syncs the file to disk; false when it failed.
  bool Sync() const;
  // Syncs only when a value was written since the last sync.
  bool SyncWritten() const { return !unsynced_ || Sync(); }
  const std::string &Path() const { return path_; }

private:
  int fd_ = -1;
  std::string path_;
  int blockSize_ = 64;
  bool readOnly_ = false;
  mutable bool unsynced_ = false;
};

} // namespace xbase
