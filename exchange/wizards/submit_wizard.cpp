/*
 * Runs a page-by-page dialog that gathers scope, way, periods and destination, then carries out
 * the submit or export on a progress page. The widgets only collect and show values: each Next
 * handler passes its page's input to core_, which accepts it or throws, and then shows the
 * following page. Next handlers run through Step, which copies the overwrite tick into core_ and
 * turns exceptions into messages. Core text is GBK and widget text is QString, so strings are
 * converted at that border. Startup must be called before the dialog is run, since it fills the
 * pages and may skip some of them.
 */
#include "exchange/wizards/submit_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "common/files/folder_tree.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/transports/ftp_folder_dialog.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "units/registry/work_folders.h"

namespace exchange::wizards {

namespace {

// Captions go through here even when they are literals in this source, because the Chinese text is
// GBK bytes; only plain ASCII strings use QStringLiteral directly.
QString SubmitText(const std::string &gbkText) {
  return gbk::ToQString(gbkText);
}
// The reverse of SubmitText, so that what was typed reaches the core as GBK.
std::string SubmitValue(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

} // namespace

// Order matters here: the core needs its question callbacks at construction, BuildPages must
// create progress_ and the labels before they are wired up, and ShowPage comes last because it
// asks core_ about the overwrite box.
TUpLoadDataWzd::TUpLoadDataWzd(taskmodel::TTask &task, TSubmitEnvironment environment,
                               bool exportMode, QWidget *parent)
    : QDialog(parent) {
  TSubmitQuestions questions;
  // The core asks its questions through these callbacks and so needs no widgets of its own. The
  // result is the 1-based number of the button pressed, or 0 when none of the three was.
  questions.AskWithButtons = [this](const std::string &text,
                                    const std::vector<std::string> &buttons, bool &dontAsk) {
    std::string captions;
    // Captions travel as one string with a line break between them: {"A", "B"} becomes "A\r\nB",
    // with no break before the first.
    for (const std::string &button : buttons)
      captions += (captions.empty() ? "" : "\r\n") + button;
    // The answer is a set of bits, one for the check box and one per button, so it is tested with
    // & and not compared. The check box is read first and reported even when no button bit is set.
    const int answer = controls::AskWithButtons(text, "请确定", "以后不再询问", captions, this);
    dontAsk = (answer & controls::kAskCheck1) != 0;
    if (answer & controls::kAskButton1)
      return 1;
    if (answer & controls::kAskButton2)
      return 2;
    if (answer & controls::kAskButton3)
      return 3;
    return 0;
  };
  questions.AskYesNo = [this](const std::string &text, const std::string &caption) {
    return common::widgets::ShowMessageBox(text, caption, lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           this) == lib::IDYES;
  };
  // Yes gives 1 and No gives 2; Cancel or any other result gives 0, the same "no choice" value
  // that AskWithButtons uses.
  questions.AskYesNoCancel = [this](const std::string &text) {
    const int answer = common::widgets::ShowMessageBox(
        text, "请确定", lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION | lib::MB_TOPMOST, this);
    return answer == lib::IDYES ? 1 : answer == lib::IDNO ? 2 : 0;
  };
  core_ = std::make_unique<TSubmitWizardCore>(task, std::move(environment), std::move(questions),
                                              exportMode);
  setWindowTitle(SubmitText("上报数据"));
  BuildPages();
  core_->Progress = progress_->MainProgress();
  core_->OnStatus = [this](const std::string &text) { Label14->setText(SubmitText(text)); };
  const std::string verb = core_->Verb();
  Label36->setText(SubmitText("请选择所需要" + verb + "的报表期"));
  Label10->setText(SubmitText(verb + "数据"));
  Label14->setText(SubmitText("正在" + verb + "数据，请等待..."));
  ShowPage("first");
}

TUpLoadDataWzd::~TUpLoadDataWzd() = default;

// Builds the shared frame of a page (banner, body, button row) and returns the body without a
// layout, which the caller must install. The three maps are keyed by the lower-cased name, so
// "ServerURL" and "serverurl" find the same page. A null next makes a page with no Next button and
// stores nullptr for it.
QWidget *TUpLoadDataWzd::AddPage(const std::string &name, const char *title, const char *subtitle,
                                 void (TUpLoadDataWzd::*next)()) {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  auto *banner = new QLabel(SubmitText(std::string("<b>") + title + "</b><br>" + subtitle));
  banner->setObjectName(QStringLiteral("banner"));
  // An empty title hides the banner, as on the progress page.
  banner->setVisible(*title != '\0');
  layout->addWidget(banner);
  auto *body = new QWidget;
  body->setObjectName(QStringLiteral("body"));
  layout->addWidget(body, 1);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *prev = new QPushButton(SubmitText("< 上一步(&B)"));
  row->addWidget(prev);
  QPushButton *nextButton = nullptr;
  if (next) {
    nextButton = new QPushButton(SubmitText("下一步(&N) >"));
    nextButton->setDefault(true);
    row->addWidget(nextButton);
    connect(nextButton, &QPushButton::clicked, this, [this, next] { (this->*next)(); });
  }
  layout->addLayout(row);
  connect(prev, &QPushButton::clicked, this, [this] { Back(); });
  buttonRows_[gbk::LowerCase(name)] = row;
  // addWidget returns the index in the stack, which ShowPage and CurrentPage use to get from name
  // to page and back.
  pages_[gbk::LowerCase(name)] = notebook_->addWidget(page);
  buttons_[gbk::LowerCase(name)] = {prev, nextButton};
  return body;
}

// Creates every page once; later steps only fill and show them. PrevButton may be dereferenced for
// a page only after its AddPage call, because that call registers the buttons.
void TUpLoadDataWzd::BuildPages() {
  auto *main = new QVBoxLayout(this);
  notebook_ = new QStackedWidget;
  main->addWidget(notebook_, 1);
  // Stands outside the stack, so a single box serves all pages that show it. The caption is a
  // placeholder that UpdateOverwriteAll replaces before showing the box.
  Check_OverwriteAll = new QCheckBox(SubmitText("上级接收数据时替换XXX的XX月的全部数据"));
  Check_OverwriteAll->hide();
  main->addWidget(Check_OverwriteAll);
  // Cancel stands beside the shown page's own buttons (ShowPage).
  Btn_Cancel = new QPushButton(SubmitText("取消(&C)"), this);
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { CancelClicked(); });

  // Radio buttons with the same parent exclude one another in Qt, so putting one list in one body
  // is enough to make it a single choice. The layout is returned so that the caller can add a
  // stretch below.
  auto radios = [](QWidget *body,
                   std::initializer_list<std::pair<QRadioButton **, const char *>> list) {
    // The cast holds only while a body passed in has either no layout or a QVBoxLayout.
    auto *layout =
        body->layout() ? static_cast<QVBoxLayout *>(body->layout()) : new QVBoxLayout(body);
    for (auto [target, caption] : list) {
      *target = new QRadioButton(SubmitText(caption));
      layout->addWidget(*target);
    }
    return layout;
  };
  QWidget *body =
      AddPage("first", "上报单位", "您要上报哪些单位的报表？", &TUpLoadDataWzd::FirstNext);
  radios(body, {{&first_Radio_Self, "本级单位（作为基层单位上报）"},
                {&first_Radio_SelfAndChildren, "本级及直接下级单位（下级单位作为基层单位上报）"},
                {&first_Radio_All, "所有单位的报表"},
                {&first_Radio_Selected, "已选择的单位的报表"}})
      ->addStretch(1);
  // Nothing comes before the first page.
  PrevButton("first")->setEnabled(false);

  body = AddPage("way", "上报方式", "请选择上报数据包的方式", &TUpLoadDataWzd::WayNext);
  radios(body, {{&way_Radio_File, "磁盘文件"},
                {&way_Radio_FTP, "FTP服务器"},
                {&way_Radio_EMail, "E-Mail信箱"},
                {&way_Radio_Sombrin, "Cad@wick报表服务器"}})
      ->addStretch(1);

  body = AddPage("selectbbq", "选择报表期", "", &TUpLoadDataWzd::PeriodsNext);
  {
    auto *layout = new QVBoxLayout(body);
    Label36 = new QLabel;
    layout->addWidget(Label36);
    ListView_selectbbq = new QListWidget;
    layout->addWidget(ListView_selectbbq, 1);
    auto *row = new QHBoxLayout;
    auto *all = new QPushButton(SubmitText("全选"));
    auto *none = new QPushButton(SubmitText("全不选"));
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch(1);
    layout->addLayout(row);
    // Captures only this, so the copies held by the two button connections stay valid after
    // BuildPages returns.
    auto checkAll = [this](bool on) {
      for (int i = 0; i < ListView_selectbbq->count(); ++i)
        ListView_selectbbq->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(all, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
    connect(none, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
  }

  // Adds the binary/text pair used by the file, FTP and mail pages. Text starts checked, until the
  // page's Show method applies the format the core gives.
  auto formats = [](QFormLayout *form, QRadioButton **binary, QRadioButton **text) {
    *binary = new QRadioButton(SubmitText("数据包格式为二进制格式"));
    *text = new QRadioButton(SubmitText("数据包格式为纯文本格式"));
    (*text)->setChecked(true);
    form->addRow(*binary);
    form->addRow(*text);
  };
  body = AddPage("filepath", "存放数据包", "请选择数据包的存放位置", &TUpLoadDataWzd::FolderNext);
  {
    auto *form = new QFormLayout(body);
    FilePath_Edit = new QLineEdit;
    auto *row = new QHBoxLayout;
    row->addWidget(FilePath_Edit, 1);
    auto *browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("FilePath_Browse"));
    row->addWidget(browse);
    form->addRow(SubmitText("数据包的存放路径："), row);
    connect(browse, &QPushButton::clicked, this, [this] { BrowseFolder(); });
    formats(form, &RadioButton5, &RadioButton6);
  }
  body = AddPage("ftp", "参数设置", "请设置FTP服务器参数", &TUpLoadDataWzd::FtpNext);
  {
    auto *form = new QFormLayout(body);
    FTP_AddrEdit = new QLineEdit;
    FTP_PortEdit = new QLineEdit(QStringLiteral("21"));
    FTP_UserEdit = new QLineEdit;
    FTP_MaskEdit = new QLineEdit;
    FTP_MaskEdit->setEchoMode(QLineEdit::Password);
    FTP_SavePwd = new QCheckBox(SubmitText("记住密码"));
    FTP_SavePwd->setChecked(true);
    form->addRow(SubmitText("FTP服务器地址："), FTP_AddrEdit);
    form->addRow(SubmitText("FTP服务器端口："), FTP_PortEdit);
    form->addRow(SubmitText("用户名："), FTP_UserEdit);
    form->addRow(SubmitText("密  码："), FTP_MaskEdit);
    form->addRow(FTP_SavePwd);
  }
  body = AddPage("ftppath", "存放数据包", "请选择数据包的存放位置", &TUpLoadDataWzd::FtpPathNext);
  {
    auto *form = new QFormLayout(body);
    SelFTPDir_DirEdit = new QLineEdit;
    SelFTPDir_DirEdit->setReadOnly(true);
    SelFTPDir_Btn_Browse = new QPushButton(SubmitText("浏览..."));
    SelFTPDir_Btn_Browse->setObjectName(QStringLiteral("SelFTPDir_Btn_Browse"));
    connect(SelFTPDir_Btn_Browse, &QPushButton::clicked, this, [this] { BrowseFtpFolder(); });
    SelFTPDir_FnEdit = new QLineEdit;
    form->addRow(SubmitText("数据包在FTP服务器上的保存目录："), SelFTPDir_DirEdit);
    form->addRow(SelFTPDir_Btn_Browse);
    form->addRow(SubmitText("数据包的文件名："), SelFTPDir_FnEdit);
    formats(form, &Radio_ftppath_BinFmt, &Radio_ftppath_TxtFmt);
  }
  body = AddPage("email", "服务器参数", "请设置SMTP服务器的参数", &TUpLoadDataWzd::EmailNext);
  {
    auto *form = new QFormLayout(body);
    Email_Edit_Host = new QLineEdit;
    Email_Edit_Port = new QLineEdit(QStringLiteral("25"));
    // Digits only.
    Email_Edit_Port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    Email_Edit_User = new QLineEdit;
    Email_Edit_Pass = new QLineEdit;
    Email_Edit_Pass->setEchoMode(QLineEdit::Password);
    Email_Edit_Pass->setEnabled(false);
    Email_Check_NeedVerify = new QCheckBox(SubmitText("我的服务器要求身份验证"));
    Email_Check_SavePass = new QCheckBox(SubmitText("记住密码"));
    Email_Check_SavePass->setEnabled(false);
    form->addRow(SubmitText("SMTP地址："), Email_Edit_Host);
    form->addRow(SubmitText("端口"), Email_Edit_Port);
    form->addRow(SubmitText("帐户名："), Email_Edit_User);
    form->addRow(SubmitText("密  码："), Email_Edit_Pass);
    form->addRow(Email_Check_NeedVerify);
    form->addRow(Email_Check_SavePass);
    // The password and its "remember" box are usable only while the server needs a login.
    // ShowEmailPage sets the same states itself.
    connect(Email_Check_NeedVerify, &QCheckBox::toggled, this, [this](bool on) {
      Email_Edit_Pass->setEnabled(on);
      Email_Check_SavePass->setEnabled(on);
    });
  }
  body = AddPage("sendto", "发送到邮箱", "请输入上级单位的邮箱地址：", &TUpLoadDataWzd::SendtoNext);
  {
    auto *form = new QFormLayout(body);
    Sendto_Edit_To = new QLineEdit;
    form->addRow(SubmitText("上级单位的邮箱："), Sendto_Edit_To);
    formats(form, &Sendto_Radio_Bin, &Sendto_Radio_Txt);
  }
  body =
      AddPage("ServerURL", "服务器地址", "请输入服务器的URL地址", &TUpLoadDataWzd::ServerUrlNext);
  {
    auto *form = new QFormLayout(body);
    Server_Combo_URL = new QComboBox;
    Server_Combo_URL->setEditable(true);
    ServerURL_Check_SSL = new QCheckBox(SubmitText("使用SSL安全连接"));
    RbtnUpLoadData = new QRadioButton(SubmitText("上报到上级单位"));
    // Upload and save share this body as parent and so form one choice. LoginNext reads it a page
    // later.
    RbtnUpLoadData->setChecked(true);
    RbtnSaveData = new QRadioButton(SubmitText("保存到服务器"));
    form->addRow(SubmitText("服务器的URL地址："), Server_Combo_URL);
    form->addRow(ServerURL_Check_SSL);
    form->addRow(RbtnUpLoadData);
    form->addRow(RbtnSaveData);
  }
  body = AddPage("Login", "登录服务器", "请输入单位代码和密码", &TUpLoadDataWzd::LoginNext);
  {
    auto *form = new QFormLayout(body);
    edtUserid = new QLineEdit;
    edtpassword = new QLineEdit;
    edtpassword->setEchoMode(QLineEdit::Password);
    Login_Check_SavePass = new QCheckBox(SubmitText("记住密码"));
    form->addRow(SubmitText("单位代码:"), edtUserid);
    form->addRow(SubmitText("登录密码:"), edtpassword);
    form->addRow(Login_Check_SavePass);
  }
  body = AddPage("progress", "", "", nullptr);
  {
    auto *layout = new QVBoxLayout(body);
    Label10 = new QLabel;
    Label14 = new QLabel;
    layout->addWidget(Label10);
    layout->addWidget(Label14);
    progress_ = new controls::TfrmVclProgress2;
    layout->addWidget(progress_, 1);
    auto *row = new QHBoxLayout;
    Btn_progress_Detail = new QPushButton(SubmitText("详细信息"));
    Btn_Progress_Complete = new QPushButton(SubmitText(" 完成(&O) "));
    Btn_Progress_Complete->setEnabled(false);
    row->addWidget(Btn_progress_Detail);
    row->addStretch(1);
    row->addWidget(Btn_Progress_Complete);
    layout->addLayout(row);
    // The progress page has no way back by button; a failed run returns to its own page through
    // RunOnProgressPage.
    PrevButton("progress")->hide();
    connect(Btn_Progress_Complete, &QPushButton::clicked, this, [this] { accept(); });
    connect(Btn_progress_Detail, &QPushButton::clicked, this, [this] { DetailClicked(); });
  }
  // Maps each page to the one before it, with lower-case keys because CurrentPage returns them so.
  // "first" and "progress" have no entry, so Back does nothing there. Four pages lead back to
  // "selectbbq", since the chosen way decides which of them follows it.
  previous_ = {{"way", "first"},     {"selectbbq", "way"},       {"filepath", "selectbbq"},
               {"ftp", "selectbbq"}, {"ftppath", "ftp"},         {"email", "selectbbq"},
               {"sendto", "email"},  {"serverurl", "selectbbq"}, {"login", "serverurl"}};
  // Refused input focuses its control by these names.
  const std::pair<QWidget *, const char *> named[] = {{first_Radio_Self, "first_Radio_Self"},
                                                      {way_Radio_File, "way_Radio_File"},
                                                      {ListView_selectbbq, "ListView_selectbbq"},
                                                      {FilePath_Edit, "FilePath_Edit"},
                                                      {FTP_AddrEdit, "FTP_AddrEdit"},
                                                      {FTP_PortEdit, "FTP_PortEdit"},
                                                      {SelFTPDir_FnEdit, "SelFTPDir_FnEdit"},
                                                      {Email_Edit_Host, "Email_Edit_Host"},
                                                      {Email_Edit_Port, "Email_Edit_Port"},
                                                      {Email_Edit_User, "Email_Edit_User"},
                                                      {Email_Edit_Pass, "Email_Edit_Pass"},
                                                      {Sendto_Edit_To, "Sendto_Edit_To"},
                                                      {Server_Combo_URL, "Server_Combo_URL"},
                                                      {edtUserid, "edtUserid"},
                                                      {edtpassword, "edtpassword"}};
  for (const auto &[widget, name] : named)
    widget->setObjectName(QString::fromLatin1(name));
  // Created stopped; it runs only during a server submit, moving the bar once a second.
  Timer_For_Server = new QTimer(this);
  Timer_For_Server->setInterval(1000);
  connect(Timer_For_Server, &QTimer::timeout, this, [this] { ServerTick(); });
  resize(520, 400);
}

// Gives nullptr for an unknown page, but the callers here use the result unchecked, so they must
// pass a name given to AddPage.
QPushButton *TUpLoadDataWzd::PrevButton(const std::string &page) const {
  auto it = buttons_.find(gbk::LowerCase(page));
  return it == buttons_.end() ? nullptr : it->second.first;
}
// Gives nullptr both for an unknown page and for one built without a Next button, which is why
// ShowPage tests the result.
QPushButton *TUpLoadDataWzd::NextButton(const std::string &page) const {
  auto it = buttons_.find(gbk::LowerCase(page));
  return it == buttons_.end() ? nullptr : it->second.second;
}

// Finds the name by searching for the stack's current index. The name comes back in lower case,
// ready for use as a key in previous_.
std::string TUpLoadDataWzd::CurrentPage() const {
  for (const auto &[name, index] : pages_)
    if (index == notebook_->currentIndex())
      return name;
  return {};
}

// Every page change goes through here, which keeps the Cancel button, the overwrite box and the
// focus in step with the page. An unregistered name throws from at().
void TUpLoadDataWzd::ShowPage(const std::string &name) {
  const std::string key = gbk::LowerCase(name);
  notebook_->setCurrentIndex(pages_.at(key));
  // Adding the button to another layout takes it out of the old one, so the one Cancel button
  // moves along and ends up last in the row.
  buttonRows_.at(key)->addWidget(Btn_Cancel);
  UpdateOverwriteAll(key);
  if (QPushButton *next = NextButton(key); next && next->isEnabled())
    next->setFocus();
}

// Offers the box only on the pages left after the exclusions: "filepath", "ftppath", "sendto" and
// "serverurl". The names compared are lower case, so the caller must pass the lowered key.
void TUpLoadDataWzd::UpdateOverwriteAll(const std::string &page) {
  // Starts from hidden and enabled each time, because an earlier page may have left the box
  // locked.
  Check_OverwriteAll->hide();
  Check_OverwriteAll->setEnabled(true);
  if (!core_->OverwriteAllShown() || page == "first" || page == "way" || page == "selectbbq" ||
      page == "ftp" || page == "email" || page == "login" || page == "progress")
    return;
  Check_OverwriteAll->setText(SubmitText(core_->OverwriteAllCaption()));
  // Scope 3 is "all units" on the first page; there the overwrite is forced, so the box is shown
  // ticked and cannot be changed.
  if (core_->Scope() == 3) {
    Check_OverwriteAll->setChecked(true);
    Check_OverwriteAll->setEnabled(false);
  }
  Check_OverwriteAll->show();
}

// Shows the message first and then puts the focus on the control at fault. The error names the
// control by the object name set in BuildPages; if no widget has that name, only the message
// appears.
void TUpLoadDataWzd::ShowRefusal(const ESubmitPageError &error) {
  controls::ShowInfo(error.Message, this);
  if (QWidget *control = findChild<QWidget *>(QString::fromStdString(error.Control)))
    control->setFocus();
}

// Common wrapper for the handlers: runs the step and ends it at the first exception, so a page
// change placed after a core call happens only when that call succeeded.
void TUpLoadDataWzd::Step(const std::function<void()> &step) {
  // Copied before every step, so the core sees the current tick even on pages where the box is
  // hidden.
  core_->OverwriteAll = Check_OverwriteAll->isChecked();
  try {
    step();
  } catch (const ESubmitPageError &e) {
    ShowRefusal(e);
  } catch (const rtl::Exception &e) {
    // A cancel closes the dialog without a message.
    if (lib::IsCancelException(e)) {
      reject();
      return;
    }
    // A message holding the verb followed by "中止" means the work was broken off, so the dialog is
    // rejected too. Unlike a cancel, its text is still shown afterwards.
    if (e.Message.find(core_->Verb() + "中止") != std::string::npos)
      reject();
    common::widgets::ShowMessageBox(e.Message, "提示",
                                    lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST, this);
  }
}

// False means the wizard must not be run; RunSubmitForm then drops the form without showing it.
bool TUpLoadDataWzd::Startup() {
  if (!core_->Startup())
    return false;
  FillFromStartup();
  return true;
}

// Applies what the core already knows and opens the first page that still needs an answer:
// "first", else "selectbbq" when periods exist, else "way".
void TUpLoadDataWzd::FillFromStartup() {
  // Indexed by scope, where 1 to 4 follow the order of the radios. Slot 0 and any value out of
  // range fall back to "selected units": 7 becomes index 0, and FirstNext would then report it as
  // 4.
  QRadioButton *scopes[] = {first_Radio_Selected, first_Radio_Self, first_Radio_SelfAndChildren,
                            first_Radio_All, first_Radio_Selected};
  const int scope = core_->Scope();
  scopes[scope >= 0 && scope <= 4 ? scope : 0]->setChecked(true);
  if (core_->ExportMode())
    setWindowTitle(SubmitText(core_->Verb() + "数据集"));
  // The constructor has already shown "first", so nothing more is needed when that page is still
  // to be answered.
  if (!core_->FirstPageDone())
    return;
  // With the first page already settled, Back must not reopen it from the way page.
  PrevButton("way")->setEnabled(false);
  if (!core_->Periods().empty()) {
    ShowPeriods();
    for (const char *page : {"ServerURL", "ftp", "filepath"})
      if (core_->WayFixed() || core_->ExportMode())
        PrevButton(page)->setEnabled(false);
    if (core_->ExportMode())
      PrevButton("selectbbq")->setEnabled(false);
  } else {
    ShowWayPage();
  }
}

// Offers only the ways the core allows and ticks the stored one. A stored value outside 0 to 3
// leaves the ticks as they are.
void TUpLoadDataWzd::ShowWayPage() {
  QRadioButton *ways[] = {way_Radio_File, way_Radio_FTP, way_Radio_EMail, way_Radio_Sombrin};
  for (int w = 0; w < 4; ++w)
    ways[w]->setEnabled(core_->WayAllowed(w));
  const int stored = core_->StoredWay();
  if (stored >= 0 && stored < 4)
    ways[stored]->setChecked(true);
  ShowPage("way");
}

// Turns the radios into the core's way number: 0 file, 1 FTP, 2 mail, 3 report server. With none
// ticked it gives 0 in export mode, where the way page may have been skipped, and otherwise -1.
int TUpLoadDataWzd::CheckedWay() const {
  const QRadioButton *ways[] = {way_Radio_File, way_Radio_FTP, way_Radio_EMail, way_Radio_Sombrin};
  for (int w = 0; w < 4; ++w)
    if (ways[w]->isChecked())
      return w;
  return core_->ExportMode() ? 0 : -1;
}

// Fills the list only while it is empty, so coming back to the page keeps the ticks the user has
// changed.
void TUpLoadDataWzd::ShowPeriods() {
  if (ListView_selectbbq->count() == 0)
    for (const TSubmitPeriod &period : core_->Periods()) {
      auto *item = new QListWidgetItem(SubmitText(period.Caption), ListView_selectbbq);
      // The code is kept beside the caption so that PeriodsNext can return it unchanged. It is
      // stored with fromStdString and must be read with toStdString, not with the GBK helpers.
      item->setData(Qt::UserRole, QString::fromStdString(period.Code));
      item->setCheckState(period.Checked ? Qt::Checked : Qt::Unchecked);
      if (period.Checked)
        ListView_selectbbq->setCurrentItem(item);
    }
  ShowPage("selectbbq");
}

void TUpLoadDataWzd::FirstNext() {
  Step([this] {
    const QRadioButton *scopes[] = {first_Radio_Self, first_Radio_SelfAndChildren, first_Radio_All,
                                    first_Radio_Selected};
    // Position i stands for scope i + 1, so ticking the third radio gives 3, all units. 0 remains
    // when none is ticked and is left for the core to judge.
    int scope = 0;
    for (int i = 0; i < 4; ++i)
      if (scopes[i]->isChecked())
        scope = i + 1;
    core_->FirstNext(scope);
    // Periods already present mean the way need not be asked, so the way page is passed over.
    if (!core_->Periods().empty())
      ShowPeriods();
    else
      ShowWayPage();
  });
}

// The core sees the way before the period list is shown; if it refuses, Step reports it and the
// way page stays.
void TUpLoadDataWzd::WayNext() {
  Step([this] {
    core_->WayNext(CheckedWay());
    ShowPeriods();
  });
}

// Collects the codes of the ticked periods and branches on the way. An empty selection is passed
// on as it is, for the core to accept or refuse.
void TUpLoadDataWzd::PeriodsNext() {
  Step([this] {
    std::vector<std::string> checked;
    for (int i = 0; i < ListView_selectbbq->count(); ++i)
      if (ListView_selectbbq->item(i)->checkState() == Qt::Checked)
        checked.push_back(ListView_selectbbq->item(i)->data(Qt::UserRole).toString().toStdString());
    // The way is passed again because the way page may never have been shown. The branch below
    // uses core_->Way(), the core's own result, and not the radio.
    core_->PeriodsNext(checked, CheckedWay());
    switch (core_->Way()) {
    case 0:
      ShowFolderPage();
      break;
    case 1:
      ShowFtpPage();
      break;
    case 2:
      ShowEmailPage();
      break;
    default:
      ShowServerPage();
    }
  });
}

// The Show...Page methods take their values from the core on each call, so moving forward from the
// period page refills the fields, while Back to these pages leaves them as typed.
void TUpLoadDataWzd::ShowFolderPage() {
  const TFolderPageValues values = core_->PrepareFolder();
  FilePath_Edit->setText(SubmitText(values.Path));
  // A fixed name locks the field only for a single period. With several periods the field holds a
  // folder, as BrowseFolder fills it, and stays editable.
  FilePath_Edit->setReadOnly(values.NameFixed && core_->CheckedPeriods().size() <= 1);
  (values.Format == 1 ? RadioButton5 : RadioButton6)->setChecked(true);
  RadioButton5->setEnabled(!values.FormatFixed);
  RadioButton6->setEnabled(!values.FormatFixed);
  ShowPage("filepath");
}

// Fills two pages at once: the server settings shown now and the folder and file name on
// "ftppath", which FtpNext only has to show.
void TUpLoadDataWzd::ShowFtpPage() {
  const TFtpPageValues values = core_->PrepareFtp();
  FTP_AddrEdit->setText(SubmitText(values.Host));
  FTP_PortEdit->setText(SubmitText(values.Port));
  FTP_UserEdit->setText(SubmitText(values.User));
  FTP_MaskEdit->setText(SubmitText(values.Password));
  FTP_SavePwd->setChecked(values.SavePassword);
  SelFTPDir_DirEdit->setText(SubmitText(values.Dir));
  SelFTPDir_FnEdit->setText(SubmitText(values.FileName));
  SelFTPDir_FnEdit->setReadOnly(values.NameFixed);
  SelFTPDir_FnEdit->setEnabled(!values.NameFixed);
  // A file name is asked for only when the submit makes one file.
  SelFTPDir_FnEdit->setVisible(values.OneFile);
  (values.Format == 1 ? Radio_ftppath_BinFmt : Radio_ftppath_TxtFmt)->setChecked(true);
  Radio_ftppath_BinFmt->setEnabled(!values.FormatFixed);
  Radio_ftppath_TxtFmt->setEnabled(!values.FormatFixed);
  ShowPage("ftp");
}

// Fills "sendto" along with the server page, since EmailNext shows it without setting any values.
void TUpLoadDataWzd::ShowEmailPage() {
  const TMailPageValues values = core_->PrepareMail();
  Email_Edit_Host->setText(SubmitText(values.Host));
  Email_Edit_Port->setText(SubmitText(values.Port));
  Email_Edit_User->setText(SubmitText(values.User));
  Email_Edit_Pass->setText(SubmitText(values.Password));
  Email_Check_NeedVerify->setChecked(values.NeedVerify);
  // toggled fires only when the tick changes, so the enabled states are set outright and do not
  // rely on that signal.
  Email_Edit_Pass->setEnabled(values.NeedVerify);
  Email_Check_SavePass->setEnabled(values.NeedVerify);
  Email_Check_SavePass->setChecked(values.SavePassword);
  Sendto_Edit_To->setText(SubmitText(values.SendTo));
  (values.Format == 1 ? Sendto_Radio_Bin : Sendto_Radio_Txt)->setChecked(true);
  Sendto_Radio_Bin->setEnabled(!values.FormatFixed);
  Sendto_Radio_Txt->setEnabled(!values.FormatFixed);
  ShowPage("email");
}

void TUpLoadDataWzd::ShowServerPage() {
  const TServerPageValues values = core_->PrepareServer();
  Server_Combo_URL->clear();
  for (const std::string &url : values.History)
    Server_Combo_URL->addItem(SubmitText(url));
  // Must follow the loop: adding the first item to an empty combo box selects it and would
  // overwrite the text.
  Server_Combo_URL->setEditText(SubmitText(values.Url));
  ServerURL_Check_SSL->setChecked(values.Ssl);
  edtUserid->setText(SubmitText(values.User));
  edtpassword->setText(SubmitText(values.Password));
  Login_Check_SavePass->setChecked(values.SavePassword);
  ShowPage("ServerURL");
}

// Runs the actual work with the progress page in front. page names the page to return to on
// failure, and serverTimer makes the bar move by timer during the run. The references captured by
// the lambda are valid because Step calls it before returning.
void TUpLoadDataWzd::RunOnProgressPage(const std::string &page, const std::function<void()> &run,
                                       bool serverTimer) {
  Step([&] {
    Btn_Progress_Complete->setEnabled(false);
    ShowPage("progress");
    if (serverTimer)
      Timer_For_Server->start();
    // A failed run goes back to its page, where the message leaves the
    // clerk to mend the entry or cancel: the progress page would wait on.
    try {
      // The handler catches everything because the timer must stop whatever was thrown. The page
      // is switched back before the rethrow, so that Step's message appears over it and a refused
      // control can take the focus.
      run();
    } catch (...) {
      Timer_For_Server->stop();
      ShowPage(page);
      throw;
    }
    Timer_For_Server->stop();
    // After success there is nothing left to cancel, so Complete, which accepts the dialog, takes
    // over from Cancel.
    Btn_Progress_Complete->setEnabled(true);
    Btn_Cancel->setEnabled(false);
  });
}

// Asks for a folder when there are several periods or the file name is fixed, and for a full file
// name otherwise. Dismissing either dialog leaves the field unchanged.
void TUpLoadDataWzd::BrowseFolder() {
  auto [name, fixed] = core_->DefaultPackageName();
  std::string ext = common::ExtractFileExt(name);
  // Guarantees an extension with its dot, which the substr(1) below relies on: ".PAT" becomes
  // "PAT".
  if (ext.empty())
    ext = ".PAT";
  if (core_->ExportMode() && !name.empty())
    name = common::ChangeFileExt(name, ".EXG");
  const bool several = core_->CheckedPeriods().size() > 1;
  const std::string text = SubmitValue(FilePath_Edit);
  if (several || fixed) {
    std::string folder;
    // With several periods the field is already a folder; otherwise it holds a file path, and only
    // its folder part is the starting point.
    if (!controls::AskFolder(this, "选择目录", "", several ? text : common::ExtractFilePath(text),
                             folder))
      return;
    // For several periods the folder alone is stored. For one period with a fixed name the name is
    // put back on: "D:\out" and "a.PAT" give "D:\out\a.PAT".
    FilePath_Edit->setText(
        SubmitText(several ? folder : common::IncludeTrailingBackslash(folder) + name));
    return;
  }
  std::string file;
  if (controls::AskSaveFileName(this, units::SystemSetting().UpsendDir,
                                "数据文件|*" + ext + "|所有文件|*.*", file, "", name,
                                ext.substr(1)))
    FilePath_Edit->setText(SubmitText(file));
}

void TUpLoadDataWzd::BrowseFtpFolder() {
  transports::TSelDirForm dialog(this);
  dialog.Ftp = core_->FtpClient();
  // Without a client there is no server to browse, so the dialog is not opened.
  if (!dialog.Ftp)
    return;
  dialog.SetInstruction("请选择数据包在服务器上的保存目录：");
  // Tree loading runs inside Step so that an exception from the server ends in a message and not
  // in the click handler.
  Step([&] {
    dialog.InitTree();
    dialog.ExpandPath(SubmitValue(SelFTPDir_DirEdit));
    common::widgets::RunDialog(dialog);
    // The path is kept absolute: "data" is stored as "/data", while "/data" stays as it is.
    if (dialog.Confirmed())
      SelFTPDir_DirEdit->setText(
          SubmitText(dialog.SelDir().starts_with('/') ? dialog.SelDir() : "/" + dialog.SelDir()));
  });
}

void TUpLoadDataWzd::FolderNext() {
  RunOnProgressPage("filepath", [this] { core_->RunFolder(SubmitValue(FilePath_Edit)); });
}

// Hands the server settings to the core and goes on to "ftppath" only if they are accepted; that
// page was already filled by ShowFtpPage.
void TUpLoadDataWzd::FtpNext() {
  Step([this] {
    TFtpPageValues values;
    values.Host = SubmitValue(FTP_AddrEdit);
    values.Port = SubmitValue(FTP_PortEdit);
    values.User = SubmitValue(FTP_UserEdit);
    values.Password = SubmitValue(FTP_MaskEdit);
    values.SavePassword = FTP_SavePwd->isChecked();
    setCursor(Qt::WaitCursor);
    // The wait cursor must be taken off on both paths, and on failure before the rethrow, or it
    // would still be showing over Step's message.
    try {
      core_->FtpNext(values);
    } catch (...) {
      unsetCursor();
      throw;
    }
    unsetCursor();
    ShowPage("ftppath");
  });
}

void TUpLoadDataWzd::FtpPathNext() {
  RunOnProgressPage("ftppath", [this] {
    core_->RunFtp(SubmitValue(SelFTPDir_DirEdit), SubmitValue(SelFTPDir_FnEdit));
  });
}

// The mail settings are checked by the core before the address is asked for; the mail itself goes
// out from SendtoNext.
void TUpLoadDataWzd::EmailNext() {
  Step([this] {
    TMailPageValues values;
    values.Host = SubmitValue(Email_Edit_Host);
    values.Port = SubmitValue(Email_Edit_Port);
    values.User = SubmitValue(Email_Edit_User);
    values.Password = SubmitValue(Email_Edit_Pass);
    values.NeedVerify = Email_Check_NeedVerify->isChecked();
    values.SavePassword = Email_Check_SavePass->isChecked();
    core_->MailNext(values);
    ShowPage("sendto");
  });
}

void TUpLoadDataWzd::SendtoNext() {
  RunOnProgressPage("sendto", [this] { core_->RunMail(SubmitValue(Sendto_Edit_To)); });
}

void TUpLoadDataWzd::ServerUrlNext() {
  Step([this] {
    core_->ServerUrlNext(gbk::FromQString(Server_Combo_URL->currentText()),
                         ServerURL_Check_SSL->isChecked());
    ShowPage("Login");
  });
}

// The one run that uses the timer. If it fails, the user is back at the login page with the
// entries still in place.
void TUpLoadDataWzd::LoginNext() {
  RunOnProgressPage(
      "Login",
      [this] {
        core_->RunServer(SubmitValue(edtUserid), SubmitValue(edtpassword),
                         Login_Check_SavePass->isChecked(), RbtnSaveData->isChecked());
      },
      true);
}

// Goes to the page named in previous_. The way page is reopened through its Show method, so the
// allowed ways are read afresh; the others are simply shown with their contents kept.
void TUpLoadDataWzd::Back() {
  auto it = previous_.find(CurrentPage());
  if (it == previous_.end())
    return;
  if (it->second == "way")
    ShowWayPage();
  else
    ShowPage(it->second);
}

// Moves the bar on by a fifth of its maximum and wraps around: with a maximum of 100 it goes 20,
// 40 up to 100, then 120 exceeds it and the bar returns to 20. It shows activity, not real
// progress.
void TUpLoadDataWzd::ServerTick() {
  lib::IProgress *progress = progress_->MainProgress();
  const int32_t max = progress->GetMax(0);
  int32_t next = progress->GetPosition(0) + max / 5;
  if (next > max)
    next = max / 5;
  progress->SetPosition(next, 0);
}

// Asks first only while a run is under way; answering anything but Yes lets it go on. Otherwise
// the dialog closes at once.
void TUpLoadDataWzd::CancelClicked() {
  if (core_->Running()) {
    if (common::widgets::ShowMessageBox("正在上报数据，是否取消？", "请确定", lib::MB_YESNO,
                                        this) != lib::IDYES)
      return;
    // Set ahead of Abort and reject, so the progress control is already marked as cancelled when
    // the core is told to stop.
    progress_->Cancelled = true;
  }
  core_->Abort();
  reject();
}

// Writes the progress log to a temporary text file, in GBK, and has the desktop open it.
void OpenProgressDetails(controls::TfrmVclProgress2 &progress) {
  // The .TXT extension lets the system choose the program registered for text files.
  const std::string file = common::ChangeFileExt(common::NewTempFileName(".tmp"), ".TXT");
  common::SaveFileText(gbk::FromQString(progress.Memo1->toPlainText()), file);
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fs::ToNative(file))));
}

void TUpLoadDataWzd::DetailClicked() {
  OpenProgressDetails(*progress_);
}

namespace {

// Shared by both entry points. The check for a current unit comes before the form is built, so
// with no unit the caller gets an exception and no window appears.
void RunSubmitForm(taskmodel::TTask &task, TSubmitEnvironment environment, bool exportMode,
                   QWidget *owner) {
  const std::string current = task.Context().CurrentUnitId;
  if (current.empty())
    throw rtl::Exception(exportMode ? "没有可导出的数据！" : "没有可上报的数据！");
  TUpLoadDataWzd form(task, std::move(environment), exportMode, owner);
  if (form.Startup())
    common::widgets::RunDialog(form);
}

} // namespace

void RunSubmitWizard(taskmodel::TTask &task, TSubmitEnvironment environment, QWidget *owner) {
  RunSubmitForm(task, std::move(environment), false, owner);
}

// Runs the same wizard in export mode under its own option values. The options belong to the live
// task, so they are changed for the length of the dialog and put back afterwards.
void RunExportDatasetWizard(taskmodel::TTask &task, TSubmitEnvironment environment,
                            QWidget *owner) {
  taskmodel::TTaskOption &option = task.Options().Option;
  taskmodel::TTaskOptions &options = task.Options();
  // make_tuple stores copies, which later changes do not touch, while the tie calls below build
  // references to assign through. All three lists must keep the same order: swapping two of the
  // flags could still compile and would restore them to the wrong options.
  const auto saved = std::make_tuple(option.UpLoadErrUserMode, option.DeleteHzWhenSubmit,
                                     option.UploadCheckInfoAudit, options.SubmitCheckTotalUnits,
                                     option.IsSubmitAllInBbhList);
  option.UpLoadErrUserMode = 2;
  option.DeleteHzWhenSubmit = false;
  option.UploadCheckInfoAudit = false;
  options.SubmitCheckTotalUnits = false;
  option.IsSubmitAllInBbhList = false;
  // The options are restored on both ways out, since RunSubmitForm can throw, for example when
  // there is no current unit.
  try {
    RunSubmitForm(task, std::move(environment), true, owner);
  } catch (...) {
    std::tie(option.UpLoadErrUserMode, option.DeleteHzWhenSubmit, option.UploadCheckInfoAudit,
             options.SubmitCheckTotalUnits, option.IsSubmitAllInBbhList) = saved;
    throw;
  }
  std::tie(option.UpLoadErrUserMode, option.DeleteHzWhenSubmit, option.UploadCheckInfoAudit,
           options.SubmitCheckTotalUnits, option.IsSubmitAllInBbhList) = saved;
}

} // namespace exchange::wizards
