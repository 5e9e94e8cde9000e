/*
 * Translates Qt key and mouse events into Windows' numeric codes. A key is tried as a keypad key
 * first, then as a letter, digit or function key by arithmetic, and last through a table. The
 * order matters, because Qt gives keypad and main keys the same key value and tells them apart
 * only by a modifier.
 */
#include "controls/window/virtual_keys.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace controls {

namespace {

std::uint16_t KeypadKey(int key) {
  // Keypad 7 becomes 0x60 + 7 = 0x67, where the main 7 stays 0x37.
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return static_cast<std::uint16_t>(VK_NUMPAD0 + (key - Qt::Key_0));
  switch (key) {
  case Qt::Key_Asterisk:
    return VK_MULTIPLY;
  case Qt::Key_Plus:
    return VK_ADD;
  case Qt::Key_Minus:
    return VK_SUBTRACT;
  case Qt::Key_Period:
  case Qt::Key_Comma:
    return VK_DECIMAL;
  case Qt::Key_Slash:
    return VK_DIVIDE;
  default:
    // Sends the caller on to the general table: keypad Enter still becomes VK_RETURN, and Home on
    // the keypad VK_HOME.
    return 0;
  }
}

} // namespace

std::uint16_t VirtualKeyOf(const QKeyEvent &event) {
  const int key = event.key();
  if (event.modifiers().testFlag(Qt::KeypadModifier))
    if (const std::uint16_t pad = KeypadKey(key))
      return pad;
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
    return static_cast<std::uint16_t>(key); // the same ASCII codes
  // F5 becomes 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return static_cast<std::uint16_t>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
  case Qt::Key_Backspace:
    return VK_BACK;
  case Qt::Key_Tab:
  // Qt reports Shift+Tab as a key of its own, while Windows has one code for both.
  case Qt::Key_Backtab:
    return VK_TAB;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return VK_RETURN;
  case Qt::Key_Shift:
    return common::widgets::VK_SHIFT;
  case Qt::Key_Control:
    return common::widgets::VK_CONTROL;
  case Qt::Key_Alt:
    return common::widgets::VK_MENU;
  case Qt::Key_Pause:
    return VK_PAUSE;
  case Qt::Key_CapsLock:
    return VK_CAPITAL;
  case Qt::Key_Escape:
    return VK_ESCAPE;
  case Qt::Key_Space:
    return VK_SPACE;
  case Qt::Key_PageUp:
    return VK_PRIOR;
  case Qt::Key_PageDown:
    return VK_NEXT;
  case Qt::Key_End:
    return VK_END;
  case Qt::Key_Home:
    return VK_HOME;
  case Qt::Key_Left:
    return VK_LEFT;
  case Qt::Key_Up:
    return VK_UP;
  case Qt::Key_Right:
    return VK_RIGHT;
  case Qt::Key_Down:
    return VK_DOWN;
  case Qt::Key_Insert:
    return VK_INSERT;
  case Qt::Key_Delete:
    return VK_DELETE;
  case Qt::Key_Menu:
    return VK_APPS;
  // Qt names the character typed and Windows the key pressed, so from here on the plain and
  // shifted characters of a key share one code, paired as on a US keyboard.
  case Qt::Key_Semicolon:
  case Qt::Key_Colon:
    return VK_OEM_1;
  case Qt::Key_Equal:
  case Qt::Key_Plus:
    return VK_OEM_PLUS;
  case Qt::Key_Comma:
  case Qt::Key_Less:
    return VK_OEM_COMMA;
  case Qt::Key_Minus:
  case Qt::Key_Underscore:
    return VK_OEM_MINUS;
  case Qt::Key_Period:
  case Qt::Key_Greater:
    return VK_OEM_PERIOD;
  case Qt::Key_Slash:
  case Qt::Key_Question:
    return VK_OEM_2;
  case Qt::Key_QuoteLeft:
  case Qt::Key_AsciiTilde:
    return VK_OEM_3;
  case Qt::Key_BracketLeft:
  case Qt::Key_BraceLeft:
    return VK_OEM_4;
  case Qt::Key_Backslash:
  case Qt::Key_Bar:
    return VK_OEM_5;
  case Qt::Key_BracketRight:
  case Qt::Key_BraceRight:
    return VK_OEM_6;
  case Qt::Key_Apostrophe:
  case Qt::Key_QuoteDbl:
    return VK_OEM_7;
  // TWindow::KeyDown passes this 0 on to the key filter like any other code.
  default:
    return 0;
  }
}

// Pressing the left button with Shift held gives 0x01 + 0x04 = 0x05; releasing it gives 0x04, as
// the button is no longer down.
std::uint32_t MouseKeysOf(const QMouseEvent &event) {
  std::uint32_t keys = 0;
  const Qt::MouseButtons buttons = event.buttons();
  if (buttons.testFlag(Qt::LeftButton))
    keys |= MK_LBUTTON;
  if (buttons.testFlag(Qt::RightButton))
    keys |= MK_RBUTTON;
  if (buttons.testFlag(Qt::MiddleButton))
    keys |= MK_MBUTTON;
  if (event.modifiers().testFlag(Qt::ShiftModifier))
    keys |= MK_SHIFT;
  if (event.modifiers().testFlag(Qt::ControlModifier))
    keys |= MK_CONTROL;
  return keys;
}

} // namespace controls
