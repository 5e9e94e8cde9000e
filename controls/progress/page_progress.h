// The progress panel that wizard pages hold: a head line, a gauge and a log.
// It is a child of the page and freed with it; interface references count
// but never free it. The page's own stop button calls Cancel; the run sees
// the stop at its next Step or CheckCancel. Asking IsCancelled only reads the
// flag.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "controls/progress/progress_bars.h"
#include "controls/progress/window_progress.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace controls {

class TVCLProgress : public QWidget, public TWindowProgress {
  Q_OBJECT
public:
  explicit TVCLProgress(QWidget *parent = nullptr);

  // Asks the run to stop; answers true.
  bool Cancel();
  void ShowWindow() { show(); }
  const TCyclingGauge &Gauge() const { return gauge_; }

  QLabel *HeadPanel = nullptr;
  QProgressBar *ProgressBar = nullptr;
  QPlainTextEdit *LogMemo = nullptr;

  // IProgress; the caption is the panel's title.
  void SetMessage(const std::string &text) override;
  void SetDetail(const std::string &text) override;
  // Also clears a stop asked before.
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  void Advance(int32_t n, int bar) override;
  // Pumps messages and raises ECancelException after a stop.
  void Step(int bar) override;
  void SetPosition(int32_t value, int bar) override;
  int32_t GetMax(int bar) override { return gauge_.Max(); }
  int32_t GetPosition(int bar) override { return gauge_.Position(); }

private:
  void ShowGauge();

  TCyclingGauge gauge_;
};

} // namespace controls
