#include "controls/progress/frm_wait.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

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
  cancelConnection_ =
      QObject::connect(page->CancelButton, &QPushButton::clicked, [this] { CancelCommand(); });
}

TFrmWait::~TFrmWait() {
  QObject::disconnect(cancelConnection_);
  if (page_)
    page_->removeEventFilter(closeFilter_.get());
}

void TFrmWait::CancelCommand() {
  if (!AskStopOperation(page_))
    return;
  cancelled_ = true;
  if (onCancel_)
    onCancel_();
}

void TFrmWait::CheckCancel() {
  PumpMessages();
  TWindowProgress::CheckCancel();
}

void TFrmWait::UpdateTimeLeft(int bar) {
  const std::string text = timeLeft_.Update(position_);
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

void TFrmWait::SetRange(int32_t min, int32_t max, int32_t step, int bar) {
  max_ = max;
  timeLeft_.Start(min, max);
  pending_.Reset(BarDivisor(max));
  if (page_)
    page_->Bar->setRange(min, std::max(min, max / pending_.Divisor()));
  SetPosition(0, bar);
}

void TFrmWait::Advance(int32_t n, int bar) {
  position_ = lib::SaturatedProgressAdd(position_, n);
  UpdateTimeLeft(bar);
  if (page_)
    page_->Bar->setValue(std::min(page_->Bar->maximum(), page_->Bar->value() + pending_.Add(n)));
  PumpMessages();
}

void TFrmWait::Step(int bar) {
  position_ = lib::SaturatedProgressAdd(position_, 1);
  UpdateTimeLeft(bar);
  if (pending_.Add(1) == 0)
    return;
  if (page_) {
    page_->Bar->setValue(std::min(page_->Bar->maximum(), page_->Bar->value() + 1));
    page_->repaint();
  }
  PumpMessages();
}

void TFrmWait::SetPosition(int32_t value, int bar) {
  position_ = value;
  UpdateTimeLeft(bar);
  if (page_)
    page_->Bar->setValue(value / pending_.Divisor());
}

void TFrmWait::SetCancelButton(bool visible, std::function<void()> onCancel) {
  onCancel_ = std::move(onCancel);
  if (page_)
    page_->CancelButton->setVisible(visible);
}

void TFrmWait::ShowTimeLeft(bool show) {
  timeLeft_.Show(show);
  if (page_)
    page_->TimeLeftText->setVisible(show);
}

} // namespace controls
