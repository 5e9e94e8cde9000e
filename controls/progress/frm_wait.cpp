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
    : page_(page), closeFilter_(std::make_unique<CloseFilter>(this)) {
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
  if (OnCancel())
    OnCancel()();
}

void TFrmWait::SetTimeLeftText(const std::string &text) {
  if (page_)
    page_->TimeLeftText->setText(gbk::ToQString(text));
}

void TFrmWait::SetTexts(const std::optional<std::string> &caption,
                        const std::optional<std::string> &message) {
  if (!page_)
    return;
  if (caption)
    page_->setWindowTitle(gbk::ToQString(*caption));
  if (message)
    page_->MessageText->setText(gbk::ToQString(*message));
  page_->repaint();
}

void TFrmWait::AddLogLine(const std::string &text) {
  if (page_)
    AppendLogLine(page_->Log, text);
}

void TFrmWait::Start(int32_t min, int32_t max, int32_t step) {
  lib::TProgress::Start(min, max, step);
  pending_.Reset(BarDivisor(max));
  if (page_)
    page_->Bar->setRange(min, std::max(min, max / pending_.Divisor()));
  SetPosition(0);
}

void TFrmWait::StepBy(int32_t n) {
  lib::TProgress::StepBy(n);
  if (page_)
    page_->Bar->setValue(std::min(page_->Bar->maximum(), page_->Bar->value() + pending_.Add(n)));
  PumpMessage();
}

void TFrmWait::Step() {
  lib::TProgress::Step();
  if (pending_.Add(1) == 0)
    return;
  if (page_) {
    page_->Bar->setValue(std::min(page_->Bar->maximum(), page_->Bar->value() + 1));
    page_->repaint();
  }
  PumpMessage();
}

void TFrmWait::SetPosition(int32_t value) {
  lib::TProgress::SetPosition(value);
  if (page_)
    page_->Bar->setValue(value / pending_.Divisor());
}

void TFrmWait::PumpMessage() {
  PumpMessages();
}

void TFrmWait::SetCancelSource(bool enabled, bool *externalFlag, std::function<void()> onCancel) {
  lib::TProgress::SetCancelSource(enabled, externalFlag, std::move(onCancel));
  if (page_)
    page_->CancelButton->setEnabled(enabled);
}

void TFrmWait::ShowTimeLeft(bool show) {
  lib::TProgress::ShowTimeLeft(show);
  if (page_)
    page_->TimeLeftText->setVisible(show);
}

} // namespace controls
