// What the runtime's small dialogs share: GBK texts on widgets, named
// buttons and edits (tests find them by name), the refusal box "提示", the
// question box "确认", and a dialog whose "确定" runs a check first.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <string_view>

#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace runtime::dialogs {

inline QString Q(std::string_view gbkText) {
  return gbk::ToQString(gbkText);
}

inline std::string TextOf(const QLineEdit *edit) {
  return rtl::Trim(gbk::FromQString(edit->text()));
}

inline void ShowPrompt(std::string_view message, QWidget *owner) {
  if (!message.empty())
    common::widgets::ShowMessageBox(message, "提示",
                                    lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST, owner);
}

inline bool AskConfirm(std::string_view question, QWidget *owner) {
  return common::widgets::ShowMessageBox(question, "确认", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                         owner) == lib::IDYES;
}

inline QLineEdit *NewTextEdit(QWidget *parent, const char *name) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

inline QPushButton *NewButton(QWidget *parent, const char *name, std::string_view caption) {
  auto *button = new QPushButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// A dialog whose "确定" runs a check first: a refusal is shown and the
// dialog stays open.
class TCheckedDialog : public QDialog {
public:
  TCheckedDialog(QWidget *parent, std::string_view caption) : QDialog(parent) {
    setWindowTitle(Q(caption));
  }

  std::function<void()> OnCheck;

  // "确定" and "取消" under the content.
  void AddOkCancel(QVBoxLayout *layout) {
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(NewButton(this, "okButton", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(NewButton(this, "cancelButton", "取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }

  void accept() override {
    try {
      if (OnCheck)
        OnCheck();
    } catch (const rtl::Exception &e) {
      ShowPrompt(e.Message, this);
      return;
    }
    QDialog::accept();
  }
};

} // namespace runtime::dialogs
