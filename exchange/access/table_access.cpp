/*
 * Puts a task-model table behind the ITable interface: cursor moves, record edits, tags, seeks and
 * file calls go straight to the borrowed TRpDataset. Callers reach single columns through
 * GetFields, whose lookups first run BindFields so that the field list matches the table's present
 * handle. A field object holds no value of its own; it converts between the column's content and
 * the type asked for at each call. Only scopes and the field list carry logic here.
 */
#include "exchange/access/table_access.h"

#include <cmath>

#include "common/tables/xbase_field_write.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/tables/rp_dataset.h"

namespace exchange {

namespace {

// One field by name: every call reads or writes the table's current
// record, so the object stays right while the table moves.
class TRpTableField : public IField {
public:
  TRpTableField(taskmodel::TRpDataset &table, std::string name)
      : table_(table), field_(table, std::move(name)) {}
  std::string GetName() override { return field_.Name(); }
  // Widened through unsigned char so that a type letter above 127 can't come out negative where
  // char is signed.
  int GetFieldType() override { return static_cast<unsigned char>(field_.TypeLetter()); }
  int GetMemoLength() override { return static_cast<int>(field_.MemoLength()); }
  int GetDecimals() override { return field_.Decimals(); }
  std::string GetAsString() override { return field_.AsText(); }
  void SetAsString(const std::string &value) override { field_.SetText(value); }
  long double GetAsFloat() override { return field_.AsFloat(); }
  void SetAsFloat(long double value) override { field_.SetFloat(static_cast<double>(value)); }
  // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  int GetAsInteger() override { return static_cast<int>(std::lround(field_.AsFloat())); }
  void SetAsInteger(int value) override { field_.SetText(std::to_string(value)); }
  double GetAsDateTime() override {
    // The handle is asked for at each call, not kept, because it can change when the table is
    // reopened.
    return common::NamedFieldToDate(table_.Handle(), field_.Name());
  }
  // Raises for a field that is neither a date nor a date-time.
  void SetAsDateTime(double value) override {
    common::SetFieldDate(table_.Handle(), field_.Name(), value);
  }
  bool GetAsBoolean() override {
    std::string text = field_.AsText();
    // Only the first character counts: "True" and "yes" are true, while an empty text, "1" or " T"
    // is false.
    return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
  }
  void SetAsBoolean(bool value) override { field_.SetText(value ? "T" : "F"); }

private:
  taskmodel::TRpDataset &table_;
  taskmodel::TRpField field_;
};

} // namespace

TRpTable::TRpTable(taskmodel::TRpDataset &table) : table_(table) {}
TRpTable::~TRpTable() = default;

void TRpTable::First() {
  table_.GoTop();
}
void TRpTable::Last() {
  table_.GoBottom();
}
int TRpTable::Skip(int count) {
  return static_cast<int>(table_.SkipBy(count));
}
bool TRpTable::Eof() {
  return table_.AtEnd();
}
bool TRpTable::Bof() {
  return table_.AtBeginning();
}
int TRpTable::GetRecNo() {
  return static_cast<int>(table_.RecordNumber());
}
bool TRpTable::GotoRecNo(int recNo) {
  return table_.GotoRecNo(recNo);
}
bool TRpTable::IsEmpty() {
  return table_.IsEmpty();
}
std::string TRpTable::GetFieldTextAt(int index) {
  return table_.GetFieldTextAt(index);
}

void TRpTable::SetFieldTextAt(int index, const std::string &value) {
  table_.SetFieldTextAt(index, value);
}

void TRpTable::Delete() {
  table_.DeleteRecord();
}

void TRpTable::SetFieldText(const std::string &name, const std::string &value) {
  table_.SetFieldText(name, value);
}

std::string TRpTable::GetFieldText(const std::string &name) {
  return table_.GetFieldText(name);
}
void TRpTable::Append() {
  table_.BeginAppend();
}
void TRpTable::Refresh() {
  table_.RefreshRecord();
}
void TRpTable::Post() {
  table_.Post();
}
std::string TRpTable::SetTag(const std::string &name) {
  return table_.SetTag(name);
}

void TRpTable::SetScope(const std::string &low, const std::string &high) {
  // Checked before anything is passed on, so a raise leaves the table's scope untouched.
  if (table_.TagName().empty())
    throw rtl::Exception(NoTagForScopeText);
  // A half-open range is not possible: low "A" with high "" sends two empty bounds, just as if
  // both were empty.
  if (low.empty() || high.empty())
    table_.SetScope(std::string(), std::string());
  else
    table_.SetScope(low, high);
}

bool TRpTable::Seek(const std::string &key) {
  return table_.Seek(key);
}
bool TRpTable::SeekNext(const std::string &key) {
  return table_.SeekNext(key);
}
void TRpTable::OpenFile(const std::string &fileName) {
  table_.OpenFile(fileName);
}
void TRpTable::Close() {
  table_.Close();
}
std::string TRpTable::GetFileName() {
  return table_.FileName();
}
void TRpTable::SetFileName(const std::string &value) {
  table_.SetFileName(value);
}

void TRpTable::BindFields() {
  // An empty list is rebuilt even for the same handle, which also covers the first call.
  if (boundTo_ == table_.Handle() && !fields_.empty())
    return;
  // Destroys the old field objects, so IField pointers handed out before a reopen must be fetched
  // again.
  fields_.clear();
  boundTo_ = table_.Handle();
  const taskmodel::TRpFields &fields = table_.Fields();
  for (int i = 0; i < fields.Count(); ++i)
    fields_.push_back(std::make_unique<TRpTableField>(table_, fields.FieldAt(i)->Name()));
}

int TRpTable::GetCount() {
  BindFields();
  return static_cast<int>(fields_.size());
}

IField *TRpTable::FieldByName(const std::string &name) {
  BindFields();
  // A linear search in column order; the first exact match wins.
  for (const auto &field : fields_)
    if (field->GetName() == name)
      return field.get();
  return nullptr;
}

IField *TRpTable::GetField(int index) {
  BindFields();
  // Tested while still signed: -1 cast to size_t would become a huge index.
  if (index < 0 || index >= static_cast<int>(fields_.size()))
    return nullptr;
  return fields_[static_cast<std::size_t>(index)].get();
}

} // namespace exchange
