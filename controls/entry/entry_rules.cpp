/*
 * Stateless helpers over GBK byte strings, used to edit text, search lists and build look-up
 * entries.
 */
#include "controls/entry/entry_rules.h"

#include <algorithm>

#include "common/text/string_map.h"
#include "platform/gbk/gbk.h"

namespace controls {

std::string ReplaceSelection(std::string_view text, int selStart, int selLength,
                             std::string_view insert) {
  const std::size_t start = std::clamp<std::size_t>(std::max(selStart, 0), 0, text.size());
  // For "abcdef" with selStart 4 and selLength 9 the length becomes 2, so the result is "abcd" and
  // the insert.
  const std::size_t length = std::min<std::size_t>(std::max(selLength, 0), text.size() - start);
  std::string result(text.substr(0, start));
  result += insert;
  result += text.substr(start + length);
  return result;
}

bool StartsWithText(std::string_view item, std::string_view text) {
  return item.size() >= text.size() && gbk::SameText(item.substr(0, text.size()), text);
}

int FindItemStartingWith(const std::vector<std::string> &items, std::string_view text, int start) {
  const int count = static_cast<int>(items.size());
  if (count == 0)
    return -1;
  // With 5 items and start 2 the order is 3, 4, 0, 1, 2: the start item itself comes last. A start
  // outside the list begins at 0.
  const int first = start < 0 || start >= count ? 0 : start + 1;
  for (int step = 0; step < count; ++step) {
    const int index = (first + step) % count;
    if (StartsWithText(items[static_cast<std::size_t>(index)], text))
      return index;
  }
  return -1;
}

std::string_view CodeOfItem(std::string_view item) {
  // A byte search is enough, as the second byte of a GBK character is never as low as a blank.
  const std::size_t blank = item.find(' ');
  return blank == std::string_view::npos ? item : item.substr(0, blank);
}

std::vector<std::string> LookupEntries(const common::TStringMap &map) {
  std::vector<std::string> entries;
  for (int i = 0; i < map.GetCount(); ++i) {
    const std::string &value = map.ValueAt(i);
    entries.push_back(value.empty() ? map.NameAt(i) : map.NameAt(i) + " " + value);
  }
  return entries;
}

} // namespace controls
