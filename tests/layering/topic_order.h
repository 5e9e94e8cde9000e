// The order of the topics inside a library that holds several: a topic is
// a sub-folder of the library's folder that is not listed as a folder of
// its own, and its files include headers only of their own topic and of
// topics earlier in the library's row. Every source of such a library lies
// in a topic of its row, so a new topic is given its place when it is made.
//
// A row may name includes that still run upward (file, header): each is a
// debt to pay by moving the declaration down, and one that no longer occurs
// is reported, so the list only shrinks.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace layering {

struct TopicOrder {
  std::string folder;              // as listed in SYS_SOURCE_FOLDERS
  std::vector<std::string> topics; // lowest first
  std::vector<std::pair<std::string, std::string>> upwardIncludes;
};

// The rows of the source tree.
const std::vector<TopicOrder> &TopicOrdersOfTree();

} // namespace layering
