#include "taskmodel/tables/unit_run_hold.h"

#include <algorithm>

#include "platform/rtl/exception.h"

namespace taskmodel {

TUnitRunHold::TUnitRunHold(std::vector<TRpDataset *> tables)
    : tables_(std::move(tables)), held_(tables_.size(), false) {
  std::size_t bytes = 1;
  for (TRpDataset *table : tables_)
    if (table->Active())
      bytes += static_cast<std::size_t>(std::max(0, table->Handle()->RecWidth()));
  stretch_ = std::clamp<std::size_t>(kHeldBytes / bytes, 256, 16384);
  for (TRpDataset *table : tables_)
    if (table->Active())
      table->Handle()->KeepWritingMark(true);
  if (!tables_.empty()) {
    engine_ = &tables_.front()->Engine();
    unlockWas_ = engine_->AutoUnlock;
    engine_->AutoUnlock = xbase::TAutoUnlock::auNone;
  }
}

TUnitRunHold::~TUnitRunHold() {
  try {
    Release();
  } catch (const rtl::Exception &) {
    // A write failing while the run unwinds: the run's own error is the
    // one reported.
  }
  if (engine_)
    engine_->AutoUnlock = unlockWas_;
}

void TUnitRunHold::BeforeUnit() {
  if (count_++ % stretch_ != 0)
    return;
  EndStretch(false);
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    held_[i] = tables_[i]->Active() && tables_[i]->BeginBatch();
    // Held whole, the table is read a stretch at a time as the units
    // follow one another.
    if (held_[i])
      tables_[i]->Handle()->SetStepReads(true);
  }
}

void TUnitRunHold::Release() {
  EndStretch(true);
}

void TUnitRunHold::EndStretch(bool last) {
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    // The last end clears the mark as any hold's end does; a table not
    // held then keeps it until its writer is quiet.
    if (last && tables_[i]->Active())
      tables_[i]->Handle()->KeepWritingMark(false);
    if (held_[i]) {
      held_[i] = false;
      tables_[i]->Handle()->SetStepReads(false);
      tables_[i]->EndBatch();
    }
  }
}

} // namespace taskmodel
