// The progress window of long operations that has a log: message line, log,
// a bar, a text line and a stop button "取消". It is shown and hidden by
// count, so nested operations share one window; while it is shown the
// program's other windows are disabled. Its owner frees it: interface
// references count but never free it.
#pragma once

#include <functional>
#include <string>

#include "controls/progress/progress_bars.h"
#include "controls/progress/window_lock.h"
#include "controls/progress/window_progress.h"
#include "controls/window/window.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace controls {

class TResProgressWindow : public controls::TWindow {
  Q_OBJECT
public:
  TResProgressWindow();

  QLabel *Message = nullptr;     // the message line
  QPlainTextEdit *Log = nullptr; // one line per detail
  QProgressBar *Bar = nullptr;   // bar 0; the window has no bar 1
  QLabel *Text = nullptr;
  QPushButton *CancelButton = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
};

class TResProgress : public TWindowProgress {
public:
  TResProgress();
  ~TResProgress() override;

  // The first Show disables the other windows and shows the window centred
  // and on top; every Show clears the stop.
  void Show();
  // The last Hide gives the windows back, hides the window and empties the log.
  void Hide();
  int ShowCount() const { return showCount_; }
  TResProgressWindow *Window() { return &window_; }
  const TScaledBar &Bar(int bar) const { return bars_[BarIndex(bar)]; }

  // IProgress; the caption is the window's title.
  // An empty text leaves the line as it is.
  void SetMessage(const std::string &text) override;
  void SetDetail(const std::string &text) override;
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  void Advance(int32_t n, int bar) override;
  void Step(int bar) override;
  void SetPosition(int32_t value, int bar) override;
  int32_t GetMax(int bar) override { return Bar(bar).Max(); }
  int32_t GetPosition(int bar) override { return Bar(bar).Position(); }
  void SetCancelButton(bool visible, std::function<void()> onCancel) override;

private:
  static int BarIndex(int bar) { return bar == 1 ? 1 : 0; }
  void ShowBar(int bar);
  void Cancel();

  TResProgressWindow window_;
  TWindowLock lock_;
  TScaledBar bars_[2];
  std::function<void()> onCancel_;
  int showCount_ = 0;
};

} // namespace controls
