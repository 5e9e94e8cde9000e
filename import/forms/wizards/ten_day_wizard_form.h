// "导入<task caption>数据": the ten-day and five-day import wizard's
// window over TTenDayImportWizard (ten_day_wizard.h).
#pragma once

#include "import/forms/wizards/package_folder_form.h"
#include "import/wizards/ten_day_wizard.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace import {

class TfrmImportXB : public TPackageFolderForm {
public:
  // History goes pgIsSave, pgFile, pgProgress; submitted data goes pgIsSave, pgPath, pgSelectUser,
  // pgProgress.
  enum TPage { pgIsSave, pgFile, pgPath, pgSelectUser, pgProgress };

  TfrmImportXB(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner);

  TTenDayImportWizard &Wizard() { return wizard_; }
  TPage Page() const { return page_; }
  void Next() override;

  QCheckBox *cbCumulative = nullptr;
  QLineEdit *edFile = nullptr;
  QRadioButton *rbRsw = nullptr;
  QRadioButton *rbGcrs = nullptr;
  // Format of submitted data only, and the fallback when neither RSW nor GCRS is ticked.
  QRadioButton *rbText = nullptr;

private:
  void NextStep();

  // The base holds a reference to this member, so both must share the window's lifetime.
  TTenDayImportWizard wizard_;
  TPage page_ = pgIsSave;
};

} // namespace import
