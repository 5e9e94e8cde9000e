// TIntList: a growable list of 32-bit integers, optionally kept sorted with
// a rule for duplicates; mostly sets of table record numbers.
//
// Invariants: 0 <= Count <= Capacity <= MaxListSize; while Sorted is set
// the items are in ascending order of their signed values. Every failing
// operation raises rtl::EListError and leaves the list as it was.
// Notifications: Delete, SetItem and shrinking (SetCount, Clear) notify
// every removed value; Add and Insert do not notify.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"

namespace common {

enum TIntListNotification { lnIntAdded = 0, lnIntDeleted = 2 };

class TIntList : public rtl::TObject {
public:
  static constexpr std::int32_t MaxListSize = 134217727; // 2^27 - 1

  using TChangeEvent = std::function<void(TIntList *sender)>;
  // <0, 0 or >0 for two values.
  using TCompare = std::function<int(std::int32_t, std::int32_t)>;

  TIntList() = default;
  ~TIntList() override;
  TIntList(const TIntList &) = delete;
  TIntList &operator=(const TIntList &) = delete;

  // Sorted: the duplicates rule applies to a value already present (ignore
  // returns the existing index, error raises, accept inserts before the
  // equal ones); otherwise the value goes to its ordered place. Unsorted:
  // appends. Returns the index.
  int Add(std::int32_t value);
  void Insert(int index, std::int32_t value);
  void Delete(int index);
  std::int32_t GetItem(int index) const;
  std::int32_t operator[](int index) const { return GetItem(index); }
  void SetItem(int index, std::int32_t value);
  // -1 when missing.
  int IndexOf(std::int32_t value) const;
  // Binary search: the index of the (first) equal value, or where it would
  // be inserted.
  bool Find(std::int32_t value, int &index) const;

  int Count() const { return count_; }
  void SetCount(int count);
  int Capacity() const { return capacity_; }
  void SetCapacity(int capacity);

  void Sort();
  // Only for an unsorted list of more than one item.
  void CustomSort(const TCompare &compare);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  rtl::TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(rtl::TDuplicates duplicates) { duplicates_ = duplicates; }
  void SetOnChange(TChangeEvent onChange) { onChange_ = std::move(onChange); }

  // Add of every item of the other list, in its order.
  void AddList(const TIntList &other);

  virtual void Clear();

  // Raises EListError with the value in place of the message's "%d".
  [[noreturn]] static void Error(std::string_view message, int value);

protected:
  virtual void Grow();
  virtual void Notify(std::int32_t value, TIntListNotification action);

private:
  void CheckIndex(int index) const;
  void QuickSort(int lo, int hi, const TCompare &compare);

  std::unique_ptr<std::int32_t[]> items_;
  int count_ = 0;
  int capacity_ = 0;
  rtl::TDuplicates duplicates_ = rtl::dupIgnore;
  bool sorted_ = false;
  TChangeEvent onChange_;
};

// A new unsorted list holding the same items.
std::unique_ptr<TIntList> CopyIntList(const TIntList &list);
// Every item in decimal, each followed by the separator.
std::string JoinInts(const TIntList &list, std::string_view separator);

} // namespace common
