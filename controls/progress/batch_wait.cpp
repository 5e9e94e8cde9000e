/*
 * Shows a batch job's progress as two bars, an elapsed time and a count. StartWait prepares the
 * window, and the job then calls StepWait as it goes. StepWait pumps messages, which lets a click
 * on the stop button reach ConfirmStop; the request is kept in clock_ until a later StepWait finds
 * it. ShowBars copies the state of bars_ into the controls after each change.
 */
#include "controls/progress/batch_wait.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/progress/stop_question.h"
#include "controls/progress/window_lock.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

TFormwait2::TFormwait2(THZWaitRules::Clock clock) : clock_(std::move(clock)) {
  // CustomizeWindowHint drops the default title bar buttons and only the title is asked back, so
  // the title bar offers no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(gbk::ToQString("请等待...  "));
  Label1 = new QLabel(gbk::ToQString("成批刷新分析表"), this);
  Label2 = new QLabel(gbk::ToQString("正在刷新分析表："), this);
  Label3 = new QLabel(gbk::ToQString("已经花费时间："), this);
  Label4 = new QLabel(gbk::ToQString("0小时0分0秒"), this);
  Label5 = new QLabel(gbk::ToQString("处理记录条数："), this);
  Label6 = new QLabel(QStringLiteral("0"), this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar2 = new QProgressBar(this);
  ProgressBar1->setTextVisible(false);
  ProgressBar2->setTextVisible(false);
  Button1 = new QPushButton(gbk::ToQString("终止"), this);
  connect(Button1, &QPushButton::clicked, this, &TFormwait2::ConfirmStop);

  auto *counts = new QGridLayout;
  counts->addWidget(Label3, 0, 0);
  counts->addWidget(Label4, 0, 1);
  counts->addWidget(Label5, 1, 0);
  counts->addWidget(Label6, 1, 1);
  counts->setColumnStretch(1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addLayout(counts);
  layout->addWidget(ProgressBar1);
  layout->addWidget(ProgressBar2);
  layout->addWidget(Button1, 0, Qt::AlignHCenter);
  setMinimumWidth(340);
  ShowBars();
}

void TFormwait2::StartWait(const std::string &caption) {
  if (!isVisible())
    show();
  if (!caption.empty())
    setWindowTitle(gbk::ToQString(caption));
  bars_.Start();
  clock_.ResetDisplay();
  lastDisplay_ = clock_.Now();
  ShowBars();
  // Paints at once, since the job may keep the thread busy before events are handled again.
  repaint();
}

void TFormwait2::SetText(const std::string &text, bool title) {
  (title ? Label1 : Label2)->setText(gbk::ToQString(text));
  repaint();
}

void TFormwait2::StepWait(bool cycling) {
  // Looked at before anything is counted, so the stopped step leaves the bars and the count alone.
  // The request is cleared before the throw; otherwise the next job in this shared window would
  // stop at its first step.
  if (clock_.StopRequested()) {
    clock_.ClearStop();
    throw lib::ECancelException();
  }
  bars_.Step(cycling);
  // Cycling steps move their bar but are left out of the count shown in Label6.
  if (!cycling)
    clock_.SetCount(clock_.Counter() + 1);
  ShowBars();
  // Holds back the two texts alone; the bars are updated on each step.
  if (clock_.Now() - lastDisplay_ > THZWaitRules::kQuietMilliseconds) {
    Label4->setText(gbk::ToQString(clock_.ElapsedText()));
    Label6->setText(QString::number(clock_.Counter()));
    lastDisplay_ = clock_.Now();
  }
  PumpMessages();
}

void TFormwait2::ResetBar(bool cycling) {
  if (!cycling) {
    // Seen to complete before it starts again.
    ProgressBar2->setValue(ProgressBar2->maximum());
    // The reset follows immediately, so without a forced repaint the full bar would never reach
    // the screen.
    ProgressBar2->repaint();
  }
  bars_.Reset(cycling);
  ShowBars();
}

void TFormwait2::SetBarMax(int32_t value, bool cycling) {
  bars_.SetMax(value, cycling);
  ShowBars();
}

void TFormwait2::ConfirmStop() {
  if (AskConfirmStop(this))
    clock_.RequestStop();
}

void TFormwait2::ShowBars() {
  const auto show = [](QProgressBar *control, const TBatchWaitBars::Bar &bar) {
    // The range goes first because QProgressBar ignores a value outside its current range. A
    // maximum below the minimum is raised to it.
    control->setRange(bar.min, std::max(bar.min, bar.max));
    control->setValue(bar.position);
  };
  show(ProgressBar1, bars_.Cycling());
  show(ProgressBar2, bars_.Overall());
}

TFormwait2 *GetWait2Form() {
  return ProcessWideWindow<TFormwait2>();
}

} // namespace controls
