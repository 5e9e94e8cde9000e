/*
 * Shows the progress of a long task on a frameless panel with a message, a bar and a time-left
 * line. The widget owns its TDelphiProgress, which writes back into the widget's controls.
 * Counting is left to the lib::TProgress base; the overrides that move the position call it first
 * and then copy the result to the bar.
 */
#include "runtime/window/progress_panel.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/gbk/qstring_codec.h"

namespace runtime {

// The progress object is made before the labels and the bar exist, so nothing may be reported
// through it until this constructor is done.
TfrmVclProgress::TfrmVclProgress(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      progress_(std::make_unique<TDelphiProgress>(*this)) {
  setObjectName(QStringLiteral("TfrmVclProgress"));
  auto *layout = new QVBoxLayout(this);
  MessageLabel = new QLabel(this);
  MessageLabel->setWordWrap(true);
  Bar = new QProgressBar(this);
  Bar->setRange(0, 100);
  Bar->setValue(0);
  TimeLeftLabel = new QLabel(this);
  layout->addWidget(MessageLabel);
  layout->addWidget(Bar);
  layout->addWidget(TimeLeftLabel);
  layout->addStretch();
}

TfrmVclProgress::~TfrmVclProgress() = default;

void TDelphiProgress::SetTimeLeftText(const std::string &text) {
  form_.TimeLeftLabel->setText(gbk::ToQString(text));
}

void TDelphiProgress::SetTexts(const std::optional<std::string> &caption,
                               const std::optional<std::string> &message) {
  if (caption)
    form_.setWindowTitle(gbk::ToQString(*caption));
  if (message)
    form_.MessageLabel->setText(gbk::ToQString(*message));
}

void TDelphiProgress::Start(int32_t min, int32_t max, int32_t step) {
  lib::TProgress::Start(min, max, step);
  // An upper bound below the lower one is raised to it: Start(5, 0, 1) gives the range 5 to 5.
  form_.Bar->setRange(min, std::max(min, max));
  form_.Bar->setValue(min);
}

void TDelphiProgress::StepBy(int32_t n) {
  lib::TProgress::StepBy(n);
  ShowPosition();
}

void TDelphiProgress::Step() {
  // A step size of zero or less still advances by one.
  lib::TProgress::StepBy(std::max(1, StepSize()));
  ShowPosition();
}

void TDelphiProgress::SetPosition(int32_t value) {
  lib::TProgress::SetPosition(value);
  ShowPosition();
}

void TDelphiProgress::ShowPosition() {
  QProgressBar *bar = form_.Bar;
  // QProgressBar ignores values outside its range, so position 120 on a bar of 0 to 100 is shown
  // as 100 instead of leaving the old value.
  bar->setValue(std::clamp(Position(), bar->minimum(), bar->maximum()));
}

bool TDelphiProgress::IsCancelled() const {
  return form_.Cancelled || ExternalCancelSet();
}

QWidget *TDelphiProgress::GetHandle() {
  return &form_;
}

} // namespace runtime
