/*
 * Opens web addresses through the desktop's own handler and reads modifier keys through Qt.
 */
#include "common/widgets/web_browser.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/gbk/codec.h"

namespace common::widgets {

bool OpenHttpAddress(std::string_view url) {
  const QUrl address(QString::fromStdString(gbk::ToUtf8(url)), QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  // The scheme is tested before the hand-over, because openUrl would also pass on other kinds,
  // such as file addresses.
  if (!address.isValid() || (scheme != "http" && scheme != "https"))
    return false;
  return QDesktopServices::openUrl(address);
}

bool KeyIsDown(int virtualKey) {
  if (!qGuiApp)
    return false;
  // Asks for the state at this moment, not the one at the last event handled.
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
