/*
 * Holds the window-free decisions of the edit controls as plain functions, plus the history list.
 * A stored history goes from Load through ItemsFromText into the list, is reordered by Push and
 * goes back through TextOfItems in Save. Load and Save turn exceptions into false, so a failing
 * store doesn't disturb the control.
 */
#include "controls/edits/edit_rules.h"

#include <algorithm>

#include "platform/gbk/gbk.h"
#include "platform/win/registry.h"

namespace controls {

int PickupEditMinHeight(int fontHeight, int systemFontHeight, int borderHeight) {
  // With font height 16, system font height 13 and border 1 this is 4 + 16 + 3 + 2 = 25; the
  // quarter is rounded down.
  return 4 * borderHeight + fontHeight + std::min(fontHeight, systemFontHeight) / 4 + 2;
}

std::string FirstPastedLine(std::string_view text) {
  // Texts from this platform's clipboard may end their lines with LF alone.
  const std::size_t end = text.find_first_of("\r\n");
  return std::string(text.substr(0, end));
}

bool FlatFrameActive(const TFlatFrameState &state) {
  // Mouse or focus count only while the application is active, unless ShowBorderWhenInactive lifts
  // that condition.
  return state.AlwaysShowBorder || ((state.MouseInControl || state.Focused) &&
                                    (state.ShowBorderWhenInactive || state.ApplicationActive));
}

namespace history {

std::vector<std::string> ItemsFromText(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    // Only CR LF separates items, so a lone LF stays inside its item. A last line without a break
    // is still taken.
    const std::size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    if (!line.empty())
      items.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
  }
  return items;
}

std::string TextOfItems(const std::vector<std::string> &items) {
  std::string text;
  for (const std::string &item : items)
    text += item + "\r\n";
  return text;
}

// Pushing "b" with a limit of 3 onto A, B, C gives b, A, C: the new spelling replaces the old. An
// empty text only applies the limit, and a negative limit counts as 0.
void Push(std::vector<std::string> &items, const std::string &text, int maxCount) {
  if (!text.empty()) {
    const auto same = std::find_if(items.begin(), items.end(), [&](const std::string &item) {
      return gbk::SameText(item, text);
    });
    if (same != items.end())
      items.erase(same);
    items.insert(items.begin(), text);
  }
  if (static_cast<int>(items.size()) > std::max(maxCount, 0))
    items.resize(static_cast<std::size_t>(std::max(maxCount, 0)));
}

bool Load(const std::string &key, const std::string &name, std::vector<std::string> &items) {
  try {
    win::TRegistry registry(win::HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name))
      return false;
    const std::vector<std::string> stored = ItemsFromText(registry.ReadString(name));
    // Appended after the read has succeeded, so items already in the list stay in front.
    items.insert(items.end(), stored.begin(), stored.end());
    return true;
  } catch (const std::exception &) {
    // A history that cannot be read is no history.
    return false;
  }
}

bool Save(const std::string &key, const std::string &name, const std::vector<std::string> &items) {
  try {
    win::TRegistry registry(win::HKEY_CURRENT_USER);
    if (!registry.OpenKey(key, true))
      return false;
    registry.WriteString(name, TextOfItems(items));
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace history

} // namespace controls
