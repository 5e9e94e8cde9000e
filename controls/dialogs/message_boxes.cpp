#include "controls/dialogs/message_boxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/text/text_routines.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/text_extent.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

namespace {

constexpr int kMessageLeft = 55;
constexpr int kMessageTop = 12;
constexpr int kWrapLimit = 350;
constexpr int kButtonNumbers[4] = {kAskButton1, kAskButton2, kAskButton3, kAskButton4};

} // namespace

void ShowError(std::string_view message, QWidget *owner) {
  if (message.empty() || message == "cancel")
    return;
  common::widgets::ShowMessageBox(message, "", lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST,
                                  owner);
}

void ShowWarning(std::string_view message, QWidget *owner) {
  common::widgets::ShowMessageBox(message, "警告",
                                  lib::MB_OK | lib::MB_ICONWARNING | lib::MB_TOPMOST, owner);
}

void ShowInfoBox(std::string_view caption, std::string_view message, QWidget *owner,
                 bool asWindow) {
  if (!asWindow) {
    common::widgets::ShowMessageBox(message, caption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST, owner);
    return;
  }
  TInfoForm form(caption, message, owner ? owner : common::widgets::GetOwnerWindow());
  common::widgets::RunDialog(form);
}

void ShowInfo(std::string_view message, QWidget *owner, bool asWindow) {
  ShowInfoBox("信息", message, owner, asWindow);
}

bool AskYesNo(std::string_view question, QWidget *owner) {
  return common::widgets::ShowMessageBox(question, "请确定",
                                         lib::MB_YESNO | lib::MB_ICONQUESTION | lib::MB_TOPMOST,
                                         owner) == lib::IDYES;
}

bool AskStopOperation(QWidget *owner) {
  return AskYesNo("您确定要停止正进行的操作并退出吗？", owner);
}

TQuestionBoxLayout LayoutQuestionBox(QSize message, QSize check1, QSize check2, int buttonCount,
                                     QSize button) {
  TQuestionBoxLayout layout;
  const int w = message.width() < 150 ? 240 : message.width();
  const int h = std::max(message.height(), 50);
  layout.message = QRect(kMessageLeft, kMessageTop, w, h);
  int y = h + 17;
  if (!check1.isEmpty()) {
    layout.checks[0] = QRect(kMessageLeft, y, w, check1.height());
    y += check1.height();
  }
  if (!check2.isEmpty()) {
    layout.checks[1] = QRect(kMessageLeft, y + 5, w, check2.height());
    y += check2.height() + 5;
  }
  // Left to right, the last one's right edge at w + 85.
  buttonCount = std::clamp(buttonCount, 0, 4);
  for (int i = 0; i < buttonCount; ++i) {
    const int fromRight = buttonCount - i;
    const int left = w + 85 - fromRight * button.width() - (fromRight - 1) * 5;
    layout.buttons[i] = QRect(left, y + 5, button.width(), button.height());
  }
  layout.box = QSize(w + 100, y + 65);
  return layout;
}

TQuestionBox::TQuestionBox(std::string_view message, std::string_view caption,
                           std::string_view checkTexts, std::string_view buttonCaptions,
                           int initialChecks, bool exclusive, QWidget *owner)
    : QDialog(owner) {
  setWindowTitle(gbk::ToQString(caption));
  auto *icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(32));
  icon->setGeometry(10, kMessageTop, 32, 32);
  message_ = new QLabel(gbk::ToQString(message), this);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  const common::TStringArray checkLines = common::SplitToArray(checkTexts, "\r\n");
  const int checkFlags[2] = {kAskCheck1, kAskCheck2};
  std::array<QSize, 2> checkSizes{};
  for (std::size_t i = 0; i < 2 && i < checkLines.size(); ++i) {
    checks_[i] = new QCheckBox(gbk::ToQString(checkLines[i]), this);
    checks_[i]->setChecked(initialChecks & checkFlags[i]);
    checkSizes[i] = checks_[i]->sizeHint();
  }
  if (exclusive && checks_[0] && checks_[1]) {
    if (checks_[0]->isChecked())
      checks_[1]->setChecked(false);
    for (int i = 0; i < 2; ++i) {
      QCheckBox *other = checks_[1 - i];
      connect(checks_[i], &QCheckBox::toggled, this, [other](bool on) {
        if (on)
          other->setChecked(false);
      });
    }
  }

  const common::TStringArray buttonLines = common::SplitToArray(buttonCaptions, "\r\n");
  QSize buttonSize(75, 25);
  int buttonCount = 0;
  for (std::size_t i = 0; i < 4 && i < buttonLines.size(); ++i) {
    buttons_[i] = new QPushButton(gbk::ToQString(buttonLines[i]), this);
    buttons_[i]->setAutoDefault(false);
    buttonSize = buttonSize.expandedTo(QSize(buttons_[i]->sizeHint().width(), 25));
    const int number = kButtonNumbers[i];
    connect(buttons_[i], &QPushButton::clicked, this,
            [this, number] { done(number + CheckFlags()); });
    ++buttonCount;
  }
  if (buttons_[0])
    buttons_[0]->setDefault(true);

  const TQuestionBoxLayout layout =
      LayoutQuestionBox(WrappedTextExtent(message, kWrapLimit, &message_->font()), checkSizes[0],
                        checkSizes[1], buttonCount, buttonSize);
  message_->setGeometry(layout.message);
  for (int i = 0; i < 2; ++i)
    if (checks_[i])
      checks_[i]->setGeometry(layout.checks[i]);
  for (int i = 0; i < buttonCount; ++i)
    buttons_[i]->setGeometry(layout.buttons[i]);
  setFixedSize(layout.box);
}

int TQuestionBox::CheckFlags() const {
  int flags = 0;
  if (checks_[0] && checks_[0]->isChecked())
    flags |= kAskCheck1;
  if (checks_[1] && checks_[1]->isChecked())
    flags |= kAskCheck2;
  return flags;
}

void TQuestionBox::reject() {
  done(kAskClosed + CheckFlags());
}

int AskWithButtons(std::string_view message, std::string_view caption, std::string_view checkTexts,
                   std::string_view buttonCaptions, QWidget *owner) {
  return AskWithButtonsEx(message, caption, checkTexts, buttonCaptions, owner, 0, false);
}

int AskWithButtonsEx(std::string_view message, std::string_view caption,
                     std::string_view checkTexts, std::string_view buttonCaptions, QWidget *owner,
                     int initialChecks, bool exclusive) {
  TQuestionBox box(message, caption, checkTexts, buttonCaptions, initialChecks, exclusive,
                   owner ? owner : common::widgets::GetOwnerWindow());
  const int answer = common::widgets::RunDialog(box);
  // A dialog that never ran (result 0) was not answered either.
  return answer == 0 ? kAskClosed : answer;
}

TInfoForm::TInfoForm(std::string_view caption, std::string_view text, QWidget *owner)
    : QDialog(owner) {
  setWindowTitle(gbk::ToQString(caption));
  memo_ = new QPlainTextEdit(gbk::ToQString(text), this);
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  closeBtn_ = new QPushButton(gbk::ToQString("确定"), this);
  closeBtn_->setDefault(true);
  connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(10);
  layout->addWidget(memo_, 1);
  layout->addWidget(closeBtn_, 0, Qt::AlignHCenter);
  resize(480, 360);
}

} // namespace controls
