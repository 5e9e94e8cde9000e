// Keeps the program's other windows from taking commands while a long run
// pumps messages on the main thread: every visible, enabled top-level window
// but the run's own is disabled and listed, and given back (those that still
// exist) when the lock is released. A lock taken while one is held keeps the
// first list, so a nested run never re-enables what the outer run disabled.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace controls {

class TWindowLock {
public:
  TWindowLock() = default;
  ~TWindowLock() { Release(); }
  TWindowLock(const TWindowLock &) = delete;
  TWindowLock &operator=(const TWindowLock &) = delete;

  // Disables the others; keep (may be nullptr) and its children stay as
  // they are. Does nothing while held.
  void Take(const QWidget *keep);
  // Enables the listed windows again and activates the window that was
  // active before. Does nothing when not held.
  void Release();
  bool Held() const { return held_; }

private:
  QList<QPointer<QWidget>> disabled_;
  QPointer<QWidget> active_;
  bool held_ = false;
};

// Lets the windows handle what is waiting (the stop button among it); does
// nothing without an application.
void PumpMessages();

// The process's one window of a kind: made on first use, freed when the
// application quits.
template <class T> T *ProcessWideWindow() {
  static QPointer<T> window;
  if (!window) {
    window = new T;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [] { delete window.data(); });
  }
  return window;
}

} // namespace controls
