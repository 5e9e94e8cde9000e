// The progress panel that wizards place on one of their pages and hand to
// their long operations (imports, data copies): a word-wrapped message, a
// bar and a time-left line. The wizard owns the panel, sets Cancelled from
// its own stop button, and frees the panel when it closes; the operation
// sees the stop through IsCancelled and CheckCancel.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "lib/class/progress.h"

class QLabel;
class QProgressBar;

namespace runtime {
class TfrmVclProgress;

// The sink over a panel; it lives and dies with its panel.
class TDelphiProgress : public lib::TProgress {
public:
  explicit TDelphiProgress(TfrmVclProgress &form) : form_(form) {}

  void SetTimeLeftText(const std::string &text) override;
  void SetTexts(const std::optional<std::string> &caption,
                const std::optional<std::string> &message) override;
  void AddLogLine(const std::string &) override {}
  void Start(int32_t min, int32_t max, int32_t step) override;
  void StepBy(int32_t n) override;
  void Step() override;
  // A value past the bar's maximum shows a full bar.
  void SetPosition(int32_t value) override;
  bool IsCancelled() const override;
  QWidget *GetHandle() override;

private:
  void ShowPosition();
  TfrmVclProgress &form_;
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
