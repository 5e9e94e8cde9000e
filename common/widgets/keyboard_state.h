// The keyboard's state: whether a modifier key is held down now.
#pragma once

namespace common::widgets {

constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;

// Whether the key is held down now; only the shift, control and alt keys
// can be asked.
bool KeyIsDown(int virtualKey);

} // namespace common::widgets
