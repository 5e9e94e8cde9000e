// The wizard "备份任务" / "恢复任务" over task_backup.h: the page "file"
// names the task or package and the target, the page "progress" shows the
// packing or unpacking in an embedded progress window. After a backup the
// package may be tested, after a restore the task registered and opened.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace controls {
class TFrmWait;
class TWaitPage;
} // namespace controls

namespace taskmodel {
class IReportLoader;
}

namespace units {
class TRpTaskRegMgr;
}

namespace exchange::maintenance {

// What the wizard needs from the program around it.
struct TBackupHost {
  units::TRpTaskRegMgr *registry = nullptr;             // the tasks offered for a backup
  taskmodel::IReportLoader *loader = nullptr;           // opens the tested task
  std::function<bool(const std::string &question)> ask; // Yes/No, "请确定"
  std::function<void(const std::string &text)> inform;  // "信息"
  std::function<void(const std::string &text)> error;   // a failure's message
  // The task file the main window has open (empty: none) and closing it
  // (its data posted first).
  std::function<std::string()> openTaskFile;
  std::function<void()> closeOpenTask;
  // Registers the restored task and opens it in the main window.
  std::function<void(const std::string &folder)> registerRestored;
};

// The note on the disk of the target and the task folder's size; empty
// when the target names no drive.
std::string DiskSpaceNote(const std::string &target, const std::string &taskFolder);

// Message boxes owned by the window for ask, inform and error.
void UseMessageBoxes(TBackupHost &host, QWidget *owner);
// The maintenance wizards' boxes: a yes/no question, an information and an
// error box owned by `owner`.
std::function<bool(const std::string &)> QuestionBox(QWidget *owner);
std::function<void(const std::string &)> InformationBox(QWidget *owner);
std::function<void(const std::string &)> ErrorBox(QWidget *owner);

class TFormBackup : public QDialog {
public:
  TFormBackup(bool backup, TBackupHost host, QWidget *parent = nullptr);
  ~TFormBackup() override;

  // "下一步": the checks of the page, then the backup or the restore; a
  // failure is shown and the wizard stays.
  void Next();
  // "完成": tests the package or registers the task when asked for.
  void Complete();
  void CancelClicked();

  void BackupTask(const std::string &taskFolder, const std::string &packageFile);
  void RestoreTask(const std::string &packageFile, const std::string &targetParent);
  std::string SelectedTaskFolder() const;
  void UpdateDiskSpaceNote();

  QComboBox *ComboTask = nullptr;
  QLineEdit *Edit_file_Dir = nullptr;
  QLineEdit *Edit_file_Fn = nullptr;
  QCheckBox *CheckOpenTask = nullptr;
  QPushButton *Btn_Progress_Complete = nullptr;
  QPushButton *Btn_Cancel = nullptr;
  QLabel *NoteStaticText = nullptr;
  // The page "progress" shows the run in the bar-and-log window.
  controls::TFrmWait &Progress() { return *progress_; }
  controls::TWaitPage *ProgressPage = nullptr;
  bool Busy() const { return busy_; }
  const std::string &RestoredFolder() const { return restoreTarget_; }

private:
  void NextBackup();
  void NextRestore();
  void ShowProgressPage();
  void BrowseTask();
  void BrowseFile();
  void BrowseTarget();

  bool backup_;
  TBackupHost host_;
  std::unique_ptr<controls::TFrmWait> progress_;
  std::vector<std::string> taskFolders_;
  std::string restoreTarget_;
  std::string package_;
  bool busy_ = false;
  QStackedWidget *notebook_ = nullptr;
  QLabel *Label10 = nullptr;
  QLabel *Label14 = nullptr;
};

// The main window's backup and restore actions (a dropped ".PAK" passes
// its path).
void RunTaskBackup(const std::string &taskFolder, TBackupHost host, QWidget *owner = nullptr);
void RunTaskRestore(const std::string &packageFile, TBackupHost host, QWidget *owner = nullptr);

} // namespace exchange::maintenance
