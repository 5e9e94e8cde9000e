// Progress sinks of long operations.
//
// Every long operation runs on the main thread and reports to a sink: it sets
// texts and a bar range, advances the bar, lets the window pump messages and
// asks whether the user wants to stop. Every operation takes the one
// interface IProgress; the windows that implement it live in the controls
// library (controls/progress), nothing here shows a window.
//
// Cancel convention: a sink stops an operation by raising rtl::ECancelException
// ("cancel"). Older code also stops with a plain exception whose message is
// "cancel" or empty; IsCancelException recognises all three, and the top level
// shows nothing for any of them. An operation that catches the exception to
// clean up re-raises it. Asking IsCancelled never changes the answer: it only
// reads the flag.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "lib/class/interfaced_object.h"
#include "platform/rtl/exception.h"

class QWidget;

namespace lib {

// The exception of the user's stop, under the name long operations use.
using ECancelException = rtl::ECancelException;

// What a long operation reports to. "bar" is 0 for the main bar and 1 for a
// second bar where a window has one; a sink ignores a bar it does not have.
// A sink is reference counted like every interface (implementations build
// on TMyInterfacedObject): an operation that only uses it while it runs takes
// a plain pointer, an object that keeps it holds a TIntfRef<IProgress>, so a
// sink made to free itself on release lives as long as its last holder.
class IProgress : public virtual IUnknown {
public:
  virtual void SetCaption(const std::string &text) = 0;
  virtual void SetMessage(const std::string &text) = 0;
  // A detail line; windows with a log append it as a new line.
  virtual void SetDetail(const std::string &text) = 0;
  virtual void SetRange(int32_t min, int32_t max, int32_t step, int bar) = 0;
  virtual void Advance(int32_t n, int bar) = 0;
  virtual void Step(int bar) = 0;
  virtual void SetPosition(int32_t value, int bar) = 0;
  virtual int32_t GetMax(int bar) = 0;
  virtual int32_t GetPosition(int bar) = 0;
  // Whether the user asked to stop. Only reads the flag.
  virtual bool IsCancelled() const = 0;
  // Raises rtl::ECancelException when the user asked to stop.
  virtual void CheckCancel() = 0;
  // Shows or hides a stop button; onCancel (may be empty) runs when it is pressed.
  virtual void SetCancelButton(bool visible, std::function<void()> onCancel) = 0;
  virtual void UpdateTimeLeft(int bar) = 0;
  // Lets the window handle waiting messages.
  virtual void ProcessMessages() = 0;
  // The window to own message boxes; nullptr when the sink has none.
  virtual QWidget *GetHandle() = 0;

protected:
  ~IProgress() override = default;
};

// One item of a long operation done: Step(bar 0), ProcessMessages and
// CheckCancel, in this order. Does nothing without a sink.
void StepProgress(IProgress *progress);

// True for every form of the user's stop: rtl::ECancelException, or an
// rtl::Exception whose message is "cancel" or empty.
bool IsCancelException(const std::exception &e);

// The time-left line of a bar: an estimate from the time spent on what is
// done, refreshed at most every 5 seconds and never while the bar stands at
// its start. Windows with such a line keep one and show what Update gives.
class TTimeLeftEstimate {
public:
  // Milliseconds of a monotonic clock, wrapping at 32 bits; tests give their own.
  using Clock = std::function<uint32_t()>;
  explicit TTimeLeftEstimate(Clock clock = {});

  // The bar's range; the clock starts now.
  void Start(int32_t min, int32_t max);
  // "估计剩余时间：…" when a new estimate is due at this position; empty
  // otherwise, and always while hidden.
  std::string Update(int32_t position);
  void Show(bool show) { shown_ = show; }
  bool Shown() const { return shown_; }

private:
  Clock clock_;
  uint32_t startTick_ = 0;
  uint32_t lastTick_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 0;
  bool shown_ = true;
};

// position + n, kept within 32 bits however long a run goes on.
int32_t SaturatedProgressAdd(int32_t position, int32_t n);

} // namespace lib
