/*
 * Leads the user through fetching a task from a server: address, group and login, task list, save
 * folder, then progress. Next runs the current page's step under Guard, which reports exceptions
 * and restores the controls. Data gathered on one page serves later ones: groups_ feeds the login,
 * unit_ the registration, tasks_ the download, and package_ names the temporary file that Unpack
 * reads. A task already installed skips the save page and is unpacked over its old folder. busy_
 * marks a running download or unpacking, during which Cancel asks first.
 */
#include "exchange/tasks/download_task_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/system/secret_store.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/net/server_connections.h"
#include "exchange/tasks/task_pickers.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task_registration.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::tasks {

namespace {

QString Qs(const std::string &text) {
  return gbk::ToQString(text);
}

std::string Str(const QString &text) {
  return rtl::Trim(gbk::FromQString(text));
}

constexpr const char *kServerPasswordKey = "loadtask.server.pass";

} // namespace

// Keeps one task per guid, the one with the greatest publishDate; on equal dates the first listed
// stays. A newer entry takes over the older one's place, so the order follows where each guid
// first appeared.
net::TServerTasks NewestServerTasks(const net::TServerTasks &tasks) {
  net::TServerTasks newest;
  for (const net::TServerTaskInfo &task : tasks) {
    if (task.outofdate)
      continue;
    auto same = std::find_if(newest.begin(), newest.end(),
                             [&](const net::TServerTaskInfo &t) { return t.guid == task.guid; });
    if (same == newest.end())
      newest.push_back(task);
    else if (task.publishDate > same->publishDate)
      *same = task;
  }
  return newest;
}

// The caption is passed off as a package's own folder name, so the proposal follows the same rules
// as for a task package read from a file.
std::string ServerTaskFolderName(const std::string &caption) {
  TTaskPackageHeader header;
  header.taskdir = common::RemoveInvalidFileNameChars(caption) + ".QRP";
  return ProposedTaskFolderName(header);
}

// Loads both files before changing the unit fields, so the other values TRegisterInfo holds are
// written back as read. The folder must end in a backslash, because the file names are simply
// appended.
void RegisterServerUnit(const std::string &folder, const net::TServerUserInfo &unit) {
  taskmodel::TRegisterInfo info;
  info.LoadFromFiles(folder + "task.ini", folder + "Userinfo.ini");
  info.UserId = unit.Slot(1);
  info.UserName = unit.Slot(2);
  info.UpId = unit.Slot(4);
  // Slot 3 decides the register type: "0" gives 1, and anything else, an empty slot included,
  // gives 0.
  info.RegisterType = unit.Slot(3) == "0" ? 1 : 0;
  info.SaveToFiles(folder + "task.ini", folder + "Userinfo.ini");
}

TFormTaskFromServer::TFormTaskFromServer(TTaskFromServerHost host, QWidget *parent)
    : QDialog(parent), host_(std::move(host)) {
  setWindowTitle(Qs("装入任务"));
  pages_ = new QStackedWidget(this);

  auto *server = new QWidget(pages_);
  auto *serverForm = new QFormLayout(server);
  Server_Combo_URL = new QComboBox(server);
  Server_Combo_URL->setEditable(true);
  Server_Check_SSL = new QCheckBox(Qs("使用SSL安全连接"), server);
  serverForm->addRow(Qs("服务器的 URL 地址"), Server_Combo_URL);
  serverForm->addRow(QString(), Server_Check_SSL);

  auto *group = new QWidget(pages_);
  auto *groupForm = new QFormLayout(group);
  nrgroup_Combo_Group = new QComboBox(group);
  nrgroup_Edit_User = new QLineEdit(group);
  nrgroup_Edit_Pass = new QLineEdit(group);
  nrgroup_Edit_Pass->setEchoMode(QLineEdit::Password);
  nrgroup_Check_SavePass = new QCheckBox(Qs("记住密码"), group);
  groupForm->addRow(Qs("任务组"), nrgroup_Combo_Group);
  groupForm->addRow(Qs("用户名"), nrgroup_Edit_User);
  groupForm->addRow(Qs("密码"), nrgroup_Edit_Pass);
  groupForm->addRow(QString(), nrgroup_Check_SavePass);

  auto *task = new QWidget(pages_);
  nrtask_ListView_Task = new QTreeWidget(task);
  nrtask_ListView_Task->setRootIsDecorated(false);
  nrtask_ListView_Task->setHeaderLabels(
      {Qs("任务"), Qs("发布日期"), Qs("编号"), Qs("GUID"), Qs("版本")});
  nrtask_ListView_Task->header()->resizeSection(0, 180);
  (new QVBoxLayout(task))->addWidget(nrtask_ListView_Task);

  auto *save = new QWidget(pages_);
  auto *saveLayout = new QVBoxLayout(save);
  saveLayout->addWidget(new QLabel(Qs("任务的保存位置"), save));
  auto *line = new QHBoxLayout;
  savefile_Edit_dir = new QLineEdit(save);
  auto *browse = new QPushButton(Qs("浏览..."), save);
  line->addWidget(savefile_Edit_dir);
  line->addWidget(browse);
  saveLayout->addLayout(line);
  saveLayout->addStretch();

  auto *progress = new QWidget(pages_);
  Progress = new controls::TfrmVclProgress2(progress);
  (new QVBoxLayout(progress))->addWidget(Progress);

  // Goto and CurrentPage use the stack's index as the page number, so this order has to match the
  // values of the pg constants.
  for (QWidget *page : {server, group, task, save, progress})
    pages_->addWidget(page);
  BtnBack = new QPushButton(Qs("< 上一步"), this);
  BtnNext = new QPushButton(Qs("下一步 >"), this);
  BtnFinish = new QPushButton(Qs("完成"), this);
  BtnCancel = new QPushButton(Qs("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton *b : {BtnBack, BtnNext, BtnFinish, BtnCancel})
    buttons->addWidget(b);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);
  resize(520, 380);
  connect(browse, &QPushButton::clicked, this, [this] { BrowseFolder(); });
  connect(BtnBack, &QPushButton::clicked, this, [this] { Back(); });
  connect(BtnNext, &QPushButton::clicked, this, [this] { Next(); });
  // Finish does no work of its own: it shows only on the progress page and closes the wizard, for
  // instance when the unpacked task could not be opened.
  connect(BtnFinish, &QPushButton::clicked, this, [this] {
    result_ = Finished;
    accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { CancelClicked(); });
  // Sends Escape through the Cancel button, so that it too asks before stopping a running
  // download; the dialog's own handling of the key would close it at once.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, BtnCancel,
          &QPushButton::click);

  common::TStringMap &o = *host_.options;
  std::string url = o.ValueOf("loadtask.server.url");
  for (const std::string &recent : net::ServerUrlHistory(o))
    Server_Combo_URL->addItem(Qs(recent));
  // With no address stored from last time, the first entry of the history is offered.
  if (url.empty() && Server_Combo_URL->count() > 0)
    url = Str(Server_Combo_URL->itemText(0));
  Server_Combo_URL->setEditText(Qs(url));
  Server_Check_SSL->setChecked(o.BoolValueOf("loadtask.server.ssl", false));
  std::string user = o.ValueOf("loadtask.server.user");
  if (user.empty() && host_.openTaskUnitCode)
    user = host_.openTaskUnitCode();
  nrgroup_Edit_User->setText(Qs(user));
  nrgroup_Check_SavePass->setChecked(o.BoolValueOf("loadtask.server.savepass", false));
  // The password lives in the secret store; an older clear copy moves there.
  const std::string saved = common::system::MigrateSecret(o, kServerPasswordKey);
  if (nrgroup_Check_SavePass->isChecked())
    nrgroup_Edit_Pass->setText(Qs(saved));
  Goto(pgServer);
}

// package_ is empty until a download begins; from then on the temporary file belongs to the wizard
// and goes with it, whichever way it closes.
TFormTaskFromServer::~TFormTaskFromServer() {
  if (!package_.empty())
    fs::DeleteFile(package_);
}

int TFormTaskFromServer::CurrentPage() const {
  return pages_->currentIndex();
}

// The progress page hides Back and Next, so the user can't change pages while a download or
// unpacking runs; Cancel stays visible on every page.
void TFormTaskFromServer::Goto(int page) {
  pages_->setCurrentIndex(page);
  const bool progress = page == pgProgress;
  BtnBack->setVisible(!progress);
  BtnNext->setVisible(!progress);
  BtnFinish->setVisible(progress);
}

bool TFormTaskFromServer::Guard(const std::function<void()> &work) {
  // The page is disabled while the server is asked, and enabled again
  // whichever page the work ends on.
  QWidget *page = pages_->currentWidget();
  page->setEnabled(false);
  try {
    work();
  } catch (const std::exception &e) {
    // The work may have thrown midway through a download or unpacking, after setting busy_ and
    // disabling Finish, so both are put back here. The page shown is left as it is: a failed
    // download stays on the progress page with Finish and Cancel.
    busy_ = false;
    BtnFinish->setEnabled(true);
    page->setEnabled(true);
    if (host_.error)
      host_.error(e.what());
    return false;
  }
  page->setEnabled(true);
  return true;
}

void TFormTaskFromServer::Next() {
  switch (CurrentPage()) {
  case pgServer:
    NextServer();
    break;
  case pgGroup:
    NextGroup();
    break;
  case pgTask:
    NextTask();
    break;
  case pgSaveFile:
    NextSaveFile();
    break;
  default:
    break;
  }
}

void TFormTaskFromServer::Back() {
  switch (CurrentPage()) {
  case pgServer:
    // Both this and Cancel reject the dialog; the result code is what tells the caller to go back
    // to the step before the wizard.
    result_ = BackToWays;
    done(QDialog::Rejected);
    break;
  case pgGroup:
    Goto(pgServer);
    break;
  case pgTask:
    Goto(pgGroup);
    break;
  case pgSaveFile:
    Goto(pgTask);
    break;
  default:
    break;
  }
}

void TFormTaskFromServer::NextServer() {
  const std::string url = Str(Server_Combo_URL->currentText());
  if (url.empty()) {
    host_.inform("服务器的 URL 地址不能为空！");
    Server_Combo_URL->setFocus();
    return;
  }
  Guard([&] {
    server_.SetUrl(url);
    server_.SetSsl(Server_Check_SSL->isChecked());
    groups_ = server_.GetTaskGroups(true, false);
    nrgroup_Combo_Group->clear();
    common::TStringMap &o = *host_.options;
    int chosen = 0;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
      nrgroup_Combo_Group->addItem(Qs(groups_[i].caption));
      if (groups_[i].caption == o.ValueOf("loadtask.server.group"))
        chosen = static_cast<int>(i);
    }
    // With no groups the index is -1, which NextGroup takes as nothing chosen.
    nrgroup_Combo_Group->setCurrentIndex(groups_.empty() ? -1 : chosen);
    // Stored only once the server has answered: an address whose request throws is not remembered,
    // while one that answers with no groups is.
    o.SetValue("loadtask.server.url", url);
    o.SetBoolValue("loadtask.server.ssl", Server_Check_SSL->isChecked());
    net::RememberServerUrl(o, url);
    if (groups_.empty())
      throw rtl::Exception("服务器上没有任务组！");
    Goto(pgGroup);
  });
}

void TFormTaskFromServer::NextGroup() {
  const std::string user = Str(nrgroup_Edit_User->text());
  if (user.empty()) {
    host_.inform("用户名不能为空！");
    return;
  }
  const int index = nrgroup_Combo_Group->currentIndex();
  if (index < 0)
    return;
  Guard([&] {
    // Read without Str, which would trim spaces that belong to the password.
    const std::string password = gbk::FromQString(nrgroup_Edit_Pass->text());
    // Returning leaves only the lambda: Guard enables the page again and the user can correct the
    // login.
    if (!server_.LoginGroup(groups_[static_cast<std::size_t>(index)].name, user, password, ""))
      return;
    // Cleared so that nothing from an earlier login reaches RegisterServerUnit. An administrator
    // or user login fills slots 1 and 3 from the connection; for other logins ListUsers is given
    // the unit to fill.
    unit_ = {};
    if (server_.IsAdmin() || server_.IsUser()) {
      unit_.Slot(1) = server_.CurUnitId;
      unit_.Slot(3) = server_.CurUnitType;
    } else {
      server_.ListUsers(user, server_.LoginKind, unit_);
    }
    common::TStringMap &o = *host_.options;
    o.SetValue("loadtask.server.user", user);
    // The caption is stored, not the group's name, because NextServer compares captions to select
    // the group again.
    o.SetValue("loadtask.server.group", gbk::FromQString(nrgroup_Combo_Group->currentText()));
    o.SetBoolValue("loadtask.server.savepass", nrgroup_Check_SavePass->isChecked());
    common::system::WriteSecret(kServerPasswordKey,
                                nrgroup_Check_SavePass->isChecked() ? password : "");
    tasks_ = NewestServerTasks(server_.ListTasks(groups_[static_cast<std::size_t>(index)].name, "",
                                                 true, ServerTaskClientKind));
    nrtask_ListView_Task->clear();
    // The rows must stay in the order of tasks_: NextTask uses the selected row's index to pick
    // the task, so sorting the view would fetch the wrong one.
    for (const net::TServerTaskInfo &t : tasks_)
      nrtask_ListView_Task->addTopLevelItem(new QTreeWidgetItem(
          {Qs(t.caption), Qs(t.publishDate), Qs(t.id), Qs(t.guid), Qs(t.majorVersion)}));
    if (!tasks_.empty()) {
      nrtask_ListView_Task->setCurrentItem(nrtask_ListView_Task->topLevelItem(0));
      nrtask_ListView_Task->setFocus();
    }
    Goto(pgTask);
  });
}

void TFormTaskFromServer::NextTask() {
  Guard([&] {
    if (tasks_.empty())
      throw rtl::Exception("任务组\"" + gbk::FromQString(nrgroup_Combo_Group->currentText()) +
                           "\"中没有任务！");
    const int index =
        nrtask_ListView_Task->indexOfTopLevelItem(nrtask_ListView_Task->currentItem());
    if (index < 0)
      throw rtl::Exception("请选择您要装入的任务！");
    const net::TServerTaskInfo &task = tasks_[static_cast<std::size_t>(index)];
    // Comes after the selection checks, so a click with nothing chosen leaves the open task alone.
    // A later failure or refusal does not reopen it.
    if (host_.closeOpenTask)
      host_.closeOpenTask();
    Goto(pgProgress);
    busy_ = true;
    BtnFinish->setEnabled(false);
    BtnCancel->setEnabled(true);
    // A second pass, after going back from the save page, would otherwise lose track of the first
    // download's file.
    if (!package_.empty())
      fs::DeleteFile(package_);
    package_ = fs::MakeTempFile("task", ".QSK");
    lib::IProgress *sink = Progress->MainProgress();
    sink->SetMessage("正在从服务器下载任务...");
    sink->SetPosition(0, 0);
    server_.Progress = sink;
    server_.DownloadTask(task.id, package_, ServerTaskClientKind, ServerNestedPackage);
    sink->SetPosition(sink->GetMax(0), 0);
    sink->SetDetail("下载完毕！");
    busy_ = false;
    BtnFinish->setEnabled(true);

    const TTaskPackageHeader header = ReadTaskSendPackageHeaderFile(package_);
    units::TTaskEntry installed;
    // The registry is read afresh before the search, which goes by the guid and major version in
    // the downloaded package, not by those in the server's list.
    host_.registry->Reload();
    if (host_.registry->FindTask(header.guid, header.majorVersion, installed)) {
      if (!host_.ask("本地存在相同的活动任务，是否覆盖本地任务？\r\n注意：在您决定覆盖前，请先备份"
                     "任务！")) {
        // The page Guard disabled is the task page, so it is usable again once this returns.
        Goto(pgTask);
        return;
      }
      const std::string folder =
          common::IncludeTrailingBackslash(common::ExtractFilePath(installed.FileName));
      // False skips RegisterServerUnit: for a task that was already installed the server's unit is
      // not written into its files.
      if (Unpack(folder))
        OpenLoaded(folder, false);
      return;
    }
    proposed_ = ServerTaskFolderName(task.caption);
    std::string parent = host_.defaultTaskFolder;
    if (parent.empty())
      parent = common::system::GetDesktopDir();
    // Removing and then adding the backslash leaves exactly one: "D:\work" and "D:\work\" both
    // lead to "D:\work\" plus the proposed name.
    savefile_Edit_dir->setText(
        Qs(common::IncludeTrailingBackslash(common::ExcludeTrailingBackslash(parent)) + proposed_));
    Goto(pgSaveFile);
  });
}

void TFormTaskFromServer::NextSaveFile() {
  std::string path = common::ExcludeTrailingBackslash(Str(savefile_Edit_dir->text()));
  if (path.empty()) {
    host_.inform("请选择或输入任务的保存位置！");
    return;
  }
  // The trailing backslash is already gone, so the extension lands on the folder's name:
  // "D:\work\a\" becomes "D:\work\a.QRP".
  path = common::ChangeFileExt(path, ".QRP");
  Guard([&] {
    // Tested after the extension is set, on the folder that will really be written. Overwriting is
    // possible only through NextTask, which asks first.
    if (fs::DirectoryExists(path))
      throw rtl::Exception("任务：" + fs::ShownPath(path) + "\r\n已经存在，不能覆盖！");
    const std::string folder = common::IncludeTrailingBackslash(path);
    if (Unpack(folder))
      OpenLoaded(folder, true);
  });
}

// Must run under Guard, which clears busy_ and enables Finish if the extraction throws. On true
// the progress page stays up for OpenLoaded; on false the wizard is back at the task list.
bool TFormTaskFromServer::Unpack(const std::string &folder) {
  Goto(pgProgress);
  lib::IProgress *sink = Progress->MainProgress();
  sink->SetPosition(0, 0);
  sink->SetMessage("正在解压缩任务包...");
  busy_ = true;
  BtnFinish->setEnabled(false);
  TTaskPackageExtractOptions options;
  options.sender = server_.Url();
  options.confirm = host_.confirm;
  const bool unpacked = ExtractTaskPackageFile(package_, sink, folder, options);
  busy_ = false;
  BtnFinish->setEnabled(true);
  if (!unpacked) {
    // Declined after seeing the contents: nothing was written.
    Goto(pgTask);
    return false;
  }
  sink->SetDetail(sink->IsCancelled() ? "任务装入终止！" : "解压缩完毕！");
  written_ = folder;
  return true;
}

void TFormTaskFromServer::OpenLoaded(const std::string &folder, bool registerIt) {
  // The unit is written before the task is opened, so that opening finds it in the files.
  if (registerIt)
    RegisterServerUnit(folder, unit_);
  // Without a hook, or when opening fails, the wizard stays on the progress page and the user
  // leaves by Finish or Cancel.
  if (!host_.openTask || !host_.openTask(folder + "TASK.PRJ", registerIt))
    return;
  result_ = Finished;
  done(QDialog::Accepted);
}

void TFormTaskFromServer::CancelClicked() {
  // While busy_ is set, NextTask or Unpack is still on the call stack beneath this click, so the
  // running work is told to stop before the dialog closes.
  if (busy_) {
    if (!host_.ask("正在装入任务，是否取消？"))
      return;
    Progress->Cancelled = true;
    try {
      server_.Abort();
    } catch (const std::exception &) {
      // The wizard closes whatever aborting says.
    }
  }
  result_ = Cancelled;
  done(QDialog::Rejected);
}

void TFormTaskFromServer::BrowseFolder() {
  // A folder name the user typed is kept when another place is picked; the proposed name serves
  // only when the box gives none.
  const std::string name = common::ExtractFileName(Str(savefile_Edit_dir->text()));
  const std::string folder =
      PickSaveTaskFolderEx(this, host_.defaultTaskFolder, name.empty() ? proposed_ : name,
                           "保存任务", true, false, true);
  if (!folder.empty())
    savefile_Edit_dir->setText(Qs(folder));
}

// The result code is returned instead of the dialog's, which can't tell going back from
// cancelling.
int RunTaskFromServerWizard(TTaskFromServerHost host, QWidget *owner) {
  TFormTaskFromServer form(std::move(host), owner);
  common::widgets::RunDialog(form);
  return form.ResultCode();
}

} // namespace exchange::tasks
