// Rules of the grids' in-place editors that need no window: the editor
// styles, the drop-down list's height and place, its type-ahead search and
// the option lists of pick-list cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace controls {

// The class library's editor styles, with their stored values.
enum class TEditStyle : std::uint8_t { esSimple = 0, esEllipsis = 1, esPickList = 2 };

// Height of a dropped-down list: at most `dropDownCount` items shown, the
// rest scroll; `frame` is what the list's border adds.
int DropDownHeight(int itemCount, int dropDownCount, int itemHeight, int frame);
// Top of the list: just below the editor, or just above when it would pass
// the bottom of the screen.
int DropDownTop(int editorTop, int editorBottom, int listHeight, int screenBottom);

// Type-ahead search of a pick list. Backspace or Esc clears the text; a
// printable character clears it first when more than 2000 ms passed since
// the previous one and is appended while the text is shorter than 32 bytes.
class TPickListSearch {
public:
  static constexpr std::uint32_t kPauseMs = 2000;
  static constexpr std::size_t kMaxLength = 32;

  void Clear() { text_.clear(); }
  // One typed character (GBK, one or two bytes) at a tick of a millisecond
  // clock. True when the list should select the first item that begins with
  // the text.
  bool Type(std::string_view ch, std::uint32_t tick);
  const std::string &SearchText() const { return text_; }

private:
  std::string text_;
  std::uint32_t lastTick_ = 0;
};

// The first item that begins with the prefix, ASCII case ignored; -1 when
// none does or the prefix is empty.
int FindItemStarting(const std::vector<std::string> &items, std::string_view prefix);
// The item equal to the text, ASCII case ignored; -1 when none is.
int FindItem(const std::vector<std::string> &items, std::string_view text);

// Options of a pick-list cell: fields separated by commas, a field may be
// enclosed in double quotes (doubled quotes inside stand for one).
std::vector<std::string> SplitOptionList(std::string_view options);
// The option after the text's own (the first after the last, and the first
// when the text is none of them); the text itself when there are none.
std::string NextOption(const std::vector<std::string> &options, std::string_view text);

} // namespace controls
