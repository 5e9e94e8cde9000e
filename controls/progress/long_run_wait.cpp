/*
 * Runs the wait window of a long operation and keeps its state in rules_, which the form merely
 * mirrors. A run calls BeginWait, then Step or SetCount as it works, and EndWait at the end. Those
 * calls pump messages, so the stop button can run ConfirmStop in the middle of the run;
 * RaiseWhenStopped then turns the request into an exception. The window lock spans BeginWait to
 * EndWait, even if the form is hidden in between.
 */
#include "controls/progress/long_run_wait.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/progress/stop_question.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

THZWaitForm::THZWaitForm() {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(gbk::ToQString("正在汇总..."));
  Label1 = new QLabel(gbk::ToQString("已经花费时间："), this);
  Label2 = new QLabel(gbk::ToQString("0小时0分0秒"), this);
  Label3 = new QLabel(gbk::ToQString("处理记录条数："), this);
  Label4 = new QLabel(QStringLiteral("0"), this);
  Label5 = new QLabel(this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setTextVisible(false);
  BitBtn2 = new QPushButton(gbk::ToQString("终止"), this);

  auto *counts = new QGridLayout;
  counts->addWidget(Label1, 0, 0);
  counts->addWidget(Label2, 0, 1);
  counts->addWidget(Label3, 1, 0);
  counts->addWidget(Label4, 1, 1);
  counts->setColumnStretch(1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(counts);
  layout->addWidget(Label5);
  layout->addWidget(ProgressBar1);
  layout->addWidget(BitBtn2, 0, Qt::AlignHCenter);
  setMinimumWidth(320);
}

void THZWaitForm::closeEvent(QCloseEvent *event) {
  // Hiding sends no close event, so EndWait and ConfirmStop can still take the window away.
  event->ignore();
}

void THZWaitForm::showEvent(QShowEvent *event) {
  // Each showing starts with an empty message line. A message set while the form is hidden is
  // therefore lost when it appears, so set it after BeginWait.
  Label5->clear();
  QWidget::showEvent(event);
}

THZWaitObj::THZWaitObj(THZWaitRules::Clock clock)
    : TWindowProgress(Owned{}), rules_(std::move(clock)) {}

THZWaitObj::~THZWaitObj() {
  lock_.Release();
  // Past the application's end the window is left to the process's end.
  if (QCoreApplication::instance() != nullptr)
    delete form_.data();
}

THZWaitForm *THZWaitObj::GetForm() {
  // form_ turns null if the form is destroyed, and the next call makes a new one. The form is also
  // the connection's context, so the link to its button ends with it.
  if (!form_) {
    form_ = new THZWaitForm;
    QObject::connect(form_->BitBtn2, &QPushButton::clicked, form_, [this] { ConfirmStop(); });
  }
  return form_;
}

void THZWaitObj::ResetDisplay() {
  rules_.ResetDisplay();
  ShowCounts();
  ShowBar();
}

void THZWaitObj::BeginWait(const std::string &caption) {
  rules_.Begin();
  THZWaitForm *form = GetForm();
  form->setWindowTitle(gbk::ToQString(caption));
  // The title and numbers are renewed before show, so the last run's values do not flash up.
  ResetDisplay();
  lock_.Take(form);
  form->show();
  form->raise();
  form->repaint();
}

void THZWaitObj::EndWait() {
  rules_.End();
  if (form_)
    form_->hide();
  lock_.Release();
  // Comes last, after the lock is released, so that the callback does not judge the commands while
  // the wait still holds the windows.
  if (OnWaitEnded)
    OnWaitEnded();
}

void THZWaitObj::ConfirmStop() {
  if (!AskConfirmStop(form_))
    return;
  // The run still has to unwind: the window goes, the lock stays until its
  // EndWait.
  rules_.RequestStop();
  if (form_)
    form_->hide();
}

void THZWaitObj::SetMax(int32_t value) {
  rules_.SetMax(value);
  ShowBar();
}

void THZWaitObj::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  rules_.SetRange(min, max, step);
  ShowBar();
}

void THZWaitObj::SetPosition(int32_t value) {
  rules_.SetPosition(value);
  ShowBar();
}

void THZWaitObj::SetMessage(const std::string &text) {
  THZWaitForm *form = GetForm();
  form->Label5->setText(gbk::ToQString(text));
  form->Label5->repaint();
}

bool THZWaitObj::IsHidden() const {
  return !form_ || !form_->isVisible();
}

void THZWaitObj::ShowStopButton(bool visible) {
  GetForm()->BitBtn2->setVisible(visible);
}

void THZWaitObj::Step() {
  // A step that is not due returns before messages are pumped, which keeps quick loops cheap; a
  // stop is noticed at the next due step.
  if (!rules_.Step())
    return;
  ShowBar();
  // Hidden during a wait that goes on (shown late, or hidden by hand); a
  // stopped or ended wait stays hidden.
  if (IsHidden() && !rules_.Ended() && !rules_.StopRequested())
    GetForm()->show();
  ShowCounts();
  RaiseWhenStopped();
}

// Does not ask whether the display is due: each call repaints the texts and pumps messages, so it
// costs more than a Step that is not due.
void THZWaitObj::SetCount(int32_t value) {
  rules_.SetCount(value);
  ShowBar();
  ShowCounts();
  RaiseWhenStopped();
}

void THZWaitObj::CheckCancel() {
  RaiseWhenStopped();
}

void THZWaitObj::RaiseWhenStopped() {
  // Pumped first, so a stop confirmed during this call raises right away. The request is not
  // cleared here, and a caller that swallows the exception can meet it again at its next check.
  PumpMessages();
  if (rules_.StopRequested())
    throw lib::ECancelException();
}

void THZWaitObj::ShowBar() {
  // Progress reported before the form exists changes rules_ alone; no window is made for it.
  if (!form_)
    return;
  QProgressBar *bar = form_->ProgressBar1;
  bar->setRange(rules_.Min(), std::max(rules_.Min(), rules_.Max()));
  bar->setValue(rules_.Position());
}

void THZWaitObj::ShowCounts() {
  if (!form_)
    return;
  form_->Label4->setText(QString::number(rules_.Counter()));
  form_->Label2->setText(gbk::ToQString(rules_.ElapsedText()));
  form_->Label4->repaint();
  form_->Label2->repaint();
}

THZWaitObj &HZWaitObj() {
  // Left to the process's end: its window must not be destroyed by the exit
  // handlers, after Qt's own thread storage is gone.
  static THZWaitObj *wait = new THZWaitObj;
  return *wait;
}

} // namespace controls
