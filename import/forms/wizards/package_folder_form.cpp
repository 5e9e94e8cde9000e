/*
 * Supplies pages and steps that a derived window puts in its own order. The folder typed in
 * edFolder goes to the wizard, which lists what it finds as Units; the user's ticks are taken back
 * into Units and narrowed before the import runs.
 */
#include "import/forms/wizards/package_folder_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "import/import_engine.h"
#include "platform/gbk/qstring_codec.h"

namespace import {

QRadioButton *ShownOnlyFormat(const char *caption) {
  auto *button = new QRadioButton(gbk::ToQString(caption));
  button->setEnabled(false);
  return button;
}

TPackageFolderForm::TPackageFolderForm(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                       QWidget *owner, TPackageFolderWizard &wizard)
    : TImportWizardForm(task, tables, owner), wizard_(wizard) {
  rbHistory = new QRadioButton(gbk::ToQString("历史数据"));
  rbSubmit = new QRadioButton(gbk::ToQString("上报数据"));
  rbHistory->setChecked(true);
  edFolder = new QLineEdit;
}

// Places the buttons made in the constructor. A widget has one parent, so a window builds this
// page once.
QWidget *TPackageFolderForm::SourceKindPage(QWidget *option) {
  return WizardColumn(
      {new QLabel(gbk::ToQString("请选择要导入的数据：")), rbHistory, rbSubmit, option});
}

QWidget *TPackageFolderForm::PackagePathPage(std::initializer_list<QWidget *> formats) {
  std::vector<QWidget *> widgets{new QLabel(gbk::ToQString("上报数据包所在目录：")), edFolder,
                                 new QLabel(gbk::ToQString("数据格式："))};
  widgets.insert(widgets.end(), formats);
  return WizardColumn(widgets);
}

void TPackageFolderForm::ListPackageUnits() {
  wizard_.Folder = gbk::FromQString(edFolder->text());
  // Works on the Folder set just above; if it throws, the list is not shown and the folder page
  // stays.
  wizard_.ListPackageFolder();
  ShowList(wizard_.Units, "源用户代码", "文件", "请选择要导入的用户：");
}

void TPackageFolderForm::KeepTickedUnits() {
  // Ticks live in the tree widget until they are copied here, so this comes before the units are
  // narrowed.
  TakeTicks(wizard_.Units);
  wizard_.KeepTickedUnits();
}

void TPackageFolderForm::RunPackageImport() {
  RunImporter([this](IImportHost &host, lib::IProgress *progress) {
    return wizard_.MakeImporter(tables_, host, progress);
  });
}

} // namespace import
