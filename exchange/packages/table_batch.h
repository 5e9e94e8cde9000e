// The report tables a load writes, each locked whole before its first
// write when no other opener holds a lock in it: its index changes then
// reach the file once, as the load ends, instead of with every record (a
// load replaces each unit's rows, so a record-by-record index write
// dominates it). A table locked elsewhere is written record by record as
// before. A load that stops half-way leaves the index as a batch does
// (marked, repaired by the next opener). While the batch lasts a lock
// taken elsewhere in the same engine no longer releases the batch's locks.
#pragma once

#include <utility>
#include <vector>

#include "platform/xbase/code4.h"

namespace exchange {
class IRpReportData;
}

namespace exchange::packages {

class TTableBatch {
public:
  TTableBatch() = default;
  TTableBatch(const TTableBatch &) = delete;
  TTableBatch &operator=(const TTableBatch &) = delete;
  // Releases what is still held, best effort.
  ~TTableBatch();

  // Locks the table for the batch; a table held already is passed over.
  void Hold(IRpReportData &data);
  // Ends the batch: every table's changes written, its lock released.
  // Raises the first failure after releasing all.
  void Commit();

private:
  void RestoreEngines();

  std::vector<IRpReportData *> seen_;
  std::vector<IRpReportData *> locked_;
  // Each engine of a held table with the unlock mode it had.
  std::vector<std::pair<xbase::Code4 *, xbase::TAutoUnlock>> engines_;
};

} // namespace exchange::packages
