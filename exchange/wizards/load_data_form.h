// The load-data wizard "装入数据": pages switched by name over the rules of
// load_data_core.h and server_load.h. "way" chooses a folder, an FTP
// folder, a mailbox or the collection server; each way's pages lead to the
// package list ("selectdata") or, for the server, to the periods and units;
// "progress" shows the load in the embedded progress window and its log.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/wizards/load_data_core.h"
#include "exchange/wizards/server_load.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class QTreeWidget;

namespace controls {
class TfrmVclProgress2;
}
namespace taskmodel {
class TTask;
}

namespace exchange::wizards {

// What the wizard needs from the program around it.
struct TLoadDataContext {
  taskmodel::TTask *task = nullptr;       // the open task, may be absent
  common::TStringMap *settings = nullptr; // the task's settings, else the option file
  common::TStringMap *option = nullptr;   // the option file
  // Boxes; by default message boxes owned by the wizard.
  std::function<void(const std::string &)> inform;
  std::function<bool(const std::string &)> ask;
  // Refreshes the main window after a run or a cancelled one.
  std::function<void()> refresh;
  // A package picked elsewhere (the task search): the wizard starts on the
  // folder way in its folder with only that package ticked.
  std::string package;
};

class TFormLoadData : public QDialog {
public:
  TFormLoadData(TLoadDataContext context, QWidget *parent = nullptr);
  ~TFormLoadData() override;

  // The page shown, by name.
  std::string Page() const;
  void ShowPage(const std::string &name);
  // The shown page's "下一步" and "上一步".
  void Next();
  void Prev();
  void CancelClicked();
  void Complete();
  // Makes the form a data-set import of the files.
  void StartImport(const std::vector<std::string> &files);
  void StartWithPackage(const std::string &package);

  TLoadDataCore &Core() { return *core_; }
  TServerLoadCore &Server() { return *server_; }
  THostLoadTarget &Host() { return host_; }
  controls::TfrmVclProgress2 *Progress() const { return progress_; }
  bool Running() const { return running_; }
  // The folder browser (tests answer it); empty: cancelled.
  std::function<std::string()> AskFolder;
  // Opens the log file; by default with the desktop's viewer.
  std::function<void(const std::string &)> OpenLog;

  QRadioButton *way_Radio_File = nullptr, *way_Radio_FTP = nullptr, *way_Radio_EMail = nullptr,
               *way_Radio_Sombrin = nullptr;
  QLineEdit *FilePath_Edit = nullptr;
  QLineEdit *FTP_AddrEdit = nullptr, *FTP_PortEdit = nullptr, *FTP_UserEdit = nullptr,
            *FTP_MaskEdit = nullptr;
  QCheckBox *FTP_SavePwd = nullptr;
  QLineEdit *FtpPath_DirEdit = nullptr;
  QCheckBox *FtpPath_Check_SubDir = nullptr, *FtpPath_Check_Delete = nullptr;
  QLineEdit *Email_Edit_Host = nullptr, *Email_Edit_Port = nullptr, *Email_Edit_User = nullptr,
            *Email_Edit_Pass = nullptr;
  QCheckBox *Email_Check_SavePass = nullptr, *Email_Check_DeleteData = nullptr;
  QTreeWidget *lvwData = nullptr;
  QPushButton *Btn_Progress_Complete = nullptr, *BtnShowLog = nullptr, *Btn_Cancel = nullptr;
  QComboBox *Server_Combo_URL = nullptr;
  QCheckBox *ServerURL_Check_SSL = nullptr;
  QLineEdit *edtUserid = nullptr, *edtpassword = nullptr;
  QCheckBox *Login_Check_SavePass = nullptr;
  QTreeWidget *selectbbh_ListView_bbh = nullptr, *ListViewBbq = nullptr;
  QRadioButton *Bbh_Radio_DownDefault = nullptr, *Bbh_Radio_DownCustom = nullptr;
  QCheckBox *Bbh_Check_Self = nullptr, *Bbh_Check_Children = nullptr, *Bbh_Check_Time = nullptr;
  QDateEdit *Bbh_Date = nullptr;
  QTimeEdit *Bbh_Time = nullptr;
  QPlainTextEdit *Bbh_Memo_Custom = nullptr;
  QLineEdit *edtbbhExp = nullptr;
  // A page's "上一步" by page name.
  QPushButton *PrevButton(const std::string &page) const;

private:
  struct TPage;
  QWidget *AddPage(const std::string &name, const std::string &title, const std::string &note,
                   const std::string &prev);
  void BuildPages();
  void WayNext();
  void FillPackages(const std::vector<TPackageItem> &items);
  // Runs a listing or a mailbox scan; the list is shown on "selectdata".
  void ListPackages(const std::function<std::vector<TPackageItem>()> &list);
  std::vector<TPackageItem> CheckedPackages() const;
  void FillPeriods(const std::vector<TServerPeriod> &periods);
  std::vector<TServerPeriod> Periods() const;
  TServerLoadValues ServerValues() const;
  void UpdateUnitChoice();
  // Runs the way's run on the progress page; a failure is shown, a stop
  // closes the form.
  void StartRun(const std::function<void()> &run, bool writeLog);
  void Inform(const std::string &text, QWidget *focus = nullptr);
  std::vector<std::string> ShownDetails() const;

  TLoadDataContext context_;
  THostLoadTarget host_;
  std::unique_ptr<TLoadDataCore> core_;
  std::unique_ptr<TServerLoadCore> server_;
  QStackedWidget *notebook_ = nullptr;
  std::vector<std::unique_ptr<TPage>> pages_;
  controls::TfrmVclProgress2 *progress_ = nullptr;
  std::vector<TPackageItem> items_;
  std::vector<TServerUnit> units_;
  std::vector<TServerPeriod> periods_;
  bool running_ = false;
  bool listingStop_ = false;
};

// The main window's "读入Ostrel数据": the wizard over the open task (or
// none); the context's refresh runs afterwards.
void RunLoadDataWizard(TLoadDataContext context, QWidget *owner = nullptr);
// "导入数据集": the wizard loads the unpacked packages into the current data
// set with the unit-list options relaxed for the run.
void RunImportDatasetWizard(TLoadDataContext context, const std::vector<std::string> &files,
                            QWidget *owner = nullptr);

} // namespace exchange::wizards
