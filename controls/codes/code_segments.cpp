/*
 * Works out the effect of typing, pasting, moving and splitting on plain segment values, without
 * touching a window. Typing is the core: a paste is a run of typed characters, each starting from
 * the text and caret the one before left behind. Callers copy the changed TSegmentText back into
 * their control and act on the returned flags.
 */
#include "controls/codes/code_segments.h"

#include <algorithm>

#include "controls/entry/entry_rules.h"
#include "controls/window/virtual_keys.h"
#include "platform/gbk/gbk.h"

namespace controls {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

} // namespace

TTypeResult TypeIntoSegment(TSegmentText &segment, std::string_view ch, int maxLength,
                            std::uint32_t style, const TCharFilter &filter) {
  TTypeResult result;
  if (ch.empty() || (style & ES_READONLY))
    return result;
  // Case is changed before the digit test, the filter and the length test, so all of them see the
  // character as it would be stored.
  std::string typed(ch);
  if (style & ES_UPPERCASE)
    typed = gbk::UpperCase(typed);
  else if (style & ES_LOWERCASE)
    typed = gbk::LowerCase(typed);
  if ((style & ES_NUMBER) && !(typed.size() == 1 && IsDigit(typed[0])))
    return result;
  const int selLength = segment.SelEnd - segment.SelStart;
  // The limit is tested on the text after replacement, so a full segment still takes a character
  // over a selection: at 3 bytes, "abc" with "b" selected and "x" typed becomes "axc".
  std::string next = ReplaceSelection(segment.Text, segment.SelStart, selLength, typed);
  if (static_cast<unsigned char>(typed[0]) >= 32 && filter && !filter(segment.Text, next, typed))
    return result;
  if (maxLength > 0 && next.size() > static_cast<std::size_t>(maxLength)) {
    result.MoveNext = true; // full: the character is lost, the focus goes on
    return result;
  }
  segment.Text = std::move(next);
  // The caret lands behind the new bytes: "ab" with the caret at 1 and "x" typed gives "axb" and
  // caret 2.
  segment.SelStart = segment.SelEnd =
      std::clamp(segment.SelStart, 0, static_cast<int>(segment.Text.size())) +
      static_cast<int>(typed.size());
  result.Inserted = true;
  result.MoveNext = maxLength > 0 && segment.Text.size() == static_cast<std::size_t>(maxLength);
  return result;
}

TTypeResult PasteIntoSegment(TSegmentText &segment, std::string_view text, int maxLength,
                             std::uint32_t style, const TCharFilter &filter) {
  TTypeResult result;
  // Without a line break this is npos, and substr then takes the whole text.
  const std::size_t lineEnd = text.find_first_of("\r\n");
  const std::string_view line = text.substr(0, lineEnd);
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t length = gbk::CharLen(line, i);
    // A refused character does not stop the loop: with ES_NUMBER and room enough, "1a2" puts in
    // "12".
    const TTypeResult one =
        TypeIntoSegment(segment, line.substr(i, length), maxLength, style, filter);
    result.Inserted = result.Inserted || one.Inserted;
    result.MoveNext = result.MoveNext || one.MoveNext;
    i += length;
  }
  return result;
}

TSegmentMove SegmentKeyMove(std::uint16_t virtualKey, const TSegmentText &segment, bool hasPrevious,
                            bool hasNext) {
  const int end = static_cast<int>(segment.Text.size());
  switch (virtualKey) {
  case VK_LEFT:
    return segment.SelStart == 0 && hasPrevious ? TSegmentMove::Previous : TSegmentMove::Stay;
  case VK_BACK:
    // A selection is deleted where it is.
    return segment.SelStart == 0 && segment.SelEnd == 0 && hasPrevious ? TSegmentMove::Previous
                                                                       : TSegmentMove::Stay;
  case VK_RIGHT:
    return segment.SelEnd >= end && hasNext ? TSegmentMove::Next : TSegmentMove::Stay;
  default:
    return TSegmentMove::Stay;
  }
}

// Returns exactly one part per length, empty ones when the text runs out. Lengths 2 and 3 split
// "110101" into "11" and "010" and drop the last "1".
std::vector<std::string> SplitCode(std::string_view text, const std::vector<int> &lengths) {
  std::vector<std::string> parts;
  for (const int length : lengths) {
    const std::string_view part = gbk::Cut(text, static_cast<std::size_t>(std::max(length, 0)));
    parts.emplace_back(part);
    // Removes just the bytes that were cut, so a two-byte character that did not fit starts the
    // next part.
    text.remove_prefix(part.size());
  }
  return parts;
}

std::string PickedListText(std::string_view item, int maxLength) {
  return PickedTreeText(CodeOfItem(item), maxLength);
}

std::string PickedTreeText(std::string_view item, int maxLength) {
  return std::string(maxLength > 0 ? gbk::Cut(item, static_cast<std::size_t>(maxLength)) : item);
}

std::vector<TSegmentPlace> LayoutSegments(const std::vector<int> &lengths, int charWidth,
                                          int &clientWidth) {
  std::vector<TSegmentPlace> places;
  int x = 0;
  for (const int length : lengths) {
    const int width = length * charWidth;
    places.push_back({x, width});
    x += width + 1;
  }
  // Takes off the gap counted after the last segment. Lengths 2 and 3 at 8 pixels give places 0 to
  // 16 and 17 to 41, so x ends at 42 and the width is 41. The lower bound covers an empty list.
  clientWidth = std::max(x - 1, 0);
  return places;
}

QRect DropDownRect(const QRect &editOnScreen) {
  // Top plus height is used because QRect::bottom() lies one pixel higher.
  return {editOnScreen.left() - 1, editOnScreen.top() + editOnScreen.height(),
          std::max(editOnScreen.width() + 2, 300), 250};
}

} // namespace controls
