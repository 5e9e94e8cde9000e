/*
 * Lets the user edit one task's parameter text in a modal dialog. The constructor fills the memo
 * from the settings file, the check button only reports what CheckCwsjkSettings finds, and the OK
 * button repeats that check before it replaces the file. The text passes between Qt and the disk
 * through the gbk conversions, and an empty fault string means that the lines passed.
 */
#include "import/forms/cwsjk_value_set_form.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "import/financial_software.h"
#include "import/import_text.h"
#include "import/mapping_files.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task.h"

namespace import {

TCWSJKValueSet::TCWSJKValueSet(taskmodel::TTask &task, QWidget *owner)
    : QDialog(owner), task_(task) {
  setWindowTitle(gbk::ToQString(CwsjkCaption));
  memo_ = new QPlainTextEdit(this);
  // Without a settings file the memo stays empty, so the dialog also serves to write the first
  // one; LoadCwsjkData opens it in that case too.
  if (const std::optional<std::string> text = fs::ReadFile(CwsjkSettingsPath(task)))
    memo_->setPlainText(gbk::ToQString(*text));
  auto *check = new QPushButton(gbk::ToQString("语法检查"));
  auto *ok = new QPushButton(gbk::ToQString("确定"));
  auto *cancel = new QPushButton(gbk::ToQString("取消"));
  connect(check, &QPushButton::clicked, this, &TCWSJKValueSet::CheckSyntax);
  connect(ok, &QPushButton::clicked, this, &TCWSJKValueSet::Confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(check);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(memo_);
  layout->addLayout(buttons);
  resize(480, 360);
}

void TCWSJKValueSet::CheckSyntax() {
  const std::string fault = CheckCwsjkSettings(TextLines(gbk::FromQString(memo_->toPlainText())));
  if (fault.empty())
    controls::ShowInfo(CwsjkSyntaxOkText, this);
  else
    controls::ShowError(fault, this);
}

void TCWSJKValueSet::Confirm() {
  const std::string fault = CheckCwsjkSettings(TextLines(gbk::FromQString(memo_->toPlainText())));
  if (!fault.empty()) {
    controls::ShowError(fault, this);
    return;
  }
  try {
    // The right to write is tested before the folder is created, so a refusal changes nothing on
    // disk. An rtl::Exception from these three calls is shown, and the dialog stays open with the
    // text intact.
    CheckMayWriteImportSettings(task_);
    fs::ForceDirectories(task_.Paths().ResourcePath());
    fs::ReplaceFile(CwsjkSettingsPath(task_), gbk::FromQString(memo_->toPlainText()));
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
    return;
  }
  accept();
}

bool EditCwsjkSettings(taskmodel::TTask &task, QWidget *owner) {
  TCWSJKValueSet form(task, owner);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace import
