// The tables a run over many units writes, each held whole for a stretch
// of units where no other clerk holds a lock in it: the stretch's records
// reach the index and the file once and are read a block at a time. Each
// stretch's end syncs the files, so a stretch is long (about 32 MB of
// records, 256 to 16,384 units; the held writes themselves reach the file
// 64 KB at a time). A table another clerk holds is written
// record by record as before. The engine's own unlock on a next lock must
// not end a hold half-way, so it is off for the hold's life. A table's
// open-for-writing mark stands from the run's first change to its end:
// a stretch's end syncs the table and its index, each once, and the next
// stretch need not mark the table again.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/xbase/code4.h"
#include "taskmodel/tables/rp_dataset.h"

namespace taskmodel {

class TUnitRunHold {
public:
  explicit TUnitRunHold(std::vector<TRpDataset *> tables);
  ~TUnitRunHold();
  TUnitRunHold(const TUnitRunHold &) = delete;
  TUnitRunHold &operator=(const TUnitRunHold &) = delete;

  // Before each unit: a new stretch when one is full.
  void BeforeUnit();
  // Ends the run's stretch, writing what it holds, and the run.
  void Release();

private:
  // Ends the stretch; the tables' marks stay unless the run ends.
  void EndStretch(bool last);
  static constexpr std::size_t kHeldBytes = 32 << 20;
  std::size_t stretch_ = 256;
  std::vector<TRpDataset *> tables_;
  std::vector<bool> held_;
  xbase::Code4 *engine_ = nullptr;
  xbase::TAutoUnlock unlockWas_ = xbase::TAutoUnlock::auAll;
  std::size_t count_ = 0;
};

} // namespace taskmodel
