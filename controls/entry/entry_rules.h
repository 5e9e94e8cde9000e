// Rules of the entry controls that need no display: what a typed or
// pasted text turns an edit's text into, finding list items by their
// beginning, and the look-up entries of a combo box. Texts are GBK;
// positions and lengths are bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TStringMap;

namespace controls {

// The text with selLength bytes from selStart replaced by insert; the
// selection is clamped to the text.
std::string ReplaceSelection(std::string_view text, int selStart, int selLength,
                             std::string_view insert);

// The first item after index start (wrapping round to the first items;
// -1 searches from the first) that begins with text, ASCII case ignored;
// -1 when none. An empty text matches any item.
int FindItemStartingWith(const std::vector<std::string> &items, std::string_view text, int start);

// An item's code: its text up to the first blank (all of it without one).
std::string_view CodeOfItem(std::string_view item);

// The combo box's entries for a look-up result: each name, followed by a
// blank and the value when the value is not empty, in the map's order.
std::vector<std::string> LookupEntries(const TStringMap &map);

} // namespace controls
