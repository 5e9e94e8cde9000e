// The progress sink over a wait page that its caller made: message line,
// bar, stop button "取消", time-left line and log. The sink only drives the
// page; the page stays the caller's and outlives the sink. Pressing stop or
// closing the page asks "您确定要停止正进行的操作并退出吗？" first; on Yes the
// stop is asked (and the callback run), and the run's next CheckCancel
// raises ECancelException.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/progress/progress_bars.h"
#include "lib/class/progress.h"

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

class TFrmWait : public lib::TProgress {
public:
  explicit TFrmWait(TWaitPage *page);
  ~TFrmWait() override;

  void SetTimeLeftText(const std::string &text) override;
  void SetTexts(const std::optional<std::string> &caption,
                const std::optional<std::string> &message) override;
  void AddLogLine(const std::string &text) override;
  void Start(int32_t min, int32_t max, int32_t step) override;
  void StepBy(int32_t n) override;
  void Step() override;
  void SetPosition(int32_t value) override;
  bool IsCancelled() const override { return cancelled_ || ExternalCancelSet(); }
  QWidget *GetHandle() override { return page_; }
  void PumpMessage() override;
  void SetCancelSource(bool enabled, bool *externalFlag, std::function<void()> onCancel) override;
  void ShowTimeLeft(bool show) override;

  // The stop button and the page's close.
  void CancelCommand();

private:
  class CloseFilter;

  QPointer<TWaitPage> page_;
  std::unique_ptr<CloseFilter> closeFilter_;
  QMetaObject::Connection cancelConnection_;
  TStepAccumulator pending_;
  bool cancelled_ = false;
};

} // namespace controls
