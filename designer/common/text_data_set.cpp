/*
 * Cuts one text into rows and the current row into values, and walks them with a cursor that may
 * stand outside the rows. Rows are split once, on construction; moving the cursor splits the row
 * it reaches, and the value methods read that result. Both levels are views into the text the
 * object holds, so that text must not change while the object lives. The field list is fixed by
 * the first row and serves lookups by name.
 */
#include "designer/common/text_data_set.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace designer::common {

namespace {

// Being noreturn, it lets the value-returning methods below end without a return statement.
[[noreturn]] void Unsupported(const char *name) {
  throw rtl::Exception(std::string("not surported method :") + name);
}

// The pieces between separators, `find` giving the next separator's place
// at or after a place (npos when there is none); an empty text gives none,
// and with `dropLastEmpty` a separator that ends the text ends the last
// piece instead of starting an empty one.
template <class Find>
void SplitAt(std::string_view text, std::size_t separatorSize, bool dropLastEmpty,
             std::vector<std::string_view> &pieces, const Find &find) {
  pieces.clear();
  if (text.empty())
    return;
  // With TAB, "a TAB b TAB" without the spaces gives "a", "b" and an empty piece, or just "a" and
  // "b" with dropLastEmpty. Only the final separator is dropped: two at the end still leave one
  // empty piece.
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = find(start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.data() + start, text.size() - start);
      return;
    }
    pieces.emplace_back(text.data() + start, at - start);
    start = at + separatorSize;
    if (start == text.size()) {
      if (!dropLastEmpty)
        pieces.emplace_back();
      return;
    }
  }
}

// A byte below 0x40 is never the second byte of a double-byte character,
// so a separator of such bytes (TAB, CR LF) is found by a plain search:
// its first byte looked for alone, the rest compared where it is found.
// Any other separator is searched character by character.
void Split(std::string_view text, std::string_view separator, bool dropLastEmpty,
           std::vector<std::string_view> &pieces) {
  // Without a separator the whole text is one piece. This must come first, since the plain search
  // reads separator[0].
  if (separator.empty()) {
    SplitAt(text, 0, dropLastEmpty, pieces, [](std::size_t) { return std::string_view::npos; });
    return;
  }
  bool plain = true;
  for (char c : separator)
    plain = plain && static_cast<unsigned char>(c) < 0x40;
  if (!plain) {
    SplitAt(text, separator.size(), dropLastEmpty, pieces,
            [&](std::size_t from) { return gbk::Find(text, separator, from); });
    return;
  }
  const char first = separator[0];
  const std::size_t rest = separator.size() - 1;
  const char *const end = text.data() + text.size();
  SplitAt(text, separator.size(), dropLastEmpty, pieces, [&](std::size_t from) {
    for (const char *at = text.data() + from;;) {
      const auto *found =
          static_cast<const char *>(std::memchr(at, first, static_cast<std::size_t>(end - at)));
      if (!found)
        return std::string_view::npos;
      // More than `rest` bytes must remain from the found one, so the comparison stays inside the
      // text. For CR LF, rest is 1 and a CR as the last byte is no match.
      if (rest == 0 || (static_cast<std::size_t>(end - found) > rest &&
                        std::memcmp(found + 1, separator.data() + 1, rest) == 0))
        return static_cast<std::size_t>(found - text.data());
      // A first byte without its rest belongs to the piece: with CR LF, a lone CR stays in the
      // row.
      at = found + 1;
    }
  });
}

} // namespace

TTxtDataset::TTxtDataset(std::string text, std::string_view columnSeparator,
                         std::string_view rowSeparator)
    : text_(std::move(text)), columnSeparator_(columnSeparator) {
  // The views must point into text_, the member, and not into the parameter it was moved from.
  Split(text_, rowSeparator, true, rows_);
  First();
  // First() has just loaded row 0, so values_ holds its pieces. An empty text or an empty first
  // row still gets one field, "column1".
  const std::size_t columns = std::max<std::size_t>(values_.size(), 1);
  fields_.resize(columns);
  for (std::size_t i = 0; i < columns; ++i)
    fields_[i].Name = "column" + std::to_string(i + 1);
}

void TTxtDataset::First() {
  GoTo(0);
}

void TTxtDataset::Last() {
  // With no rows this goes to -1, where Bof() holds.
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
  // The place is not clamped, so a step back undoes a step too far: with three rows, Next() from
  // row 2 gives 3 and Eof(), and Prior() returns to row 2 and loads it again.
  current_ = n;
  if (!Eof() && !Bof())
    LoadRow(n);
}

void TTxtDataset::LoadRow(int n) {
  if (n < 0 || n >= RecordCount())
    throw rtl::Exception("load data out of " + std::to_string(n));
  // An empty last value counts as a value here, unlike an empty last row. An empty row gives no
  // values at all.
  Split(rows_[static_cast<std::size_t>(n)], columnSeparator_, false, values_);
}

int TTxtDataset::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (gbk::SameText(fields_[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

std::string TTxtDataset::ValueByName(std::string_view name) const {
  const int index = FieldIndex(name);
  // Names cover the columns of the first row; further values of a longer row are reached by index.
  return index < 0 ? std::string() : Value(index);
}

double TTxtDataset::FloatValue(int index) const {
  // A value the row lacks arrives here as an empty text.
  return rtl::StrToFloat(rtl::Trim(Value(index)));
}

int TTxtDataset::IntValue(int index) const {
  // The fraction is cut towards zero: "12.9" gives 12 and "-2.7" gives -2.
  return static_cast<int>(std::trunc(FloatValue(index)));
}

int TTxtDataset::FieldCount() const {
  // Follows the current row, so it can differ from the size of fields_, which keeps the first
  // row's count.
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
