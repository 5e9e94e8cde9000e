// A progress sink for tests of long operations: it keeps the message and the
// range it was given, counts the steps, runs a hook at each step and stops
// the operation (rtl::ECancelException) once the checks reach `stopAt`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lib/class/interfaced_object.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"

namespace testsupport {

class StopProgress : public lib::TMyInterfacedObject, public lib::IProgress {
public:
  StopProgress() : TMyInterfacedObject(false) {}
  void SetCaption(const std::string &) override {}
  void SetMessage(const std::string &text) override { message = text; }
  void SetDetail(const std::string &) override {}
  void SetRange(int32_t, int32_t max, int32_t, int) override { range = max; }
  void Advance(int32_t, int) override {}
  void Step(int) override {
    ++steps;
    if (OnStep)
      OnStep();
  }
  void SetPosition(int32_t, int) override {}
  int32_t GetMax(int) override { return range; }
  int32_t GetPosition(int) override { return steps; }
  bool IsCancelled() const override { return checks >= stopAt; }
  void CheckCancel() override {
    if (++checks >= stopAt)
      throw rtl::ECancelException();
  }
  void SetCancelButton(bool, std::function<void()>) override {}
  void UpdateTimeLeft(int) override {}
  void ProcessMessages() override {}
  QWidget *GetHandle() override { return nullptr; }

  std::string message;
  std::function<void()> OnStep;
  int range = 0, steps = 0, checks = 0, stopAt = 1 << 30;
};

} // namespace testsupport
