/*
 * Turns the contents gathered while a package was listed into a question and the user's answer
 * into a bool. The constructor copies what it shows into labels and lists, so the contents are not
 * needed once it returns; ConfirmTaskPackage then runs the dialog and reads its result.
 */
#include "exchange/tasks/task_confirm_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/files/folder_tree.h"
#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"

namespace exchange::tasks {

namespace {

QListWidget *ListOf(const std::vector<std::string> &names, QWidget *parent) {
  auto *list = new QListWidget(parent);
  for (const std::string &name : names)
    list->addItem(gbk::ToQString(name));
  return list;
}

} // namespace

TFormTaskConfirm::TFormTaskConfirm(const TTaskPackageContents &contents, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(gbk::ToQString(TaskConfirmCaption));
  const TTaskPackageHeader &h = contents.header;
  // An empty sender is shown as unknown rather than left blank, so the user sees that the origin
  // was not given.
  SenderLabel = new QLabel(
      gbk::ToQString("来源：" + (contents.sender.empty() ? std::string("未知") : contents.sender)),
      this);
  TaskLabel = new QLabel(gbk::ToQString("任务名称：" + h.caption + "\nＧＵＩＤ：" + h.guid +
                                        "\n版　　本：" + h.majorVersion + "." + h.minorVersion +
                                        "\n文件：" + std::to_string(contents.entries.size()) +
                                        " 个，共 " + common::SizeText(contents.bytes)),
                         this);
  TaskLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Scripts come first and formula files after them: two scripts and three formulas make five
  // rows.
  std::vector<std::string> running = contents.scripts;
  running.insert(running.end(), contents.formulas.begin(), contents.formulas.end());
  ScriptList = ListOf(running, this);
  EntryList = ListOf(contents.entries, this);
  auto *warning =
      new QLabel(gbk::ToQString("以下脚本和公式文件将在本机运行，请确认任务包来源可靠："), this);
  warning->setStyleSheet(QStringLiteral("color: #a00000"));
  BtnInstall = new QPushButton(gbk::ToQString("安装"), this);
  BtnCancel = new QPushButton(gbk::ToQString("取消"), this);
  // Enter goes to cancelling unless another button has the focus, so a stray key press does not
  // install.
  BtnCancel->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnInstall);
  buttons->addWidget(BtnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(SenderLabel);
  layout->addWidget(TaskLabel);
  layout->addWidget(warning);
  layout->addWidget(ScriptList);
  layout->addWidget(new QLabel(gbk::ToQString("任务包中的全部文件："), this));
  layout->addWidget(EntryList);
  layout->addLayout(buttons);
  resize(480, 460);
  connect(BtnInstall, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Closing the window with Escape ends in a rejection too, and whatever is not an acceptance gives
// false.
bool ConfirmTaskPackage(const TTaskPackageContents &contents, QWidget *owner) {
  TFormTaskConfirm form(contents, owner);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace exchange::tasks
