/*
 * Keeps an ordered list of strings with optional object pointers and converts it to and from
 * lines, delimited text, streams and files. items_ holds the order as pointers, while the items
 * sit in raw blocks owned by blocks_, with freed places collected in spare_. Add and AddObject go
 * through AddItem, which applies the sorted and duplicate rules, then InsertItem and NewItem. Find
 * and Sort share CompareStrings, so a sorted list must be sorted again when that rule changes. The
 * text readers clear the list and refill it through Add, so a sorted list reorders what it loads
 * and may drop or refuse duplicates.
 */
#include "platform/rtl/string_list.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"

namespace rtl {

namespace {
const char *const kSortedListError = "Operation not allowed on sorted list";
const char *const kDuplicateString = "String list does not allow duplicates";

bool IsSpaceOrControl(char c) {
  // Without the cast, GBK bytes from 0x80 up would be negative where char is signed and would pass
  // as blanks.
  return static_cast<unsigned char>(c) <= ' ';
}
} // namespace

TStringList::~TStringList() {
  // The blocks are plain bytes, so freeing them would not run the items' destructors; Clear does
  // that and deletes owned objects.
  Clear();
}

TStringList::TStringList(const TStringList &other) : TObject() {
  Assign(other);
}

TStringList &TStringList::operator=(const TStringList &other) {
  if (this != &other)
    Assign(other);
  return *this;
}

TStringList::TStringList(TStringList &&other) noexcept : TObject() {
  *this = std::move(other);
}

// Items are reached by pointers into the blocks, and moving blocks_ hands over the blocks without
// moving their bytes, so the pointers in items_ and spare_ stay valid. All three vectors and both
// block counters must travel together.
TStringList &TStringList::operator=(TStringList &&other) noexcept {
  if (this == &other)
    return *this;
  // Runs while ownsObjects_ still holds this list's own setting, so the old objects are deleted or
  // left by the old rule.
  Clear();
  items_ = std::move(other.items_);
  other.items_.clear();
  blocks_ = std::move(other.blocks_);
  other.blocks_.clear();
  spare_ = std::move(other.spare_);
  other.spare_.clear();
  blockNext_ = std::exchange(other.blockNext_, 0);
  blockEnd_ = std::exchange(other.blockEnd_, 0);
  sorted_ = other.sorted_;
  duplicates_ = other.duplicates_;
  caseSensitive_ = other.caseSensitive_;
  delimiter_ = other.delimiter_;
  quoteChar_ = other.quoteChar_;
  ownsObjects_ = other.ownsObjects_;
  return *this;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStringList::FreeObject(TObject *object) {
  // Deleting a null pointer does nothing, so items without an object need no test.
  if (ownsObjects_)
    delete object;
}

const std::string &TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)]->str;
}

void TStringList::SetStrings(int index, const std::string &s) {
  if (sorted_)
    throw EStringListError(kSortedListError);
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)]->str = s;
}

TObject *TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)]->obj;
}

void TStringList::SetObjects(int index, TObject *object) {
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)]->obj = object;
}

// Only grows. Places already free count towards the request: with 10 items, a capacity of 100 and
// 20 free places, 90 are wanted and a block of 70 is added.
void TStringList::SetCapacity(int capacity) {
  if (capacity <= Count())
    return;
  const auto wanted = static_cast<std::size_t>(capacity - Count());
  items_.reserve(static_cast<std::size_t>(capacity));
  const std::size_t free = spare_.size() + (blockEnd_ - blockNext_);
  if (wanted > free)
    AddBlock(wanted - free);
}

void TStringList::AddBlock(std::size_t count) {
  // Everything that can throw comes before the first change: with room reserved in both vectors,
  // the pushes below cannot fail and leave the counters out of step with the blocks.
  spare_.reserve(spare_.size() + (blockEnd_ - blockNext_));
  blocks_.reserve(blocks_.size() + 1);
  auto block = std::make_unique_for_overwrite<std::byte[]>(count * sizeof(Item));
  // What the last block has left stays usable.
  for (; blockNext_ < blockEnd_; ++blockNext_)
    spare_.push_back(reinterpret_cast<Item *>(blocks_.back().get()) + blockNext_);
  blocks_.push_back(std::move(block));
  blockNext_ = 0;
  blockEnd_ = count;
}

template <class S> TStringList::Item *TStringList::NewItem(S &&s, TObject *object) {
  if (spare_.empty() && blockNext_ == blockEnd_)
    AddBlock(std::clamp<std::size_t>(items_.size(), 4, 4096));
  Item *place =
      spare_.empty() ? reinterpret_cast<Item *>(blocks_.back().get()) + blockNext_ : spare_.back();
  // The place is taken off the free ones only after the item is made, so a string copy that throws
  // leaves the place free and the counters unchanged.
  Item *item = ::new (static_cast<void *>(place)) Item{std::string(std::forward<S>(s)), object};
  if (spare_.empty())
    ++blockNext_;
  else
    spare_.pop_back();
  return item;
}

void TStringList::ReleaseItem(Item *item) {
  // Only the item ends here; its memory stays in the block until Clear. The caller must already
  // have taken the pointer out of items_ and dealt with the object.
  item->~Item();
  spare_.push_back(item);
}

int TStringList::Add(const std::string &s) {
  return AddItem(s, nullptr);
}

int TStringList::Add(std::string &&s) {
  return AddItem(std::move(s), nullptr);
}

int TStringList::AddView(std::string_view s) {
  return AddItem(s, nullptr);
}

int TStringList::AddObject(const std::string &s, TObject *object) {
  return AddItem(s, object);
}

// An unsorted list appends without looking for duplicates. In a sorted one Find sets index even
// when nothing matches, and with dupAccept the new item goes in front of its equals. When
// dupIgnore returns early the object is not stored, so it stays with the caller.
template <class S> int TStringList::AddItem(S &&s, TObject *object) {
  int index = Count();
  if (sorted_ && Find(s, index)) {
    if (duplicates_ == dupIgnore)
      return index;
    if (duplicates_ == dupError)
      throw EStringListError(kDuplicateString);
  }
  InsertItem(index, std::forward<S>(s), object);
  return index;
}

void TStringList::Insert(int index, const std::string &s) {
  InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string &s, TObject *object) {
  if (sorted_)
    throw EStringListError(kSortedListError);
  if (index < 0 || index > Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  InsertItem(index, s, object);
}

// Checks neither index nor order; the callers do. The string may belong to an item of this list,
// because growing items_ moves only pointers and not the strings.
template <class S> void TStringList::InsertItem(int index, S &&s, TObject *object) {
  // Room first, so that the insert below cannot fail with the item made.
  if (items_.size() == items_.capacity())
    items_.reserve(std::max<std::size_t>(8, items_.size() * 2));
  Item *item = NewItem(std::forward<S>(s), object);
  if (index == Count())
    items_.push_back(item);
  else
    items_.insert(items_.begin() + index, item);
}

TStringList::Item *TStringList::TakeItem(int index) {
  Item *item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Item *item = TakeItem(index);
  FreeObject(item->obj);
  ReleaseItem(item);
}

// The local blocks must outlive the loop, since the items being ended still lie in them; they are
// released when the function returns.
void TStringList::Clear() {
  // The list is empty before any object goes.
  ItemVector items;
  items.swap(items_);
  std::vector<std::unique_ptr<std::byte[]>> blocks;
  blocks.swap(blocks_);
  ItemVector().swap(spare_);
  blockNext_ = blockEnd_ = 0;
  for (Item *item : items) {
    FreeObject(item->obj);
    item->~Item();
  }
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
}

void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex)
    return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  if (sorted_)
    throw EStringListError(kSortedListError);
  // newIndex is the final position, counted after the removal: moving 1 to 3 in a, b, c, d first
  // leaves a, c, d and then gives a, c, d, b.
  Item *item = TakeItem(curIndex);
  items_.insert(items_.begin() + newIndex, item);
}

void TStringList::AddStrings(const TStringList &other) {
  // Adding to items_ while walking it would invalidate the loop's iterators, so a list added to
  // itself is walked through a copy. The copy does not own the objects, so its end deletes none.
  if (&other == this) {
    TStringList copy(other);
    AddStrings(copy);
    return;
  }
  for (const Item *item : other.items_)
    AddObject(item->str, item->obj);
}

void TStringList::Assign(const TStringList &other) {
  if (&other == this)
    return;
  // Must come before the settings are copied, so that objects this list owned are still deleted.
  Clear();
  sorted_ = other.sorted_;
  duplicates_ = other.duplicates_;
  caseSensitive_ = other.caseSensitive_;
  delimiter_ = other.delimiter_;
  quoteChar_ = other.quoteChar_;
  ownsObjects_ = false;
  SetCapacity(other.Count());
  // InsertItem is used instead of AddObject because the source order is already right for the
  // copied settings; searching again would cost time and could drop accepted duplicates.
  for (const Item *item : other.items_)
    InsertItem(Count(), item->str, item->obj);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return caseSensitive_ ? CompareStr(a, b) : gbk::CompareText(a, b);
}

bool TStringList::Find(std::string_view s, int &index) const {
  // Needs items_ in the order of CompareStrings; on an unsorted list the answer means nothing. For
  // b in a, b, b, c index becomes 1; for bb it becomes 3, the place to insert.
  auto it = std::lower_bound(items_.begin(), items_.end(), s,
                             [this](const Item *item, std::string_view key) {
                               return CompareStrings(item->str, key) < 0;
                             });
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && CompareStrings((*it)->str, s) == 0;
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int index = -1;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<std::size_t>(i)]->str, s) == 0)
      return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject *object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<std::size_t>(i)]->obj == object)
      return i;
  return -1;
}

void TStringList::CustomSort(const std::function<int(const TStringList &, int, int)> &compare) {
  if (sorted_ || Count() < 2)
    return;
  // Index numbers are sorted rather than the items, so the list stays unchanged while the caller's
  // comparison reads it by index. The order 2, 0, 1 then puts old item 2 first. Equal items keep
  // their order.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  ItemVector items;
  items.reserve(order.size());
  for (int i : order)
    items.push_back(items_[static_cast<std::size_t>(i)]);
  items_.swap(items);
}

void TStringList::Sort() {
  if (Count() < 2)
    return;
  std::stable_sort(items_.begin(), items_.end(), [this](const Item *a, const Item *b) {
    return CompareStrings(a->str, b->str) < 0;
  });
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_)
    Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool on) {
  if (on == caseSensitive_)
    return;
  // The new rule must be in place before Sort, which compares by it; otherwise Find would search
  // an order that no longer fits.
  caseSensitive_ = on;
  if (sorted_)
    Sort();
}

// --- name=value ------------------------------------------------------------

std::string TStringList::Names(int index) const {
  const std::string &s = Strings(index);
  std::size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int index) const {
  // A negative index gives an empty string, while one past the end throws from Strings.
  if (index < 0)
    return std::string();
  const std::string &s = Strings(index);
  std::size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStringList::SetValueFromIndex(int index, const std::string &value) {
  if (value.empty()) {
    if (index >= 0)
      Delete(index);
    return;
  }
  if (index < 0) {
    Add("=" + value);
    return;
  }
  // Names also checks the index, which ReplaceLine relies on, as it makes no check itself.
  ReplaceLine(index, Names(index) + "=" + value);
}

void TStringList::ReplaceLine(int index, const std::string &line) {
  if (!sorted_) {
    items_[static_cast<std::size_t>(index)]->str = line;
    return;
  }
  // A sorted list puts the new line at its own place (the name may differ
  // in case, the value decides among equal names).
  Item *item = TakeItem(index);
  // Counted after the item is taken out, so an unchanged count after AddObject shows that
  // dupIgnore added nothing.
  const int count = Count();
  try {
    AddObject(line, item->obj);
  } catch (...) {
    items_.insert(items_.begin() + index, item); // dupError: keep the old line
    throw;
  }
  TObject *object = item->obj;
  // The old item is ended only once the new line is in, because the handler above may have to put
  // it back. On success its object has passed to the new item.
  ReleaseItem(item);
  if (Count() == count) // dupIgnore: an equal line stands already
    FreeObject(object);
}

// Looks at every line in turn even when sorted, since the order is that of whole lines. Lines
// without = are passed over.
int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string &s = items_[static_cast<std::size_t>(i)]->str;
    std::size_t p = s.find('=');
    if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), name) == 0)
      return i;
  }
  return -1;
}

// A missing name and a name with nothing after its = both give an empty string; IndexOfName tells
// them apart.
std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(const std::string &name, const std::string &value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0)
      Delete(i);
    return;
  }
  if (i < 0)
    Add(name + "=" + value);
  else
    ReplaceLine(i, name + "=" + value);
}

// --- text forms --------------------------------------------------------------

std::string TStringList::Text() const {
  std::size_t total = 0;
  for (const Item *item : items_)
    total += item->str.size() + 2;
  std::string out;
  out.reserve(total);
  for (const Item *item : items_) {
    out += item->str;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  Clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n')
      ++i;
    Add(std::string(text.substr(start, i - start)));
    // Taking one CR and then one LF makes CR LF count as a single end. Thus a, CR LF, LF, b gives
    // a, an empty item and b, while a line end closing the text adds no further item.
    if (i < text.size() && text[i] == '\r')
      ++i;
    if (i < text.size() && text[i] == '\n')
      ++i;
  }
}

std::string TStringList::DelimitedText() const {
  return JoinDelimited(delimiter_, quoteChar_);
}

void TStringList::SetDelimitedText(std::string_view text) {
  ParseDelimited(text, delimiter_, quoteChar_);
}

std::string TStringList::CommaText() const {
  return JoinDelimited(',', '"');
}

void TStringList::SetCommaText(std::string_view text) {
  ParseDelimited(text, ',', '"');
}

std::string TStringList::JoinDelimited(char delimiter, char quoteChar) const {
  // Joined plainly, a single empty item would look the same as an empty list.
  if (Count() == 1 && items_[0]->str.empty())
    return std::string(2, quoteChar);
  std::string out;
  for (std::size_t k = 0; k < items_.size(); ++k) {
    const std::string &s = items_[k]->str;
    bool quote = false;
    for (std::size_t i = 0; i < s.size();) {
      // Steps by whole GBK characters, since the second byte of a pair can equal an ASCII
      // delimiter such as | and must not cause quoting.
      std::size_t n = gbk::CharLen(s, i);
      if (n == 1 && (IsSpaceOrControl(s[i]) || s[i] == quoteChar || s[i] == delimiter)) {
        quote = true;
        break;
      }
      i += n;
    }
    if (k > 0)
      out += delimiter;
    out += quote ? AnsiQuotedStr(s, quoteChar) : s;
  }
  return out;
}

// Blanks around a delimiter are dropped, and a blank between items separates them too: a b, c
// gives a, b and c. A quote counts only at the start of an item; further in, it is an ordinary
// character.
void TStringList::ParseDelimited(std::string_view text, char delimiter, char quoteChar) {
  Clear();
  std::size_t p = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (p < n && IsSpaceOrControl(text[p]))
      ++p;
  };
  skipBlanks();
  while (p < n) {
    if (text[p] == quoteChar) {
      Add(AnsiExtractQuotedStr(text, p, quoteChar));
    } else {
      std::size_t start = p;
      while (p < n && !IsSpaceOrControl(text[p]) && text[p] != delimiter)
        p += gbk::CharLen(text, p);
      Add(std::string(text.substr(start, p - start)));
    }
    skipBlanks();
    if (p < n && text[p] == delimiter) {
      // A delimiter that ends the text leaves one empty item behind it.
      if (p + 1 == n)
        Add(std::string());
      ++p;
      skipBlanks();
    }
  }
}

// --- files and streams -------------------------------------------------------

void TStringList::LoadFromStream(TStream &stream) {
  // Reads from the current position to the end, not the whole stream; a position at or past the
  // end gives an empty list.
  std::int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (!bytes.empty())
    stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // The old items go only now, so an exception while reading leaves the list as it was.
  SetText(bytes);
}

void TStringList::SaveToStream(TStream &stream) const {
  std::string text = Text();
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TStringList::LoadFromFile(const std::string &fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStringList::SaveToFile(const std::string &fileName) const {
  SaveFileAtomic(fileName, Text());
}

} // namespace rtl
