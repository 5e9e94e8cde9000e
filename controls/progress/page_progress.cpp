/*
 * A widget that is its own progress sink, with a headline, a bar and a log. Bar calls change
 * gauge_, and ShowGauge copies it to the control; the bar number is not looked at, so all numbers
 * drive the same gauge. Step also pumps messages and checks for a stop.
 */
#include "controls/progress/page_progress.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/progress/window_lock.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

TVCLProgress::TVCLProgress(QWidget *parent) : QWidget(parent), TWindowProgress(Owned{}) {
  SetWindow(this);
  HeadPanel = new QLabel(this);
  HeadPanel->setFrameShape(QFrame::Panel);
  ProgressBar = new QProgressBar(this);
  LogMemo = new QPlainTextEdit(this);
  LogMemo->setReadOnly(true);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(HeadPanel);
  layout->addWidget(ProgressBar);
  layout->addWidget(LogMemo, 1);
  ShowGauge();
}

bool TVCLProgress::Cancel() {
  cancelled_ = true;
  return true;
}

void TVCLProgress::SetMessage(const std::string &text) {
  HeadPanel->setText(gbk::ToQString(text));
}

void TVCLProgress::SetDetail(const std::string &text) {
  LogMemo->appendPlainText(gbk::ToQString(text));
}

void TVCLProgress::ShowGauge() {
  ProgressBar->setRange(gauge_.Min(), gauge_.Max());
  // QProgressBar ignores values outside its range, so position 120 of 0 to 100 is shown as 100.
  ProgressBar->setValue(std::clamp(gauge_.Position(), gauge_.Min(), gauge_.Max()));
}

void TVCLProgress::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  gauge_.SetRange(min, max, step);
  // A new range forgets an earlier stop, so Cancel has to come after it to count.
  cancelled_ = false;
  ShowGauge();
}

void TVCLProgress::Advance(int32_t n, int bar) {
  gauge_.Advance(n);
  ShowGauge();
}

void TVCLProgress::Step(int bar) {
  gauge_.Step();
  ShowGauge();
  // Before the check, so a Cancel called while messages are handled counts in this same step.
  PumpMessages();
  CheckCancel();
}

void TVCLProgress::SetPosition(int32_t value, int bar) {
  gauge_.SetPosition(value);
  ShowGauge();
}

} // namespace controls
