// The publish-to-server wizard "发布任务" over publish_task_wizard.h: the
// pages "server" (address and administrator login), "group" (a group for
// a task new on the server), "taskexist" (the server holds the task),
// "selectBids" (BI sources to tell) and "progress" (packing and sending in
// an embedded progress window). Ends with 1 (finished), 2 (cancelled) or
// 3 (back to the send-task wizard).
#pragma once

#include <QDialog>

#include <map>
#include <memory>
#include <string>

#include "exchange/tasks/publish_task_wizard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace controls {
class TfrmVclProgress2;
}

namespace exchange::tasks {

enum : int { kPublishFinished = 1, kPublishCancelled = 2, kPublishBack = 3 };

class TFormTaskToServer : public QDialog {
public:
  TFormTaskToServer(taskmodel::TTask &task, bool withAnalysis, QWidget *parent = nullptr);
  ~TFormTaskToServer() override;

  TTaskToServer &Core() { return core_; }
  // The page shown: "server", "group", "taskexist", "selectBids", "progress".
  std::string PageName() const;
  bool Busy() const { return busy_; }

  void ServerNext();
  void GroupNext();
  void TaskExistNext();
  void BidsNext();
  void GroupComboChanged();
  void CancelClicked();

  QComboBox *Server_Combo_URL = nullptr;
  QLineEdit *Server_Edit_User = nullptr, *Server_Edit_Pass = nullptr;
  QCheckBox *Server_Check_SavePass = nullptr, *Server_Check_SSL = nullptr;
  QComboBox *Group_Combo_Group = nullptr;
  QPlainTextEdit *Group_Memo_TaskDescription = nullptr;
  QCheckBox *ckNewBIds = nullptr;
  QLabel *TaskCaptionLabel = nullptr, *PublishDateLabel = nullptr, *TaskGroupLabel = nullptr;
  QPlainTextEdit *TaskExist_Memo_TaskDescription = nullptr;
  QCheckBox *ckUpdateBids = nullptr;
  QTreeWidget *bidsLv = nullptr;
  QPushButton *Btnall = nullptr, *BtnUnall = nullptr;
  QLabel *Label7 = nullptr;
  QPushButton *Button3 = nullptr, *BtnCancel = nullptr;
  controls::TfrmVclProgress2 *Progress = nullptr;

protected:
  void reject() override { CancelClicked(); }

private:
  QWidget *AddPage(const std::string &name);
  void ShowPage(const std::string &name);
  void FillBids();
  // Runs a step with the page's controls off; a failure is shown.
  void Guard(QWidget *page, const std::function<void()> &step);
  void PublishNew();
  void PublishUpdate();
  void Published(bool sent);

  TTaskToServer core_;
  QStackedWidget *notebook_ = nullptr;
  std::map<std::string, QWidget *> pages_;
  int lastGroup_ = -1;
  bool busy_ = false;
};

// Runs the wizard on the task; its result code.
int RunTaskToServerWizard(taskmodel::TTask &task, bool withAnalysis, QWidget *owner = nullptr);

} // namespace exchange::tasks
