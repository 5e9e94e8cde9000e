/*
 * Runs the help callback when F1 is released, ignoring auto-repeat, and consumes that release even
 * without a callback.
 */
#include "runtime/session/help_key.h"

#include <QKeyEvent>

namespace runtime {

bool THelpKeyFilter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyRelease) {
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_F1 && !key->isAutoRepeat()) {
      if (openHelp_)
        openHelp_();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

} // namespace runtime
