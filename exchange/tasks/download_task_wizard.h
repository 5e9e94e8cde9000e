// The wizard "装入任务" from the collection server: connect, log in to a
// task group, pick one of its tasks; the task package nested in the
// server's copy is downloaded, shown for confirmation, unpacked into a new
// task folder (or over the installed task of the same identity when the
// user says so) and opened, registered with the login's reporting unit as
// this installation's own unit.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "exchange/net/server_client.h"
#include "exchange/tasks/task_send_package.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace common {
class TStringMap;
}
namespace controls {
class TfrmVclProgress2;
}
namespace units {
class TRpTaskRegMgr;
}

namespace exchange::tasks {

inline constexpr const char *ServerTaskClientKind = "molv";
// The task send package inside the server's task package.
inline constexpr const char *ServerNestedPackage = "_Resource\\QRP.QSK";

// Of the tasks with one GUID only the newest publication (greatest publish
// date, the first on a tie); tasks out of date are left out.
net::TServerTasks NewestServerTasks(const net::TServerTasks &tasks);
// The folder proposed for a server task: its caption as one clean folder
// name ending in ".QRP".
std::string ServerTaskFolderName(const std::string &caption);

// The login's reporting unit made this installation's own unit of the task
// in the folder (with a trailing backslash): slots 1 to 4 of the server's
// unit are code, name, type and upper unit.
void RegisterServerUnit(const std::string &folder, const net::TServerUserInfo &unit);

struct TTaskFromServerHost {
  units::TRpTaskRegMgr *registry = nullptr;
  common::TStringMap *options = nullptr; // the program's option.cfg
  std::string defaultTaskFolder;
  // The open task's own unit code, empty when no task is open.
  std::function<std::string()> openTaskUnitCode;
  std::function<void()> closeOpenTask;
  std::function<bool(const std::string &question)> ask;
  std::function<void(const std::string &text)> inform;
  std::function<void(const std::string &text)> error;
  TTaskPackageConfirm confirm;
  // Opens the task file (registering it first when asked, through the
  // registration dialog); false when that was cancelled.
  std::function<bool(const std::string &taskFile, bool registerIt)> openTask;
};

class TFormTaskFromServer : public QDialog {
public:
  enum Result { Finished = 1, Cancelled = 2, BackToWays = 3 };
  enum Page { pgServer, pgGroup, pgTask, pgSaveFile, pgProgress };

  explicit TFormTaskFromServer(TTaskFromServerHost host, QWidget *parent = nullptr);
  ~TFormTaskFromServer() override;

  void Next();
  void Back();
  void CancelClicked();
  int CurrentPage() const;
  int ResultCode() const { return result_; }
  net::TRpServer &Server() { return server_; }
  const std::string &WrittenFolder() const { return written_; }

  QComboBox *Server_Combo_URL = nullptr;
  QCheckBox *Server_Check_SSL = nullptr;
  QComboBox *nrgroup_Combo_Group = nullptr;
  QLineEdit *nrgroup_Edit_User = nullptr;
  QLineEdit *nrgroup_Edit_Pass = nullptr;
  QCheckBox *nrgroup_Check_SavePass = nullptr;
  QTreeWidget *nrtask_ListView_Task = nullptr;
  QLineEdit *savefile_Edit_dir = nullptr;
  QPushButton *BtnBack = nullptr;
  QPushButton *BtnNext = nullptr;
  QPushButton *BtnFinish = nullptr;
  QPushButton *BtnCancel = nullptr;
  controls::TfrmVclProgress2 *Progress = nullptr;

private:
  void Goto(int page);
  void NextServer();
  void NextGroup();
  void NextTask();
  void NextSaveFile();
  // False when the user declined the package's contents.
  bool Unpack(const std::string &folder);
  void OpenLoaded(const std::string &folder, bool registerIt);
  bool Guard(const std::function<void()> &work);
  void BrowseFolder();

  TTaskFromServerHost host_;
  net::TRpServer server_;
  net::TServerTaskGroups groups_;
  net::TServerTasks tasks_;
  net::TServerUserInfo unit_;
  QStackedWidget *pages_ = nullptr;
  std::string package_, proposed_, written_;
  bool busy_ = false;
  int result_ = Finished;
};

// Runs the wizard; its result code.
int RunTaskFromServerWizard(TTaskFromServerHost host, QWidget *owner = nullptr);

} // namespace exchange::tasks
