/*
 * Shows the installed tasks and runs the unregister steps for the selected row.
 * MessageBoxUnregisterSteps supplies the questions as message boxes, and TFormUnReg keeps those
 * steps with a reference to the registry, which must outlive the dialog. Each row stands at the
 * same position as its registry entry, so the row number serves directly as the registry index.
 * The list is therefore rebuilt after each attempt.
 */
#include "exchange/tasks/unregister_form.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/files/folder_tree.h"
#include "common/system/program_runs.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::tasks {

// The lambdas capture the owner pointer by value, so the window must live as long as the steps are
// used. openTaskFile and requireAdmin stay empty here; unless the caller fills them in, no task
// counts as open and a password-protected task is refused.
TUnregisterSteps MessageBoxUnregisterSteps(QWidget *owner) {
  TUnregisterSteps steps;
  steps.ask = [owner](const std::string &text, const std::string &caption) {
    return common::widgets::ShowMessageBox(text, caption, lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           owner) == lib::IDYES;
  };
  steps.inform = [owner](const std::string &text, const std::string &caption) {
    common::widgets::ShowMessageBox(text, caption, lib::MB_ICONINFORMATION, owner);
  };
  steps.options.computerName = common::system::GetComputerNameShort();
  // Only an explicit Yes clears the data; closing the box any other way counts as No.
  steps.options.askClearData = [owner](const std::string &question) {
    return common::widgets::ShowMessageBox(question, ClearDataCaption,
                                           lib::MB_YESNO | lib::MB_ICONWARNING | lib::MB_TOPMOST,
                                           owner) == lib::IDYES;
  };
  return steps;
}

TFormUnReg::TFormUnReg(units::TRpTaskRegMgr &registry, TUnregisterSteps steps, QWidget *parent)
    : QDialog(parent), registry_(registry), steps_(std::move(steps)) {
  setWindowTitle(gbk::ToQString(UnregisterCaption));
  ListView1 = new QTreeWidget(this);
  ListView1->setColumnCount(2);
  ListView1->setHeaderLabels({gbk::ToQString("任务"), gbk::ToQString("目录")});
  ListView1->setRootIsDecorated(false);
  ListView1->header()->resizeSection(0, 200);
  BitBtn1 = new QPushButton(gbk::ToQString("注销"), this);
  BitBtn2 = new QPushButton(gbk::ToQString("关闭"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(ListView1);
  layout->addLayout(buttons);
  resize(520, 320);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { UnregisterSelected(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  auto *openFolder = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
  connect(openFolder, &QShortcut::activated, this, [this] { OpenSelectedFolder(); });
  FillList();
}

// Rows are added in registry order with no sorting or filtering. Either one would break the
// row-to-index match that UnregisterSelected and OpenSelectedFolder rely on.
void TFormUnReg::FillList() {
  ListView1->clear();
  for (int i = 0; i < registry_.Count(); ++i) {
    const units::TTaskEntry &entry = registry_.GetItem(i);
    auto *item = new QTreeWidgetItem(ListView1);
    item->setText(0, gbk::ToQString(entry.Caption));
    item->setText(1, gbk::ToQString(common::ExtractFilePath(entry.FileName)));
  }
}

void TFormUnReg::UnregisterSelected() {
  // With no current row the index is -1 and the button does nothing.
  const int index = ListView1->indexOfTopLevelItem(ListView1->currentItem());
  if (index < 0)
    return;
  // Exceptions are caught here so that they do not travel through Qt's signal delivery, and the
  // dialog stays open for another try.
  try {
    RunUnregisterSteps(registry_, index, steps_);
  } catch (const std::exception &e) {
    controls::ShowError(e.what(), this);
  }
  // Refills after a failure as well: when only the data folder could not be deleted, the entry has
  // already left the registry.
  FillList();
}

void TFormUnReg::OpenSelectedFolder() {
  const int index = ListView1->indexOfTopLevelItem(ListView1->currentItem());
  // A null entry means there is nothing to open, so the shortcut is then ignored.
  if (const units::TTaskEntry *entry = registry_.ItemOrNil(index))
    QDesktopServices::openUrl(QUrl::fromLocalFile(
        QString::fromUtf8(fs::ToNative(common::ExtractFilePath(entry->FileName)))));
}

void RunUnregisterTask(units::TRpTaskRegMgr &registry, TUnregisterSteps steps, QWidget *owner) {
  // Without an owner the dialog takes the application's current owner window as its parent.
  TFormUnReg form(registry, std::move(steps), owner ? owner : common::widgets::GetOwnerWindow());
  common::widgets::RunDialog(form);
}

} // namespace exchange::tasks
