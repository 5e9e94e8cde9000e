/*
 * Forms, recognises and splits audit tags, and works on the comma-separated prefix lists that
 * filter them. The functions work on the strings passed in and share no state. NewAuditTag gets
 * its candidates from FormatAuditTag, while HasValidAuditId and SplitAuditId rest on IsAuditId.
 * The prefix-list functions compare by case-sensitive substring search, so a prefix also counts as
 * present when it is only part of a longer one.
 */
#include "taskmodel/audits/report_audit.h"

#include <algorithm>
#include <cstdio>

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"

namespace taskmodel {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// ',' is never a GBK trail byte, so a plain split is safe.
std::vector<std::string> CommaListItems(std::string_view list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // With <= the loop still runs once when start equals the size, as after the comma of "A,"; that
  // last item is empty and is dropped below.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos)
      comma = list.size();
    std::string item = rtl::Trim(list.substr(start, comma - start));
    if (!item.empty())
      items.push_back(std::move(item));
    start = comma + 1;
  }
  return items;
}

std::string TaskAuditTagPrefix(std::string_view option) {
  return option.empty() ? std::string(DefaultAuditTagPrefix) : std::string(option);
}

std::string FormatAuditTag(std::string_view prefix, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", number);
  return std::string(prefix) + digits;
}

std::string NewAuditTag(std::string_view prefix, int itemCount,
                        const std::vector<std::string> &usedTags) {
  // With 3 items the first number tried is 4; a free number at or below the count is not looked
  // for.
  for (int n = std::max(itemCount + 1, 0); n <= MaxRuntimeAuditNumber; ++n) {
    std::string tag = FormatAuditTag(prefix, n);
    if (std::none_of(usedTags.begin(), usedTags.end(),
                     [&](const std::string &used) { return gbk::SameText(used, tag); }))
      return tag;
  }
  return {};
}

bool IsAuditId(std::string_view text) {
  // Runtime tags are 8 characters long, the design program's 10; taking
  // only the latter would leave every runtime-tagged item without an id.
  return (text.size() == 8 || text.size() == 10) && AllDigits(text.substr(2));
}

bool HasValidAuditId(const std::vector<std::string> &tags) {
  return std::any_of(tags.begin(), tags.end(), [](const std::string &tag) {
    return IsAuditId(tag) && tag != BuiltinAuditId;
  });
}

std::string SplitAuditId(std::string &text) {
  const std::size_t tab = text.find('\t');
  if (tab == std::string::npos || !IsAuditId(std::string_view(text).substr(0, tab)))
    return {};
  // "SH000012\tx" returns "SH000012" and leaves "x" in text.
  std::string id = text.substr(0, tab);
  text.erase(0, tab + 1);
  return id;
}

std::string AuditTagPrefix(std::string_view tag) {
  std::size_t n = 0;
  while (n < tag.size() && IsAsciiLetter(tag[n]))
    ++n;
  return std::string(tag.substr(0, n));
}

std::string CollectTagPrefixes(const std::vector<std::string> &tags) {
  std::string set;
  for (const std::string &tag : tags) {
    const std::string prefix = AuditTagPrefix(tag);
    // After "SHA" a prefix "SH" is found inside the set and left out; in the opposite order both
    // are kept as "SH,SHA".
    if (prefix.empty() || set.find(prefix) != std::string::npos)
      continue;
    set += (set.empty() ? "" : ",") + prefix;
  }
  return set;
}

bool PrefixMatches(std::string_view prefixList, std::string_view filter) {
  if (filter.empty() || filter == "*")
    return true;
  const std::vector<std::string> items = CommaListItems(prefixList);
  return std::any_of(items.begin(), items.end(), [&](const std::string &item) {
    // The item is looked for in the filter, not the reverse: item "SH" matches the filter "AB,SH".
    // An empty prefix list matches no other filter.
    return filter.find(item) != std::string_view::npos;
  });
}

std::string MergePrefixLists(std::string_view first, std::string_view second) {
  std::string merged(first);
  // Without this, "SH," merged with "AB" would get two commas in a row.
  while (!merged.empty() && merged.back() == ',')
    merged.pop_back();
  for (const std::string &item : CommaListItems(second))
    if (merged.find(item) == std::string::npos)
      merged += (merged.empty() ? "" : ",") + item;
  return merged;
}

} // namespace taskmodel
