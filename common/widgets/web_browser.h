// Desktop helpers that need the GUI: the desktop's web browser and the
// keyboard's state. They keep no state.
#pragma once

#include <string_view>

namespace common::widgets {

constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;

// Opens an http or https address in the desktop's web browser; other
// schemes are refused (false).
bool OpenHttpAddress(std::string_view url);
// Whether the key is held down now; only the shift, control and alt keys
// can be asked.
bool KeyIsDown(int virtualKey);

} // namespace common::widgets
