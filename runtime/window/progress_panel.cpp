/*
 * Shows the progress of a long operation in a small panel. TfrmVclProgress builds the widgets and
 * owns a TDelphiProgress, which writes into them. Changes of position pass through position_, then
 * refresh the time estimate and the bar.
 */
#include "runtime/window/progress_panel.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/gbk/qstring_codec.h"

namespace runtime {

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

// Runs before the panel's labels and bar exist, so the widgets must not be touched here.
TDelphiProgress::TDelphiProgress(TfrmVclProgress &form) : TWindowProgress(Owned{}), form_(form) {
  SetWindow(&form);
}

void TDelphiProgress::UpdateTimeLeft(int bar) {
  const std::string text = timeLeft_.Update(position_);
  if (!text.empty())
    form_.TimeLeftLabel->setText(gbk::ToQString(text));
}

void TDelphiProgress::SetMessage(const std::string &text) {
  form_.MessageLabel->setText(gbk::ToQString(text));
}

void TDelphiProgress::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  max_ = max;
  step_ = step;
  timeLeft_.Start(min, max);
  // A maximum below the minimum is raised to it: 5 to 3 becomes 5 to 5.
  form_.Bar->setRange(min, std::max(min, max));
  form_.Bar->setValue(min);
}

void TDelphiProgress::Advance(int32_t n, int bar) {
  position_ = lib::SaturatedProgressAdd(position_, n);
  UpdateTimeLeft(bar);
  ShowPosition();
}

void TDelphiProgress::Step(int bar) {
  // A step of zero or less still advances by 1.
  Advance(std::max(1, step_), bar);
}

void TDelphiProgress::SetPosition(int32_t value, int bar) {
  position_ = value;
  UpdateTimeLeft(bar);
  ShowPosition();
}

void TDelphiProgress::ShowPosition() {
  QProgressBar *bar = form_.Bar;
  // QProgressBar ignores values outside its range, hence the clamp; position_ itself keeps the
  // unclamped value.
  bar->setValue(std::clamp(position_, bar->minimum(), bar->maximum()));
}

bool TDelphiProgress::IsCancelled() const {
  // Either flag is enough to stop the operation.
  return form_.Cancelled || cancelled_;
}

void TDelphiProgress::CheckCancel() {
  if (IsCancelled())
    throw lib::ECancelException();
}

} // namespace runtime
