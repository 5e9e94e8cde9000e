// TStringList: the run-time library's list of GBK strings, each with an
// optional object pointer.
//
// Invariants: while Sorted is set the items are in ascending order of the
// list's comparison (ASCII case ignored unless CaseSensitive; GBK
// characters compared by their bytes), and Insert / SetStrings are refused.
// The objects are the callers' unless OwnsObjects is set, in which case the
// list deletes an item's object when the item is deleted or the list is
// cleared or destroyed. Name=value items use "=" as separator; the name is
// everything before the first "=".
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/object.h"

namespace rtl {

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
  ~TStringList() override;
  TStringList(const TStringList &other);
  TStringList &operator=(const TStringList &other);
  // Takes the items, their objects (with their ownership) and the settings;
  // the other list is left empty.
  TStringList(TStringList &&other) noexcept;
  TStringList &operator=(TStringList &&other) noexcept;

  int Count() const { return static_cast<int>(items_.size()); }
  // Room for that many items before the list grows again (a reader that
  // knows the count sets it first).
  void SetCapacity(int capacity);
  const std::string &Strings(int index) const;
  const std::string &operator[](int index) const { return Strings(index); }
  void SetStrings(int index, const std::string &s);
  TObject *Objects(int index) const;
  void SetObjects(int index, TObject *object);

  // Returns the index of the new item. A sorted list puts it at its place;
  // an existing equal item then follows the Duplicates rule (dupIgnore
  // returns the index of the existing item and adds nothing).
  int Add(const std::string &s);
  // The same, taking the string's bytes over.
  int Add(std::string &&s);
  // The same from a view, the item's string made in its place (a reader
  // adding what it scanned in place). A template, so that a literal still
  // takes the string overloads.
  template <class View>
  requires std::same_as<View, std::string_view>
  int Add(View s) { return AddView(s); }
  int AddObject(const std::string &s, TObject *object);
  void Insert(int index, const std::string &s);
  void InsertObject(int index, const std::string &s, TObject *object);
  void Delete(int index);
  void Clear();
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void AddStrings(const TStringList &other);
  // Copies the items, objects and settings of the other list (objects are
  // then shared, never owned twice: the copy does not own them).
  void Assign(const TStringList &other);

  // -1 when missing. Sorted lists search by Find.
  int IndexOf(std::string_view s) const;
  int IndexOfObject(const TObject *object) const;
  // Binary search of a sorted list: true when found; index is the first
  // equal item or the place where s would be inserted.
  bool Find(std::string_view s, int &index) const;
  void Sort();
  // Sorts with the caller's comparison (<0, 0, >0 on indexes); only for an
  // unsorted list.
  void CustomSort(const std::function<int(const TStringList &, int, int)> &compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on);
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool on) { ownsObjects_ = on; }

  // Compares two texts by the list's rule.
  int CompareStrings(std::string_view a, std::string_view b) const;

  // Name=value items.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, const std::string &value);
  std::string Values(std::string_view name) const;
  // An empty value deletes the item; a missing name is added.
  void SetValues(const std::string &name, const std::string &value);
  int IndexOfName(std::string_view name) const;

  // Every item followed by CR LF. Setting splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);

  // Items joined by the delimiter; an item holding a byte <= ' ', the quote
  // or the delimiter is quoted with its quotes doubled; a single empty item
  // is written as two quotes. Reading honours quotes and also splits at
  // blanks.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char c) { delimiter_ = c; }
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char c) { quoteChar_ = c; }
  // DelimitedText with "," and the double quote.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  // Bytes as they are (GBK kept); loading replaces the items. Saving to a
  // file replaces it atomically.
  void LoadFromFile(const std::string &fileName);
  void SaveToFile(const std::string &fileName) const;
  void LoadFromStream(TStream &stream);
  void SaveToStream(TStream &stream) const;

private:
  struct Item {
    std::string str;
    TObject *obj = nullptr;
  };
  // Items live on the heap so that inserting into a long sorted list only
  // shifts pointers. Their places are had a block at a time, not one by
  // one, and a deleted item's place serves the next one; an item is made
  // in its place when added and ended there when deleted, so the items
  // made are exactly those in items_.
  using ItemVector = std::vector<Item *>;

public:
  // Walks the strings in list order (for range-for).
  class const_iterator {
  public:
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using reference = const std::string &;
    using pointer = const std::string *;
    using iterator_category = std::forward_iterator_tag;
    const_iterator() = default;
    reference operator*() const { return (*pos_)->str; }
    pointer operator->() const { return &(*pos_)->str; }
    const_iterator &operator++() {
      ++pos_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++pos_;
      return old;
    }
    bool operator==(const const_iterator &) const = default;

  private:
    friend class TStringList;
    explicit const_iterator(ItemVector::const_iterator pos) : pos_(pos) {}
    ItemVector::const_iterator pos_;
  };
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

private:
  void CheckIndex(int index) const;
  int AddView(std::string_view s);
  template <class S> int AddItem(S &&s, TObject *object);
  template <class S> void InsertItem(int index, S &&s, TObject *object);
  // An item made in a free place from the string; ReleaseItem ends it and
  // frees its place.
  template <class S> Item *NewItem(S &&s, TObject *object);
  void ReleaseItem(Item *item);
  // Has a block of `count` free places.
  void AddBlock(std::size_t count);
  void FreeObject(TObject *object);
  std::string JoinDelimited(char delimiter, char quoteChar) const;
  void ParseDelimited(std::string_view text, char delimiter, char quoteChar);

  // Removes the item at index from the vector and returns it (the caller
  // frees it).
  Item *TakeItem(int index);
  void ReplaceLine(int index, const std::string &line);

  ItemVector items_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  // The last block's places from blockNext_ on were never used.
  std::size_t blockNext_ = 0;
  std::size_t blockEnd_ = 0;
  ItemVector spare_; // free places
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  char delimiter_ = ',';
  char quoteChar_ = '"';
};

} // namespace rtl
