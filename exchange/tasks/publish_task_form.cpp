/*
 * Runs the wizard dialog that publishes a task to a server: widgets and page order live here,
 * while core_ keeps the found task, the groups and the chosen BI sources. The server page leads to
 * taskexist or group depending on core_.TaskFound, then optionally through selectBids, and
 * publishing shows the progress page. The server step and both publishing calls run synchronously
 * inside Guard, which locks the page and reports exceptions. busy_, raised by the OnPublishing
 * hook, tells CancelClicked whether there is work to abort. The dialog ends with a kPublish...
 * code for its caller.
 */
#include "exchange/tasks/publish_task_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace exchange::tasks {

namespace {

// Pairs with gbk::FromQString on the way back. BidsNext reads captions out of the list that
// FillBids wrote through here, so a change to one direction must be made to the other or the names
// no longer match.
QString PublishText(std::string_view text) {
  return gbk::ToQString(text);
}

QPushButton *PublishButton(const char *caption, QWidget *parent) {
  return new QPushButton(PublishText(caption), parent);
}

// Back and Next at the bottom right of a page.
QHBoxLayout *PublishPageButtons(QPushButton *back, QPushButton *next) {
  // Made without a parent: the page layout takes ownership in addLayout, and the buttons already
  // belong to the page.
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(back);
  row->addWidget(next);
  return row;
}

} // namespace

// Registers the page under the name that ShowPage and PageName use. The stack takes ownership, so
// pages_ holds plain pointers; the first page added becomes the current one.
QWidget *TFormTaskToServer::AddPage(const std::string &name) {
  auto *page = new QWidget;
  notebook_->addWidget(page);
  pages_[name] = page;
  return page;
}

// Builds all the pages up front, then fills the server page from the stored settings. The later
// pages stay empty until ServerNext or FillBids loads them, so they must not be shown before those
// have run.
TFormTaskToServer::TFormTaskToServer(taskmodel::TTask &task, bool withAnalysis, QWidget *parent)
    : QDialog(parent), core_(task, withAnalysis) {
  setWindowTitle(PublishText("发布任务"));
  notebook_ = new QStackedWidget(this);

  // Page "server".
  {
    QWidget *page = AddPage("server");
    Server_Combo_URL = new QComboBox(page);
    Server_Combo_URL->setEditable(true);
    Server_Edit_User = new QLineEdit(page);
    Server_Edit_Pass = new QLineEdit(page);
    Server_Edit_Pass->setEchoMode(QLineEdit::Password);
    Server_Check_SavePass = new QCheckBox(PublishText("记住密码"), page);
    Server_Check_SSL = new QCheckBox(PublishText("使用SSL安全连接"), page);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(PublishText("服务器地址："), page), 0, 0);
    grid->addWidget(Server_Combo_URL, 0, 1);
    grid->addWidget(new QLabel(PublishText("用户名："), page), 1, 0);
    grid->addWidget(Server_Edit_User, 1, 1);
    grid->addWidget(new QLabel(PublishText("密码："), page), 2, 0);
    grid->addWidget(Server_Edit_Pass, 2, 1);
    grid->addWidget(Server_Check_SavePass, 3, 1);
    grid->addWidget(Server_Check_SSL, 4, 1);
    auto *back = PublishButton("< 上一步(&B)", page);
    auto *next = PublishButton("下一步(&N) >", page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(PublishText("请输入服务器地址和管理员的用户名、密码。"), page));
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(PublishPageButtons(back, next));
    // Back on the first page leaves the dialog altogether; the result code lets the caller return
    // to whatever came before.
    connect(back, &QPushButton::clicked, this, [this] { done(kPublishBack); });
    connect(next, &QPushButton::clicked, this, [this] { ServerNext(); });
  }
  // Page "group".
  {
    QWidget *page = AddPage("group");
    Group_Combo_Group = new QComboBox(page);
    Group_Combo_Group->setEditable(true);
    Group_Memo_TaskDescription = new QPlainTextEdit(page);
    ckNewBIds = new QCheckBox(PublishText("同步到Tolvaire服务器"), page);
    auto *back = PublishButton("< 上一步(&B)", page);
    auto *next = PublishButton("下一步(&N) >", page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(PublishText("请选择任务组，或填入新的任务组名："), page));
    layout->addWidget(Group_Combo_Group);
    layout->addWidget(new QLabel(PublishText("任务组说明："), page));
    layout->addWidget(Group_Memo_TaskDescription, 1);
    layout->addWidget(ckNewBIds);
    layout->addLayout(PublishPageButtons(back, next));
    // The combo is editable, so this signal comes for typed characters as well as for picks from
    // the list.
    connect(Group_Combo_Group, &QComboBox::currentTextChanged, this,
            [this] { GroupComboChanged(); });
    // A different server may be entered next, so a choice of BI sources made earlier is dropped
    // before returning.
    connect(back, &QPushButton::clicked, this, [this] {
      core_.ClearChosenBids();
      ShowPage("server");
    });
    connect(next, &QPushButton::clicked, this, [this] { GroupNext(); });
  }
  // Page "taskexist".
  {
    QWidget *page = AddPage("taskexist");
    TaskCaptionLabel = new QLabel(PublishText("任务标题："), page);
    PublishDateLabel = new QLabel(PublishText("发布时间："), page);
    TaskGroupLabel = new QLabel(PublishText("所属任务组："), page);
    TaskExist_Memo_TaskDescription = new QPlainTextEdit(page);
    TaskExist_Memo_TaskDescription->setReadOnly(true);
    ckUpdateBids = new QCheckBox(PublishText("同步到Tolvaire服务器"), page);
    auto *back = PublishButton("< 上一步(&B)", page);
    auto *next = PublishButton("下一步(&N) >", page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(
        new QLabel(PublishText("提示：该任务在服务器上已经存在，请决定是否更新。"), page));
    for (QLabel *label : {TaskCaptionLabel, PublishDateLabel, TaskGroupLabel})
      layout->addWidget(label);
    layout->addWidget(TaskExist_Memo_TaskDescription, 1);
    layout->addWidget(ckUpdateBids);
    layout->addLayout(PublishPageButtons(back, next));
    connect(back, &QPushButton::clicked, this, [this] { ShowPage("server"); });
    connect(next, &QPushButton::clicked, this, [this] { TaskExistNext(); });
  }
  // Page "selectBids".
  {
    QWidget *page = AddPage("selectBids");
    bidsLv = new QTreeWidget(page);
    bidsLv->setColumnCount(2);
    bidsLv->setHeaderLabels({PublishText("BI源"), PublishText("说明")});
    bidsLv->setRootIsDecorated(false);
    Btnall = PublishButton("全选", page);
    BtnUnall = PublishButton("全不选", page);
    auto *back = PublishButton("< 上一步(&B)", page);
    auto *next = PublishButton("下一步(&N) >", page);
    auto *row = new QHBoxLayout;
    row->addWidget(Btnall);
    row->addWidget(BtnUnall);
    row->addStretch();
    row->addWidget(back);
    row->addWidget(next);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(bidsLv, 1);
    layout->addLayout(row);
    // Captures just the form's pointer and is copied into both button handlers, so it may outlive
    // this constructor.
    const auto tickAll = [this](bool tick) {
      for (int i = 0; i < bidsLv->topLevelItemCount(); ++i)
        bidsLv->topLevelItem(i)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    };
    connect(Btnall, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
    connect(BtnUnall, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
    connect(back, &QPushButton::clicked, this, [this] {
      core_.ClearChosenBids();
      ShowPage(core_.TaskFound ? "taskexist" : "server");
    });
    connect(next, &QPushButton::clicked, this, [this] { BidsNext(); });
  }
  // Page "progress".
  {
    QWidget *page = AddPage("progress");
    auto *Panel5 = new QWidget(page);
    Progress = new controls::TfrmVclProgress2(Panel5);
    auto *panelLayout = new QVBoxLayout(Panel5);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(Progress);
    controls::ShowSecondBar(Progress, false);
    Label7 = new QLabel(page);
    Button3 = PublishButton("完成", page);
    auto *row = new QHBoxLayout;
    row->addWidget(Label7);
    row->addStretch();
    row->addWidget(Button3);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Panel5, 1);
    layout->addLayout(row);
    connect(Button3, &QPushButton::clicked, this, [this] { done(kPublishFinished); });
  }

  BtnCancel = PublishButton("取消", this);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BtnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(notebook_, 1);
  layout->addLayout(bottom);
  resize(520, 400);
  connect(BtnCancel, &QPushButton::clicked, this, [this] { CancelClicked(); });
  // The switch to the progress page hangs on this hook rather than on the click, so a publish that
  // stops before the hook runs leaves the user on the page he came from. PublishNew and
  // PublishUpdate lower busy_ again.
  core_.OnPublishing = [this] {
    busy_ = true;
    ShowPage("progress");
  };

  const TPublishServerSettings start = core_.StartSettings();
  for (const std::string &url : core_.UrlHistory())
    Server_Combo_URL->addItem(PublishText(url));
  // The last used address wins even if it is not in the history, since setEditText needs no
  // matching item. Without one the first history entry is taken, and with no history the field
  // stays blank.
  if (!start.url.empty())
    Server_Combo_URL->setEditText(PublishText(start.url));
  else if (Server_Combo_URL->count() > 0)
    Server_Combo_URL->setCurrentIndex(0);
  Server_Edit_User->setText(PublishText(start.user));
  Server_Edit_Pass->setText(PublishText(start.password));
  Server_Check_SavePass->setChecked(start.savePassword);
  Server_Check_SSL->setChecked(start.ssl);
  ShowPage("server");
}

TFormTaskToServer::~TFormTaskToServer() = default;

// Searches the map backwards, from widget to name; empty if the current widget is not registered.
std::string TFormTaskToServer::PageName() const {
  for (const auto &[name, page] : pages_)
    if (page == notebook_->currentWidget())
      return name;
  return {};
}

// An unknown name throws std::out_of_range from at(), where operator[] would add a null page.
void TFormTaskToServer::ShowPage(const std::string &name) {
  notebook_->setCurrentWidget(pages_.at(name));
}

// Runs a step with its page disabled, so that events handled during the step cannot start it a
// second time. The cancel button sits outside the stack and stays usable. The page is held by
// pointer because the step may switch pages: the one disabled here is the one enabled again. An
// exception ends here, so callers learn of a failure through variables the step did not get to
// set.
void TFormTaskToServer::Guard(QWidget *page, const std::function<void()> &step) {
  page->setEnabled(false);
  BtnCancel->setEnabled(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    step();
  } catch (const std::exception &e) {
    // Override cursors stack up, so each exit must pop the one set above; it is done before the
    // message box, which would otherwise show the wait cursor.
    QApplication::restoreOverrideCursor();
    page->setEnabled(true);
    busy_ = false;
    // A cancel is the user's own doing and gets no error box.
    if (!lib::IsCancelException(e))
      controls::ShowError(e.what(), this);
    return;
  }
  QApplication::restoreOverrideCursor();
  page->setEnabled(true);
}

// Hands the entered settings to core_ and picks the next page from the result. A refusal shows its
// message and stays on this page.
void TFormTaskToServer::ServerNext() {
  TPublishServerSettings s;
  s.url = gbk::FromQString(Server_Combo_URL->currentText());
  // Blanks around the user name are dropped; the address and password go on exactly as typed.
  s.user = gbk::FromQString(Server_Edit_User->text().trimmed());
  s.password = gbk::FromQString(Server_Edit_Pass->text());
  s.savePassword = Server_Check_SavePass->isChecked();
  s.ssl = Server_Check_SSL->isChecked();
  Guard(pages_["server"], [&] {
    std::string message;
    if (!core_.ServerNext(s, message)) {
      controls::ShowInfo(message, this);
      return;
    }
    const bool bids = core_.HasBids();
    if (core_.TaskFound) {
      const net::TServerTaskInfo &found = core_.FoundTask;
      TaskGroupLabel->setText(PublishText("所属任务组：" + core_.FoundGroup.caption));
      PublishDateLabel->setText(PublishText("发布时间：" + found.publishDate));
      TaskCaptionLabel->setText(PublishText("任务标题：" + found.caption));
      TaskExist_Memo_TaskDescription->setPlainText(PublishText(core_.FoundGroup.description));
      ckUpdateBids->setVisible(bids);
      // Without BI sources the box is hidden and also unticked, whatever choice was stored, so
      // TaskExistNext takes the direct route.
      ckUpdateBids->setChecked(bids && core_.StoredSelectBids());
      ShowPage("taskexist");
      return;
    }
    ckNewBIds->setVisible(bids);
    ckNewBIds->setChecked(bids && core_.StoredSelectBids());
    // Clearing and filling would emit currentTextChanged, as the first item added to an empty
    // combo becomes current, and GroupComboChanged would run on a half-filled list. The state it
    // keeps is therefore reset by hand below.
    Group_Combo_Group->blockSignals(true);
    Group_Combo_Group->clear();
    for (const net::TServerTaskGroupInfo &group : core_.Groups())
      Group_Combo_Group->addItem(PublishText(group.caption));
    // Undoes the automatic selection of the first group, so the user starts with an empty name.
    Group_Combo_Group->setCurrentIndex(-1);
    Group_Combo_Group->blockSignals(false);
    lastGroup_ = -1;
    Group_Memo_TaskDescription->clear();
    Group_Memo_TaskDescription->setReadOnly(false);
    ShowPage("group");
  });
}

// Keeps the description in step with the group name: a known group shows its own text read-only, a
// new name makes the field writable.
void TFormTaskToServer::GroupComboChanged() {
  const std::string text = gbk::FromQString(Group_Combo_Group->currentText());
  if (const net::TServerTaskGroupInfo *group = core_.GroupOfCaption(text)) {
    // Items were added in the order of core_.Groups(), so this position also indexes that vector.
    lastGroup_ = Group_Combo_Group->findText(Group_Combo_Group->currentText());
    Group_Memo_TaskDescription->setReadOnly(true);
    Group_Memo_TaskDescription->setPlainText(PublishText(group->description));
    return;
  }
  Group_Memo_TaskDescription->setReadOnly(false);
  // Clears only a text that was copied from the last known group. With group 1 picked, typing one
  // more letter gives an unknown name; the memo still equals Groups()[1].description and is
  // emptied. What the user then writes differs from it and survives further changes to the name.
  if (lastGroup_ >= 0 && lastGroup_ < static_cast<int>(core_.Groups().size()) &&
      Group_Memo_TaskDescription->toPlainText() ==
          PublishText(core_.Groups()[static_cast<std::size_t>(lastGroup_)].description))
    Group_Memo_TaskDescription->clear();
}

// Rebuilds the list from core_.BidsText, so ticks not yet stored are lost. Sources are matched
// with the stored ones by caption.
void TFormTaskToServer::FillBids() {
  const std::vector<std::string> stored = core_.StoredBids();
  bidsLv->clear();
  for (const TPublishBidSource &source : ParsePublishBidSources(core_.BidsText)) {
    // Passing the tree as parent both inserts the item and gives the tree ownership.
    auto *item =
        new QTreeWidgetItem(bidsLv, {PublishText(source.caption), PublishText(source.detail)});
    const bool ticked = std::find(stored.begin(), stored.end(), source.caption) != stored.end();
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  }
  ShowPage("selectBids");
}

void TFormTaskToServer::GroupNext() {
  core_.StoreSelectBids(ckNewBIds->isChecked());
  // isHidden reflects the setVisible call in ServerNext, whereas isVisible would also depend on
  // the page and window being shown.
  if (ckNewBIds->isChecked() && !ckNewBIds->isHidden())
    FillBids();
  else
    PublishNew();
}

// The question about updating is put off to BidsNext when sources are to be chosen, so either
// route asks it once.
void TFormTaskToServer::TaskExistNext() {
  core_.StoreSelectBids(ckUpdateBids->isChecked());
  if (ckUpdateBids->isChecked() && !ckUpdateBids->isHidden())
    FillBids();
  else if (controls::AskYesNo("您是否要更新该任务？", this))
    PublishUpdate();
}

// Collects the captions ticked in column 0, the same key FillBids compares. If core_ refuses them,
// its message is shown and the page stays.
void TFormTaskToServer::BidsNext() {
  std::vector<std::string> ticked;
  for (int i = 0; i < bidsLv->topLevelItemCount(); ++i)
    if (bidsLv->topLevelItem(i)->checkState(0) == Qt::Checked)
      ticked.push_back(gbk::FromQString(bidsLv->topLevelItem(i)->text(0)));
  std::string message;
  if (!core_.BidsNext(ticked, message)) {
    controls::ShowInfo(message, this);
    return;
  }
  if (!core_.TaskFound)
    PublishNew();
  else if (controls::AskYesNo("您是否要更新该任务？", this))
    PublishUpdate();
}

// The texts are read before Guard starts, and the current page is fixed before OnPublishing can
// switch to progress.
void TFormTaskToServer::PublishNew() {
  const std::string group = gbk::FromQString(Group_Combo_Group->currentText());
  const std::string description = gbk::FromQString(Group_Memo_TaskDescription->toPlainText());
  std::string message;
  bool sent = false;
  Guard(notebook_->currentWidget(), [&] {
    sent = core_.PublishAsNew(
        group, description,
        [this](const std::string &question) { return controls::AskYesNo(question, this); },
        Progress->MainProgress(), message);
  });
  // Needed after normal returns too, since Guard lowers the flag only on an exception.
  busy_ = false;
  // Shown after Guard, with the cursor restored, and whether or not the task was sent.
  if (!message.empty())
    controls::ShowInfo(message, this);
  Published(sent);
}

// If the step throws, the assignment never happens and sent stays false, so Published does
// nothing.
void TFormTaskToServer::PublishUpdate() {
  bool sent = false;
  Guard(notebook_->currentWidget(), [&] { sent = core_.PublishUpdate(Progress->MainProgress()); });
  busy_ = false;
  Published(sent);
}

void TFormTaskToServer::Published(bool sent) {
  if (!sent)
    return;
  Label7->setText(PublishText("已完成"));
  // Also disarms CancelClicked, which tests this state: a finished publish can no longer be
  // reported as cancelled.
  BtnCancel->setEnabled(false);
}

// While publishing, a click arrives from events handled inside the running step, so that step is
// still on the stack below this call. The flag and Abort ask it to stop; it must unwind into Guard
// before the wizard is really over.
void TFormTaskToServer::CancelClicked() {
  if (!BtnCancel->isEnabled())
    return;
  if (busy_) {
    if (!controls::AskYesNo("正在发布任务，您是否取消？", this))
      return;
    Progress->Cancelled = true;
    Progress->MainProgress()->ProcessMessages();
    Progress->SecondProgress()->ProcessMessages();
    try {
      core_.Server.Abort();
    } catch (...) {
      // The wizard closes whatever aborting says.
    }
  }
  // Sets the result and hides the dialog but does not destroy it, so a step still unwinding can go
  // on using its widgets.
  done(kPublishCancelled);
}

// The form is local, so its widgets and core_ are gone on return; the caller gets just the result
// code.
int RunTaskToServerWizard(taskmodel::TTask &task, bool withAnalysis, QWidget *owner) {
  TFormTaskToServer form(task, withAnalysis, owner);
  return common::widgets::RunDialog(form);
}

} // namespace exchange::tasks
