// The top-N sort of list analyses: only the sort keys and the record
// number of each source record are kept, in ascending key order, each new
// record inserted at its bisection point; after the walk the list is cut
// to the first (or, descending, the last) N records, ties with the N-th
// kept, and the rows are written by reading those records again.
#pragma once

#include <cstdint>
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

} // namespace analysis
