// The wizard "装入任务" over load_task.h: a task package from a disk file,
// an FTP server or the mailbox (every package mail in one run), or a task
// from the collection server through the download wizard; a task folder
// typed on the file page is registered as it is. Pages are switched by
// number; the run pages (7 to 9) start their work by a posted call so the
// page is painted first, and show it in an embedded progress window.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "exchange/tasks/load_task.h"
#include "exchange/transports/mail_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace controls {
class TFrmWait;
class TWaitPage;
} // namespace controls
namespace exchange::transports {
class TLoadTaskByFtp;
class TLoadMailPackage;
} // namespace exchange::transports

namespace exchange::tasks {

inline constexpr const char *TaskMailSubjectPrefix = "QUILLMARK TASK";
inline constexpr const char *StopOperationText = "您确定要停止正进行的操作并退出吗？";

// What the wizard needs beyond the decisions' host.
struct TLoadTaskWizardHost : TLoadTaskHost {
  // The user's "submit.ini" (common::system::UserSettingsFile): the section "loadtask" (way,
  // ftp.delpackage and the FTP connection).
  std::string settingsFile;
  // The mail settings to read the mailbox with: true with them, else false
  // with what to configure.
  std::function<bool(transports::TMailParam &settings, std::string &message)> mailSettings;
  int pop3Port = 110;
  // The download-from-server wizard: 1 finished, 2 cancelled, 3 back.
  std::function<int()> runServerWizard;
  // A failure's message (empty or "cancel" is not shown).
  std::function<void(const std::string &text)> error;
  // Opens the task file in the main window at the end.
  std::function<void(const std::string &taskFile)> openTask;
};

// Message boxes owned by the window for ask, inform, askUpdate, error and
// the package confirmation.
void UseLoadTaskMessageBoxes(TLoadTaskWizardHost &host, QWidget *owner);

class TFormLoadTask : public QDialog {
public:
  enum Page {
    pgWay = 0,
    pgFile = 1,
    pgServer = 2,
    pgFtpParams = 3,
    pgFtpPackage = 4,
    pgFolder = 5,
    pgHandling = 6,
    pgRun = 7,
    pgMailbox = 8,
    pgFtpDownload = 9,
  };

  TFormLoadTask(TLoadTaskWizardHost host, const std::string &packageFile,
                const std::string &targetFolder, QWidget *parent = nullptr);
  ~TFormLoadTask() override;

  void Next();
  void Back();
  void CancelClicked();
  void Finish();
  int CurrentPage() const;
  void GotoPage(int page);
  bool Busy() const { return busy_; }
  TLoadTaskInfo &Info() { return info_; }
  // The run's pages show it in the bar-and-log window.
  controls::TFrmWait &Progress() { return *progress_; }
  controls::TWaitPage *ProgressPage = nullptr;

  QLabel *Banner = nullptr;
  QRadioButton *WayFile = nullptr;
  QRadioButton *WayFtp = nullptr;
  QRadioButton *WayMail = nullptr;
  QRadioButton *WayServer = nullptr;
  QLineEdit *FileEdit = nullptr;
  QLineEdit *FtpHost = nullptr;
  QLineEdit *FtpPort = nullptr;
  QLineEdit *FtpUser = nullptr;
  QLineEdit *FtpPass = nullptr;
  QCheckBox *FtpSavePass = nullptr;
  QLineEdit *FtpPath = nullptr;
  QCheckBox *FtpDelete = nullptr;
  QLineEdit *FolderEdit = nullptr;
  QComboBox *ActionCombo = nullptr;
  QLineEdit *HandlingPath = nullptr;
  QPushButton *BtnBack = nullptr;
  QPushButton *BtnNext = nullptr;
  QPushButton *BtnFinish = nullptr;
  QPushButton *BtnCancel = nullptr;

private:
  QWidget *MakePage(int page);
  void EnterPage(int page);
  void ShowButtons(bool back, bool next);
  void PostStart(int page);
  void Start(int page);
  void NextWay();
  void NextFile();
  void NextFtpParams();
  void NextFtpPackage();
  void NextFolder();
  void NextHandling();
  void AfterCompare(TCompareOutcome outcome);
  void RunStep();
  void MailStep();
  void FtpStep();
  void Completed(const std::string &text);
  // Runs a page's work with the busy flag set; false after a failure (shown,
  // or "cancel", which ends the wizard).
  bool Guard(const std::function<void()> &work);
  void BrowseFile();
  void BrowseFtp();
  void BrowseFolder();
  void BrowseHandling();
  void WriteWay(int way);

  TLoadTaskWizardHost host_;
  TLoadTaskInfo info_;
  std::string givenPackage_;
  QStackedWidget *pages_ = nullptr;
  std::unique_ptr<controls::TFrmWait> progress_;
  std::unique_ptr<transports::TLoadTaskByFtp> ftp_;
  std::unique_ptr<transports::TLoadMailPackage> mail_;
  transports::TMailParam mailSettings_;
  std::string remoteFolder_, remoteName_;
  bool busy_ = false;
  bool declined_ = false;
};

// The main window's "装入任务" and the handler of a given ".QSK" package:
// runs the wizard, then opens the task it leaves to open.
void RunLoadTaskWizard(QWidget *owner, const std::string &packageFile,
                       const std::string &targetFolder, TLoadTaskWizardHost host);

} // namespace exchange::tasks
