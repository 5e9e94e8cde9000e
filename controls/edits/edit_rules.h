// Rules of the edit with button, the flat combo box and the history combo
// box that need no window: the edit's least height and what it pastes, when
// the combo box's frame is drawn active, its drop-down width, and the
// history list (its order, its limit and its place in the settings store).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace controls {

// The least height of the edit with button: 4 borders, the font's height
// and a quarter of the smaller of the font's and the system font's height,
// plus 2.
int PickupEditMinHeight(int fontHeight, int systemFontHeight, int borderHeight = 1);
// What a paste inserts: the text before its first line break.
std::string FirstPastedLine(std::string_view text);

// Whether the flat combo box draws its frame active.
struct TFlatFrameState {
  bool AlwaysShowBorder = false;
  bool MouseInControl = false;
  bool Focused = false; // the screen's active control
  bool ShowBorderWhenInactive = false;
  bool ApplicationActive = true;
};
bool FlatFrameActive(const TFlatFrameState &state);
// The list is never narrower than the box.
inline int ComboDropDownWidth(int listWidth, int controlWidth) {
  return listWidth > controlWidth ? listWidth : controlWidth;
}
// The tooltip shows the current item's text only when the box cuts it.
inline bool ItemTextCut(int textWidth, int controlWidth, int buttonWidth) {
  return textWidth > controlWidth - buttonWidth;
}

// A history kept in the settings store (HKEY_CURRENT_USER): under a key of
// its own, one string value named after the control, holding the items
// most recent first, each followed by CR LF.
namespace history {

// The non-empty lines of a stored value.
std::vector<std::string> ItemsFromText(std::string_view text);
std::string TextOfItems(const std::vector<std::string> &items);
// A non-empty text moves (or comes) to the front, an equal item (ASCII case
// ignored) leaving its place; then the items beyond maxCount go.
void Push(std::vector<std::string> &items, const std::string &text, int maxCount);
// Adds the stored items to `items`; false (items untouched) when the key or
// the value cannot be read. Never creates anything.
bool Load(const std::string &key, const std::string &name, std::vector<std::string> &items);
// Writes the items, creating the key when missing; false when it cannot.
bool Save(const std::string &key, const std::string &name, const std::vector<std::string> &items);

} // namespace history

} // namespace controls
