// Rules of the segmented code entry, kept apart from its windows so that
// they are tested without a display: what a typed or pasted character does
// to one segment (its filter, its styles, its length in bytes), where the
// focus goes on a key, how a code is split into segments, what a pick from
// a segment's list or tree puts into it, and where segments and drop-downs
// lie. Texts are GBK; positions and lengths are bytes.
#pragma once

#include <QRect>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace controls {

// Asked for every typed character of code 32 and above: newText is oldText
// with the selection replaced by ch (one character's bytes); false drops it.
using TCharFilter =
    std::function<bool(std::string_view oldText, std::string_view newText, std::string_view ch)>;

// A segment's text and selection (start <= end).
struct TSegmentText {
  std::string Text;
  int SelStart = 0;
  int SelEnd = 0;
};

struct TTypeResult {
  bool Inserted = false; // the character went in; the caret follows it
  // The segment is full: after the character went in, or because it did
  // not fit (then it is dropped). The next segment takes the focus.
  bool MoveNext = false;
};

// One character typed into a segment of at most maxLength bytes with the
// edit styles style (ES_UPPERCASE, ES_LOWERCASE, ES_NUMBER, ES_READONLY).
TTypeResult TypeIntoSegment(TSegmentText &segment, std::string_view ch, int maxLength,
                            std::uint32_t style, const TCharFilter &filter);
// A pasted text: its first line typed character by character; what does
// not fit is dropped.
TTypeResult PasteIntoSegment(TSegmentText &segment, std::string_view text, int maxLength,
                             std::uint32_t style, const TCharFilter &filter);

enum class TSegmentMove { Stay, Previous, Next };
// Where a key moves the focus from a segment (Stay: the edit has the key):
// Left with the selection starting at 0 and Backspace at 0 go to the
// previous segment, Right with the selection ending at the end to the next.
TSegmentMove SegmentKeyMove(std::uint16_t virtualKey, const TSegmentText &segment, bool hasPrevious,
                            bool hasNext);

// A code split into segments of the given lengths, never inside a
// character; what is left over is dropped.
std::vector<std::string> SplitCode(std::string_view text, const std::vector<int> &lengths);

// What a pick puts into a segment: a list entry's text before its first
// blank, a tree item's whole text, each cut to the segment's length.
std::string PickedListText(std::string_view item, int maxLength);
std::string PickedTreeText(std::string_view item, int maxLength);

// Segments side by side, each its length times the character width wide
// with one pixel between; the container's client width is the sum.
struct TSegmentPlace {
  int Left = 0;
  int Width = 0;
  bool operator==(const TSegmentPlace &) const = default;
};
std::vector<TSegmentPlace> LayoutSegments(const std::vector<int> &lengths, int charWidth,
                                          int &clientWidth);

// Where a segment's drop-down opens: under its edit (screen rectangle),
// one pixel further left, at least 300 wide and 250 high.
QRect DropDownRect(const QRect &editOnScreen);

} // namespace controls
