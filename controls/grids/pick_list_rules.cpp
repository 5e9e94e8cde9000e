/*
 * Computes where and how high a drop-down list opens, and finds items by typed prefix or whole
 * text. Apart from TPickListSearch, which remembers the typed text and its last tick, the
 * functions keep no state and work on what they are given.
 */
#include "controls/grids/pick_list_rules.h"

#include <algorithm>

#include "common/text/text_pieces.h"
#include "platform/gbk/gbk.h"

namespace controls {

int DropDownHeight(int itemCount, int dropDownCount, int itemHeight, int frame) {
  return std::min(itemCount, dropDownCount) * itemHeight + frame;
}

int DropDownTop(int editorTop, int editorBottom, int listHeight, int screenBottom) {
  // With the editor from 680 to 700, a list of 59 and a screen ending at 720, 759 is too low, so
  // the top is 680 - 59 = 621.
  return editorBottom + listHeight > screenBottom ? editorTop - listHeight : editorBottom;
}

bool TPickListSearch::Type(std::string_view ch, std::uint32_t tick) {
  if (ch.empty())
    return false;
  const auto first = static_cast<unsigned char>(ch.front());
  if (first == 8 || first == 27) {
    Clear();
    return false;
  }
  if (first < 32)
    return false;
  // Unsigned subtraction survives a wrap of the clock: from 4294967000 to 500 is 796 ms, so the
  // text is kept.
  if (tick - lastTick_ > kPauseMs)
    Clear();
  lastTick_ = tick;
  // The length is tested before appending, so a two-byte character can bring 31 bytes to 33.
  if (text_.size() < kMaxLength)
    text_ += ch;
  return true;
}

int FindItemStarting(const std::vector<std::string> &items, std::string_view prefix) {
  if (prefix.empty())
    return -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].size() >= prefix.size() &&
        gbk::SameText(std::string_view(items[i]).substr(0, prefix.size()), prefix))
      return static_cast<int>(i);
  return -1;
}

int FindItem(const std::vector<std::string> &items, std::string_view text) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (gbk::SameText(items[i], text))
      return static_cast<int>(i);
  return -1;
}

std::vector<std::string> SplitOptionList(std::string_view options) {
  std::vector<std::string> fields;
  std::string_view cursor = options;
  while (!cursor.empty())
    fields.push_back(common::NextField(cursor, ','));
  return fields;
}

std::string NextOption(const std::vector<std::string> &options, std::string_view text) {
  if (options.empty())
    return std::string(text);
  const int index = FindItem(options, text);
  // An unknown text has index -1 and gives option 0; the last of three gives 3 % 3 = 0.
  return options[static_cast<std::size_t>(index + 1) % options.size()];
}

} // namespace controls
