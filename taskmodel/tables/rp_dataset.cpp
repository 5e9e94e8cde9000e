/*
 * Gives a table opened through the engine its field objects, record movement, appends, and the
 * comparison of its layout with a wanted one. Opening rebuilds the field list from the table's
 * columns, and each field object reaches its column by name through the table's current handle on
 * every call. Skips flush the current record before moving, while the emptiness test and the count
 * walk the table and then return to the record they started from. Reading or writing a field by
 * name or position through the table raises when there is no such field.
 */
#include "taskmodel/tables/rp_dataset.h"

#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/engine_error.h"

namespace taskmodel {

// --- Fields ---------------------------------------------------------------------------

char TRpField::TypeLetter() const {
  return common::FieldTypeOf(table_.Handle(), name_);
}

int TRpField::Decimals() const {
  return common::NamedFieldDecimals(table_.Handle(), name_);
}

// A missing field and a field that is no memo both give 0, the same as an empty memo.
long TRpField::MemoLength() const {
  xbase::Field4 *field = table_.FieldByName(name_);
  return field && field->IsMemo() ? long(xbase::f4memoLen(field)) : 0;
}

std::string TRpField::AsText() const {
  return common::NamedFieldToText(table_.Handle(), name_);
}

void TRpField::SetText(std::string_view text) {
  ::common::SetFieldText(table_.Handle(), name_, text);
}

double TRpField::AsFloat() const {
  return common::NamedFieldToFloat(table_.Handle(), name_);
}

void TRpField::SetFloat(double value) {
  common::SetFieldFloat(table_.Handle(), name_, value);
}

// The list owns the object returned; the next BindFields destroys it, so a pointer must not be
// kept across a reopening.
TRpField *TRpFields::FieldByName(std::string_view name) const {
  for (const auto &field : fields_)
    if (field->Name() == name)
      return field.get();
  return nullptr;
}

// --- Table ----------------------------------------------------------------------------

TRpDataset::TRpDataset(xbase::Code4 &engine) : TCBTable(engine) {}

TRpDataset::~TRpDataset() {
  // Closing writes what is pending; a failure there has no one to go to.
  try {
    Close();
  } catch (...) {
  }
}

void TRpDataset::Open() {
  // Cleared before the table opens, so a failed opening leaves no field objects from the previous
  // layout.
  fields_.fields_.clear();
  atBeginning_ = false;
  TCBTable::Open();
  BindFields();
}

void TRpDataset::BindFields() {
  fields_.fields_.clear();
  for (int i = 1; i <= FieldCount(); ++i)
    fields_.fields_.push_back(std::make_unique<TRpField>(*this, FieldAt(i)->name));
}

// Completes a pending append only; for changes to an existing record it returns without writing.
void TRpDataset::Post() {
  if (!Appending())
    return;
  // The component passes a refused append (a positive result) silently.
  int rc = Handle()->Append();
  if (rc > 0) {
    // A positive result is first registered as an engine error, so that the raise below has an
    // error code to report; negative results already are one.
    Engine().Error(rc == xbase::r4locked ? xbase::e4lock : xbase::e4append,
                   "Cannot append to table: " + TableName);
    rc = Engine().errorCode;
  }
  if (rc != 0)
    xbase::RaiseEngineError(Engine(), rc);
}

namespace {

// Selecting a tag looks it up by name in the index: a walk that selects
// the tag it has costs nothing.
void RpDatasetSelectTag(xbase::TCBTable &table, const std::string &tag) {
  if (!rtl::SameText(table.TagName(), tag))
    table.SetTag(tag);
}

} // namespace

// The delegated constructor completes before the tag changes, so if selecting the tag throws, the
// destructor still runs and puts the old tag back.
TRpPositionScope::TRpPositionScope(xbase::TCBTable &table, const std::string &tag)
    : TRpPositionScope(table) {
  RpDatasetSelectTag(table, tag);
}

TRpPositionScope::~TRpPositionScope() {
  // Runs while an exception may be passing: a failure here is dropped.
  try {
    if (!table_.Active())
      return;
    RpDatasetSelectTag(table_, tag_);
    if (!keepPosition_)
      return;
    // The header is read again only for a number past the count last seen.
    if (!eof_ && recNo_ >= 1 &&
        (recNo_ <= table_.KnownRecordCount() || recNo_ <= table_.RecordCount()))
      table_.GotoBookmark(recNo_);
    else
      table_.GoEof();
  } catch (...) {
  }
}

// Returns the signed number of steps made. With three records after the current one, SkipBy(5)
// returns 3 and ends at end of file; from the third record, SkipBy(-5) returns -2 and stays on the
// first with atBeginning_ set.
long TRpDataset::SkipBy(long n) {
  RequireActive();
  Flush();
  atBeginning_ = false;
  long moved = 0;
  if (n == 0) {
    SkipRaw(0);
    if (!Eof())
      Refresh();
  } else if (n > 0) {
    for (long i = 0; i < n; ++i) {
      if (SkipRaw(1) == xbase::r4eof || !FilterStep(1)) {
        GoEof();
        break;
      }
      ++moved;
    }
  } else {
    for (long i = 0; i < -n; ++i) {
      long before = RecNo();
      int rc = SkipRaw(-1);
      // The record number is compared as well, so a step that reports success without moving ends
      // the walk instead of being counted.
      if (rc == xbase::r4bof || !FilterStep(-1) || RecNo() == before) {
        First();
        atBeginning_ = true;
        break;
      }
      --moved;
    }
  }
  return moved;
}

long TRpDataset::RecordNumber() const {
  return Active() && RecNo() >= 1 ? RecNo() : -1;
}

// If 10 records were last seen and the file now has 12, record 11 is reached after a fresh count,
// while 13 is refused without moving.
bool TRpDataset::GotoRecNo(long n) {
  // The header is read again only for a number past the count last seen:
  // walking a list of records costs one read each.
  if (n <= 0 || !Active() || (n > KnownRecordCount() && n > RecordCount()))
    return false;
  GotoBookmark(n);
  return RecNo() == n;
}

// A number outside the table, such as 6 among 5 records, means end of file.
void TRpDataset::RestorePosition(long recNo) {
  if (recNo >= 1 && recNo <= RecordCount())
    GotoBookmark(recNo);
  else
    GoEof();
}

// Judged by whether First() finds a record, not by the record count; a closed table counts as
// empty.
bool TRpDataset::IsEmpty() {
  if (!Active())
    return true;
  const long recNo = RecNo();
  bool empty = true;
  try {
    First();
    empty = Eof();
  } catch (...) {
    RestorePosition(recNo);
    throw;
  }
  RestorePosition(recNo);
  return empty;
}

// Visits every record that First() and Next() reach, so its cost grows with the table.
long TRpDataset::CountRecords() {
  if (!Active())
    return 0;
  const long recNo = RecNo();
  long count = 0;
  try {
    for (First(); !Eof(); Next())
      ++count;
  } catch (...) {
    RestorePosition(recNo);
    throw;
  }
  RestorePosition(recNo);
  return count;
}

xbase::Field4 &TRpDataset::RequireField(std::string_view name) const {
  xbase::Field4 *field = name.empty() ? nullptr : FieldByName(name);
  if (!field)
    throw rtl::Exception(IllegalFieldText + std::string(name) + ")!");
  return *field;
}

std::string TRpDataset::GetFieldText(std::string_view name) const {
  return common::FieldToText(&RequireField(name));
}

void TRpDataset::SetFieldText(std::string_view name, std::string_view text) {
  ::common::AssignCheckedFieldText(&RequireField(name), text);
}

std::string TRpDataset::GetFieldTextAt(int position) {
  // A position out of range becomes an empty name, which RequireField rejects with its usual
  // exception.
  xbase::Field4 *field = position >= 1 && position <= FieldCount() ? FieldAt(position) : nullptr;
  return rtl::Trim(GetFieldText(field ? std::string_view(field->name) : std::string_view()));
}

void TRpDataset::SetFieldTextAt(int position, std::string_view text) {
  xbase::Field4 *field = position >= 1 && position <= FieldCount() ? FieldAt(position) : nullptr;
  SetFieldText(field ? std::string_view(field->name) : std::string_view(), text);
}

void TRpDataset::RefreshRecord() {
  if (Active() && (Appending() || Modified()))
    Refresh();
}

// --- Structure ------------------------------------------------------------------------

bool TableFieldsMatch(xbase::TCBTable &table, const std::vector<xbase::FieldDef> &fields) {
  xbase::Data4 *data = table.Handle();
  if (!data || data->NumFields() != static_cast<int>(fields.size()))
    return false;
  auto numeric = [](char type) { return type == 'N' || type == 'B'; };
  // Fields are looked up by name, so their order plays no part; with equal counts, a surplus field
  // shows up as a wanted one missing.
  for (const xbase::FieldDef &want : fields) {
    xbase::Field4 *have = data->Field(want.name);
    if (!have)
      return false;
    // N and B count as the same kind: an N field of width 12 matches a wanted B, but not a wanted
    // N of width 14. Decimals are not compared.
    if (numeric(have->type) && numeric(want.type)) {
      if (have->type == 'N' && want.type == 'N' && have->len != want.len)
        return false;
    } else if (have->type != want.type || have->len != want.len) {
      return false;
    }
  }
  return true;
}

bool TableStructureMatches(xbase::TCBTable &table, const std::vector<xbase::FieldDef> &fields,
                           const std::vector<xbase::TagDef> &tags) {
  if (!TableFieldsMatch(table, fields))
    return false;
  xbase::Index4 *index = table.Handle()->Index();
  const std::size_t tagCount = index ? index->Tags().size() : 0;
  // Without an index the count is 0, so the loop below, which dereferences the index, runs only
  // when there is one.
  if (tagCount != tags.size())
    return false;
  for (const xbase::TagDef &want : tags) {
    xbase::Tag4 *have = index->Tag(want.name);
    if (!have || !gbk::SameText(have->Expression(), want.expression) ||
        !gbk::SameText(have->Filter(), want.filter) ||
        (have->Unique() != 0) != (want.unique != 0) || have->Descending() != want.descending)
      return false;
  }
  return true;
}

// The lock is taken before `write` touches the record and released only after the flush. If either
// fails, the record is refreshed while still locked, then unlocked, and the exception goes on to
// the caller.
void RewriteCurrentRecord(TRpDataset &table, const std::function<void()> &write) {
  table.RecordLock();
  try {
    write();
    table.Flush();
  } catch (...) {
    table.Handle()->Refresh();
    table.Handle()->Unlock();
    throw;
  }
  table.Unlock();
}

} // namespace taskmodel
