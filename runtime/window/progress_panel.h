// The progress panel that wizards place on one of their pages and hand to
// their long operations (imports, data copies): a word-wrapped message, a
// bar and a time-left line. The wizard owns the panel, sets Cancelled from
// its own stop button, and frees the panel when it closes; the operation
// sees the stop through IsCancelled and CheckCancel.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "controls/progress/window_progress.h"

class QLabel;
class QProgressBar;

namespace runtime {
class TfrmVclProgress;

// The sink over a panel; it lives and dies with its panel, and references
// to it neither keep nor free it.
class TDelphiProgress : public controls::TWindowProgress {
public:
  explicit TDelphiProgress(TfrmVclProgress &form);

  void SetMessage(const std::string &text) override;
  void SetDetail(const std::string &) override {}
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  void Advance(int32_t n, int bar) override;
  void Step(int bar) override;
  // A value past the bar's maximum shows a full bar.
  void SetPosition(int32_t value, int bar) override;
  int32_t GetMax(int bar) override { return max_; }
  int32_t GetPosition(int bar) override { return position_; }
  // The panel's Cancelled, set by the wizard's own stop button.
  bool IsCancelled() const override;
  void CheckCancel() override;
  // Shows a new estimate when one is due (every change of the bar asks).
  void UpdateTimeLeft(int bar) override;

private:
  void ShowPosition();
  TfrmVclProgress &form_;
  lib::TTimeLeftEstimate timeLeft_;
  int32_t max_ = 0;
  int32_t step_ = 0;
  int32_t position_ = 0;
};

class TfrmVclProgress : public QWidget {
public:
  explicit TfrmVclProgress(QWidget *parent = nullptr);
  ~TfrmVclProgress() override;

  TDelphiProgress &Progress() { return *progress_; }
  bool Cancelled = false;

  QLabel *MessageLabel = nullptr;
  QProgressBar *Bar = nullptr;
  QLabel *TimeLeftLabel = nullptr;

private:
  std::unique_ptr<TDelphiProgress> progress_;
};

} // namespace runtime
