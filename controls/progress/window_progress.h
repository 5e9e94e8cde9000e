// The base of the progress windows' sinks: counted like every interface,
// pumping the application's messages, with no time-left line and no stop
// button unless a window overrides them.
#pragma once

#include <functional>

#include "controls/progress/window_lock.h"
#include "lib/class/progress.h"

class TWindowProgress : public TMyInterfacedObject, public virtual IProgress {
public:
  using TMyInterfacedObject::TMyInterfacedObject;

  void SetCancelButton(bool visible, std::function<void()> onCancel) override {}
  void UpdateTimeLeft(int bar) override {}
  void ProcessMessages() override { PumpMessages(); }
};
