/*
 * Runs a counted progress window on top of a window lock. Bar calls change the whole values in
 * bars_, ShowBar copies bar 0 to the control, and range changes, advances and steps then pump
 * messages. That pumping is what lets a click on the stop button arrive during a run on the main
 * thread; the click sets the flag that CheckCancel raises on.
 */
#include "controls/progress/res_progress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/progress/progress_log.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

TResProgressWindow::TResProgressWindow() {
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  Message = new QLabel(this);
  Message->setAutoFillBackground(true);
  Message->setBackgroundRole(QPalette::Window);
  Log = new QPlainTextEdit(this);
  Log->setReadOnly(true);
  Bar = new QProgressBar(this);
  Bar->setTextVisible(false);
  Text = new QLabel(this);
  CancelButton = new QPushButton(gbk::ToQString("取消"), this);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Message);
  layout->addWidget(Log, 1);
  layout->addWidget(Bar);
  layout->addWidget(Text);
  layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
  resize(400, 260);
}

void TResProgressWindow::closeEvent(QCloseEvent *event) {
  // Only the stop button or the owner ends it.
  event->ignore();
}

TResProgress::TResProgress() : TWindowProgress(Owned{}) {
  SetWindow(&window_);
  // With window_ as the context object the connection ends with the window, so the captured this
  // is not used after it.
  QObject::connect(window_.CancelButton, &QPushButton::clicked, &window_, [this] { Cancel(); });
}

TResProgress::~TResProgress() {
  // Forces the count to one so that this Hide is the last one, however many Shows are still open.
  showCount_ = 1;
  Hide();
}

void TResProgress::Show() {
  if (showCount_ == 0) {
    // Take does nothing while the lock is held, so releasing first makes sure the list is built
    // anew for this showing.
    lock_.Release();
    lock_.Take(&window_);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      window_.move(screen->availableGeometry().center() - window_.rect().center());
    window_.show();
    window_.raise();
  }
  ++showCount_;
  cancelled_ = false;
}

void TResProgress::Hide() {
  if (showCount_ == 0)
    return;
  if (--showCount_ > 0)
    return;
  // Giving the windows back before hiding leaves an enabled window of the program to take the
  // activation.
  lock_.Release();
  window_.hide();
  window_.Log->clear();
}

void TResProgress::Cancel() {
  // Set before the callback runs, so a callback that asks IsCancelled already sees the stop.
  cancelled_ = true;
  if (onCancel_)
    onCancel_();
}

void TResProgress::SetMessage(const std::string &text) {
  if (text.empty())
    return;
  window_.Message->setText(gbk::ToQString(text));
  // Draws at once, because this method does not pump messages.
  window_.repaint();
}

void TResProgress::SetDetail(const std::string &text) {
  AppendLogLine(window_.Log, text);
}

// Bar 1 is kept in numbers only. For bar 0 a maximum of 200000 has divisor 10, so the control runs
// to 20000 and position 50000 shows as 5000.
void TResProgress::ShowBar(int bar) {
  if (BarIndex(bar) != 0)
    return;
  const TScaledBar &b = bars_[0];
  window_.Bar->setRange(b.Min(), std::max(b.Min(), b.ControlMax()));
  window_.Bar->setValue(b.ControlPosition());
}

void TResProgress::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  bars_[BarIndex(bar)].SetRange(min, max, step);
  ShowBar(bar);
  PumpMessages();
}

void TResProgress::Advance(int32_t n, int bar) {
  bars_[BarIndex(bar)].Advance(n);
  ShowBar(bar);
  PumpMessages();
}

void TResProgress::Step(int bar) {
  bars_[BarIndex(bar)].Step();
  ShowBar(bar);
  PumpMessages();
}

void TResProgress::SetPosition(int32_t value, int bar) {
  bars_[BarIndex(bar)].SetPosition(value);
  ShowBar(bar);
}

void TResProgress::SetCancelButton(bool visible, std::function<void()> onCancel) {
  // Replaces the earlier callback; with an empty one, Cancel only sets the flag.
  onCancel_ = std::move(onCancel);
  window_.CancelButton->setVisible(visible);
}

} // namespace controls
