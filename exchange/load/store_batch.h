// The tables one package's store pass writes, each held whole with a copy
// of its files taken before the pass: a package that fails puts every one
// back (its files are then byte for byte as they were, and other programs'
// open handles stay valid); one that succeeds ends the batches and drops
// the copies. While the tables are held their engine keeps every lock
// until it is let go (no engine-wide unlock on a new lock), so no other
// program writes into them meanwhile. A table another program holds a lock
// in cannot be held: the package is then refused before anything is
// written.
#pragma once

#include <string>
#include <vector>

#include "platform/xbase/code4.h"

namespace taskmodel {
class TRpDataset;
}

namespace exchange::load {

inline constexpr const char *StoreTableBusyText = "数据表正被其他用户使用，数据包没有读入：";

class TStoreBatch {
public:
  TStoreBatch() = default;
  // What is still held is put back.
  ~TStoreBatch();
  TStoreBatch(const TStoreBatch &) = delete;
  TStoreBatch &operator=(const TStoreBatch &) = delete;

  // Holds an open table (once); raises StoreTableBusyText with the table
  // when another program holds a lock in it.
  void Hold(taskmodel::TRpDataset &table);
  // The work succeeded: every batch ends (its index written).
  void Commit();
  // The work failed: every table as it was. The first failure's text, or
  // empty.
  std::string RollBack();

private:
  void Release();

  std::string folder_; // native; the copies, one folder per table
  std::vector<taskmodel::TRpDataset *> held_;
  std::vector<std::pair<xbase::Code4 *, xbase::TAutoUnlock>> engines_;
};

// Inside a handler: raises the exception being handled again, with
// `undone` (what RollBack said) after its message when that is not empty.
[[noreturn]] void RethrowWithRollBackText(const std::string &undone);

} // namespace exchange::load
