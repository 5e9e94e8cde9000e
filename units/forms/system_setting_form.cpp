/*
 * Lets the user choose four work folders and saves them. The constructor fills the edits from the
 * setting, the browse buttons change only the edits, and RunSystemSetting copies them back and
 * saves once the dialog is accepted; a cancel leaves the setting untouched.
 */
#include "units/forms/tasks/system_setting_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "platform/gbk/qstring_codec.h"
#include "units/forms/dialog_layout.h"

namespace units::forms {

using gbk::FromQString;
using gbk::ToQString;

namespace {

constexpr const char *kFolderLabels[] = {"上报目录：", "审核目录：", "数据包目录：", "任务目录："};

// Runs parallel to kFolderLabels, so both must keep the same order: index 2 joins "数据包目录：" with
// DataPackageDir.
std::string TSystemSetting::*const kFolderFields[] = {
    &TSystemSetting::UpsendDir, &TSystemSetting::AuditFileDir, &TSystemSetting::DataPackageDir,
    &TSystemSetting::Taskdir};

} // namespace

TfmSystemSetting::TfmSystemSetting(const TSystemSetting &setting, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(ToQString(SystemSettingCaption));
  auto *form = new QFormLayout;
  for (int i = 0; i < 4; ++i) {
    Edits[i] = new QLineEdit(ToQString(setting.*kFolderFields[i]), this);
    // Paths cannot be typed; they change only through the button beside them.
    Edits[i]->setReadOnly(true);
    auto *browse = new QPushButton("...", this);
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance("...") + 16);
    // The index is captured by value because the handler runs after the loop has ended.
    connect(browse, &QPushButton::clicked, this, [this, i] {
      std::string folder;
      const std::string current = FromQString(Edits[i]->text());
      if (controls::AskFolder(this, kFolderLabels[i], current, current, folder))
        Edits[i]->setText(ToQString(folder));
    });
    auto *row = new QHBoxLayout;
    row->addWidget(Edits[i]);
    row->addWidget(browse);
    form->addRow(ToQString(kFolderLabels[i]), row);
  }
  LayOutFormDialog(*this, form);
  resize(480, sizeHint().height());
}

// Writes only the four listed fields.
void TfmSystemSetting::CopyTo(TSystemSetting &setting) const {
  for (int i = 0; i < 4; ++i)
    setting.*kFolderFields[i] = FromQString(Edits[i]->text());
}

bool RunSystemSetting(TSystemSetting &setting, QWidget *parent) {
  TfmSystemSetting dialog(setting, parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  // The copy comes first, so that SaveWorkFolders receives the new folders.
  dialog.CopyTo(setting);
  SaveWorkFolders(setting);
  return true;
}

} // namespace units::forms
