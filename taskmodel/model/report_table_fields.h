// The one door through which code outside the table classes writes a field
// of the current record of a task's table (a report's table, the unit list,
// the users and login tables), so that what a write must check is checked
// in one place. The report table and the data set write their records
// themselves; their callers go through them or through these.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/cb_table.h"

namespace taskmodel {

// Converts by the field's type; an empty text stores null in a
// non-character field. Raises for an absent field and for a missing record
// lock.
void WriteFieldText(xbase::TCBTable &table, std::string_view name, std::string_view text);
// The same on a field already found (a pass writing many records keeps its
// fields).
void WriteFieldText(xbase::Field4 &field, std::string_view text);

// Stores bytes over fields that follow each other without a gap in the
// current record (characters, numbers, dates, no memo), as writing each its
// part as stored would. Raises for fields apart, bytes not covering them
// and a missing record lock.
void WriteFieldRun(const std::vector<xbase::Field4 *> &fields, std::string_view bytes);

// The same for one run of fields written into many records: the fields are
// checked once.
class TFieldRun {
public:
  void Prepare(const std::vector<xbase::Field4 *> &fields);
  bool Empty() const { return data_ == nullptr; }
  void Write(std::string_view bytes) const;

private:
  xbase::Data4 *data_ = nullptr;
  xbase::FieldRun4 run_;
};

// Whether two fields store their values alike (same type, width and
// decimals; characters, numbers, dates, integers or doubles), so that one's
// bytes are the other's value.
bool StoredAlike(const xbase::Field4 &to, const xbase::Field4 &from);
// Stores the value of `from` (the current record of its table) into `to`
// as it is stored, byte for byte: no number is read and written again, so
// every digit stays. A null value, or a blank number or date, stores an
// empty one, as WriteFieldText(to, "") does. The fields must be StoredAlike.
void CopyStoredField(xbase::Field4 &to, const xbase::Field4 &from);

// Pairs of fields stored alike whose fields follow each other without a gap
// in both records, in the same order: their values go over at once, each
// as CopyStoredField copies it.
class TStoredFieldRun {
public:
  // Takes the pair on at the run's end; false when it does not continue the
  // run (other tables, a gap), which then stays as it was. The first pair is
  // always taken. The fields must be StoredAlike.
  bool Extend(xbase::Field4 &to, const xbase::Field4 &from);
  std::size_t Count() const { return to_.size(); }
  // Copies the run's values from the current record of the source table.
  void Copy() const;

private:
  // Stores the pair's empty value.
  void StoreEmpty(std::size_t k) const;

  std::vector<xbase::Field4 *> to_;
  std::vector<const xbase::Field4 *> from_;
  std::size_t length_ = 0;
  TFieldRun toRun_;
  xbase::FieldRun4 fromRun_;
  // The pairs of numbers and dates.
  std::vector<std::size_t> blankFields_;
  // By null flags byte of the source run and bit: the pair (-1: none).
  std::vector<std::array<int, 8>> nullFields_;
};

} // namespace taskmodel
