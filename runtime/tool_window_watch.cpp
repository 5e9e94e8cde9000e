/*
 * Picks out visible, framed, stay-on-top windows other than the owner, and reports when
 * stay-on-top windows appear or disappear. The watch filters the events of the whole application,
 * and several shows and hides in a row lead to one call of the callback, made later from the event
 * loop.
 */
#include "runtime/window/tool_window_watch.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace runtime {

bool HoldsCommands(const QWidget &window, const QWidget &owner) {
  if (&window == &owner || !window.isWindow() || !window.isVisible())
    return false;
  const Qt::WindowFlags flags = window.windowFlags();
  const Qt::WindowType type = window.windowType();
  // The type is compared as a whole: popups and tool tips also carry the Qt::Window bit, so a
  // plain flag test would let them in.
  if (!(flags & Qt::WindowStaysOnTopHint) || (flags & Qt::FramelessWindowHint) ||
      (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool))
    return false;
  return window.objectName() != QLatin1String("TFmabout");
}

TToolWindowWatch::TToolWindowWatch(QWidget &owner, std::function<void()> changed)
    : QObject(&owner), owner_(owner), changed_(std::move(changed)) {
  qApp->installEventFilter(this);
}

bool TToolWindowWatch::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::Hide) && !pending_ && watched->isWidgetType() &&
      watched != &owner_) {
    const auto *window = static_cast<QWidget *>(watched);
    if (window->isWindow() && (window->windowFlags() & Qt::WindowStaysOnTopHint)) {
      pending_ = true;
      // The zero delay lets the current show or hide finish first. With this as the timer's
      // context, a watch destroyed meanwhile gets no call.
      QTimer::singleShot(0, this, [this] {
        pending_ = false;
        changed_();
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

} // namespace runtime
