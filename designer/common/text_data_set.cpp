#include "designer/common/text_data_set.h"

#include <cmath>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace designer::common {

namespace {

[[noreturn]] void Unsupported(const char *name) {
  throw rtl::Exception(std::string("not surported method :") + name);
}

// A byte below 0x40 is never the second byte of a double-byte character,
// so a separator of such bytes (TAB, CR LF) is found by a plain search.
struct TSeparator {
  explicit TSeparator(std::string_view text) : Text(text) {
    for (char c : text)
      Plain = Plain && static_cast<unsigned char>(c) < 0x40;
  }
  std::size_t Find(std::string_view in, std::size_t from) const {
    if (Text.empty())
      return std::string_view::npos;
    if (!Plain)
      return gbk::Find(in, Text, from);
    return Text.size() == 1 ? in.find(Text[0], from) : in.find(Text, from);
  }
  std::string_view Text;
  bool Plain = true;
};

// The pieces between separators; an empty text gives none, and with
// `dropLastEmpty` a separator that ends the text ends the last piece
// instead of starting an empty one.
void Split(std::string_view text, const TSeparator &separator, bool dropLastEmpty,
           std::vector<std::string_view> &pieces) {
  pieces.clear();
  if (text.empty())
    return;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = separator.Find(text, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.Text.size();
    if (start == text.size()) {
      if (!dropLastEmpty)
        pieces.emplace_back();
      return;
    }
  }
}

} // namespace

TTxtDataset::TTxtDataset(std::string_view text, std::string_view columnSeparator,
                         std::string_view rowSeparator)
    : text_(text), columnSeparator_(columnSeparator) {
  Split(text_, TSeparator(rowSeparator), true, rows_);
  First();
  const std::size_t columns = std::max<std::size_t>(values_.size(), 1);
  fields_.resize(columns);
  for (std::size_t i = 0; i < columns; ++i)
    fields_[i].Name = "column" + std::to_string(i + 1);
}

void TTxtDataset::First() {
  GoTo(0);
}

void TTxtDataset::Last() {
  GoTo(RecordCount() - 1);
}

void TTxtDataset::MoveBy(int n) {
  GoTo(current_ + n);
}

void TTxtDataset::Next() {
  MoveBy(1);
}

void TTxtDataset::Prior() {
  MoveBy(-1);
}

bool TTxtDataset::Eof() const {
  return current_ > RecordCount() - 1;
}

bool TTxtDataset::Bof() const {
  return current_ < 0;
}

void TTxtDataset::GoTo(int n) {
  current_ = n;
  if (!Eof() && !Bof())
    LoadRow(n);
}

void TTxtDataset::LoadRow(int n) {
  if (n < 0 || n >= RecordCount())
    throw rtl::Exception("load data out of " + std::to_string(n));
  Split(rows_[static_cast<std::size_t>(n)], TSeparator(columnSeparator_), false, values_);
}

std::string TTxtDataset::Value(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= values_.size())
    return std::string();
  return std::string(values_[static_cast<std::size_t>(index)]);
}

int TTxtDataset::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (gbk::SameText(fields_[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

std::string TTxtDataset::ValueByName(std::string_view name) const {
  const int index = FieldIndex(name);
  return index < 0 ? std::string() : Value(index);
}

double TTxtDataset::FloatValue(int index) const {
  return rtl::StrToFloat(rtl::Trim(Value(index)));
}

int TTxtDataset::IntValue(int index) const {
  return static_cast<int>(std::trunc(FloatValue(index)));
}

int TTxtDataset::FieldCount() const {
  return values_.empty() ? 1 : static_cast<int>(values_.size());
}

bool TTxtDataset::FieldInfoByName(std::string_view name, TFieldInfo &info) const {
  const int index = FieldIndex(name);
  if (index < 0)
    return false;
  info = fields_[static_cast<std::size_t>(index)];
  return true;
}

void TTxtDataset::SetFilter(std::string_view) {
  Unsupported("setFilter");
}
void TTxtDataset::SetScope(std::string_view, std::string_view) {
  Unsupported("SetScope");
}
std::string TTxtDataset::GetString(int) const {
  Unsupported("GetString");
}
void TTxtDataset::SetTag(std::string_view) {
  Unsupported("setTag");
}
std::string TTxtDataset::ExpValue(std::string_view) const {
  Unsupported("expValue");
}
void TTxtDataset::AddListener(const void *) {
  Unsupported("addListener");
}
void TTxtDataset::DelListener(const void *) {
  Unsupported("delListener");
}
bool TTxtDataset::GetFieldInfo(int, TFieldInfo &) const {
  Unsupported("getFieldInfo");
}
int TTxtDataset::GetTagCount() const {
  Unsupported("getTagCount");
}
std::string TTxtDataset::GetTagInfo(int) const {
  Unsupported("getTagInfo");
}
std::string TTxtDataset::GetTagInfoByName(std::string_view) const {
  Unsupported("getTagInfoByName");
}

} // namespace designer::common
