// The base of the progress windows' sinks: counted like every interface,
// pumping the application's messages, with no time-left line and no stop
// button unless a window overrides them. What the windows share lives
// here: the window that owns message boxes (GetHandle), its title as the
// caption, and the stop flag that CheckCancel raises on.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "controls/progress/window_lock.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

class TWindowProgress : public lib::TMyInterfacedObject, public virtual lib::IProgress {
public:
  using lib::TMyInterfacedObject::TMyInterfacedObject;

  // The window's title.
  void SetCaption(const std::string &text) override {
    if (QWidget *window = GetHandle())
      window->setWindowTitle(gbk::ToQString(text));
  }
  bool IsCancelled() const override { return cancelled_; }
  void CheckCancel() override {
    if (cancelled_)
      throw lib::ECancelException();
  }
  void SetCancelButton(bool visible, std::function<void()> onCancel) override {}
  void UpdateTimeLeft(int bar) override {}
  void ProcessMessages() override { PumpMessages(); }
  QWidget *GetHandle() override { return window_; }
  // A stop asked from outside the window (its owner's own stop button): the
  // run's next CheckCancel raises.
  void RequestStop() { cancelled_ = true; }

protected:
  // What GetHandle gives from now on, nullptr once it is gone; set once the
  // window is built.
  void SetWindow(QWidget *window) { window_ = window; }

  // Set by the window's stop; read by IsCancelled and CheckCancel.
  bool cancelled_ = false;

private:
  QPointer<QWidget> window_;
};

} // namespace controls
