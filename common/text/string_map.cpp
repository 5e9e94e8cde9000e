/*
 * Keeps name and value pairs in one vector, finds them by name and turns them into text and back.
 * Access by name rests on Locate, whose index holds only while entries_ is unchanged, so the
 * methods that use it keep the optional lock until they are done with the entry. Parsing, merging
 * and SetValue share SetValueLocked, which keeps names unique and non-empty and sets the modified
 * flag. Loading passes the stream's bytes through ParseText on top of the present entries, and
 * saving writes the text that Join builds.
 */
#include "common/text/string_map.h"

#include "common/text/name_value_text.h"
#include "common/text/numeral_text.h"
#include "common/text/text_pieces.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"

#include <algorithm>

namespace common {

namespace {

// Holds the map's lock, if it has one, for a scope.
class TMapLockGuard {
public:
  // The map must outlive the guard. Its mutex is recursive, so a caller that holds Lock() for a
  // walk by index can still call methods that take this guard.
  explicit TMapLockGuard(const TStringMap &map) : map_(map) { map_.Lock(); }
  ~TMapLockGuard() { map_.Unlock(); }
  TMapLockGuard(const TMapLockGuard &) = delete;
  TMapLockGuard &operator=(const TMapLockGuard &) = delete;

private:
  const TStringMap &map_;
};

} // namespace

TStringMap::TStringMap(std::string lineSeparator, std::string pairSeparator, bool threadSafe)
    : lineSep_(std::move(lineSeparator)), pairSep_(std::move(pairSeparator)) {
  // Without threadSafe, lock_ stays null and Lock and Unlock do nothing.
  if (threadSafe)
    lock_ = std::make_unique<std::recursive_mutex>();
}

TStringMap::~TStringMap() = default;

void TStringMap::Lock() const {
  if (lock_)
    lock_->lock();
}

void TStringMap::Unlock() const {
  if (lock_)
    lock_->unlock();
}

// In a sorted map with the names a and c, a search for b stops at c: the result is -1 and insertAt
// is 1, which keeps the order. The binary search depends on that order, so while sorted_ is set a
// new entry may go in only at insertAt. An unsorted map is scanned from the front, and insertAt is
// its end.
int TStringMap::Locate(std::string_view name, std::size_t &insertAt) const {
  if (sorted_) {
    auto it = std::lower_bound(
        entries_.begin(), entries_.end(), name,
        [](const Entry &e, std::string_view key) { return gbk::CompareText(e.first, key) < 0; });
    insertAt = static_cast<std::size_t>(it - entries_.begin());
    if (it != entries_.end() && gbk::CompareText(it->first, name) == 0)
      return static_cast<int>(insertAt);
    return -1;
  }
  insertAt = entries_.size();
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (gbk::SameText(entries_[i].first, name))
      return static_cast<int>(i);
  return -1;
}

std::string TStringMap::ValueOf(std::string_view name, std::string_view def) const {
  TMapLockGuard guard(*this);
  std::size_t at = 0;
  const int i = Locate(name, at);
  return i < 0 ? std::string(def) : entries_[static_cast<std::size_t>(i)].second;
}

int TStringMap::IntValueOf(std::string_view name, int def) const {
  int v = 0;
  return rtl::TryStrToInt(ValueOf(name), v) ? v : def;
}

bool TStringMap::BoolValueOf(std::string_view name, bool def) const {
  if (!HasName(name))
    return def;
  const std::string v = gbk::LowerCase(ValueOf(name));
  if (v == "true")
    return true;
  if (v == "false")
    return false;
  return def;
}

double TStringMap::FloatValueOf(std::string_view name, double def) const {
  return rtl::StrToFloatDef(ValueOf(name), def);
}

bool TStringMap::HasName(std::string_view name) const {
  TMapLockGuard guard(*this);
  std::size_t at = 0;
  return Locate(name, at) >= 0;
}

// The reference points into entries_, so adding, removing or sorting entries can invalidate it;
// copy the text if it must last longer.
const std::string &TStringMap::NameAt(int index) const {
  if (index < 0 || index >= GetCount())
    throw rtl::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return entries_[static_cast<std::size_t>(index)].first;
}

const std::string &TStringMap::ValueAt(int index) const {
  NameAt(index); // checks the index
  return entries_[static_cast<std::size_t>(index)].second;
}

// The caller must hold the lock. An existing entry keeps its first spelling: setting ABC over abc
// changes the value and leaves the name abc. The modified flag is set even when the new value
// equals the old one, but not for an empty name.
std::string TStringMap::SetValueLocked(std::string_view name, std::string_view value) {
  if (name.empty())
    return std::string();
  std::size_t at = 0;
  const int i = Locate(name, at);
  modified_ = true;
  if (i < 0) {
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at),
                    Entry(std::string(name), std::string(value)));
    return std::string();
  }
  std::string old = std::move(entries_[static_cast<std::size_t>(i)].second);
  entries_[static_cast<std::size_t>(i)].second = std::string(value);
  return old;
}

std::string TStringMap::SetValue(std::string_view name, std::string_view value) {
  TMapLockGuard guard(*this);
  return SetValueLocked(name, value);
}

int TStringMap::SetIntValue(std::string_view name, int value) {
  int old = 0;
  // The reset makes the result 0 whatever a failed conversion left in old.
  if (!rtl::TryStrToInt(SetValue(name, std::to_string(value)), old))
    old = 0;
  return old;
}

bool TStringMap::SetBoolValue(std::string_view name, bool value) {
  return SetValue(name, value ? "true" : "false") == "true";
}

std::string TStringMap::TakeValue(std::string_view name) {
  TMapLockGuard guard(*this);
  std::size_t at = 0;
  const int i = Locate(name, at);
  if (i < 0)
    return std::string();
  // The value is moved out first, because erase destroys the entry.
  std::string value = std::move(entries_[static_cast<std::size_t>(i)].second);
  entries_.erase(entries_.begin() + i);
  modified_ = true;
  return value;
}

void TStringMap::Clear() {
  TMapLockGuard guard(*this);
  // Clearing an empty map is no change and leaves the flag as it was.
  if (!entries_.empty())
    modified_ = true;
  entries_.clear();
}

void TStringMap::MergeFrom(const TStringMap &other) {
  TMapLockGuard mine(*this);
  TMapLockGuard theirs(other);
  // A map merged into itself would have SetValueLocked change the very strings it is reading from.
  // Both guards then hold the same mutex, which works because it is recursive.
  if (&other == this)
    return;
  for (const Entry &e : other.entries_)
    SetValueLocked(e.first, e.second);
}

void TStringMap::SetSorted(bool sorted) {
  TMapLockGuard guard(*this);
  // Sorting is needed only on the switch from unsorted, as inserts keep the order afterwards.
  // Switching it off does not bring back the order of adding: the entries stay where they are and
  // later names go to the end.
  if (sorted && !sorted_)
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
      return gbk::CompareText(a.first, b.first) < 0;
    });
  sorted_ = sorted;
}

void TStringMap::ParseText(std::string_view text) {
  TMapLockGuard guard(*this);
  std::size_t pos = 0;
  while (true) {
    pos = SkipLineSeparators(text, pos, lineSep_);
    if (pos >= text.size())
      break;
    // For "a=1" with "=" as pair separator, pos is 0 and sep is 1, so the name is "a" and the
    // value is read from 2. ReadEntryValue sets end, where the next round goes on. A name that
    // occurs twice keeps its last value.
    const std::size_t sep = gbk::Find(text, pairSep_, pos);
    if (sep == std::string_view::npos)
      break; // the rest holds no entry
    std::size_t end = 0;
    std::string value = ReadEntryValue(text, sep + pairSep_.size(), lineSep_, end);
    SetValueLocked(text.substr(pos, sep - pos), value);
    pos = end;
  }
}

std::string TStringMap::Join(bool skipEmpty, std::string_view separator) const {
  TMapLockGuard guard(*this);
  std::string out;
  for (const Entry &e : entries_) {
    if (skipEmpty && e.second.empty())
      continue;
    // Names are never empty, so out is empty only until the first entry is written. Entries left
    // out by skipEmpty therefore leave no stray separator.
    if (!out.empty())
      out += separator;
    out += e.first;
    out += pairSep_;
    if (gbk::Find(e.second, lineSep_) != std::string::npos ||
        gbk::Find(e.second, '"') != std::string::npos)
      out += QuoteText(e.second);
    else
      out += e.second;
  }
  return out;
}

std::string TStringMap::BuildText() const {
  return Join(false, lineSep_);
}

std::string TStringMap::JoinEntries(bool skipEmpty, std::string_view separator) const {
  return Join(skipEmpty, separator.empty() ? std::string_view(lineSep_) : separator);
}

void TStringMap::LoadFromStream(rtl::TStream &stream) {
  const std::int64_t rest = stream.Size() - stream.Position();
  if (rest > 0) {
    std::string bytes(static_cast<std::size_t>(rest), '\0');
    // Read reports how many bytes it delivered; without the cut, the unfilled zero bytes would be
    // parsed as text.
    bytes.resize(static_cast<std::size_t>(stream.Read(bytes.data(), rest)));
    ParseText(bytes);
  }
  // This must follow ParseText, which sets the flag for each entry it stores. It also drops the
  // mark of changes made before the load, and runs even when the stream had nothing left.
  modified_ = false;
}

void TStringMap::LoadFromFile(const std::string &path) {
  rtl::TFileStream stream(path, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  LoadFromStream(stream);
}

void TStringMap::SaveToStream(rtl::TStream &stream) const {
  const std::string text = BuildText();
  if (!text.empty())
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TStringMap::SaveToFile(const std::string &path) const {
  rtl::SaveFileAtomic(path, BuildText());
}

} // namespace common
