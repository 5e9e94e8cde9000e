// What the import wizards' windows share: a notebook of pages whose last
// two are a list of ticked entries and the progress page, "下一步" and
// "取消", the run of an importer with its invalid sources shown in the
// invalid-package window, and the control values kept in
// "_Resource\copyOtherData.ini" between sessions.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

#include "import/wizards/monthly_wizard.h"
#include "platform/rtl/exception.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace controls {
class TfrmVclProgress2;
}

namespace import {

class TImportWizardForm : public QDialog {
public:
  TImportWizardForm(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner);

  // "下一步": the current page's step.
  virtual void Next() = 0;
  QTreeWidget *List() const { return list_; }

  QPushButton *btnNext = nullptr;
  QPushButton *btnCancel = nullptr;
  QLabel *lblDone = nullptr;
  controls::TfrmVclProgress2 *Progress = nullptr;
  // Run after every run, failed or not: the main window shows the periods
  // the tables now hold.
  std::function<void()> AfterRun;

protected:
  using TImporterMaker =
      std::function<std::unique_ptr<TImportData>(IImportHost &host, lib::IProgress *progress)>;

  // The pages before the list and the progress page, in order.
  void AddPages(const std::vector<QWidget *> &pages);
  // The controls whose values are kept, in the order they are saved; read
  // back from the file.
  void KeepValues(const std::vector<QWidget *> &controls);
  void ShowPageAt(int index) const;
  void ShowList(const std::vector<TTickedEntry> &entries, const char *codeTitle,
                const char *otherTitle, const char *title);
  void TakeTicks(std::vector<TTickedEntry> &entries) const;
  void ShowProgress();
  // Runs the importer made, shows its invalid sources and refreshes; its
  // failure is shown, the user's stop is not.
  void RunImporter(const TImporterMaker &make);
  // Runs the page's step, showing a refusal.
  void Step(const std::function<void()> &step);
  void done(int result) override;

  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;

private:
  void Cancel();

  QStackedWidget *pages_ = nullptr;
  QTreeWidget *list_ = nullptr;
  QLabel *listTitle_ = nullptr;
  QWidget *listPage_ = nullptr;
  QWidget *progressPage_ = nullptr;
  std::vector<QWidget *> kept_;
  bool busy_ = false;
};

// A page of the widgets one under another.
QWidget *WizardColumn(std::initializer_list<QWidget *> widgets);
QWidget *WizardColumn(const std::vector<QWidget *> &widgets);

// Shows a wizard that could not be made: its error.
void ShowWizardRefusal(const std::string &message, QWidget *owner);
void RunWizardDialog(QDialog &dialog);

// The wizard TForm on the open task, modally; `afterRun` refreshes the
// main window after a run. A wizard that refuses to open shows why.
template <class TForm>
void RunImportWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner,
                     std::function<void()> afterRun) {
  std::unique_ptr<TForm> form;
  try {
    form = std::make_unique<TForm>(task, tables, owner);
  } catch (const rtl::Exception &e) {
    ShowWizardRefusal(e.Message, owner);
    return;
  }
  form->AfterRun = std::move(afterRun);
  RunWizardDialog(*form);
}

} // namespace import
