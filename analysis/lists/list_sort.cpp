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
  // Ranks of equal keys are equal, and rise with the keys.
  std::vector<std::size_t> order(total);
  for (std::size_t i = 0; i < total; ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&all](std::size_t a, std::size_t b) {
    return CompareKeys(all[a].Keys, all[b].Keys) < 0;
  });
  std::vector<std::size_t> rank(total);
  std::size_t ranks = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (i > 0 && CompareKeys(all[order[i - 1]].Keys, all[order[i]].Keys) != 0)
      ++ranks;
    rank[order[i]] = ranks;
  }
  ++ranks;
  // Counts by rank (a Fenwick tree for the items below) and, by rank, the
  // equal items in their order in the list.
  std::vector<std::size_t> tree(ranks + 1, 0);
  std::vector<std::vector<std::size_t>> runs(ranks);
  const auto count = [&tree, ranks](std::size_t r) {
    for (++r; r <= ranks; r += r & (~r + 1))
      ++tree[r];
  };
  const auto below = [&tree](std::size_t r) {
    std::size_t n = 0;
    for (; r > 0; r -= r & (~r + 1))
      n += tree[r];
    return n;
  };
  for (std::size_t i = 0; i < before; ++i) {
    count(rank[i]);
    runs[rank[i]].push_back(i);
  }
  for (std::size_t i = before; i < total; ++i) {
    const std::size_t r = rank[i], lower = below(r), equal = runs[r].size();
    std::size_t at;
    if (i == 0 || lower == i)
      at = i; // the list is empty or the item is above the last
    else if (lower == 0 && equal == 0)
      at = 0; // below the first
    else {
      std::size_t low = 0, high = i - 1;
      while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (middle >= lower && middle < lower + equal) {
          low = middle;
          break;
        }
        if (middle < lower)
          low = middle + 1;
        else
          high = middle;
      }
      at = low;
    }
    std::vector<std::size_t> &run = runs[r];
    run.insert(run.begin() + static_cast<std::ptrdiff_t>(at - lower), i);
    count(r);
  }
  Items.reserve(total);
  for (const std::vector<std::size_t> &run : runs)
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

} // namespace analysis
