#include "analysis/lists/list_sort.h"

#include <algorithm>

#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace analysis {

TKey MakeSortKey(const std::string &value, bool numeric, int width) {
  TKey key;
  key.Numeric = numeric;
  const std::string text = rtl::Trim(value);
  if (numeric) {
    key.Number = rtl::StrToFloatDef(text, 0);
    return key;
  }
  const std::size_t size = width > 0 ? static_cast<std::size_t>(width) : 0;
  key.Text = std::string(gbk::Cut(text, size));
  key.Text.resize(size, ' ');
  return key;
}

int CompareKeys(const TKeys &a, const TKeys &b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int order = 0;
    if (a[i].Numeric)
      order = a[i].Number < b[i].Number ? -1 : (a[i].Number > b[i].Number ? 1 : 0);
    else if ((order = gbk::CompareText(a[i].Text, b[i].Text)) == 0)
      order = rtl::CompareStr(a[i].Text, b[i].Text);
    if (order != 0)
      return order < 0 ? -1 : 1;
  }
  return 0;
}

void TListObjCalcItems::Insert(TKeys keys, long recNo) {
  TListObjCalcItem item{std::move(keys), recNo};
  if (Items.empty() || CompareKeys(item.Keys, Items.back().Keys) > 0) {
    Items.push_back(std::move(item));
    return;
  }
  if (CompareKeys(item.Keys, Items.front().Keys) < 0) {
    Items.insert(Items.begin(), std::move(item));
    return;
  }
  std::size_t low = 0, high = Items.size() - 1;
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    const int order = CompareKeys(item.Keys, Items[middle].Keys);
    if (order == 0) {
      low = middle;
      break;
    }
    if (order > 0)
      low = middle + 1;
    else
      high = middle;
  }
  Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(low), std::move(item));
}

namespace {

// Where Insert's bisection stops for an item coming after `before` items,
// `lower` of them below it and `equal` equal to it: the list is empty or
// the item above the last, below the first, or the bisection meets one of
// its equals or closes in on its place.
std::size_t InsertPoint(std::size_t before, std::size_t lower, std::size_t equal) {
  if (before == 0 || lower == before)
    return before;
  if (lower == 0 && equal == 0)
    return 0;
  std::size_t low = 0, high = before - 1;
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (middle >= lower && middle < lower + equal)
      return middle;
    if (middle < lower)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// One-by-one insertion replayed by ranks (equal keys, equal ranks; ranks
// rise with the keys): counts by rank (a Fenwick tree for the items below
// a rank) and, by rank, the equal items in the order insertion leaves
// them.
class TInsertReplay {
public:
  explicit TInsertReplay(std::size_t ranks) : tree_(ranks + 1, 0), runs_(ranks) {}
  // An item already in the list, after the equal ones already there.
  void Put(std::size_t rank, std::size_t item) {
    runs_[rank].push_back(item);
    Count(rank);
  }
  // An item inserted into a list of `before` items, `lower` of them below it.
  void Insert(std::size_t rank, std::size_t item, std::size_t before, std::size_t lower) {
    std::vector<std::size_t> &run = runs_[rank];
    const std::size_t at = InsertPoint(before, lower, run.size());
    run.insert(run.begin() + static_cast<std::ptrdiff_t>(at - lower), item);
    Count(rank);
  }
  // Items replayed so far below the rank, and of it.
  std::size_t Below(std::size_t rank) const {
    std::size_t n = 0;
    for (; rank > 0; rank -= rank & (~rank + 1))
      n += tree_[rank];
    return n;
  }
  std::size_t Equal(std::size_t rank) const { return runs_[rank].size(); }
  std::size_t Replayed() const { return replayed_; }
  const std::vector<std::vector<std::size_t>> &Runs() const { return runs_; }

private:
  void Count(std::size_t rank) {
    for (++rank; rank < tree_.size(); rank += rank & (~rank + 1))
      ++tree_[rank];
    ++replayed_;
  }
  std::vector<std::size_t> tree_;
  std::vector<std::vector<std::size_t>> runs_;
  std::size_t replayed_ = 0;
};

// Ranks of the items `order` lists in ascending key order: equal keys get
// equal ranks. Returns the number of ranks.
template <class KeysOf>
std::size_t RankInOrder(const std::vector<std::size_t> &order, const KeysOf &keysOf,
                        std::vector<std::size_t> &rank) {
  std::size_t ranks = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && CompareKeys(keysOf(order[i - 1]), keysOf(order[i])) != 0)
      ++ranks;
    rank[order[i]] = ranks;
  }
  return order.empty() ? 0 : ranks + 1;
}

} // namespace

// Where Insert's bisection stops depends only on how many items lie below
// and how many equal the new one among those already in: the pending items
// are ranked once, and in the order they were added the counts of lower
// and equal ranks replay each bisection, placing the item among its equals
// where Insert would have. The items themselves move once.
void TListObjCalcItems::Settle() {
  if (Pending.empty())
    return;
  const std::size_t before = Items.size(), total = before + Pending.size();
  std::vector<TListObjCalcItem> all = std::move(Items);
  all.reserve(total);
  for (TListObjCalcItem &item : Pending)
    all.push_back(std::move(item));
  Pending.clear();
  std::vector<std::size_t> order(total);
  for (std::size_t i = 0; i < total; ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&all](std::size_t a, std::size_t b) {
    return CompareKeys(all[a].Keys, all[b].Keys) < 0;
  });
  std::vector<std::size_t> rank(total);
  TInsertReplay replay(RankInOrder(
      order, [&all](std::size_t i) -> const TKeys & { return all[i].Keys; }, rank));
  for (std::size_t i = 0; i < before; ++i)
    replay.Put(rank[i], i);
  for (std::size_t i = before; i < total; ++i)
    replay.Insert(rank[i], i, i, replay.Below(rank[i]));
  Items.reserve(total);
  for (const std::vector<std::size_t> &run : replay.Runs())
    for (std::size_t i : run)
      Items.push_back(std::move(all[i]));
}

void TListObjCalcItems::Trim() {
  Settle();
  // A stored count below 1 would keep nothing (or, counted from the end,
  // index before the list): one row is the least a top list returns.
  const std::size_t n = static_cast<std::size_t>(std::max(TopCount, 1));
  if (Items.size() <= n)
    return;
  if (Ascending) {
    std::size_t keep = n;
    while (keep < Items.size() && CompareKeys(Items[keep].Keys, Items[n - 1].Keys) == 0)
      ++keep;
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(keep), Items.end());
    return;
  }
  std::size_t first = Items.size() - n;
  while (first > 0 && CompareKeys(Items[first - 1].Keys, Items[first].Keys) == 0)
    --first;
  Items.erase(Items.begin(), Items.begin() + static_cast<std::ptrdiff_t>(first));
}

TTopListItems::TTopListItems(int topCount, bool ascending)
    : count_(static_cast<std::size_t>(std::max(topCount, 1))), ascending_(ascending),
      dropAt_(2 * count_) {}

bool TTopListItems::Ahead(const TKeys &a, const TKeys &b) const {
  const int order = CompareKeys(a, b);
  return ascending_ ? order < 0 : order > 0;
}

std::optional<std::size_t> TTopListItems::Add(const TKeys &keys) {
  const std::size_t arrival = arrivals_++;
  if (cut_ && Ahead(*cut_, keys))
    return std::nullopt;
  std::size_t slot;
  if (free_.empty()) {
    slot = slots_++;
  } else {
    slot = free_.back();
    free_.pop_back();
  }
  kept_.push_back({keys, arrival, slot});
  if (kept_.size() >= dropAt_)
    DropBehind();
  return slot;
}

// The count-th item ahead among those kept is the cut: what lies behind it
// now lies behind TopCount items for good.
void TTopListItems::DropBehind() {
  std::vector<std::size_t> order(kept_.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::nth_element(
      order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count_ - 1), order.end(),
      [this](std::size_t a, std::size_t b) { return Ahead(kept_[a].Keys, kept_[b].Keys); });
  cut_ = kept_[order[count_ - 1]].Keys;
  std::size_t to = 0;
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (Ahead(*cut_, kept_[i].Keys)) {
      free_.push_back(kept_[i].Slot);
      continue;
    }
    if (to != i)
      kept_[to] = std::move(kept_[i]);
    ++to;
  }
  kept_.resize(to);
  dropAt_ = 2 * std::max(kept_.size(), count_);
}

// Settling every item and trimming keeps the count items ahead and the ties
// of the last; each of those is placed among its equals by the number of
// items before it and of those below it. Ascending, every item below a
// listed one is listed (kept); descending, every item above it is, and
// those below are the items before it that are neither equal nor above.
std::vector<TListObjCalcItem> TTopListItems::Trim() const {
  std::vector<std::size_t> order(kept_.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    const int keys = CompareKeys(kept_[a].Keys, kept_[b].Keys);
    return keys != 0 ? keys < 0 : kept_[a].Arrival < kept_[b].Arrival;
  });
  if (order.size() > count_) {
    if (ascending_) {
      std::size_t keep = count_;
      while (keep < order.size() &&
             CompareKeys(kept_[order[keep]].Keys, kept_[order[count_ - 1]].Keys) == 0)
        ++keep;
      order.resize(keep);
    } else {
      std::size_t first = order.size() - count_;
      while (first > 0 && CompareKeys(kept_[order[first - 1]].Keys, kept_[order[first]].Keys) == 0)
        --first;
      order.erase(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(first));
    }
  }
  std::vector<std::size_t> rank(kept_.size());
  TInsertReplay replay(RankInOrder(
      order, [this](std::size_t i) -> const TKeys & { return kept_[i].Keys; }, rank));
  std::vector<std::size_t> listed = order;
  std::sort(listed.begin(), listed.end(),
            [this](std::size_t a, std::size_t b) { return kept_[a].Arrival < kept_[b].Arrival; });
  for (std::size_t i : listed) {
    const std::size_t r = rank[i], before = kept_[i].Arrival, below = replay.Below(r),
                      equal = replay.Equal(r);
    const std::size_t lower =
        ascending_ ? below : before - equal - (replay.Replayed() - below - equal);
    replay.Insert(r, i, before, lower);
  }
  std::vector<TListObjCalcItem> items;
  items.reserve(listed.size());
  for (const std::vector<std::size_t> &run : replay.Runs())
    for (std::size_t i : run)
      items.push_back({kept_[i].Keys, static_cast<long>(kept_[i].Slot)});
  return items;
}

} // namespace analysis
