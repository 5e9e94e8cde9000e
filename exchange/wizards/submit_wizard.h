// The submit wizard "上报数据" (and in export mode "导出数据集"): a notebook of
// pages switched by name over TSubmitWizardCore, which holds every rule.
// The window fills the pages from the core, forwards each button, shows a
// refused page's message and focuses the control, and closes quietly on a
// stop ("cancel" or an empty message).
#pragma once

#include <QDialog>

#include <map>
#include <memory>
#include <string>

#include "exchange/wizards/submit_core.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

namespace controls {
class TfrmVclProgress2;
}

namespace exchange::wizards {

class TUpLoadDataWzd : public QDialog {
public:
  TUpLoadDataWzd(taskmodel::TTask &task, TSubmitEnvironment environment, bool exportMode,
                 QWidget *parent = nullptr);
  ~TUpLoadDataWzd() override;

  // The start-up; false when the wizard is not to be shown. Failures pass
  // to the caller.
  bool Startup();
  std::string CurrentPage() const;
  void ShowPage(const std::string &name);

  // The pages' buttons.
  void FirstNext();
  void WayNext();
  void PeriodsNext();
  void FolderNext();
  void FtpNext();
  void FtpPathNext();
  void EmailNext();
  void SendtoNext();
  void ServerUrlNext();
  void LoginNext();
  void Back();
  // "..." of the folder page and "浏览..." of the FTP folder page.
  void BrowseFolder();
  void BrowseFtpFolder();
  void CancelClicked();
  void DetailClicked();

  TSubmitWizardCore &Core() { return *core_; }
  controls::TfrmVclProgress2 &ProgressWindow() { return *progress_; }

  QRadioButton *first_Radio_Self = nullptr, *first_Radio_SelfAndChildren = nullptr,
               *first_Radio_All = nullptr, *first_Radio_Selected = nullptr;
  QRadioButton *way_Radio_File = nullptr, *way_Radio_FTP = nullptr, *way_Radio_EMail = nullptr,
               *way_Radio_Sombrin = nullptr;
  QLabel *Label36 = nullptr;
  QListWidget *ListView_selectbbq = nullptr;
  QLineEdit *FilePath_Edit = nullptr;
  QRadioButton *RadioButton5 = nullptr, *RadioButton6 = nullptr;
  QLineEdit *FTP_AddrEdit = nullptr, *FTP_PortEdit = nullptr, *FTP_UserEdit = nullptr,
            *FTP_MaskEdit = nullptr;
  QCheckBox *FTP_SavePwd = nullptr;
  QLineEdit *SelFTPDir_DirEdit = nullptr, *SelFTPDir_FnEdit = nullptr;
  QPushButton *SelFTPDir_Btn_Browse = nullptr;
  QRadioButton *Radio_ftppath_BinFmt = nullptr, *Radio_ftppath_TxtFmt = nullptr;
  QLineEdit *Email_Edit_Host = nullptr, *Email_Edit_Port = nullptr, *Email_Edit_User = nullptr,
            *Email_Edit_Pass = nullptr;
  QCheckBox *Email_Check_NeedVerify = nullptr, *Email_Check_SavePass = nullptr;
  QLineEdit *Sendto_Edit_To = nullptr;
  QRadioButton *Sendto_Radio_Bin = nullptr, *Sendto_Radio_Txt = nullptr;
  QComboBox *Server_Combo_URL = nullptr;
  QCheckBox *ServerURL_Check_SSL = nullptr;
  QRadioButton *RbtnUpLoadData = nullptr, *RbtnSaveData = nullptr;
  QLineEdit *edtUserid = nullptr, *edtpassword = nullptr;
  QCheckBox *Login_Check_SavePass = nullptr;
  QLabel *Label10 = nullptr, *Label14 = nullptr;
  QPushButton *Btn_Progress_Complete = nullptr, *Btn_progress_Detail = nullptr;
  QPushButton *Btn_Cancel = nullptr;
  QCheckBox *Check_OverwriteAll = nullptr;
  QTimer *Timer_For_Server = nullptr;

  // The page's "< 上一步(&B)" and "下一步(&N) >" buttons.
  QPushButton *PrevButton(const std::string &page) const;
  QPushButton *NextButton(const std::string &page) const;

private:
  QWidget *AddPage(const std::string &name, const char *title, const char *subtitle,
                   void (TUpLoadDataWzd::*next)());
  void BuildPages();
  // Runs a page's step: a refused input is shown and focused, a stop
  // closes the wizard, any other failure is shown and the page stays.
  void Step(const std::function<void()> &step);
  void ShowRefusal(const ESubmitPageError &error);
  // A run from the last page of a way: shown on the progress page; a
  // refused input goes back to `page`.
  void RunOnProgressPage(const std::string &page, const std::function<void()> &run,
                         bool serverTimer = false);
  void FillFromStartup();
  void ShowWayPage();
  void ShowPeriods();
  void ShowFolderPage();
  void ShowFtpPage();
  void ShowEmailPage();
  void ShowServerPage();
  void UpdateOverwriteAll(const std::string &page);
  void ServerTick();
  int CheckedWay() const;

  std::unique_ptr<TSubmitWizardCore> core_;
  QStackedWidget *notebook_ = nullptr;
  controls::TfrmVclProgress2 *progress_ = nullptr;
  std::map<std::string, int> pages_;
  std::map<std::string, QHBoxLayout *> buttonRows_;
  std::map<std::string, std::pair<QPushButton *, QPushButton *>> buttons_;
  std::map<std::string, std::string> previous_;
};

// "详细信息": the progress window's detail lines in a new temporary ".TXT"
// file, opened by the desktop.
void OpenProgressDetails(controls::TfrmVclProgress2 &progress);

// The main window's commands "上报数据" and "导出数据集": nothing without a
// task; "没有可上报的数据！" ("没有可导出的数据！") without a current unit. The
// export forces five task options for its run and puts them back after.
void RunSubmitWizard(taskmodel::TTask &task, TSubmitEnvironment environment,
                     QWidget *owner = nullptr);
void RunExportDatasetWizard(taskmodel::TTask &task, TSubmitEnvironment environment,
                            QWidget *owner = nullptr);

} // namespace exchange::wizards
