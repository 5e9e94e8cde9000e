// Rules of the entry controls that need no display: what a typed or
// pasted text turns an edit's text into, finding list items by their
// beginning, and the look-up entries of a combo box. Texts are GBK;
// positions and lengths are bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {
class TStringMap;
}

namespace controls {

// Edit styles, with the values the system stores and passes around.
enum : std::uint32_t {
  ES_LEFT = 0x0000,
  ES_CENTER = 0x0001,
  ES_RIGHT = 0x0002,
  ES_MULTILINE = 0x0004,
  ES_UPPERCASE = 0x0008,
  ES_LOWERCASE = 0x0010,
  ES_PASSWORD = 0x0020,
  ES_AUTOVSCROLL = 0x0040,
  ES_AUTOHSCROLL = 0x0080,
  ES_OEMCONVERT = 0x0400,
  ES_READONLY = 0x0800,
  ES_NUMBER = 0x2000,
};

// The text with selLength bytes from selStart replaced by insert; the
// selection is clamped to the text.
std::string ReplaceSelection(std::string_view text, int selStart, int selLength,
                             std::string_view insert);

// Whether an item begins with text, ASCII case ignored.
bool StartsWithText(std::string_view item, std::string_view text);

// The first item after index start (wrapping round to the first items;
// -1 searches from the first) that begins with text, ASCII case ignored;
// -1 when none. An empty text matches any item.
int FindItemStartingWith(const std::vector<std::string> &items, std::string_view text, int start);

// An item's code: its text up to the first blank (all of it without one).
std::string_view CodeOfItem(std::string_view item);

// The combo box's entries for a look-up result: each name, followed by a
// blank and the value when the value is not empty, in the map's order.
std::vector<std::string> LookupEntries(const common::TStringMap &map);

} // namespace controls
