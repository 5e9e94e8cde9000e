/*
 * Disables the program's other windows for the length of a run and restores them afterwards, and
 * pumps waiting messages meanwhile.
 */
#include "controls/progress/window_lock.h"

#include <QApplication>

namespace controls {

void TWindowLock::Take(const QWidget *keep) {
  if (held_)
    return;
  held_ = true;
  active_ = QApplication::activeWindow();
  for (QWidget *w : QApplication::topLevelWidgets()) {
    // Windows already disabled are not listed, so Release does not enable what something else had
    // disabled.
    if (w == keep || !w->isVisible() || !w->isEnabled())
      continue;
    w->setEnabled(false);
    disabled_.append(w);
  }
}

void TWindowLock::Release() {
  if (!held_)
    return;
  held_ = false;
  for (const QPointer<QWidget> &w : disabled_)
    if (w)
      w->setEnabled(true);
  disabled_.clear();
  // Comes after enabling, since a disabled window cannot properly take the activation.
  if (active_)
    active_->activateWindow();
  active_.clear();
}

void PumpMessages() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents();
}

} // namespace controls
