/*
 * Implements the integer list on one heap block, of which the first count_ items are in use and
 * capacity_ is the size. Growth goes through Grow to SetCapacity, the one place that replaces the
 * block; removal goes through Delete, which notifies. Add and IndexOf rely on Find's binary search
 * once sorted_ is set, so the order has to be right before that flag is.
 */
#include "common/tables/int_list.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/exception.h"

namespace common {

namespace {
const char *const kIntIndexError = "List index out of bounds (%d)";
const char *const kIntCapacityError = "List capacity out of bounds (%d)";
const char *const kIntCountError = "List count out of bounds (%d)";
const char *const kIntDuplicateError = "list does not allow duplicates";
} // namespace

// No notifications here: whoever listens may be gone by now.
TIntList::~TIntList() = default;

void TIntList::Error(std::string_view message, int value) {
  std::string text(message);
  const auto at = text.find("%d");
  if (at != std::string::npos)
    text.replace(at, 2, std::to_string(value));
  throw rtl::EListError(text);
}

void TIntList::CheckIndex(int index) const {
  if (index < 0 || index >= count_)
    Error(kIntIndexError, index);
}

// Small lists grow in small steps, large ones by a quarter: 0, 4, 8, 12, 28, 44, 60, 76, 95.
void TIntList::Grow() {
  int delta = 4;
  if (capacity_ > 64)
    delta = capacity_ / 4;
  else if (capacity_ > 8)
    delta = 16;
  SetCapacity(capacity_ + delta);
}

// The handler learns only which list changed; the value and the action reach overriding classes
// alone.
void TIntList::Notify(std::int32_t, TIntListNotification) {
  if (onChange_)
    onChange_(this);
}

void TIntList::SetCapacity(int capacity) {
  if (capacity < count_ || capacity > MaxListSize)
    Error(kIntCapacityError, capacity);
  if (capacity == capacity_)
    return;
  std::unique_ptr<std::int32_t[]> items;
  if (capacity > 0) {
    // The new block is made before the old one is released, so a failed allocation leaves the list
    // as it was.
    items = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(capacity));
    if (count_ > 0)
      std::memcpy(items.get(), items_.get(),
                  static_cast<std::size_t>(count_) * sizeof(std::int32_t));
  }
  items_ = std::move(items);
  capacity_ = capacity;
}

void TIntList::SetCount(int count) {
  if (count < 0 || count > MaxListSize)
    Error(kIntCountError, count);
  if (count > capacity_)
    SetCapacity(count);
  if (count > count_) {
    std::fill(items_.get() + count_, items_.get() + count, 0);
    count_ = count;
  } else {
    // Items go one at a time from the end, so each removed value is notified and nothing has to be
    // moved.
    while (count_ > count)
      Delete(count_ - 1);
  }
}

void TIntList::Insert(int index, std::int32_t value) {
  // An index equal to count_ is allowed and appends.
  if (index < 0 || index > count_)
    Error(kIntIndexError, index);
  // Grow may replace the block, so the item pointer is taken only afterwards.
  if (count_ == capacity_)
    Grow();
  std::int32_t *items = items_.get();
  std::memmove(items + index + 1, items + index,
               static_cast<std::size_t>(count_ - index) * sizeof(std::int32_t));
  items[index] = value;
  ++count_;
}

int TIntList::Add(std::int32_t value) {
  if (!sorted_) {
    Insert(count_, value);
    return count_ - 1;
  }
  int index;
  // Find sets index even when the value is absent, and that is the place to insert. With
  // duplicates accepted, adding 5 to 2, 5, 5 falls through and inserts at index 1.
  if (Find(value, index)) {
    if (duplicates_ == rtl::dupIgnore)
      return index;
    if (duplicates_ == rtl::dupError)
      Error(kIntDuplicateError, value);
  }
  Insert(index, value);
  return index;
}

void TIntList::Delete(int index) {
  CheckIndex(index);
  std::int32_t *items = items_.get();
  const std::int32_t removed = items[index];
  // With the count lowered first, count_ - index is the number of items behind the removed one:
  // deleting index 1 of four moves two. The handler is called last and sees the finished list.
  --count_;
  std::memmove(items + index, items + index + 1,
               static_cast<std::size_t>(count_ - index) * sizeof(std::int32_t));
  Notify(removed, lnIntDeleted);
}

std::int32_t TIntList::GetItem(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)];
}

void TIntList::SetItem(int index, std::int32_t value) {
  CheckIndex(index);
  const std::int32_t old = items_[static_cast<std::size_t>(index)];
  items_[static_cast<std::size_t>(index)] = value;
  // Both notifications come after the new value is stored, so a handler runs twice for one change.
  Notify(old, lnIntDeleted);
  Notify(value, lnIntAdded);
}

bool TIntList::Find(std::int32_t value, int &index) const {
  const std::int32_t *begin = items_.get();
  const std::int32_t *at = std::lower_bound(begin, begin + count_, value);
  index = static_cast<int>(at - begin);
  // The range test comes first: when every item is smaller, or the list is empty, at points past
  // the last item and must not be read.
  return index < count_ && *at == value;
}

int TIntList::IndexOf(std::int32_t value) const {
  if (sorted_) {
    int index;
    return Find(value, index) ? index : -1;
  }
  for (int i = 0; i < count_; ++i)
    if (items_[static_cast<std::size_t>(i)] == value)
      return i;
  return -1;
}

void TIntList::Clear() {
  // The count must reach zero first, because SetCapacity refuses a capacity below it.
  SetCount(0);
  SetCapacity(0);
}

// Quicksort with the middle value as pivot, so that a caller's comparison
// that calls some values equal leaves them where this order puts them. The
// scans stay inside the range even for a comparison that contradicts itself.
void TIntList::QuickSort(int lo, int hi, const TCompare &compare) {
  std::int32_t *items = items_.get();
  while (lo < hi) {
    int i = lo;
    int j = hi;
    // The pivot is copied because the swaps may move the item it came from.
    const std::int32_t pivot = items[lo + (hi - lo) / 2];
    do {
      while (i < hi && compare(items[i], pivot) < 0)
        ++i;
      while (j > lo && compare(items[j], pivot) > 0)
        --j;
      // Equal positions count too: the item is swapped with itself and both indexes step past it,
      // which ends the loop.
      if (i <= j) {
        std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurse into the smaller side to bound the stack depth.
    if (j - lo < hi - i) {
      if (lo < j)
        QuickSort(lo, j, compare);
      // The larger side is left to the next turn of the outer loop instead of a call.
      lo = i;
    } else {
      if (i < hi)
        QuickSort(i, hi, compare);
      hi = j;
    }
  }
}

void TIntList::Sort() {
  // Compares instead of subtracting, since a difference such as -2147483648 minus 1 would
  // overflow.
  if (count_ > 1)
    QuickSort(0, count_ - 1, [](std::int32_t a, std::int32_t b) { return a < b ? -1 : a > b; });
}

void TIntList::CustomSort(const TCompare &compare) {
  // A sorted list is left alone, as another order would break the binary search.
  if (!sorted_ && count_ > 1)
    QuickSort(0, count_ - 1, compare);
}

void TIntList::SetSorted(bool sorted) {
  if (sorted && !sorted_)
    Sort();
  sorted_ = sorted;
}

void TIntList::AddList(const TIntList &other) {
  // A list added to itself adds what it held at the start.
  const int n = other.count_;
  for (int i = 0; i < n; ++i)
    Add(other.items_[static_cast<std::size_t>(i)]);
}

std::unique_ptr<TIntList> CopyIntList(const TIntList &list) {
  auto copy = std::make_unique<TIntList>();
  // Reserves the room once, so the additions below never have to grow the list. The copy is
  // unsorted, so Add appends and repeated values are kept.
  copy->SetCapacity(list.Count());
  for (int i = 0; i < list.Count(); ++i)
    copy->Add(list.GetItem(i));
  return copy;
}

// The separator also follows the last item: 1 and 2 with "," give "1,2,".
std::string JoinInts(const TIntList &list, std::string_view separator) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) {
    text += std::to_string(list.GetItem(i));
    text += separator;
  }
  return text;
}

} // namespace common
