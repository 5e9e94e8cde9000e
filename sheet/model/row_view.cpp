#include "sheet/model/grids/rp_dataview.h"

#include <algorithm>

#include "platform/rtl/exception.h"

namespace sheet::model {

bool TRecord::IsEmpty() const {
  return std::all_of(Texts.begin(), Texts.end(), [](const std::string &t) { return t.empty(); });
}

void TRpDataview::SetDataset(taskmodel::TRpDataset *table) {
  table_ = table;
  rows_.clear();
}

int TRpDataview::IndexOfRecNo(long recNo) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].RecNo == recNo)
      return static_cast<int>(i);
  return -1;
}

void TRpDataview::LoadInto(TRecord &record) {
  record.Texts.clear();
  for (int i = 1; i <= table_->FieldCount(); ++i)
    record.Texts.push_back(table_->GetFieldTextAt(i));
  record.RecNo = table_->RecordNumber();
  record.Inserted = false;
}

int TRpDataview::LoadForward(int n) {
  if (!table_ || !table_->Active())
    return 0;
  if (rows_.empty()) {
    table_->First();
  } else if (!table_->GotoRecNo(rows_.back().RecNo) || !table_->Next()) {
    return 0;
  }
  int loaded = 0;
  while (!table_->Eof() && loaded < n) {
    if (Count() >= capacity_)
      rows_.erase(rows_.begin());
    rows_.emplace_back();
    LoadInto(rows_.back());
    ++loaded;
    if (!table_->Next())
      break;
  }
  return loaded;
}

int TRpDataview::LoadBackward(int n) {
  if (!table_ || !table_->Active())
    return 0;
  if (rows_.empty()) {
    table_->Last();
    if (table_->Eof())
      return 0;
  } else if (!table_->GotoRecNo(rows_.front().RecNo) || table_->SkipBy(-1) == 0) {
    return 0;
  }
  int loaded = 0;
  while (loaded < n) {
    TRecord record;
    LoadInto(record);
    rows_.insert(rows_.begin(), std::move(record));
    if (Count() > capacity_)
      rows_.pop_back();
    ++loaded;
    if (table_->SkipBy(-1) == 0)
      break;
  }
  return loaded;
}

void TRpDataview::First() {
  rows_.clear();
  LoadForward(capacity_);
}

void TRpDataview::Last() {
  rows_.clear();
  LoadBackward(capacity_);
}

int TRpDataview::Scroll(int n) {
  if (Count() < capacity_)
    return 0; // the whole table is in view
  return n > 0 ? LoadForward(n) : LoadBackward(-n);
}

void TRpDataview::SetCapacity(int capacity) {
  capacity = std::max(1, capacity);
  if (!table_ || capacity == capacity_)
    return;
  const bool wasFull = Count() >= capacity_;
  capacity_ = capacity;
  if (Count() > capacity_)
    rows_.resize(static_cast<std::size_t>(capacity_));
  else if (wasFull && Count() < capacity_) {
    const int room = capacity_ - Count();
    LoadBackward(room - LoadForward(room));
  }
}

void TRpDataview::InsertBlank(int row) {
  TRecord blank;
  blank.Texts.assign(static_cast<std::size_t>(table_ ? table_->FieldCount() : 0), std::string());
  row = std::clamp(row, 0, Count());
  if (Count() >= capacity_) {
    // A full window drops its last row, or its first when the new row goes
    // to the end (the window scrolls).
    if (row >= Count()) {
      rows_.erase(rows_.begin());
      row = Count();
    } else {
      rows_.pop_back();
    }
  }
  rows_.insert(rows_.begin() + row, std::move(blank));
}

void TRpDataview::AppendBlank() {
  InsertBlank(Count());
}

void TRpDataview::ReloadRow(long recNo, int row) {
  if (Count() < capacity_ && row >= 0 && row < Count() &&
      (Record(row).IsNew() || Record(row).RecNo == recNo) && table_->GotoRecNo(recNo)) {
    // Every row of the range is in view: the row stays where the user put
    // it. The rows of a unit share one index key and have no order field,
    // so a new record goes last in the table; only a reload shows that.
    LoadInto(Record(row));
    return;
  }
  FillAround(recNo, row);
}

void TRpDataview::FillAround(long recNo, int row) {
  rows_.clear();
  if (!table_->GotoRecNo(recNo)) {
    Last();
    return;
  }
  rows_.emplace_back();
  LoadInto(rows_.back());
  LoadBackward(row);
  const int room = capacity_ - Count();
  LoadBackward(room - LoadForward(room));
}

int TRpDataview::PostRow(int row) {
  if (!table_ || row < 0 || row >= Count())
    return -1;
  TRecord &record = Record(row);
  if (record.IsEmpty()) {
    DeleteRow(row);
    return -1;
  }
  if (record.IsNew()) {
    table_->BeginAppend();
  } else {
    // Only the row's own record may take it: another record at the
    // current position must never be overwritten.
    if (!table_->GotoRecNo(record.RecNo) || !table_->IsValidRecord())
      throw rtl::Exception(RecordVanishedText);
    table_->RecordLock();
  }
  try {
    for (int i = 1; i <= table_->FieldCount() && i <= static_cast<int>(record.Texts.size()); ++i)
      table_->SetFieldTextAt(i, record.Texts[static_cast<std::size_t>(i - 1)]);
    if (OnBeforePost)
      OnBeforePost(*this);
    table_->Post();
    table_->Flush();
  } catch (...) {
    table_->Unlock();
    throw;
  }
  const long recNo = table_->RecordNumber();
  table_->Unlock();
  ReloadRow(recNo, row);
  return IndexOfRecNo(recNo);
}

void TRpDataview::DeleteRow(int row) {
  if (!table_ || row < 0 || row >= Count())
    return;
  const bool wasFull = Count() >= capacity_;
  const long recNo = Record(row).RecNo;
  const bool stored = recNo > 0 && table_->GotoRecNo(recNo);
  if (stored) {
    if (OnBeforeDelete)
      OnBeforeDelete(*this);
    table_->Delete();
  }
  rows_.erase(rows_.begin() + row);
  if (wasFull && !rows_.empty()) {
    // One row comes back: from above when the first row went, else from
    // below, and from the other side at the table's end.
    const bool fromAbove = row == 0;
    if ((fromAbove ? LoadBackward(1) : LoadForward(1)) == 0)
      fromAbove ? LoadForward(1) : LoadBackward(1);
  }
  if (stored && OnAfterDelete)
    OnAfterDelete(*this);
}

} // namespace sheet::model
