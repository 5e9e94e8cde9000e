// The send-task wizard "发布任务" over send_task_wizard.h: pages for the
// analysis reports, the way, the lower units' mailboxes, the package file,
// the FTP server and its folder, and the sending page with an embedded
// progress window. The server way hides this wizard while the
// publish-to-server wizard runs.
#pragma once

#include <QDialog>

#include <map>
#include <memory>

#include "exchange/tasks/send_task_wizard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace controls {
class TFrmWait;
class TWaitPage;
} // namespace controls

namespace exchange::tasks {

class TSendTaskForm : public QDialog {
public:
  TSendTaskForm(TSendTaskWizard &wizard, QWidget *parent = nullptr);
  ~TSendTaskForm() override;

  int Page() const { return page_; }
  void GoToPage(int page);
  void Next();
  void Back();
  void Finish();
  // "取消": asks first while a step runs, else closes.
  void CancelClicked();
  // The sending page's work; posted when the page is shown.
  void StartSending();

  QRadioButton *WithAnalysis = nullptr;
  QRadioButton *WithoutAnalysis = nullptr;
  QRadioButton *WayButtons[4] = {};
  QCheckBox *SonsOnly = nullptr;
  QLineEdit *PackageEdit = nullptr;
  QPushButton *PackageBrowse = nullptr;
  QLineEdit *FtpHost = nullptr, *FtpPort = nullptr, *FtpUser = nullptr, *FtpPass = nullptr;
  QCheckBox *FtpSavePass = nullptr;
  QLineEdit *FtpFolder = nullptr, *FtpName = nullptr;
  QPushButton *FtpBrowse = nullptr;
  QPushButton *BackButton = nullptr, *NextButton = nullptr, *FinishButton = nullptr,
              *CancelButton = nullptr;
  QLabel *Banner = nullptr;
  controls::TWaitPage *WaitPage = nullptr;
  TSendTaskWizard &Wizard() { return wizard_; }

protected:
  void reject() override;

private:
  QWidget *AddPage(int page);
  void ShowButtons();
  bool WayPageNext();
  void BrowsePackage();
  void BrowseFtpFolder();

  TSendTaskWizard &wizard_;
  QStackedWidget *pages_ = nullptr;
  std::map<int, QWidget *> pageWidgets_;
  std::map<int, std::string> banners_;
  std::unique_ptr<controls::TFrmWait> progress_;
  int page_ = -1;
  // The sending page's work ran since the page was shown.
  bool sendingStarted_ = false;
};

// The main window's "发布任务": saves the open task's changes and runs the
// wizard on it; nothing without a task.
void RunPublishTaskWizard(taskmodel::TTask *task, const transports::TMailParam &programMail,
                          QWidget *owner = nullptr);

} // namespace exchange::tasks
