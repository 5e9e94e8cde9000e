/*
 * Answers whether shift, control or alt is down by asking Qt for the live key state, not that of
 * the last event; false without an application object.
 */
#include "common/widgets/keyboard_state.h"

#include <QGuiApplication>

namespace common::widgets {

bool KeyIsDown(int virtualKey) {
  if (!qGuiApp)
    return false;
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  switch (virtualKey) {
  case VK_SHIFT:
    return mods.testFlag(Qt::ShiftModifier);
  case VK_CONTROL:
    return mods.testFlag(Qt::ControlModifier);
  case VK_MENU:
    return mods.testFlag(Qt::AltModifier);
  default:
    return false;
  }
}

} // namespace common::widgets
