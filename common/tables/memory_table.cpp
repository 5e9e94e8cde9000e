/*
 * Holds typed records as raw bytes and named rows of texts, both on string lists whose attached
 * objects are the row contents. In TMemTable the fields are fixed first and activation then
 * freezes the record size; each typed read or write finds its place through FieldBytes, which
 * checks state, row and type. TMemoGrid keeps a TRow per name and turns into text and back through
 * TStringMap for the lines and JoinGridValues and SplitGridValues for the values in a line.
 */
#include "common/tables/memory_table.h"

#include <algorithm>
#include <cstring>

#include "common/text/string_map.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace common {

namespace {

const char *const kMemTableStateText = "can not perform this operation at this state!";
const char *const kMemTableTypeText = "field type do not match!";

// The bytes of one row, in a TObject so that the row list can own it. They start as zeros, which
// read back as 0, 0.0 and an empty text.
class TMemRecord : public rtl::TObject {
public:
  explicit TMemRecord(std::size_t size) : bytes(size, 0) {}
  std::vector<uint8_t> bytes;
};

} // namespace

// --- TMemTable ---------------------------------------------------------------

TMemTable::TMemTable() = default;

TMemTable::~TMemTable() {
  // ClearRows raises in the inactive state, and an exception leaving a destructor would end the
  // program.
  if (active_)
    ClearRows();
}

int TMemTable::AddField(TMemFieldType type, int32_t size) {
  // Fields can't change while the table is active, because existing records were sized and filled
  // by the old layout.
  CheckDefining();
  fields_.push_back({type, size});
  return FieldCount() - 1;
}

int TMemTable::AddIntegerField() {
  return AddField(mftInteger, 4);
}
int TMemTable::AddFloatField() {
  return AddField(mftFloat, 8);
}

int TMemTable::AddStringField(int width) {
  if (width < 0)
    throw rtl::Exception(kMemTableTypeText);
  return AddField(mftString, width);
}

void TMemTable::CopyStructure(const TMemTable &other) {
  CheckDefining();
  // Inserting a vector's own range into itself is not allowed, hence the copy. A table copied into
  // itself ends up with its fields twice.
  const std::vector<FieldDef> copied = other.fields_; // other may be this table
  fields_.insert(fields_.end(), copied.begin(), copied.end());
}

void TMemTable::ClearFields() {
  CheckDefining();
  fields_.clear();
}

void TMemTable::SetActive(bool active) {
  if (active == active_)
    return;
  if (active)
    recordSize_ = RecordSize();
  else
    ClearRows();
  // The flag changes last: ClearRows above still needs the active state to pass its check.
  active_ = active;
}

int TMemTable::AddRow(const std::string &key) {
  CheckActive();
  return rows_.AddObject(key, new TMemRecord(static_cast<std::size_t>(recordSize_)));
}

void TMemTable::DeleteRow(int row) {
  CheckActive();
  rows_.Delete(row);
}

void TMemTable::ClearRows() {
  CheckActive();
  // Goes from the last row down, so a deletion never shifts the rows still to be visited.
  for (int row = rows_.Count() - 1; row >= 0; --row)
    rows_.Delete(row);
}

double TMemTable::GetFloat(int row, int field) const {
  double value;
  // Copied byte by byte because fields have no gaps: a float after one integer starts at offset 4,
  // where a double may not be read directly.
  std::memcpy(&value, FieldBytes(row, field, mftFloat), sizeof value);
  return value;
}

void TMemTable::SetFloat(int row, int field, double value) {
  std::memcpy(FieldBytes(row, field, mftFloat), &value, sizeof value);
}

int32_t TMemTable::GetInteger(int row, int field) const {
  int32_t value;
  std::memcpy(&value, FieldBytes(row, field, mftInteger), sizeof value);
  return value;
}

void TMemTable::SetInteger(int row, int field, int32_t value) {
  std::memcpy(FieldBytes(row, field, mftInteger), &value, sizeof value);
}

std::string TMemTable::GetString(int row, int field) const {
  const uint8_t *bytes = FieldBytes(row, field, mftString);
  // The whole width is taken and Trim removes the zero padding. Blanks that SetString stored at
  // either end are lost here too.
  return rtl::Trim(std::string(reinterpret_cast<const char *>(bytes),
                               static_cast<std::size_t>(Field(field).size)));
}

void TMemTable::SetString(int row, int field, const std::string &text) {
  uint8_t *bytes = FieldBytes(row, field, mftString);
  const auto width = static_cast<std::size_t>(Field(field).size);
  // The width counts bytes: with a width of 3, "abcde" is stored as "abc", and "a" is followed by
  // two zeros. Filling the rest also wipes what a longer earlier text left there.
  const std::size_t n = std::min(width, text.size());
  std::memcpy(bytes, text.data(), n);
  std::memset(bytes + n, 0, width - n);
}

TMemFieldType TMemTable::FieldType(int field) const {
  return Field(field).type;
}
int TMemTable::FieldSize(int field) const {
  return Field(field).size;
}

int TMemTable::FieldOffset(int field) const {
  // Called only for its range check, which raises for an index outside the fields.
  Field(field);
  int offset = 0;
  // Sums the sizes of the fields before this one: an integer, a text of width 10 and a float lie
  // at 0, 4 and 14, in a record of 22 bytes.
  for (int i = 0; i < field; ++i)
    offset += fields_[static_cast<std::size_t>(i)].size;
  return offset;
}

int TMemTable::RecordSize() const {
  int size = 0;
  for (const FieldDef &f : fields_)
    size += f.size;
  return size;
}

int TMemTable::FindRow(const std::string &key) const {
  for (int row = 0; row < rows_.Count(); ++row)
    if (rtl::SameText(rows_.Strings(row), key))
      return row;
  return -1;
}

void TMemTable::CheckDefining() const {
  if (active_)
    throw rtl::Exception(kMemTableStateText);
}

void TMemTable::CheckActive() const {
  if (!active_)
    throw rtl::Exception(kMemTableStateText);
}

const TMemTable::FieldDef &TMemTable::Field(int field) const {
  if (field < 0 || field >= FieldCount())
    throw rtl::EListError("List index out of bounds (" + std::to_string(field) + ")");
  return fields_[static_cast<std::size_t>(field)];
}

// Answers a writable pointer even from a const table, since the bytes belong to the record object.
// The pointer must not be kept beyond the row's deletion. A field has to be used as its own type;
// nothing is converted.
uint8_t *TMemTable::FieldBytes(int row, int field, TMemFieldType type) const {
  CheckActive();
  auto *record = static_cast<TMemRecord *>(rows_.Objects(row));
  if (Field(field).type != type)
    throw rtl::Exception(kMemTableTypeText);
  return record->bytes.data() + FieldOffset(field);
}

// --- TMemoGrid ---------------------------------------------------------------

TMemoGrid::TMemoGrid() = default;
TMemoGrid::~TMemoGrid() = default;

int TMemoGrid::AddRow(const std::string &name) {
  const int index = rows_.Add(name);
  if (index < 0)
    return -1;
  // In a sorted grid Add may answer the index of an existing name. Its row is already attached
  // then and must stay, so only a bare name gets a new one.
  if (rows_.Objects(index) == nullptr)
    rows_.SetObjects(index, new TRow(this));
  return index;
}

void TMemoGrid::DeleteRow(int index) {
  rows_.Delete(index);
}
void TMemoGrid::Clear() {
  rows_.Clear();
}

TRow *TMemoGrid::GetRow(int index) const {
  return static_cast<TRow *>(rows_.Objects(index));
}

void TMemoGrid::CopyFrom(const TMemoGrid &other) {
  // Without this test, Clear would empty the source before anything was copied.
  if (&other == this)
    return;
  Clear();
  for (int i = 0; i < other.GetRowCount(); ++i) {
    const TRow *source = other.GetRow(i);
    TRow *row = GetRow(AddRow(other.GetRowName(i)));
    row->Values.Assign(source->Values);
    row->Flag = source->Flag;
  }
}

std::string TMemoGrid::SaveToText() const {
  // A later row of the same name replaces the earlier one's line.
  TStringMap lines;
  // An unsorted map keeps the lines in the order of the rows.
  lines.SetSorted(false);
  for (int i = 0; i < GetRowCount(); ++i)
    lines.SetValue(GetRowName(i), JoinGridValues(GetRow(i)->Values));
  return lines.BuildText();
}

void TMemoGrid::LoadFromText(const std::string &text, bool sorted) {
  Clear();
  TStringMap lines;
  // Set before parsing, so the map can order the lines by name as they come in. The grid's own
  // sorted setting is not touched.
  lines.SetSorted(sorted);
  lines.ParseText(text);
  for (int i = 0; i < lines.GetCount(); ++i) {
    // Rows are made anew after Clear, so each flag starts at 0.
    const int row = AddRow(lines.NameAt(i));
    if (row >= 0)
      SplitGridValues(lines.ValueAt(i), GetRow(row)->Values);
  }
}

std::string JoinGridValues(const rtl::TStringList &values) {
  std::string text;
  for (int i = 0; i < values.Count(); ++i) {
    if (i > 0)
      text += ',';
    const std::string &value = values[i];
    // A leading quote needs quoting even without a comma, or reading back would take it for an
    // opening quote. The values a, then b,c and then "d become a,"b,c","""d".
    if (value.find(',') != std::string::npos || (!value.empty() && value[0] == '"'))
      text += rtl::AnsiQuotedStr(value, '"');
    else
      text += value;
  }
  return text;
}

namespace {

// Reads a value quoted with doubled quotes starting at text[pos]; false
// unless the closing quote ends the value (end of text or a comma).
bool ReadQuotedGridValue(const std::string &text, std::size_t pos, std::string &value,
                         std::size_t &after) {
  value.clear();
  // Starts behind the opening quote. For "x""y",z the doubled quote adds one quote to the value,
  // the closing quote is at index 5 and after becomes 6, the comma's index; the value is x"y.
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] != '"') {
      value += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      value += '"';
      ++i;
    } else {
      after = i + 1;
      // Text directly behind the closing quote, as in "a"b, makes the value malformed.
      return after == text.size() || text[after] == ',';
    }
  }
  return false;
}

} // namespace

// Gives at least one value: an empty text yields a single empty value, and "a," yields a and an
// empty one.
void SplitGridValues(const std::string &text, rtl::TStringList &values) {
  values.Clear();
  std::size_t pos = 0;
  for (;;) {
    std::string quoted;
    std::size_t after = 0;
    // A quoted value that is not well formed is taken as written.
    if (pos < text.size() && text[pos] == '"' && ReadQuotedGridValue(text, pos, quoted, after)) {
      values.Add(quoted);
      if (after == text.size())
        return;
      // The reader stopped at a comma, so the next value starts one further on. If the text ends
      // there, the plain branch below adds the empty last value.
      pos = after + 1;
      continue;
    }
    const std::size_t end = text.find(',', pos);
    // A malformed quoted value also ends at the next comma and keeps its quote: "a,b without a
    // closing quote becomes "a and b.
    values.Add(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos)
      return;
    pos = end + 1;
  }
}

} // namespace common
