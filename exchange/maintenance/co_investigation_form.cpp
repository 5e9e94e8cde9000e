/*
 * Runs a three-page wizard that logs in to a server, shows the downloaded enterprise list as a
 * checkable tree and brings the ticked enterprises and the period's data into the open task.
 * LoginNext has to succeed before EnterprisesNext, because it fills serverTask_, logs server_ in
 * and fetches the list behind the tree. EnterprisesNext rereads the ticks, separates accepted from
 * refused codes and passes the accepted ones to DownloadAndLoad. The period in bbq_, taken at
 * construction, ties the download to the final marking. Exceptions from both steps end in the
 * button handlers, which hand them to Failed.
 */
#include "exchange/maintenance/co_investigation_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <set>

#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/access/task_access.h"
// A member of the client is named like Qt's "slots" keyword.
#pragma push_macro("slots")
#undef slots
#include "exchange/net/server_client.h"
#pragma pop_macro("slots")
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"

namespace exchange::maintenance {

namespace {

constexpr int kCodeRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kRecentAddresses = 10;

QString XcQ(std::string_view text) {
  return gbk::ToQString(text);
}

std::string XcS(const QString &text) {
  return gbk::FromQString(text);
}

// Numbering starts at 1, so the combo row n - 1 belongs to key n; the first key is
// "connection.server.url1".
std::string RecentKey(int n) {
  return "connection.server.url" + std::to_string(n);
}

// Restores the controls and the cursor however the step ends.
class TBusyPage {
public:
  // The page is borrowed and must outlive this object. Qt keeps override cursors on a stack, so
  // this call needs exactly one matching restore, which the destructor makes.
  explicit TBusyPage(QWidget *page) : page_(page) {
    page_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyPage() {
    QApplication::restoreOverrideCursor();
    page_->setEnabled(true);
  }

private:
  QWidget *page_;
};

} // namespace

TfrmLoadXCData::TfrmLoadXCData(TLoadWizardHost host, QWidget *parent)
    : TLoadWizard(std::move(host), parent), server_(std::make_unique<net::TRpServer>()),
      serverTask_(std::make_unique<net::TServerTaskInfo>()),
      loadHost_(std::make_unique<TXcLoadDataHost>()) {
  setWindowTitle(XcQ("装入跨省协查企业及数据"));

  auto *login = new QWidget;
  auto *form = new QFormLayout;
  newLogin_Combo_URL = new QComboBox(login);
  newLogin_Combo_URL->setEditable(true);
  newLogin_Edit_ID = new QLineEdit(login);
  newLogin_Edit_Password = new QLineEdit(login);
  newLogin_Edit_Password->setEchoMode(QLineEdit::Password);
  form->addRow(XcQ("服务器地址："), newLogin_Combo_URL);
  form->addRow(XcQ("登录ID："), newLogin_Edit_ID);
  form->addRow(XcQ("密码："), newLogin_Edit_Password);
  newLogin_Check_SSL = new QCheckBox(XcQ("使用SSL安全连接"), login);
  newLogin_Check_SavePass = new QCheckBox(XcQ("记住密码"), login);
  auto *loginPage = new QVBoxLayout(login);
  loginPage->addLayout(form);
  loginPage->addWidget(newLogin_Check_SSL);
  loginPage->addWidget(newLogin_Check_SavePass);
  loginPage->addStretch();
  auto *loginButtons = new QHBoxLayout;
  auto *loginPrev = new QPushButton(XcQ("< 上一步(&B)"), login);
  loginPrev->setEnabled(false);
  auto *loginNext = new QPushButton(XcQ("下一步(&N) >"), login);
  loginButtons->addStretch();
  loginButtons->addWidget(loginPrev);
  loginButtons->addWidget(loginNext);
  loginPage->addLayout(loginButtons);

  auto *list = new QWidget;
  auto *listPage = new QVBoxLayout(list);
  ckTv_xcBbhs = new QTreeWidget(list);
  ckTv_xcBbhs->setHeaderHidden(true);
  ckTv_xcBbhs->setSortingEnabled(true);
  ckTv_xcBbhs->sortByColumn(0, Qt::AscendingOrder);
  listPage->addWidget(ckTv_xcBbhs, 1);
  label_xcCount = new QLabel(list);
  label_selCount = new QLabel(list);
  auto *all = new QPushButton(XcQ("全选"), list);
  auto *none = new QPushButton(XcQ("全不选"), list);
  auto *counts = new QHBoxLayout;
  counts->addWidget(label_xcCount);
  counts->addWidget(label_selCount);
  counts->addStretch();
  counts->addWidget(all);
  counts->addWidget(none);
  listPage->addLayout(counts);
  ckBox_addToCurBbq = new QCheckBox(list);
  ckBox_addToUL = new QCheckBox(XcQ("添加到报表户列表"), list);
  listPage->addWidget(ckBox_addToCurBbq);
  listPage->addWidget(ckBox_addToUL);
  auto *listButtons = new QHBoxLayout;
  auto *listPrev = new QPushButton(XcQ("< 上一步(&B)"), list);
  auto *listNext = new QPushButton(XcQ("下一步(&N) >"), list);
  listButtons->addStretch();
  listButtons->addWidget(listPrev);
  listButtons->addWidget(listNext);
  listPage->addLayout(listButtons);

  // The names given here are the ones ShowPage is called with, so a renamed page needs its
  // ShowPage calls changed too.
  AddPage(login, "newLogin");
  AddPage(list, "addxcbbhs");
  AddPage(progressPage_, "progress");
  progressTitle_->setText(XcQ("读入跨省协查企业数据"));
  Label14->setText(XcQ("正在读入跨省协查企业数据，请等待..."));

  // Exceptions are caught inside the slot because Qt does not support letting them pass through
  // its event loop.
  connect(loginNext, &QPushButton::clicked, this, [this] {
    try {
      LoginNext();
    } catch (const std::exception &e) {
      Failed(e);
    }
  });
  connect(listPrev, &QPushButton::clicked, this, [this] { ShowPage("newLogin"); });
  connect(listNext, &QPushButton::clicked, this, [this] {
    try {
      EnterprisesNext();
    } catch (const std::exception &e) {
      Failed(e);
    }
  });
  connect(all, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { SelectAll(false); });
  // Ticking an item by hand or through its group refreshes the count here. FillTree blocks this
  // signal and counts once at its end.
  connect(ckTv_xcBbhs, &QTreeWidget::itemChanged, this, [this] { CountSelected(); });

  loadHost_->Ask = host_.loadAsk;
  loadHost_->Inform = host_.inform;
  int way = load::kWayFolder;
  bool skip = false;
  loadHost_->QueryWay(way, skip);
  loadHost_->SetTask(host_.task);

  FillLoginPage();
  ShowPage("newLogin");
  if (host_.task) {
    const std::string folder = host_.task->GetTaskObject()->Paths().TaskFolder() + "temp\\";
    fs::ForceDirectories(folder);
    listFile_ = folder + kXcListFile;
    // A list left by an earlier wizard is removed, so that the existence test in LoginNext does
    // not take it for a fresh download.
    fs::DeleteFile(listFile_);
    // The period is read once. The checkbox caption, the download request and the marking use this
    // copy, even if the task's current period changes meanwhile.
    bbq_ = host_.task->GetCurrentBbq();
  }
}

// Defined here rather than in the header because the unique_ptr members need the complete net
// types for deletion, and the header merely declares those types.
TfrmLoadXCData::~TfrmLoadXCData() = default;

// Gives the open task's own settings, or the program options when there is no task. LoginNext
// refuses to go on without a task, so SaveLoginSettings gets the task's map.
common::TStringMap &TfrmLoadXCData::Settings() {
  if (host_.task)
    return host_.task->GetTaskObject()->TaskUseInfo();
  return common::system::GetOptionConfig();
}

void TfrmLoadXCData::FillLoginPage() {
  common::TStringMap &settings = Settings();
  common::TStringMap &options = common::system::GetOptionConfig();
  std::string url = settings.ValueOf("loadxcdata.serverurl");
  std::string ssl = settings.ValueOf("loadxcdata.serverssl");
  // Address and SSL flag are replaced as a pair, so that a flag saved for one address is not
  // combined with another address.
  if (url.empty()) {
    url = options.ValueOf("loadxcdata.serverurl");
    ssl = options.ValueOf("loadxcdata.serverssl");
  }
  for (int n = 1; n <= kRecentAddresses; ++n) {
    // The first empty key ends the list, so the addresses must be stored without gaps.
    const std::string recent = options.ValueOf(RecentKey(n));
    if (recent.empty())
      break;
    newLogin_Combo_URL->addItem(XcQ(recent));
  }
  newLogin_Combo_URL->setEditText(XcQ(url));
  if (url.empty() && newLogin_Combo_URL->count() == kRecentAddresses)
    newLogin_Combo_URL->setCurrentIndex(0);
  newLogin_Check_SSL->setChecked(ssl == "1");
  // Without a saved ID the task's own unit code is offered as the login.
  std::string id = settings.ValueOf("loadxcdata.serveruserid");
  if (id.empty() && host_.task)
    id = host_.task->GetOwnUserId();
  newLogin_Edit_ID->setText(XcQ(id));
  newLogin_Edit_Password->setText(XcQ(settings.ValueOf("loadxcdata.serverpass")));
  newLogin_Check_SavePass->setChecked(settings.ValueOf("loadxcdata.serversavepass") == "true");
}

void TfrmLoadXCData::SaveLoginSettings() {
  const std::string url = XcS(newLogin_Combo_URL->currentText().trimmed());
  // A new address goes to the top, while a known one keeps its row. With ten rows present, a new
  // address makes eleven; the loop below stores rows 1 to 10, and the former last row is not
  // written.
  if (newLogin_Combo_URL->findText(XcQ(url)) < 0)
    newLogin_Combo_URL->insertItem(0, XcQ(url));
  common::TStringMap &options = common::system::GetOptionConfig();
  for (int n = 1; n <= kRecentAddresses && n <= newLogin_Combo_URL->count(); ++n)
    options.SetValue(RecentKey(n), XcS(newLogin_Combo_URL->itemText(n - 1)));
  common::TStringMap &settings = Settings();
  const std::string ssl = newLogin_Check_SSL->isChecked() ? "1" : "0";
  // Address and SSL flag go to both maps, so a task with no saved address can start from the last
  // one used. The ID and password settings below go to the task's map alone.
  for (common::TStringMap *map : {&options, &settings}) {
    map->SetValue("loadxcdata.serverurl", url);
    map->SetValue("loadxcdata.serverssl", ssl);
  }
  const bool save = newLogin_Check_SavePass->isChecked();
  settings.SetValue("loadxcdata.serveruserid", XcS(newLogin_Edit_ID->text().trimmed()));
  // Clearing the box also overwrites a password saved earlier with an empty string.
  settings.SetValue("loadxcdata.serverpass", save ? XcS(newLogin_Edit_Password->text()) : "");
  settings.SetValue("loadxcdata.serversavepass", save ? "true" : "false");
}

// Checks the input, finds the task on the server, logs in and fetches the list, in that order:
// LookupTask receives serverTask_ to fill, and LoginTask needs its id. A missing address or ID
// returns quietly with the focus on that field; later failures throw and leave the login page
// showing.
void TfrmLoadXCData::LoginNext() {
  if (!host_.task)
    throw rtl::Exception("请确信任务已经打开！");
  const std::string url = XcS(newLogin_Combo_URL->currentText().trimmed());
  if (url.empty()) {
    host_.inform("请输入服务器的URL地址！");
    newLogin_Combo_URL->setFocus();
    return;
  }
  const std::string id = XcS(newLogin_Edit_ID->text().trimmed());
  if (id.empty()) {
    host_.inform("请输入单位代码！");
    newLogin_Edit_ID->setFocus();
    return;
  }
  {
    // The guard's block ends before the tree is filled and the page changes. If a step throws,
    // unwinding enables the page and restores the cursor before the handler's Failed runs.
    TBusyPage busy(Notebook->currentWidget());
    server_->SetUrl(url);
    server_->SetSsl(newLogin_Check_SSL->isChecked());
    if (!server_->LookupTask(host_.task->GetTaskGuid(), host_.task->GetStructureHash(), "", false,
                             serverTask_.get()))
      throw rtl::Exception("当前任务在服务器上不存在！");
    if (!server_->LoginTask(serverTask_->id, id, XcS(newLogin_Edit_Password->text()), ""))
      throw rtl::Exception("登录任务失败！");
    if (server_->IsAdmin())
      throw rtl::Exception("您是服务器管理员，不能进行下载数据！");
    // Saved after the login has succeeded, so a mistyped address or password is not remembered.
    SaveLoginSettings();
    // Both boxes are shown ticked and locked. EnterprisesNext adds and marks without consulting
    // them.
    ckBox_addToCurBbq->setChecked(true);
    ckBox_addToUL->setChecked(true);
    ckBox_addToCurBbq->setEnabled(false);
    ckBox_addToUL->setEnabled(false);
    common::TStringMap fields;
    fields.SetValue("taskid", serverTask_->id);
    std::string status, message;
    server_->RequestToFile("client/ksxt.do?act=downloadbbhlist", fields, status, "", listFile_,
                           message);
    // The arrival of the list is judged by the file's presence.
    if (!fs::FileExists(listFile_))
      throw rtl::Exception("跨省协同企业信息文件不存在！");
  }
  FillTree(ParseXcList(common::LoadFileText(listFile_)));
  ShowPage("addxcbbhs");
}

void TfrmLoadXCData::FillTree(const std::vector<TXcEnterprise> &list) {
  // Each inserted or ticked item would otherwise emit itemChanged, and CountSelected would walk
  // the whole tree every time.
  const QSignalBlocker quiet(ckTv_xcBbhs);
  ckTv_xcBbhs->clear();
  std::map<std::string, QTreeWidgetItem *> groups;
  for (const TXcEnterprise &unit : list) {
    // The reference points into the map, so assigning the new item below also records it for later
    // enterprises of the same group. Lines of one group need not be adjacent in the list.
    QTreeWidgetItem *&group = groups[unit.Group];
    if (!group) {
      group = new QTreeWidgetItem(ckTv_xcBbhs, {XcQ(unit.Group)});
      // With ItemIsAutoTristate a group's tick sets its children, and its own state follows
      // theirs. SelectAll relies on this.
      group->setFlags(group->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
      group->setCheckState(0, Qt::Checked);
    }
    auto *item = new QTreeWidgetItem(group, {XcQ(unit.Code + "_" + unit.Name)});
    // The shown text is split nowhere: a code may hold "_" itself.
    item->setData(0, kCodeRole, XcQ(unit.Code));
    item->setData(0, kNameRole, XcQ(unit.Name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
  }
  ckTv_xcBbhs->expandAll();
  total_ = selected_ = static_cast<int>(list.size());
  label_xcCount->setText(XcQ("共" + std::to_string(total_) + "户协查企业"));
  // The task pointer is used without a test; LoginNext, which leads here, has already thrown if it
  // was null.
  ckBox_addToCurBbq->setText(XcQ("添加到" + host_.task->GetBbqCaption(bbq_)));
  CountSelected();
}

// Rebuilds the records from the leaves, in the tree's sorted order rather than the file's. Groups
// are not returned themselves; a partly ticked group contributes its ticked children.
std::vector<TXcEnterprise> TfrmLoadXCData::CheckedEnterprises() const {
  std::vector<TXcEnterprise> chosen;
  for (int g = 0; g < ckTv_xcBbhs->topLevelItemCount(); ++g) {
    QTreeWidgetItem *group = ckTv_xcBbhs->topLevelItem(g);
    for (int i = 0; i < group->childCount(); ++i) {
      QTreeWidgetItem *item = group->child(i);
      if (item->checkState(0) == Qt::Checked)
        chosen.push_back({XcS(item->data(0, kCodeRole).toString()),
                          XcS(item->data(0, kNameRole).toString()), XcS(group->text(0))});
    }
  }
  return chosen;
}

void TfrmLoadXCData::CountSelected() {
  selected_ = static_cast<int>(CheckedEnterprises().size());
  label_selCount->setText(XcQ("已选择" + std::to_string(selected_) + "户"));
}

void TfrmLoadXCData::SelectAll(bool checked) {
  // Setting the groups is enough, as the state passes down to their children.
  for (int g = 0; g < ckTv_xcBbhs->topLevelItemCount(); ++g)
    ckTv_xcBbhs->topLevelItem(g)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  // Refreshes the label even when no tick changed and no signal was sent.
  CountSelected();
}

void TfrmLoadXCData::EnterprisesNext() {
  const std::vector<TXcEnterprise> checked = CheckedEnterprises();
  // With nothing ticked the wizard goes straight to its last page, ready to be completed, and
  // nothing is downloaded or changed in the task.
  if (checked.empty()) {
    Btn_Progress_Complete->setEnabled(true);
    Btn_Cancel->setEnabled(false);
    Label14->setText(XcQ("没有需要导入的协查企业及其数据，点“完成”退出"));
    ShowPage("progress");
    return;
  }
  // Codes from the server enter the task only when they pass the checks
  // a typed code passes.
  std::vector<TXcEnterprise> chosen;
  // Both refusal records are emptied together, so that another pass through this page starts from
  // its own checks.
  refused_.clear();
  loadHost_->RefusedCodes.clear();
  taskmodel::TTask &task = *host_.task->GetTaskObject();
  for (const TXcEnterprise &unit : checked) {
    const std::string problem = XcCodeProblem(task, unit.Code);
    if (problem.empty()) {
      chosen.push_back(unit);
      continue;
    }
    refused_.push_back("\"" + unit.Code + "\"(" + unit.Name + "): " + problem);
    // The download request names a task, a period and a dataset but no enterprises, so the package
    // may contain refused units. The load host turns them away by this set.
    loadHost_->RefusedCodes.insert(unit.Code);
  }
  if (!refused_.empty()) {
    std::string text = "以下协查企业的代码未通过检查，不添加也不装入：";
    for (const std::string &line : refused_)
      text += "\r\n" + line;
    host_.inform(text);
  }
  // The accepted units enter the unit list before the load; their marks in the unit report follow
  // after it.
  AddXcUnitsToList(*host_.task, chosen);
  DownloadAndLoad(chosen);
}

// Fetches the period's package into a temporary file, loads it and marks the chosen units. The
// refused lines are written to the progress details first, so they stay readable beside the load's
// own messages. On both ways out the package is deleted, busy_ is cleared and the buttons change
// from cancel to complete.
void TfrmLoadXCData::DownloadAndLoad(const std::vector<TXcEnterprise> &chosen) {
  const std::string package = common::ChangeFileExt(common::NewTempFileName(".tmp"), ".WDT");
  ShowPage("progress");
  Btn_Progress_Complete->setEnabled(false);
  Btn_Cancel->setEnabled(true);
  busy_ = true;
  lib::IProgress *bar = progress_->MainProgress();
  for (const std::string &line : refused_)
    bar->SetDetail("代码未通过检查：" + line);
  const std::string caption = host_.task->GetBbqCaption(bbq_);
  try {
    common::TStringMap fields;
    fields.SetValue("taskid", serverTask_->id);
    fields.SetValue("bbq", bbq_);
    fields.SetValue("dataset", "main");
    bar->SetMessage("正在从服务器下载 " + caption + " 的数据...");
    bar->SetPosition(0, 0);
    std::string status, message;
    server_->RequestToFile("client/ksxt.do?act=downloaddata", fields, status, "", package, message);
    // A cancel during the request is noticed here, before anything is loaded. It leaves through
    // the catch block like an error, so a partial package is deleted too.
    if (progress_->Cancelled)
      throw rtl::ECancelException();
    bar->SetMessage("正在装入 " + caption + " 的数据...");
    if (!fs::FileExists(package))
      throw rtl::Exception("任务数据包文件不存在！");
    if (loadHost_->LoadPackageFile(progress_->MainProgress(), package))
      bar->SetDetail("成功装入 " + caption + " 的数据");
    fs::DeleteFile(package);
    bar->SetMessage("装入数据完成。");
    // Marking stays inside the try block, so a failure here also resets the buttons and busy_.
    MarkXcUnits(*host_.task, bbq_, chosen);
  } catch (...) {
    fs::DeleteFile(package);
    Btn_Progress_Complete->setEnabled(true);
    Btn_Cancel->setEnabled(false);
    busy_ = false;
    // Rethrown so that the button handler can report it through Failed.
    throw;
  }
  Btn_Progress_Complete->setEnabled(true);
  Btn_Cancel->setEnabled(false);
  busy_ = false;
}

// Aborts the server request in progress. Standard exceptions from Abort are swallowed, so that a
// cancel does not raise an error of its own; DownloadAndLoad then sees the Cancelled flag.
void TfrmLoadXCData::StopRunning() {
  try {
    server_->Abort();
  } catch (const std::exception &) {
  }
}

void RunLoadXcData(TLoadWizardHost host, QWidget *owner) {
  // The form is a local object and is destroyed as soon as RunDialog returns.
  TfrmLoadXCData form(std::move(host), owner);
  common::widgets::RunDialog(form);
}

} // namespace exchange::maintenance
