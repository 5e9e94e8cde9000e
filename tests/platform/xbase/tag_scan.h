// What a tag should hold, worked out from the table alone: the entries a
// scan of every record puts in the tag, in tag order. Index tests compare
// walks and seeks against it.
#pragma once

#include "platform/xbase/d4api.h"
#include "platform/xbase/index4.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace xbasetest {

inline std::vector<std::pair<std::string, long>> ScanTag(xbase::Data4 *d, xbase::Tag4 *tag) {
  std::vector<std::pair<std::string, long>> es;
  for (long r = 1; r <= xbase::d4recCount(d); ++r) {
    xbase::d4go(d, r);
    if (tag->Holds(d->Record(), r))
      es.emplace_back(tag->KeyOf(d->Record(), r), r);
  }
  std::stable_sort(es.begin(), es.end());
  if (tag->Unique())
    es.erase(std::unique(es.begin(), es.end(),
                         [](const auto &a, const auto &b) { return a.first == b.first; }),
             es.end());
  if (tag->Descending())
    std::reverse(es.begin(), es.end());
  return es;
}

} // namespace xbasetest
