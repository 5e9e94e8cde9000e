#include "exchange/packages/table_batch.h"

#include <algorithm>
#include <string>

#include "exchange/access/task_access.h"
#include "platform/rtl/exception.h"
#include "taskmodel/tables/rp_dataset.h"

namespace exchange::packages {

namespace {

// The report's table as it is now: a table closed meanwhile wrote its
// batch as it closed.
void Release(IRpReportData &data) {
  if (taskmodel::TRpDataset *table = data.GetTable(); table && table->Active())
    table->EndBatch();
}

} // namespace

TTableBatch::~TTableBatch() {
  for (IRpReportData *data : locked_)
    try {
      Release(*data);
    } catch (const rtl::Exception &) {
      // Best effort on the way out of a failed load: the error that
      // stopped it is the one reported.
    }
  RestoreEngines();
}

void TTableBatch::RestoreEngines() {
  for (const auto &[engine, mode] : engines_)
    engine->AutoUnlock = mode;
  engines_.clear();
}

void TTableBatch::Hold(IRpReportData &data) {
  if (std::find(seen_.begin(), seen_.end(), &data) != seen_.end())
    return;
  seen_.push_back(&data);
  taskmodel::TRpDataset *table = data.GetTable();
  if (!table)
    return;
  // Locking the next table must not unlock the ones held.
  xbase::Code4 *engine = &table->Engine();
  if (std::none_of(engines_.begin(), engines_.end(),
                   [engine](const auto &held) { return held.first == engine; })) {
    engines_.emplace_back(engine, engine->AutoUnlock);
    engine->AutoUnlock = xbase::TAutoUnlock::auNone;
  }
  if (table->BeginBatch())
    locked_.push_back(&data);
}

void TTableBatch::Commit() {
  std::vector<IRpReportData *> locked;
  locked.swap(locked_);
  std::string failure;
  for (IRpReportData *data : locked)
    try {
      Release(*data);
    } catch (const rtl::Exception &e) {
      if (failure.empty())
        failure = e.Message;
    }
  RestoreEngines();
  if (!failure.empty())
    throw rtl::Exception(failure);
}

} // namespace exchange::packages
