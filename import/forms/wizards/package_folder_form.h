// What the ten-day and electronic monthly wizards' windows share: the first
// page (history or submitted data and one option), the package folder page
// with its formats, the unit list and the run over a TPackageFolderWizard.
#pragma once

#include <initializer_list>

#include "import/forms/wizards/import_wizard_form.h"
#include "import/wizards/package_folder_wizard.h"

class QLineEdit;
class QRadioButton;

namespace import {

class TPackageFolderForm : public TImportWizardForm {
public:
  QRadioButton *rbHistory = nullptr;
  QRadioButton *rbSubmit = nullptr;
  QLineEdit *edFolder = nullptr;

protected:
  // The wizard is a member of the derived window: only kept here.
  TPackageFolderForm(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner,
                     TPackageFolderWizard &wizard);

  // "请选择要导入的数据：", history (ticked) or submitted data, the option.
  QWidget *SourceKindPage(QWidget *option);
  // "上报数据包所在目录：", the folder, "数据格式：" and the formats.
  QWidget *PackagePathPage(std::initializer_list<QWidget *> formats);
  // "path": the folder's packages as the unit list; a refusal raises.
  void ListPackageUnits();
  // "selectuser": the ticked units' packages; a refusal raises.
  void KeepTickedUnits();
  void RunPackageImport();

private:
  TPackageFolderWizard &wizard_;
};

// A format a page shows but that cannot be chosen.
QRadioButton *ShownOnlyFormat(const char *caption);

} // namespace import
