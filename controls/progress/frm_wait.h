// The bar-and-log progress window: a page of message line, bar, time-left
// line, log and stop button "取消" that its owner places (a wizard's page,
// or a window of its own), and the sink that drives it. The page stays the
// owner's and outlives the sink; references to the sink never free it (its
// owner does).
//
// The bar takes any range: values are kept whole and within 0 and the
// maximum, and a range beyond what a bar control holds is shown divided
// (TScaledBar), so small steps repaint only when the shown value moves.
// The log is emptied past kMaxLogLines lines.
//
// Stops: pressing stop or closing the page asks
// "您确定要停止正进行的操作并退出吗？" first; on Yes the stop is asked (and the
// callback run). The owner's own stop button calls RequestStop. Either way
// the run's next CheckCancel pumps messages and raises ECancelException.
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

  // IProgress over bar 0 (the page has no other; operations on another bar
  // are ignored); the caption is the page's title.
  void SetMessage(const std::string &text) override;
  // A new line of the log.
  void SetDetail(const std::string &text) override;
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  void Advance(int32_t n, int bar) override;
  void Step(int bar) override;
  // Kept within 0 and the maximum: a value past it shows a full bar.
  void SetPosition(int32_t value, int bar) override;
  int32_t GetMax(int bar) override { return bar == 0 ? bar_.Max() : 0; }
  int32_t GetPosition(int bar) override { return bar == 0 ? bar_.Position() : 0; }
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
  void ShowBar();

  QPointer<TWaitPage> page_;
  std::unique_ptr<CloseFilter> closeFilter_;
  QMetaObject::Connection cancelConnection_;
  std::function<void()> onCancel_;
  TScaledBar bar_;
  lib::TTimeLeftEstimate timeLeft_;
};

// Moves the page into the parent, which it fills (a layout without margins
// is made when the parent has none), and shows it: a wizard that shows the
// run on several of its pages moves the one page along.
void PlaceWaitPage(TWaitPage *page, QWidget *parent);

} // namespace controls
