/*
 * Two sinks drive one form's controls, and the controls themselves hold the positions. Each
 * operation first asks BarOf for its control, which is null once the form is gone, so a surviving
 * sink falls through harmlessly. The sinks differ in the bar they choose and in whether Advance
 * pumps messages. A stop travels through the form's Cancelled flag, which both sinks read.
 */
#include "controls/progress/wizard_progress.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/progress/task_wait.h"
#include "controls/progress/window_lock.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

TVclProgress2::TVclProgress2(TfrmVclProgress2 *form) : TWindowProgress(true), form_(form) {
  SetWindow(form);
}

QProgressBar *TVclProgress2::BarOf(int bar) const {
  if (!form_)
    return nullptr;
  return bar == 1 ? form_->ProgressBar2 : form_->ProgressBar1;
}

// Reads form_ unchecked, so call it only with a bar that BarOf has just returned. Slot 1 belongs
// to ProgressBar2, slot 0 to the other.
int32_t &TVclProgress2::StepOf(QProgressBar *bar) {
  return form_->Steps[bar == form_->ProgressBar2 ? 1 : 0];
}

void TVclProgress2::SetMessage(const std::string &text) {
  if (form_)
    form_->lblState->setText(gbk::ToQString(text));
}

void TVclProgress2::SetDetail(const std::string &text) {
  // Handling messages may destroy the form, so form_ is tested after this and not before.
  PumpMessages();
  if (form_)
    form_->Memo1->appendPlainText(gbk::ToQString(text));
}

void TVclProgress2::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  if (QProgressBar *b = BarOf(bar)) {
    b->setRange(min, std::max(min, max));
    StepOf(b) = step;
  }
}

void TVclProgress2::Advance(int32_t n, int bar) {
  if (QProgressBar *b = BarOf(bar))
    MoveBarControl(b, n);
  PumpMessages();
}

void TVclProgress2::Step(int bar) {
  if (QProgressBar *b = BarOf(bar))
    StepBarControl(b, StepOf(b));
  // Pumped last, as the bar pointer may be dead once messages have run.
  PumpMessages();
}

void TVclProgress2::SetPosition(int32_t value, int bar) {
  if (QProgressBar *b = BarOf(bar))
    SetBarControlPosition(b, value);
}

int32_t TVclProgress2::GetMax(int bar) {
  const QProgressBar *b = BarOf(bar);
  // Without a form both the maximum and the position read as 0.
  return b ? b->maximum() : 0;
}

int32_t TVclProgress2::GetPosition(int bar) {
  const QProgressBar *b = BarOf(bar);
  return b ? b->value() : 0;
}

// Reads the form's flag, not the base's cancelled_; once the form is gone the answer is false.
bool TVclProgress2::IsCancelled() const {
  return form_ && form_->Cancelled;
}

void TVclProgress2::CheckCancel() {
  // Pumping first lets a stop click still waiting in the queue count in this very check.
  PumpMessages();
  if (IsCancelled())
    throw lib::ECancelException();
}

// Ignores the bar number, so the inherited Step, SetPosition, GetMax and GetPosition act on the
// second bar too.
QProgressBar *TVclProgress3::BarOf(int bar) const {
  return form_ ? form_->ProgressBar2 : nullptr;
}

void TVclProgress3::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  if (QProgressBar *b = BarOf(bar)) {
    // A bar control cannot hold a maximum below its minimum; it keeps the
    // minimum then.
    b->setRange(min, max);
    StepOf(b) = step;
  }
}

void TVclProgress3::Advance(int32_t n, int bar) {
  if (QProgressBar *b = BarOf(bar))
    MoveBarControl(b, n);
}

TfrmVclProgress2::TfrmVclProgress2(QWidget *parent) : QWidget(parent) {
  lblState = new QLabel(this);
  Label14 = new QLabel(this);
  labelBbq = new QLabel(this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar2 = new QProgressBar(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label14);
  layout->addWidget(labelBbq);
  layout->addWidget(lblState);
  layout->addWidget(ProgressBar1);
  layout->addWidget(ProgressBar2);
  layout->addWidget(Memo1, 1);
  // Both sinks reach ProgressBar2 and share its entry in Steps, so a range set through one also
  // changes the step the other uses.
  main_ = new TVclProgress2(this);
  second_ = new TVclProgress3(this);
}

// The form must not be null. A hidden bar still takes ranges and positions, so it is up to date
// when shown again.
void ShowSecondBar(TfrmVclProgress2 *form, bool visible) {
  form->ProgressBar2->setVisible(visible);
}

} // namespace controls
