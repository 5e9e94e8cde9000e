/*
 * Passes a run's progress calls on to a page that somebody else owns. Bar calls change bar_ first,
 * then let timeLeft_ renew its estimate, and finally ShowBar copies the numbers to the control.
 * The stop button and a close of the page both end in CancelCommand, which sets the flag for
 * CheckCancel. page_ turns null when the page is destroyed, and bar calls then still keep their
 * numbers but draw nothing.
 */
#include "controls/progress/frm_wait.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/dialogs/message_boxes.h"
#include "controls/progress/progress_log.h"
#include "controls/progress/window_lock.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

TWaitPage::TWaitPage(QWidget *parent) : QWidget(parent) {
  MessageText = new QLabel(this);
  Bar = new QProgressBar(this);
  Bar->setTextVisible(false);
  CancelButton = new QPushButton(gbk::ToQString("取消"), this);
  TimeLeftText = new QLabel(this);
  Log = new QPlainTextEdit(this);
  Log->setReadOnly(true);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(MessageText);
  layout->addWidget(Bar);
  layout->addWidget(TimeLeftText);
  layout->addWidget(Log, 1);
  layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
}

// A close of the page is the stop button's command, never a close.
class TFrmWait::CloseFilter : public QObject {
public:
  explicit CloseFilter(TFrmWait *wait) : wait_(wait) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Close)
      return false;
    // A close event is accepted by default, and swallowing it with true alone would still let Qt
    // close the page.
    event->ignore();
    wait_->CancelCommand();
    return true;
  }

private:
  TFrmWait *wait_;
};

TFrmWait::TFrmWait(TWaitPage *page)
    : TWindowProgress(Owned{}), page_(page), closeFilter_(std::make_unique<CloseFilter>(this)) {
  SetWindow(page);
  page->installEventFilter(closeFilter_.get());
  // Connected without a receiver object, so the connection does not end with this sink; the handle
  // is kept for the destructor.
  cancelConnection_ =
      QObject::connect(page->CancelButton, &QPushButton::clicked, [this] { CancelCommand(); });
}

TFrmWait::~TFrmWait() {
  // The page outlives the sink, and a later click would otherwise call into a destroyed object.
  QObject::disconnect(cancelConnection_);
  if (page_)
    page_->removeEventFilter(closeFilter_.get());
}

void TFrmWait::CancelCommand() {
  if (!AskStopOperation(page_))
    return;
  // Set before the callback runs, so code called from it already finds the stop recorded.
  cancelled_ = true;
  if (onCancel_)
    onCancel_();
}

void TFrmWait::CheckCancel() {
  PumpMessages();
  TWindowProgress::CheckCancel();
}

void TFrmWait::UpdateTimeLeft(int bar) {
  const std::string text = timeLeft_.Update(bar_.Position());
  // An empty text means no new estimate, and the line keeps what it shows.
  if (!text.empty() && page_)
    page_->TimeLeftText->setText(gbk::ToQString(text));
}

void TFrmWait::SetMessage(const std::string &text) {
  if (!page_)
    return;
  page_->MessageText->setText(gbk::ToQString(text));
  page_->repaint();
}

void TFrmWait::SetDetail(const std::string &text) {
  if (page_)
    AppendLogLine(page_->Log, text);
}

void TFrmWait::ShowBar() {
  if (!page_)
    return;
  QProgressBar *control = page_->Bar;
  control->setRange(bar_.Min(), std::max(bar_.Min(), bar_.ControlMax()));
  // A range below 0 still shows a value the control holds.
  control->setValue(std::clamp(bar_.ControlPosition(), control->minimum(), control->maximum()));
}

void TFrmWait::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  if (bar != 0)
    return;
  // A new range leaves cancelled_ alone, so a stop confirmed earlier still counts.
  bar_.SetRange(min, max, step);
  timeLeft_.Start(min, max);
  ShowBar();
}

// Pumps messages but does not raise: a stop confirmed here takes effect at the run's next
// CheckCancel.
void TFrmWait::Advance(int32_t n, int bar) {
  if (bar != 0)
    return;
  bar_.Advance(n);
  UpdateTimeLeft(bar);
  ShowBar();
  PumpMessages();
}

void TFrmWait::Step(int bar) {
  if (bar != 0)
    return;
  // Taken before the step for the comparison below. The estimate is renewed even when the shown
  // value stays the same, but a click on stop then waits for a later pump.
  const int32_t shown = bar_.ControlPosition();
  bar_.Step();
  UpdateTimeLeft(bar);
  // Steps too small to move a divided bar neither repaint nor pump.
  if (bar_.ControlPosition() == shown)
    return;
  ShowBar();
  if (page_)
    page_->repaint();
  PumpMessages();
}

void TFrmWait::SetPosition(int32_t value, int bar) {
  if (bar != 0)
    return;
  bar_.SetPosition(value);
  UpdateTimeLeft(bar);
  ShowBar();
}

void TFrmWait::SetCancelButton(bool visible, std::function<void()> onCancel) {
  // Replaces the callback even when the button is being hidden; an empty function removes it, and
  // CancelCommand then just sets the flag.
  onCancel_ = std::move(onCancel);
  if (page_)
    page_->CancelButton->setVisible(visible);
}

void TFrmWait::ShowTimeLeft(bool show) {
  timeLeft_.Show(show);
  if (page_)
    page_->TimeLeftText->setVisible(show);
}

void PlaceWaitPage(TWaitPage *page, QWidget *parent) {
  // setParent hides the widget, which is why show has to come last.
  page->setParent(parent);
  if (parent->layout() == nullptr)
    (new QVBoxLayout(parent))->setContentsMargins(0, 0, 0, 0);
  parent->layout()->addWidget(page);
  page->show();
}

} // namespace controls
