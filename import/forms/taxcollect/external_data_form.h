// "导入外部数据": the four pages of the wizard over TExternalDataWizard
// (the format note, the folder, the ticked tables, the progress of the
// import). The window shows the model's page and forwards the buttons.
#pragma once

#include <QDialog>

#include "import/taxcollect/external_data_wizard.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace controls {
class TfrmVclProgress2;
}

namespace import {

class TfrmImportData : public QDialog {
  Q_OBJECT
public:
  TfrmImportData(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner);
  TExternalDataWizard &Wizard() { return wizard_; }
  QPlainTextEdit *NoteMemo() const { return note_; }
  QLabel *DirPrompt() const { return prompt_; }
  QLineEdit *FolderEdit() const { return folder_; }
  QListWidget *FolderList() const { return folders_; }
  QListWidget *FileList() const { return files_; }
  QPushButton *BackButton() const { return back_; }
  QPushButton *NextButton() const { return next_; }
  QPushButton *StartButton() const { return start_; }
  QPushButton *CancelButton() const { return cancel_; }
  controls::TfrmVclProgress2 *Progress() const { return progress_; }
  int PageIndex() const;

  // "下一步" and "上一步"; a refusal is shown and the page stays.
  void Next();
  void Back();
  // "开始" on the tables' page imports the ticked ones; "完成" closes.
  void Start();

private:
  void Cancel();
  void ShowPage();
  void ShowFolders();
  void TakeFolder();
  TExternalDataWizard wizard_;
  QStackedWidget *pages_ = nullptr;
  QPlainTextEdit *note_ = nullptr;
  QLabel *prompt_ = nullptr, *listed_ = nullptr;
  QLineEdit *folder_ = nullptr;
  QListWidget *folders_ = nullptr, *files_ = nullptr;
  QPushButton *back_ = nullptr, *next_ = nullptr, *start_ = nullptr, *cancel_ = nullptr;
  QPushButton *all_ = nullptr, *none_ = nullptr;
  controls::TfrmVclProgress2 *progress_ = nullptr;
  bool cancelAsked_ = false;
};

} // namespace import
