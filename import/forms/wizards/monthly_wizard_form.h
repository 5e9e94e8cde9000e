// "导入计统月报数据": the monthly import wizard's window over
// TMonthlyImportWizard (monthly_wizard.h), which holds its rules. One
// "下一步" runs the current page's step; a refusal is shown and the page
// stays. After the run the window stays on the progress page with "关闭".
#pragma once

#include "import/forms/wizards/import_wizard_form.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace import {

class TfrmImportYB : public TImportWizardForm {
public:
  enum TPage {
    pgIsSave,
    pgSavePath,
    pgChoiceBbq,
    pgPkgPath,
    pgChoiceUser,
    pgChoiceFiles,
    pgProgress
  };

  TfrmImportYB(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner);

  TMonthlyImportWizard &Wizard() { return wizard_; }
  TPage Page() const { return page_; }
  void Next() override;

  QRadioButton *rbHistory = nullptr;
  QRadioButton *rbSubmit = nullptr;
  QCheckBox *cbIgnoreHidden = nullptr;
  QLineEdit *edFolder = nullptr;
  QRadioButton *rbRsw = nullptr;
  QRadioButton *rbGcrs = nullptr;
  QRadioButton *rbFendry = nullptr;
  QRadioButton *rbCtais = nullptr;
  QRadioButton *rbText = nullptr;

private:
  void ShowPage(TPage page);
  void TakeFolderPage();
  void NextStep();
  void Run();

  TMonthlyImportWizard wizard_;
  QLabel *folderTitle_ = nullptr;
  TPage page_ = pgIsSave;
};

} // namespace import
