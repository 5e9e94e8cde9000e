// "导入SDMS数据": the SDMS import wizard's window over TSdmsImportWizard
// (sdms_wizard.h), with the option forms of sdms_option_forms.h behind
// its code settings.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "import/forms/import_window_host.h"
#include "import/sdms/sdms_wizard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;

namespace controls {
class TfrmVclProgress2;
}

namespace import {

class TfrmUimportSdms : public QDialog {
public:
  enum TPage { PAGE_NOTE, PAGE_OPTION, PAGE_SLTDIR, PAGE_SLTFILES, PAGE_PROGRESS, PAGE_FINISH };

  TfrmUimportSdms(taskmodel::TTask &task, calc::TTaskReportTables &tables, calc::TTaskCalc &calc,
                  QWidget *owner);
  ~TfrmUimportSdms() override;

  TSdmsImportWizard &Wizard() { return *wizard_; }
  TPage Page() const { return page_; }
  // "下一步" (or "开始" on the files page); a refusal is shown.
  void Next();
  void Back();
  // "设置" of the three code settings: 0 industry, 1 unit code, 2 tree.
  void EditCodeSetting(int which);
  void TickAll(bool ticked);

  QTabWidget *tabs = nullptr;
  QCheckBox *cbNational = nullptr, *cbLocal = nullptr, *cbForeign = nullptr, *cbCentral = nullptr,
            *cbNoLimit = nullptr;
  QPlainTextEdit *mmScript = nullptr;
  QCheckBox *cbCodeSettings[3] = {};
  QPushButton *btnSettings[3] = {};
  QLabel *lblSettings[3] = {};
  QLineEdit *edFolder = nullptr;
  QLabel *lblFolder = nullptr;
  QTreeWidget *tvFiles = nullptr;
  QPlainTextEdit *mmFinish = nullptr;
  QPushButton *btnBack = nullptr, *btnNext = nullptr, *btnFinish = nullptr, *btnCancel = nullptr;
  controls::TfrmVclProgress2 *Progress = nullptr;
  // Run after the import, ended or failed.
  std::function<void()> AfterRun;

private:
  void ShowPage(TPage page);
  void RefreshStates();
  void FillTree();
  void TakeTicks();
  void RunImport();
  void Cancel();

  TImportWindowHost host_;
  taskmodel::TTask &task_;
  calc::TTaskCalc &calc_;
  std::unique_ptr<TSdmsImportWizard> wizard_;
  QStackedWidget *pages_ = nullptr;
  TPage page_ = PAGE_NOTE;
  bool initializing_ = true;
  bool busy_ = false;
};

// The wizard on the open task, modally.
void ImportSdmsWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                      calc::TTaskCalc &calc, QWidget *owner, std::function<void()> afterRun);

} // namespace import
