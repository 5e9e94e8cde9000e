// The top-N sort of list analyses: only the sort keys and the record
// number of each source record are kept, in ascending key order, each new
// record inserted at its bisection point; after the walk the list is cut
// to the first (or, descending, the last) N records, ties with the N-th
// kept. TTopListItems gives the same list keeping only the records that
// may still be in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

// A numeric column's key is its number, another column's its text cut or
// blank-padded to the column's width.
struct TKey {
  bool Numeric = false;
  double Number = 0;
  std::string Text;
};
using TKeys = std::vector<TKey>;

// The key of a value text for a column of the type and width.
TKey MakeSortKey(const std::string &value, bool numeric, int width);
// Key by key, the first unequal one deciding: numbers by value, texts by
// the name order with letter case breaking a tie.
int CompareKeys(const TKeys &a, const TKeys &b);

struct TListObjCalcItem {
  TKeys Keys;
  long RecNo = 0;
};

class TListObjCalcItems {
public:
  // Into ascending order; an item equal to others goes before the one the
  // bisection meets.
  void Insert(TKeys keys, long recNo);
  // The same place as Insert gives, settled later (by Settle or Trim), so
  // that a walk of many records moves no item per record; Items holds the
  // added items only once settled.
  void Add(TKeys keys, long recNo) { Pending.push_back({std::move(keys), recNo}); }
  void Settle();
  // Keeps the top TopCount items and the ties of the last one kept: the
  // first ones ascending, the last ones descending. A count below 1 keeps
  // one.
  void Trim();
  void Clear() {
    Items.clear();
    Pending.clear();
  }

  std::vector<TListObjCalcItem> Items;
  std::vector<TListObjCalcItem> Pending; // added, not yet settled
  int TopCount = 50;
  bool Ascending = true;
};

// The same top-N sort kept small while a walk adds its records: an item
// that TopCount kept items lie ahead of can never be listed and is dropped
// at once, so the caller keeps a row only for the few that may be. Trim
// lists what TListObjCalcItems lists when every item is added to it,
// settled and trimmed: the same items, ties of the last one included, in
// the same order, equal items too (where one-by-one insertion puts an item
// among its equals depends on how many items came before it and how many
// of those lie below it, and every item ahead of a listed one is kept).
class TTopListItems {
public:
  TTopListItems(int topCount, bool ascending);
  // The next item of the walk: the slot the caller keeps its row in (a
  // dropped item's slot is given again), or nothing when it cannot be
  // listed.
  std::optional<std::size_t> Add(const TKeys &keys);
  // The items listed, in TListObjCalcItems::Trim's order, each RecNo the
  // slot of its row.
  std::vector<TListObjCalcItem> Trim() const;
  // Slots given so far: the caller's rows never outnumber them.
  std::size_t Slots() const { return slots_; }

private:
  struct TKept {
    TKeys Keys;
    std::size_t Arrival = 0, Slot = 0;
  };
  // a is listed before b.
  bool Ahead(const TKeys &a, const TKeys &b) const;
  void DropBehind();

  std::size_t count_;
  bool ascending_;
  std::vector<TKept> kept_;
  std::vector<std::size_t> free_;
  std::size_t slots_ = 0, arrivals_ = 0, dropAt_;
  // The last item listed were the walk to end now: items behind it go.
  std::optional<TKeys> cut_;
};

} // namespace analysis
