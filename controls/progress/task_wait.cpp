/*
 * Holds the bar helpers, which work on the control's own value and range, and the task-opening
 * window, which is its own progress sink. The window keeps only the step itself; position and
 * limits live in PB1. Label changes are repainted directly, while Step is the call that also pumps
 * messages, so a long opening run must keep calling it for the program to respond.
 */
#include "controls/progress/task_wait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/progress/window_lock.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

// A bar never set stands before its minimum; it counts from the minimum.
static int64_t BarValue(const QProgressBar *bar) {
  return std::max(bar->value(), bar->minimum());
}

// Wraps only beyond the maximum, so the maximum itself can show: 0 to 10 by 4 runs 4, 8, 0. The
// 64-bit sum cannot overflow.
void StepBarControl(QProgressBar *bar, int32_t step) {
  const int64_t next = BarValue(bar) + step;
  bar->setValue(next > bar->maximum() ? bar->minimum() : static_cast<int>(next));
}

void MoveBarControl(QProgressBar *bar, int32_t n) {
  const int64_t next = BarValue(bar) + n;
  // Clamped while still 64 bits wide, so a large n ends at a limit instead of being cut to a wrong
  // int.
  bar->setValue(static_cast<int>(std::clamp<int64_t>(next, bar->minimum(), bar->maximum())));
}

void SetBarControlPosition(QProgressBar *bar, int32_t value) {
  bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}

TfmWait::TfmWait() : TWindowProgress(Owned{}) {
  // The object is both sink and widget, so GetHandle gives this window and SetCaption changes its
  // title.
  SetWindow(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(gbk::ToQString("打开任务"));
  Label2 = new QLabel(gbk::ToQString("正在打开任务......"), this);
  Label1 = new QLabel(gbk::ToQString("正在打开报表："), this);
  Label3 = new QLabel(this);
  PB1 = new QProgressBar(this);
  PB1->setTextVisible(false);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label2);
  layout->addWidget(Label1);
  layout->addWidget(Label3);
  layout->addWidget(PB1);
  setMinimumWidth(320);
}

void TfmWait::SetTitle(const std::string &text) {
  Label2->setText(gbk::ToQString(text));
}

void TfmWait::SetMessage(const std::string &text) {
  Label1->setText(gbk::ToQString(text));
  // Shows the text now; the opening code may work for long before the next Step pumps messages.
  Label1->repaint();
}

void TfmWait::SetDetail(const std::string &text) {
  Label3->setText(gbk::ToQString(text));
  Label3->repaint();
}

void TfmWait::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  if (bar != 0)
    return;
  // The control resets a value that falls outside the new range, after which BarValue counts from
  // the minimum.
  PB1->setRange(min, std::max(min, max));
  step_ = step;
}

void TfmWait::Advance(int32_t n, int bar) {
  if (bar == 0)
    MoveBarControl(PB1, n);
}

void TfmWait::Step(int bar) {
  if (bar != 0)
    return;
  StepBarControl(PB1, step_);
  repaint();
  PumpMessages();
}

void TfmWait::SetPosition(int32_t value, int bar) {
  if (bar == 0)
    SetBarControlPosition(PB1, value);
}

int32_t TfmWait::GetMax(int bar) {
  return PB1->maximum();
}

int32_t TfmWait::GetPosition(int bar) {
  return PB1->value();
}

void TfmWait::closeEvent(QCloseEvent *event) {
  event->ignore();
}

void TfmWait::hideEvent(QHideEvent *event) {
  // The next showing then starts without the last detail; the title and message lines keep their
  // text.
  Label3->clear();
  QWidget::hideEvent(event);
}

// Needs a running application object, since the window's deletion is tied to its quit signal.
TfmWait *GetWaitForm() {
  return ProcessWideWindow<TfmWait>();
}

} // namespace controls
