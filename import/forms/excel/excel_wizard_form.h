// "从Excel中导入数据": the window of the Excel data import over
// TExcelImportWizard (excel_wizard.h): the script page, the workbook page
// and the progress page.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "import/excel/excel_wizard.h"
#include "import/forms/import_window_host.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace controls {
class TFrmWait;
class TWaitPage;
} // namespace controls

namespace import {

class TFormImportExcelData : public QDialog {
public:
  enum TPage { PAGE_SCRIPT, PAGE_FILES, PAGE_PROGRESS };

  TFormImportExcelData(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                       calc::TTaskCalc &calc, QWidget *owner);
  ~TFormImportExcelData() override;

  TExcelImportWizard &Wizard() { return wizard_; }
  TPage Page() const { return page_; }

  // The buttons.
  void ChooseScript(int index);
  void NewScript();
  void DeleteScript();
  void RenameScript();
  void ImportScriptText();
  // "语法检查": true when the script passes (the message box says so).
  bool CheckScript(bool sayPassed);
  void ShowHelp();
  void Next();
  void Back();
  void AddFiles();
  void AddFolder();
  // "取消(&C)": asks while importing, else closes.
  void CancelOrClose();

  QComboBox *cbScripts = nullptr;
  QPlainTextEdit *mmScript = nullptr;
  QListWidget *lvFiles = nullptr;
  QLabel *lblCount = nullptr, *lblProgress = nullptr;
  QPushButton *btnNext = nullptr, *btnBack = nullptr, *btnFinish = nullptr, *btnCancel = nullptr;
  controls::TWaitPage *WaitPage = nullptr;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void ShowPage(TPage page);
  void ShowScript();
  void TakeMemo();
  void FillScripts();
  void FillFiles();
  void TakeTicks();
  // Asks for a script name, refused names asked again; false on cancel.
  bool AskScriptName(const std::string &proposed, bool renaming, std::string &name);
  void RunImport();

  TImportWindowHost host_;
  TExcelImportWizard wizard_;
  QStackedWidget *pages_ = nullptr;
  TPage page_ = PAGE_SCRIPT;
  std::unique_ptr<controls::TFrmWait> progress_;
  bool busy_ = false;
  bool filling_ = false;
};

// The wizard on the open task, modally; `afterRun` refreshes the main
// window when it closes; `currentUnit` makes a stored unit a workbook is
// for the current one.
void ImportExcelDataWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                           calc::TTaskCalc &calc, QWidget *owner,
                           const std::function<void()> &afterRun,
                           const TExcelScriptItem::TCurrentUnitEvent &currentUnit = {});

} // namespace import
