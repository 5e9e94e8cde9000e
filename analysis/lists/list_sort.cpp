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

void TListObjCalcItems::Trim() {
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
