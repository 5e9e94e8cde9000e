/*
 * Shows the send-task steps as pages of one dialog and hands what is typed on them to the
 * TSendTaskWizard it was given. Next passes the current page's entries to the wizard and moves on
 * only if they are accepted, GoToPage fills the page it enters from the wizard, and Back retraces
 * the way. Showing the sending page posts StartSending, which runs the wizard's Send with the
 * embedded progress window. The wizard's busy and cancel flags link that run with the Cancel
 * button. The server way leaves these pages and runs the publish-to-server dialog instead.
 */
#include "exchange/tasks/send_task_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/frm_wait.h"
#include "exchange/tasks/publish_task_form.h"
#include "exchange/tasks/task_pickers.h"
#include "exchange/transports/package_transport_dialogs.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task.h"

namespace exchange::tasks {

namespace {

// Labels, messages and wizard values are byte strings, so they pass through the GBK codec on their
// way to a widget; SendTaskTyped is the way back.
QString SendTaskText(std::string_view text) {
  return gbk::ToQString(text);
}

std::string SendTaskTyped(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

} // namespace

// The stacked widget takes ownership of the page. Pages are found by their step number through
// pageWidgets_, not by stack index, because the step numbers need not be consecutive.
QWidget *TSendTaskForm::AddPage(int page) {
  auto *widget = new QWidget;
  pages_->addWidget(widget);
  pageWidgets_[page] = widget;
  return widget;
}

// Builds every page up front and enters the first one last, since GoToPage needs the page map, the
// banners and the four buttons to exist.
TSendTaskForm::TSendTaskForm(TSendTaskWizard &wizard, QWidget *parent)
    : QDialog(parent), wizard_(wizard) {
  setWindowTitle(SendTaskText("发布任务"));
  Banner = new QLabel(this);
  Banner->setAutoFillBackground(true);
  Banner->setBackgroundRole(QPalette::Window);
  pages_ = new QStackedWidget(this);

  // Page 0: analysis reports or not.
  {
    auto *box = new QGroupBox(SendTaskText("是否发送分析表"), AddPage(stpAnalysis));
    WithAnalysis = new QRadioButton(SendTaskText("发送所有可见的报表，包括分析表"), box);
    WithoutAnalysis = new QRadioButton(SendTaskText("发送所有可见的报表，不包括分析表"), box);
    WithAnalysis->setChecked(true);
    auto *inner = new QVBoxLayout(box);
    inner->addWidget(WithAnalysis);
    inner->addWidget(WithoutAnalysis);
    auto *layout = new QVBoxLayout(pageWidgets_[stpAnalysis]);
    layout->addWidget(box);
    layout->addStretch();
    banners_[stpAnalysis] = "发布任务";
  }
  // Page 1: the way.
  {
    QWidget *page = AddPage(stpWay);
    auto *layout = new QVBoxLayout(page);
    const char *captions[] = {"磁盘文件", "FTP服务器", "e-mail信箱", "Cad@wick报表服务器"};
    // Button i stands for way i + 1, the order WayPageNext reads back; the captions must keep the
    // order of the wizard's way numbers.
    for (int i = 0; i < 4; ++i) {
      WayButtons[i] = new QRadioButton(SendTaskText(captions[i]), page);
      layout->addWidget(WayButtons[i]);
    }
    // Mail can only be the way last used.
    WayButtons[stwEmail - 1]->setEnabled(false);
    // StoredWay returns a way within range, so the index fits the four buttons. Setting a disabled
    // button from code still works, which is how a stored mail way appears ticked.
    WayButtons[wizard_.StoredWay() - 1]->setChecked(true);
    layout->addStretch();
    banners_[stpWay] = "请选择任务发布方式";
  }
  // Page 2: the lower units' mailboxes.
  {
    QWidget *page = AddPage(stpMail);
    SonsOnly = new QCheckBox(SendTaskText("仅发送给直接下级"), page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(SonsOnly);
    layout->addStretch();
    banners_[stpMail] = "发布任务到下级信箱";
  }
  // Page 3: the package file.
  {
    QWidget *page = AddPage(stpPackageFile);
    PackageEdit = new QLineEdit(page);
    PackageBrowse = new QPushButton(QStringLiteral("..."), page);
    auto *row = new QHBoxLayout;
    row->addWidget(PackageEdit, 1);
    row->addWidget(PackageBrowse);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(SendTaskText("存放任务包的路径"), page));
    layout->addLayout(row);
    layout->addStretch();
    connect(PackageBrowse, &QPushButton::clicked, this, [this] { BrowsePackage(); });
    banners_[stpPackageFile] = "请输入任务包的文件名";
  }
  // Page 4: the FTP server.
  {
    QWidget *page = AddPage(stpFtpServer);
    auto *grid = new QGridLayout(page);
    const char *labels[] = {"FTP服务器地址:", "FTP服务器端口:", "用户名:", "密码:"};
    // Pointers to the member fields let one loop create all four edits, with label and edit i
    // sharing grid row i.
    QLineEdit **edits[] = {&FtpHost, &FtpPort, &FtpUser, &FtpPass};
    for (int i = 0; i < 4; ++i) {
      *edits[i] = new QLineEdit(page);
      grid->addWidget(new QLabel(SendTaskText(labels[i]), page), i, 0);
      grid->addWidget(*edits[i], i, 1);
    }
    FtpPass->setEchoMode(QLineEdit::Password);
    FtpSavePass = new QCheckBox(SendTaskText("保存密码"), page);
    grid->addWidget(FtpSavePass, 4, 1);
    grid->setRowStretch(5, 1);
    banners_[stpFtpServer] = "请输入FTP服务器参数";
  }
  // Page 5: the FTP folder and the package's name.
  {
    QWidget *page = AddPage(stpFtpFolder);
    FtpFolder = new QLineEdit(page);
    FtpBrowse = new QPushButton(QStringLiteral("..."), page);
    FtpName = new QLineEdit(page);
    auto *row = new QHBoxLayout;
    row->addWidget(FtpFolder, 1);
    row->addWidget(FtpBrowse);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(SendTaskText("存放任务包的FTP服务器目录"), page));
    layout->addLayout(row);
    layout->addWidget(new QLabel(SendTaskText("任务包的文件名"), page));
    layout->addWidget(FtpName);
    layout->addStretch();
    connect(FtpBrowse, &QPushButton::clicked, this, [this] { BrowseFtpFolder(); });
    banners_[stpFtpFolder] = "请选择FTP服务器目录和任务包格式";
  }
  // Page 7: sending.
  {
    QWidget *page = AddPage(stpSending);
    WaitPage = new controls::TWaitPage(page);
    controls::PlaceWaitPage(WaitPage, page);
    progress_ = std::make_unique<controls::TFrmWait>(WaitPage);
    // The progress window gets no cancel button of its own; stopping goes through this dialog's
    // Cancel, which calls RequestStop.
    progress_->SetCancelButton(false, {});
    banners_[stpSending] = "正在发布任务请稍等...";
  }

  BackButton = new QPushButton(SendTaskText("< 上一步(&B)"), this);
  NextButton = new QPushButton(SendTaskText("下一步(&N) >"), this);
  FinishButton = new QPushButton(SendTaskText("完成"), this);
  CancelButton = new QPushButton(SendTaskText("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton *button : {BackButton, NextButton, FinishButton, CancelButton})
    buttons->addWidget(button);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Banner);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);
  resize(500, 380);
  connect(BackButton, &QPushButton::clicked, this, [this] { Back(); });
  connect(NextButton, &QPushButton::clicked, this, [this] { Next(); });
  connect(FinishButton, &QPushButton::clicked, this, [this] { Finish(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelClicked(); });
  GoToPage(stpAnalysis);
}

// Defined here because progress_ is a unique_ptr to a type the header only declares. As a member
// it is destroyed before the base class deletes the child WaitPage it works on.
TSendTaskForm::~TSendTaskForm() = default;

// The sending page offers only Finish and Cancel. Finish starts disabled there, and StartSending
// enables it once the send has succeeded.
void TSendTaskForm::ShowButtons() {
  const bool sending = page_ == stpSending;
  BackButton->setVisible(!sending && page_ != stpAnalysis);
  NextButton->setVisible(!sending);
  FinishButton->setVisible(sending);
  FinishButton->setEnabled(false);
  CancelButton->setEnabled(true);
}

// The page must be one the constructor added, otherwise at() throws. The FTP fields are filled
// from the wizard on each entry, so text typed but not accepted is lost when the page is left and
// entered again.
void TSendTaskForm::GoToPage(int page) {
  page_ = page;
  pages_->setCurrentWidget(pageWidgets_.at(page));
  Banner->setText(SendTaskText(banners_[page]));
  ShowButtons();
  if (page == stpFtpServer) {
    const transports::TFtpConnectionValues v = wizard_.FtpValues();
    FtpHost->setText(SendTaskText(v.Host));
    FtpPort->setText(SendTaskText(v.Port));
    FtpUser->setText(SendTaskText(v.User));
    FtpPass->setText(SendTaskText(v.Password));
    FtpSavePass->setChecked(v.SavePassword);
  } else if (page == stpFtpFolder) {
    FtpFolder->setText(SendTaskText(wizard_.StoredFtpFolder()));
    FtpName->setText(SendTaskText(wizard_.Info.mailFileName));
  } else if (page == stpSending) {
    sendingStarted_ = false;
    // A zero timer lets GoToPage return to the event loop before the long send begins, so the work
    // does not run inside the button's click handler.
    QTimer::singleShot(0, this, [this] { StartSending(); });
  }
}

// Returns false only when the wizard refuses the way, in which case the way page stays with the
// message shown.
bool TSendTaskForm::WayPageNext() {
  int way = stwPackage;
  for (int i = 0; i < 4; ++i)
    if (WayButtons[i]->isChecked())
      way = i + 1;
  int next = stpPackageFile;
  std::string message;
  if (!wizard_.WayNext(way, next, message)) {
    controls::ShowError(message, this);
    return false;
  }
  // The page the wizard names for the server way is not used, because that way continues in a
  // dialog of its own.
  if (way != stwServer) {
    GoToPage(next);
    return true;
  }
  hide();
  // Runs until the other wizard ends. Only kPublishBack brings this dialog back to the way page;
  // finishing and cancelling there both close this one too.
  const int result = RunTaskToServerWizard(wizard_.Task(), wizard_.Info.publishAnalyser, this);
  if (result == kPublishBack) {
    show();
    GoToPage(stpWay);
    return true;
  }
  done(QDialog::Accepted);
  return true;
}

// Each case hands its page's entries over and changes page only after the wizard accepts them, so
// a refused entry leaves the typed text in place for correction.
void TSendTaskForm::Next() {
  std::string message;
  switch (page_) {
  case stpAnalysis:
    wizard_.AnalysisNext(WithAnalysis->isChecked());
    GoToPage(stpWay);
    break;
  case stpWay:
    WayPageNext();
    break;
  case stpMail:
    wizard_.MailNext(SonsOnly->isChecked());
    GoToPage(stpSending);
    break;
  case stpPackageFile:
    if (!wizard_.PackageFileNext(SendTaskTyped(PackageEdit), message)) {
      controls::ShowInfo(message, this);
      PackageEdit->setFocus();
      return;
    }
    GoToPage(stpSending);
    break;
  case stpFtpServer: {
    transports::TFtpConnectionValues v;
    v.Host = SendTaskTyped(FtpHost);
    v.Port = SendTaskTyped(FtpPort);
    v.User = SendTaskTyped(FtpUser);
    v.Password = SendTaskTyped(FtpPass);
    v.SavePassword = FtpSavePass->isChecked();
    if (!wizard_.FtpServerNext(v, message)) {
      controls::ShowError(message, this);
      return;
    }
    GoToPage(stpFtpFolder);
    break;
  }
  case stpFtpFolder: {
    const auto ask = [this] { return controls::AskYesNo("文件已存在是否要覆盖？", this); };
    if (!wizard_.FtpFolderNext(SendTaskTyped(FtpFolder), SendTaskTyped(FtpName), ask, message)) {
      // A refusal without a message means the user declined to overwrite the existing file, so
      // there is nothing to report.
      if (!message.empty())
        controls::ShowError(message, this);
      return;
    }
    GoToPage(stpSending);
    break;
  }
  default:
    break;
  }
}

void TSendTaskForm::Back() {
  switch (page_) {
  case stpWay:
    GoToPage(stpAnalysis);
    break;
  case stpMail:
  case stpPackageFile:
    GoToPage(stpWay);
    break;
  case stpFtpServer:
    // The connection is ended only when leaving the server page backwards; going back from the
    // folder page to the server page keeps it.
    wizard_.FtpServerBack();
    GoToPage(stpWay);
    break;
  case stpFtpFolder:
    GoToPage(stpFtpServer);
    break;
  default:
    break;
  }
}

void TSendTaskForm::StartSending() {
  // The call comes from a posted timer, so the page may have changed by then, and a second call
  // must not send the package twice.
  if (page_ != stpSending || sendingStarted_)
    return;
  sendingStarted_ = true;
  // While this is set, CancelClicked asks and requests a stop instead of closing. It is cleared
  // after success and in the handler, otherwise the dialog could no longer be closed by Cancel.
  wizard_.Info.busy = true;
  // A stop the wizard was already told of counts from the first check on.
  if (wizard_.Info.cancel)
    progress_->RequestStop();
  try {
    wizard_.Send(progress_.get());
    wizard_.Info.busy = false;
  } catch (const std::exception &e) {
    wizard_.Info.busy = false;
    // A stop by the user closes the dialog without an error box. After any other failure the page
    // stays with Finish disabled, and Cancel, no longer busy, closes it.
    if (lib::IsCancelException(e)) {
      done(QDialog::Accepted);
      return;
    }
    controls::ShowError(e.what(), this);
    return;
  }
  progress_->SetMessage(SendTaskDoneText);
  FinishButton->setEnabled(true);
  FinishButton->setFocus();
  // With Cancel disabled, reject() does nothing either, so a completed send is left through
  // Finish.
  CancelButton->setEnabled(false);
}

void TSendTaskForm::Finish() {
  done(QDialog::Accepted);
}

// A running send is not closed here: the stop is only requested, and the dialog closes once Send
// has ended with the cancel exception.
void TSendTaskForm::CancelClicked() {
  if (wizard_.Info.busy) {
    if (controls::AskStopOperation(this)) {
      wizard_.Info.cancel = true;
      progress_->RequestStop();
    }
    return;
  }
  // Calls the base class directly, since this class's reject() would lead back here and recurse
  // without end.
  QDialog::reject();
}

// Escape and the window's close button arrive here, so they follow the same rules as the Cancel
// button.
void TSendTaskForm::reject() {
  if (CancelButton->isEnabled())
    CancelClicked();
}

void TSendTaskForm::BrowsePackage() {
  const std::string chosen = AskSaveTaskPackageFile(this, wizard_.Info.packageFile);
  if (!chosen.empty())
    PackageEdit->setText(SendTaskText(chosen));
}

void TSendTaskForm::BrowseFtpFolder() {
  std::string folder;
  // Browses over the wizard's own FTP object, the one set up on the server page. The field changes
  // only if the dialog reports a choice.
  if (transports::RunFtpFolderDialog(this, wizard_.Ftp, SendTaskTyped(FtpFolder), folder))
    FtpFolder->setText(SendTaskText(folder));
}

void RunPublishTaskWizard(taskmodel::TTask *task, const transports::TMailParam &programMail,
                          QWidget *owner) {
  if (!task)
    return;
  task->SaveChanges();
  TSendTaskWizard wizard(*task, programMail);
  wizard.SubmitIni = common::system::UserSettingsFile("submit.ini");
  // The form keeps a reference to the wizard, so the wizard is declared first and destroyed last.
  // SubmitIni is set beforehand because the FTP page's values are loaded with it.
  TSendTaskForm form(wizard, owner);
  common::widgets::RunDialog(form);
}

} // namespace exchange::tasks
