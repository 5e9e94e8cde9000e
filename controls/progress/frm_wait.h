// The progress sink over a wait page that its caller made: message line,
// bar, stop button "取消", time-left line and log. The sink only drives the
// page; the page stays the caller's and outlives the sink, and references
// to the sink never free it (its owner does). Pressing stop or closing the
// page asks "您确定要停止正进行的操作并退出吗？" first; on Yes the stop is
// asked (and the callback run), and the run's next CheckCancel pumps
// messages and raises ECancelException.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "controls/progress/progress_bars.h"
#include "controls/progress/window_progress.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace controls {

class TWaitPage : public QWidget {
  Q_OBJECT
public:
  explicit TWaitPage(QWidget *parent = nullptr);

  QLabel *MessageText = nullptr;
  QProgressBar *Bar = nullptr;
  QPushButton *CancelButton = nullptr;
  QLabel *TimeLeftText = nullptr;
  QPlainTextEdit *Log = nullptr;
};

class TFrmWait : public TWindowProgress {
public:
  explicit TFrmWait(TWaitPage *page);
  ~TFrmWait() override;

  // IProgress over bar 0; the caption is the page's title.
  void SetMessage(const std::string &text) override;
  // A new line of the log.
  void SetDetail(const std::string &text) override;
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  void Advance(int32_t n, int bar) override;
  void Step(int bar) override;
  void SetPosition(int32_t value, int bar) override;
  int32_t GetMax(int bar) override { return max_; }
  int32_t GetPosition(int bar) override { return position_; }
  // Pumps messages first, so a stop pressed meanwhile counts.
  void CheckCancel() override;
  // The stop button is shown or hidden; onCancel runs after a confirmed stop.
  void SetCancelButton(bool visible, std::function<void()> onCancel) override;
  // Shows a new estimate when one is due (every change of the bar asks).
  void UpdateTimeLeft(int bar) override;
  void ShowTimeLeft(bool show);
  bool TimeLeftShown() const { return timeLeft_.Shown(); }

  // The stop button and the page's close.
  void CancelCommand();

private:
  class CloseFilter;

  QPointer<TWaitPage> page_;
  std::unique_ptr<CloseFilter> closeFilter_;
  QMetaObject::Connection cancelConnection_;
  std::function<void()> onCancel_;
  TStepAccumulator pending_;
  lib::TTimeLeftEstimate timeLeft_;
  int32_t max_ = 0;
  int32_t position_ = 0;
};

} // namespace controls
