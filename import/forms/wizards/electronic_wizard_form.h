// "导入电月报数据": the electronic monthly import wizard's window over
// TElectronicImportWizard (electronic_wizard.h).
#pragma once

#include "import/forms/wizards/package_folder_form.h"
#include "import/wizards/electronic_wizard.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace import {

class TfrmImportDYB : public TPackageFolderForm {
public:
  // The first four values equal the page indexes in the stack, so the two orders must be kept in
  // step.
  enum TPage { pgIsSave, pgShow, pgFile, pgPath, pgSelectUser, pgProgress };

  TfrmImportDYB(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner);

  TElectronicImportWizard &Wizard() { return wizard_; }
  TPage Page() const { return page_; }
  void Next() override;

  QCheckBox *cbIgnoreHidden = nullptr;
  QLineEdit *edCurrent = nullptr;
  QLineEdit *edCumulative = nullptr;
  QRadioButton *rbNational = nullptr;
  QRadioButton *rbLocal = nullptr;
  QRadioButton *rbRsw = nullptr;
  QRadioButton *rbGcrs = nullptr;
  QRadioButton *rbFendry = nullptr;

private:
  // Call it through Next, whose Step wrapper turns an rtl::Exception into a message.
  void NextStep();

  TElectronicImportWizard wizard_;
  // Tracked apart from the stack's current page; whoever changes the shown page must change this
  // too.
  TPage page_ = pgIsSave;
};

} // namespace import
