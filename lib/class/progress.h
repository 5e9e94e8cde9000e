// Progress sinks of long operations.
//
// Every long operation runs on the main thread and reports to a sink: it sets
// texts and a bar range, advances the bar, lets the window pump messages and
// asks whether the user wants to stop. Two kinds of sink exist side by side:
// the interface IProgress (what most operations take) and the older abstract
// class TProgress (used by the archive code and the package transports).
// Windows that implement either live in the controls library; nothing here
// shows a window.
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
#include <optional>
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

// The older class-based sink. Keeps the bar's bookkeeping and the time-left
// estimate; subclasses show them.
class TProgress {
public:
  TProgress();
  virtual ~TProgress();
  TProgress(const TProgress &) = delete;
  TProgress &operator=(const TProgress &) = delete;

  virtual void SetTimeLeftText(const std::string &text) = 0;
  // Each text is applied only when given.
  virtual void SetTexts(const std::optional<std::string> &caption,
                        const std::optional<std::string> &message) = 0;
  virtual void AddLogLine(const std::string &text) = 0;
  virtual void Start(int32_t min, int32_t max, int32_t step);
  virtual void StepBy(int32_t n);
  virtual void Step();
  virtual void SetPosition(int32_t value);
  // Whether the user asked to stop. Only reads the flag(s).
  virtual bool IsCancelled() const = 0;
  virtual QWidget *GetHandle() = 0;

  // Pumps one waiting message, then raises rtl::ECancelException when
  // IsCancelled answers true.
  void CheckCancel();
  // Refreshes the time-left text, at most every 5 seconds.
  void UpdateTimeLeft();
  // Handles one waiting window message; a sink without a window has none.
  virtual void PumpMessage();
  // Where a stop may come from: a stop button (enabled or not), a flag the
  // caller owns (may be nullptr) and a callback run on a stop.
  virtual void SetCancelSource(bool enabled, bool *externalFlag, std::function<void()> onCancel);
  virtual void ShowTimeLeft(bool show);

  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  int32_t StepSize() const { return step_; }
  bool TimeLeftShown() const { return showTimeLeft_; }

protected:
  // Milliseconds of a monotonic clock, wrapping at 32 bits.
  virtual uint32_t TickCount() const;
  // The caller's stop flag, when one was given and is set.
  bool ExternalCancelSet() const { return externalCancel_ != nullptr && *externalCancel_; }
  const std::function<void()> &OnCancel() const { return onCancel_; }

private:
  uint32_t startTick_ = 0;
  uint32_t lastTimeLeftTick_ = 0;
  int32_t max_ = 0;
  int32_t min_ = 0;
  int32_t position_ = 0;
  int32_t step_ = 0;
  std::function<void()> onCancel_;
  bool *externalCancel_ = nullptr;
  bool showTimeLeft_ = true;
};

} // namespace lib
