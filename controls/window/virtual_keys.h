// Key and mouse-button codes as the system's windows receive them: key
// filters and key handlers were written against Windows' virtual-key codes
// and mouse-key flags, so the toolkit's key events are translated to those
// codes at the window's edge.
#pragma once

#include <cstdint>

#include "common/widgets/web_browser.h"

class QKeyEvent;
class QMouseEvent;

namespace controls {

enum : std::uint16_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_OEM_1 = 0xBA, // ;
  VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF, // /
  VK_OEM_3 = 0xC0, // `
  VK_OEM_4 = 0xDB, // [
  VK_OEM_5 = 0xDC, // backslash
  VK_OEM_6 = 0xDD, // ]
  VK_OEM_7 = 0xDE, // '
};

// Mouse-key flags of a button message.
enum : std::uint32_t {
  MK_LBUTTON = 0x01,
  MK_RBUTTON = 0x02,
  MK_SHIFT = 0x04,
  MK_CONTROL = 0x08,
  MK_MBUTTON = 0x10,
};

// The virtual-key code of a key event: letters and digits as their upper
// case ASCII codes, keypad digits and operators as the numeric-pad codes;
// 0 for a key Windows has no code for.
std::uint16_t VirtualKeyOf(const QKeyEvent &event);
// The mouse-key flags of a button event: the buttons held after the event
// and the shift and control keys.
std::uint32_t MouseKeysOf(const QMouseEvent &event);

} // namespace controls
