// "导入计统月报数据": the monthly import wizard's window over
// TMonthlyImportWizard (monthly_wizard.h), which holds its rules. One
// "下一步" runs the current page's step; a refusal is shown and the page
// stays. After the run the window stays on the progress page with "关闭".
#pragma once

#include <QDialog>

#include <functional>

#include "import/monthly_wizard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace controls {
class TfrmVclProgress2;
}

namespace import {

class TfrmImportYB : public QDialog {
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
  // "下一步".
  void Next();
  // The entries of the list page as the model holds them, ticks from the
  // window.
  QTreeWidget *List() const { return list_; }

  QRadioButton *rbHistory = nullptr;
  QRadioButton *rbSubmit = nullptr;
  QCheckBox *cbIgnoreHidden = nullptr;
  QLineEdit *edFolder = nullptr;
  QRadioButton *rbRsw = nullptr;
  QRadioButton *rbGcrs = nullptr;
  QRadioButton *rbFendry = nullptr;
  QRadioButton *rbCtais = nullptr;
  QRadioButton *rbText = nullptr;
  QPushButton *btnNext = nullptr;
  QPushButton *btnCancel = nullptr;
  QLabel *lblDone = nullptr;
  controls::TfrmVclProgress2 *Progress = nullptr;
  // Run after every run, failed or not: the main window shows the periods
  // the tables now hold.
  std::function<void()> AfterRun;

protected:
  void done(int result) override;

private:
  void ShowPage(TPage page);
  void ShowList(std::vector<TTickedEntry> &entries, const char *codeTitle, const char *title);
  void TakeTicks(std::vector<TTickedEntry> &entries);
  void TakeFolderPage();
  void Run();
  void Cancel();
  std::vector<QWidget *> SavedControls() const;

  TMonthlyImportWizard wizard_;
  calc::TTaskReportTables &tables_;
  taskmodel::TTask &task_;
  QStackedWidget *pages_ = nullptr;
  QTreeWidget *list_ = nullptr;
  QLabel *listTitle_ = nullptr;
  QLabel *folderTitle_ = nullptr;
  TPage page_ = pgIsSave;
  bool busy_ = false;
};

// The wizard on the open task, modally; `afterRun` refreshes the main
// window after a run.
void RunMonthlyImportWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner,
                            std::function<void()> afterRun);

} // namespace import
