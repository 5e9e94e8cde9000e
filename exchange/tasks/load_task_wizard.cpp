/*
 * Leads the user through installing task packages from a disk file, an FTP server or a mailbox, or
 * hands over to the separate server wizard. GotoPage changes the page and EnterPage prepares it;
 * Next and Back dispatch on the current page, while the three working pages start by themselves
 * through PostStart. Each way ends in a local package file in info_, which is compared with the
 * installed tasks, and AfterCompare picks the next page. Long or failing work runs inside Guard,
 * which keeps busy_ and turns exceptions into page changes, messages or closing. The mailbox way
 * loops back for the next mail after each package, and the others finish after one.
 */
#include "exchange/tasks/load_task_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/system/program_runs.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/frm_wait.h"
#include "exchange/maintenance/backup_form.h"
#include "exchange/tasks/task_confirm_form.h"
#include "exchange/tasks/task_pickers.h"
#include "exchange/transports/package_transport.h"
#include "exchange/transports/package_transport_dialogs.h"
#include "platform/fs/files.h"
#include "platform/fs/temp.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/model_constants.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::tasks {

namespace {

constexpr const char *kSection = "loadtask";
constexpr const char *kRunBanner = "正在装入任务请稍等...";

QString Qt8(const std::string &text) {
  return gbk::ToQString(text);
}

// Trims the text, so an entry of blanks counts as empty in the callers' checks.
std::string EditText(const QLineEdit *edit) {
  return rtl::Trim(gbk::FromQString(edit->text()));
}

QPushButton *Browse(QWidget *parent) {
  auto *button = new QPushButton(QStringLiteral("..."), parent);
  button->setFixedWidth(30);
  return button;
}

} // namespace

// Fills the callbacks with standard message boxes. Call it before the form is constructed, since
// the form takes its own copy of the host and wraps confirm there. The owner pointer is captured
// as it is and must outlive the callbacks.
void UseLoadTaskMessageBoxes(TLoadTaskWizardHost &host, QWidget *owner) {
  host.ask = [owner](const std::string &q) { return controls::AskYesNo(q, owner); };
  host.inform = [owner](const std::string &text) { controls::ShowInfo(text, owner); };
  host.error = [owner](const std::string &text) { controls::ShowError(text, owner); };
  host.askUpdate = [owner](const std::string &text, bool &keepAnalysis, bool &noAuditMerge) {
    const int answer = controls::AskWithButtons(
        text, "请确认", "不更新分析表\r\n不进行审核公式合并", "更新\r\n取消", owner);
    // The answer is a set of bits for the pressed button and the ticked boxes, so both boxes can
    // be read independently of the button. The flags are written even for "取消"; the caller uses
    // them only when the result is true.
    keepAnalysis = (answer & controls::kAskCheck1) != 0;
    noAuditMerge = (answer & controls::kAskCheck2) != 0;
    return (answer & controls::kAskButton1) != 0;
  };
  host.confirm = [owner](const TTaskPackageContents &contents) {
    return ConfirmTaskPackage(contents, owner);
  };
}

// Builds all pages first and enters the first one last, because the stored settings and EnterPage
// work on controls that MakePage and the button code create.
TFormLoadTask::TFormLoadTask(TLoadTaskWizardHost host, const std::string &packageFile,
                             const std::string &targetFolder, QWidget *parent)
    : QDialog(parent), host_(std::move(host)), givenPackage_(packageFile) {
  ProgressPage = new controls::TWaitPage(this);
  ProgressPage->hide();
  progress_ = std::make_unique<controls::TFrmWait>(ProgressPage);
  progress_->SetCancelButton(false, {});
  progress_->ShowTimeLeft(false);
  setWindowTitle(Qt8(LoadTaskCaption));
  // A package the user declined after seeing its contents: the mailbox
  // goes on with its next mail, every other way ends.
  if (host_.confirm) {
    // The wrapper captures the original callback by value before it is replaced, so it does not
    // call itself. declined_ lets Guard tell a declined package from any other cancel.
    host_.confirm = [this, confirm = host_.confirm](const TTaskPackageContents &contents) {
      declined_ = !confirm(contents);
      return !declined_;
    };
  }
  info_.way = "package";
  info_.packageFile = packageFile;
  info_.targetFolder = targetFolder;
  Banner = new QLabel(this);
  Banner->setAutoFillBackground(true);
  QFont bold = Banner->font();
  bold.setBold(true);
  Banner->setFont(bold);
  pages_ = new QStackedWidget(this);
  // Pages are added in the order of their enum values, which makes the stack index equal to the
  // page number. CurrentPage and GotoPage depend on that, so a new page needs the matching place
  // in the enum.
  for (int page = pgWay; page <= pgFtpDownload; ++page)
    pages_->addWidget(MakePage(page));
  BtnBack = new QPushButton(Qt8("< 上一步"), this);
  BtnNext = new QPushButton(Qt8("下一步 >"), this);
  BtnFinish = new QPushButton(Qt8("完成"), this);
  BtnCancel = new QPushButton(Qt8("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton *b : {BtnBack, BtnNext, BtnFinish, BtnCancel})
    buttons->addWidget(b);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Banner);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);
  resize(500, 360);
  connect(BtnBack, &QPushButton::clicked, this, [this] { Back(); });
  connect(BtnNext, &QPushButton::clicked, this, [this] { Next(); });
  connect(BtnFinish, &QPushButton::clicked, this, [this] { Finish(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { CancelClicked(); });

  rtl::TIniFile ini(host_.settingsFile);
  // The stored numbers are those NextWay writes: 1 file, 2 FTP, 3 mail, 4 server. A missing entry
  // or another number selects the disk file.
  switch (ini.ReadInteger(kSection, "way", 1)) {
  case 2:
    WayFtp->setChecked(true);
    break;
  case 3:
    WayMail->setChecked(true);
    break;
  case 4:
    WayServer->setChecked(true);
    break;
  default:
    WayFile->setChecked(true);
  }
  FtpDelete->setChecked(ini.ReadString(kSection, "ftp.delpackage", "false") == "true");
  if (packageFile.empty()) {
    GotoPage(pgWay);
  } else {
    // A package the user named: its page passes at once.
    FileEdit->setText(Qt8(packageFile));
    GotoPage(pgFile);
    // Delayed until the event loop runs, so that Next can ask its questions or close the dialog
    // once it is being executed. The page is checked again because it may have changed by then.
    QTimer::singleShot(0, this, [this] {
      if (CurrentPage() == pgFile)
        Next();
    });
  }
}

TFormLoadTask::~TFormLoadTask() = default;

QWidget *TFormLoadTask::MakePage(int page) {
  auto *w = new QWidget(pages_);
  auto *layout = new QVBoxLayout(w);
  // Adds an edit with a "..." button. The edit is passed as a reference to the member pointer, so
  // the call itself fills the field; the button calls the given browse method.
  const auto row = [&](QLineEdit *&edit, void (TFormLoadTask::*browse)()) {
    auto *line = new QHBoxLayout;
    edit = new QLineEdit(w);
    line->addWidget(edit);
    QPushButton *button = Browse(w);
    connect(button, &QPushButton::clicked, this, [this, browse] { (this->*browse)(); });
    line->addWidget(button);
    layout->addLayout(line);
  };
  switch (page) {
  case pgWay:
    WayFile = new QRadioButton(Qt8("磁盘文件"), w);
    WayFtp = new QRadioButton(Qt8("FTP服务器"), w);
    WayMail = new QRadioButton(Qt8("e-mail信箱"), w);
    WayServer = new QRadioButton(Qt8("Cad@wick报表服务器"), w);
    for (QRadioButton *b : {WayFile, WayFtp, WayMail, WayServer})
      layout->addWidget(b);
    // The mailbox is reached only as the way stored last time.
    WayMail->setEnabled(false);
    break;
  case pgFile:
    layout->addWidget(new QLabel(Qt8("任务路径或者任务包的文件名"), w));
    row(FileEdit, &TFormLoadTask::BrowseFile);
    break;
  case pgFtpParams: {
    auto *form = new QFormLayout;
    FtpHost = new QLineEdit(w);
    FtpPort = new QLineEdit(w);
    FtpUser = new QLineEdit(w);
    FtpPass = new QLineEdit(w);
    FtpPass->setEchoMode(QLineEdit::Password);
    FtpSavePass = new QCheckBox(Qt8("保存密码"), w);
    form->addRow(Qt8("FTP服务器"), FtpHost);
    form->addRow(Qt8("端口"), FtpPort);
    form->addRow(Qt8("用户名"), FtpUser);
    form->addRow(Qt8("密码"), FtpPass);
    form->addRow(QString(), FtpSavePass);
    layout->addLayout(form);
    break;
  }
  case pgFtpPackage:
    layout->addWidget(new QLabel(Qt8("FTP服务器上的任务包"), w));
    row(FtpPath, &TFormLoadTask::BrowseFtp);
    FtpDelete = new QCheckBox(Qt8("装入后删除服务器上的任务包"), w);
    FtpDelete->hide();
    layout->addWidget(FtpDelete);
    break;
  case pgFolder:
    layout->addWidget(new QLabel(Qt8("任务保存的路径"), w));
    row(FolderEdit, &TFormLoadTask::BrowseFolder);
    break;
  case pgHandling:
    ActionCombo = new QComboBox(w);
    // The list starts at latReplace, which is 1, so an entry's action is its index plus one: index
    // 2 is latSavePackage. Other code converts with the same offset.
    for (int action = latReplace; action <= latDiscard; ++action)
      ActionCombo->addItem(Qt8(LoadTaskActionText(action)));
    layout->addWidget(ActionCombo);
    layout->addWidget(new QLabel(Qt8("路径"), w));
    row(HandlingPath, &TFormLoadTask::BrowseHandling);
    // Connected last on purpose: adding the first item already changes the current index, and the
    // handler would then use HandlingPath before row() has set it. Discarding writes nothing, so
    // its path is disabled.
    connect(ActionCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { HandlingPath->setEnabled(index + 1 != latDiscard); });
    break;
  default:
    break;
  }
  layout->addStretch();
  return w;
}

int TFormLoadTask::CurrentPage() const {
  return pages_->currentIndex();
}

// Next and Finish take the same place, so just one is visible. Finish starts disabled, and
// Completed enables it once the work is done.
void TFormLoadTask::ShowButtons(bool back, bool next) {
  BtnBack->setVisible(back);
  BtnNext->setVisible(next);
  BtnNext->setEnabled(next);
  BtnFinish->setVisible(!next);
  BtnFinish->setEnabled(false);
  BtnCancel->setEnabled(true);
}

// EnterPage is called directly and not from a page-change signal, because the mailbox loop goes
// from pgMailbox to pgMailbox, where the index does not change but the next step must still start.
void TFormLoadTask::GotoPage(int page) {
  pages_->setCurrentIndex(page);
  EnterPage(page);
}

void TFormLoadTask::EnterPage(int page) {
  // Indexed by page number, so the order must follow the page enum and each page needs an entry.
  static const char *const banners[] = {"请选择任务装入方式",
                                        "请输入任务路径或者任务包的文件名",
                                        "Cad@wick报表服务器参数",
                                        "请输入FTP服务器参数",
                                        "请选择FTP服务器上的任务包",
                                        "请指定任务保存的路径",
                                        "本地存在老版本的任务，请选择想要进行的操作。",
                                        kRunBanner,
                                        kRunBanner,
                                        kRunBanner};
  Banner->setText(Qt8(banners[page]));
  // Back leads to the file page only for a disk package.
  const bool back = page != pgWay && page < pgRun && (page < pgFolder || info_.way == "package");
  // On the folder and handling pages a fetched FTP or mail package gets no Back button. From pgRun
  // on neither Back nor Next is shown.
  ShowButtons(back, page < pgRun);
  switch (page) {
  case pgFtpParams: {
    // A fresh object at each entry, also when coming back from the package page; NextFtpParams
    // dereferences ftp_ without a check and relies on this.
    ftp_ = std::make_unique<transports::TLoadTaskByFtp>();
    const transports::TFtpConnectionValues v =
        transports::LoadFtpConnection(host_.settingsFile, kSection, host_.settingsFile);
    FtpHost->setText(Qt8(v.Host));
    FtpPort->setText(Qt8(v.Port));
    FtpUser->setText(Qt8(v.User));
    FtpPass->setText(Qt8(v.Password));
    FtpSavePass->setChecked(v.SavePassword);
    break;
  }
  case pgFolder:
    // Always shown: the user sees where the task goes.
    FolderEdit->setText(Qt8(ProposedNewTaskPath(info_, host_)));
    break;
  case pgHandling:
    // Index 1, replacing the old task and importing its data, is preselected on each entry,
    // whatever was chosen for an earlier package.
    ActionCombo->setCurrentIndex(latReplaceImport - 1);
    HandlingPath->setText(Qt8(ProposedNewTaskPath(info_, host_)));
    break;
  case pgRun:
  case pgMailbox:
  case pgFtpDownload:
    // The three working pages share one progress display, which is moved into the page being
    // entered.
    controls::PlaceWaitPage(ProgressPage, pages_->widget(page));
    BtnFinish->setText(Qt8(page == pgRun ? "装入任务" : "完成"));
    PostStart(page);
    break;
  default:
    break;
  }
}

// Starts the work from the event loop, after the code that changed the page has returned. The
// check drops a start whose page has been left or that would overlap running work; as the form is
// the timer's context, nothing fires once it is destroyed.
void TFormLoadTask::PostStart(int page) {
  QTimer::singleShot(0, this, [this, page] {
    if (CurrentPage() == page && !busy_)
      Start(page);
  });
}

void TFormLoadTask::Start(int page) {
  if (page == pgRun)
    RunStep();
  else if (page == pgMailbox)
    MailStep();
  else
    FtpStep();
}

// Runs one step and returns true only if it finished without an exception, so callers continue
// only on true. A cancel closes the dialog, except that a package declined in the mailbox way is
// deleted and the next mail is fetched. Other errors are shown and the page stays. busy_ is
// cleared before any of these reactions, because the page change, the closing and the error box
// must not find the form still busy.
bool TFormLoadTask::Guard(const std::function<void()> &work) {
  busy_ = true;
  declined_ = false;
  try {
    work();
  } catch (const rtl::ECancelException &) {
    busy_ = false;
    // Both conditions are needed: a cancelled registration also arrives as a cancel, but with
    // declined_ false, and it ends the dialog even in the mailbox way.
    if (declined_ && info_.way == "email") {
      fs::DeleteFile(info_.packageFile);
      GotoPage(pgMailbox);
    } else {
      done(QDialog::Accepted);
    }
    return false;
  } catch (const std::exception &e) {
    busy_ = false;
    const std::string text = e.what();
    if (text == "cancel") {
      done(QDialog::Accepted);
      return false;
    }
    if (host_.error)
      host_.error(text);
    return false;
  }
  busy_ = false;
  return true;
}

void TFormLoadTask::WriteWay(int way) {
  rtl::TIniFile(host_.settingsFile).WriteInteger(kSection, "way", way);
}

void TFormLoadTask::Next() {
  switch (CurrentPage()) {
  case pgWay:
    NextWay();
    break;
  case pgFile:
    NextFile();
    break;
  case pgServer:
    host_.inform("此功能尚不支持！");
    break;
  case pgFtpParams:
    NextFtpParams();
    break;
  case pgFtpPackage:
    NextFtpPackage();
    break;
  case pgFolder:
    NextFolder();
    break;
  case pgHandling:
    NextHandling();
    break;
  default:
    break;
  }
}

void TFormLoadTask::Back() {
  switch (CurrentPage()) {
  case pgFile:
  case pgServer:
    GotoPage(pgWay);
    break;
  case pgFtpParams:
    if (ftp_) {
      try {
        ftp_->Quit();
      } catch (const std::exception &) {
        // Leaving the page: a broken connection is of no interest.
      }
    }
    GotoPage(pgWay);
    break;
  case pgFtpPackage:
    GotoPage(pgFtpParams);
    break;
  case pgFolder:
  case pgHandling:
    if (info_.way == "package")
      GotoPage(pgFile);
    break;
  default:
    break;
  }
}

// The choice is stored as soon as it is made, so it is preselected next time even if the chosen
// way then fails or is cancelled.
void TFormLoadTask::NextWay() {
  if (WayFile->isChecked()) {
    info_.way = "package";
    WriteWay(1);
    GotoPage(pgFile);
  } else if (WayFtp->isChecked()) {
    info_.way = "ftp";
    WriteWay(2);
    GotoPage(pgFtpParams);
  } else if (WayMail->isChecked()) {
    info_.way = "email";
    WriteWay(3);
    std::string message;
    if (!host_.mailSettings || !host_.mailSettings(mailSettings_, message)) {
      host_.inform(message);
      return;
    }
    GotoPage(pgMailbox);
  } else if (WayServer->isChecked()) {
    info_.way = "server";
    WriteWay(4);
    // The server wizard replaces this dialog while it runs. Result 3 means back to the choice of
    // ways, 1 is success and anything else closes as rejected; a missing runServerWizard is
    // treated as 3.
    hide();
    const int result = host_.runServerWizard ? host_.runServerWizard() : 3;
    if (result == 3) {
      show();
      GotoPage(pgWay);
    } else {
      done(result == 1 ? QDialog::Accepted : QDialog::Rejected);
    }
  }
}

// Accepts a folder or a package file. A folder with a task in it is registered where it stands,
// without copying or comparing, and the dialog closes; a file goes through the comparison with the
// installed tasks.
void TFormLoadTask::NextFile() {
  const std::string path = common::ExcludeTrailingBackslash(EditText(FileEdit));
  if (!path.empty() && fs::DirectoryExists(path)) {
    // A task folder on disk: registered as it is.
    Guard([&] {
      const std::string taskFile = common::IncludeTrailingBackslash(path) + "task.prj";
      if (!fs::FileExists(taskFile))
        throw rtl::Exception("文件不存在！");
      host_.registry->Reload();
      if (host_.registry->IndexOfFile(taskFile) >= 0)
        throw rtl::Exception("该任务已经注册！");
      if (!host_.registerTask || !host_.registerTask(taskFile, true))
        throw rtl::ECancelException("");
      done(QDialog::Accepted);
    });
    return;
  }
  if (path.empty() || !fs::FileExists(path)) {
    host_.inform(NoPackageText);
    return;
  }
  info_.packageFile = path;
  info_.sender = path;
  TCompareOutcome outcome = TCompareOutcome::Declined;
  // AfterCompare runs only after Guard has returned, so page changes happen with busy_ already
  // cleared.
  if (Guard([&] { outcome = CompareWithInstalledTask(info_, host_); }))
    AfterCompare(outcome);
}

// Update skips the folder page, because the comparison has already set the target to the installed
// folder. After a declined disk package the file page simply stays, so another file can be chosen.
void TFormLoadTask::AfterCompare(TCompareOutcome outcome) {
  switch (outcome) {
  case TCompareOutcome::NewTask:
    GotoPage(pgFolder);
    break;
  case TCompareOutcome::Handling:
    GotoPage(pgHandling);
    break;
  case TCompareOutcome::Update:
    GotoPage(pgRun);
    break;
  case TCompareOutcome::Declined:
    // A fetched copy goes; the mailbox goes on with its next mail.
    if (info_.way == "email" || info_.way == "ftp")
      fs::DeleteFile(info_.packageFile);
    if (info_.way == "email")
      GotoPage(pgMailbox);
    break;
  }
}

void TFormLoadTask::NextFtpParams() {
  transports::TFtpConnectionValues v;
  v.Host = EditText(FtpHost);
  v.Port = EditText(FtpPort);
  v.User = EditText(FtpUser);
  // Read without EditText, because blanks at the ends may belong to the password.
  v.Password = gbk::FromQString(FtpPass->text());
  v.SavePassword = FtpSavePass->isChecked();
  std::string message;
  if (transports::FtpConnectionNext(*ftp_, v, host_.settingsFile, kSection, host_.settingsFile,
                                    message))
    GotoPage(pgFtpPackage);
  else
    host_.inform(message);
}

void TFormLoadTask::NextFtpPackage() {
  const std::string path = EditText(FtpPath);
  // Splits at the last slash: "reports/new/a.QSK" gives folder "reports/new" and name "a.QSK", and
  // "a.QSK" alone gives an empty folder. "reports/" leaves an empty name and is refused.
  const std::size_t slash = path.rfind('/');
  remoteName_ = slash == std::string::npos ? path : path.substr(slash + 1);
  remoteFolder_ = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (remoteName_.empty() || !common::IsValidFileName(remoteName_)) {
    host_.inform("无效的任务包名:" + remoteName_);
    return;
  }
  try {
    ftp_->TargetDir = remoteFolder_;
    // Done here and not in FtpStep, so that a wrong folder is told while the path can still be
    // edited. The later download and deletion pass only the bare file name and rely on this change
    // of directory.
    ftp_->ChangeToTarget();
  } catch (const std::exception &e) {
    host_.inform(std::string("不能访问指定的目录！出现以下异常：\r\n") + e.what());
    return;
  }
  rtl::TIniFile(host_.settingsFile)
      .WriteString(kSection, "ftp.delpackage", FtpDelete->isChecked() ? "true" : "false");
  GotoPage(pgFtpDownload);
}

void TFormLoadTask::FtpStep() {
  // The download and the comparison are guarded separately: the comparison needs the packageFile
  // that the first step sets only after a complete download.
  if (!Guard([&] {
        ftp_->Progress = progress_.get();
        const std::string file = fs::MakeTempFile("task", ".QSK");
        try {
          ftp_->Download(remoteName_, file);
        } catch (const ::rtl::ECancelException &) {
          throw;
        } catch (const std::exception &e) {
          // The incomplete local file is removed before the error is raised again with the
          // package's name in it.
          fs::DeleteFile(file);
          throw rtl::Exception("不能下载文件:" + remoteName_ + "出现以下异常：\r\n" + e.what());
        }
        info_.packageFile = file;
        info_.sender = "ftp://" + ftp_->Host() + remoteFolder_ + "/" + remoteName_;
      }))
    return;
  TCompareOutcome outcome = TCompareOutcome::Declined;
  if (Guard([&] { outcome = CompareWithInstalledTask(info_, host_); }))
    AfterCompare(outcome);
}

// A refused folder leaves the page as it is; AcceptNewTaskFolder has then told the reason or the
// user has declined.
void TFormLoadTask::NextFolder() {
  if (AcceptNewTaskFolder(info_, host_, gbk::FromQString(FolderEdit->text())))
    GotoPage(pgRun);
}

// What the path means depends on the action: a file to write for latSavePackage, a task folder for
// the two replacing actions, and nothing for latDiscard, which may therefore have an empty path.
void TFormLoadTask::NextHandling() {
  info_.action = ActionCombo->currentIndex() + 1;
  const std::string path = EditText(HandlingPath);
  if (info_.action != latDiscard && path.empty()) {
    host_.inform("请选择路径！");
    return;
  }
  if (info_.action == latSavePackage) {
    info_.targetFolder = path;
  } else if (info_.action != latDiscard) {
    // The replacing task goes over the old one in its own folder (whose
    // data stay), or into a folder no other installed task holds.
    const std::string folder = common::IncludeTrailingBackslash(
        common::ChangeFileExt(common::ExcludeTrailingBackslash(path), ".QRP"));
    // The old task's own folder must bypass AcceptNewTaskFolder: the old task is still registered
    // at this point, so that check would refuse the folder as holding an active task.
    if (common::SamePath(folder, info_.installedFolder))
      info_.targetFolder = folder;
    else if (!AcceptNewTaskFolder(info_, host_, path))
      return;
  }
  GotoPage(pgRun);
}

void TFormLoadTask::RunStep() {
  // In the mailbox way several packages may follow, so a task is registered without being opened
  // at once.
  const bool openAtOnce = info_.way == "package" || info_.way == "ftp";
  if (!Guard([&] {
        RunLoadTaskAction(info_, host_, progress_.get(), openAtOnce);
        // The server's copy is deleted inside the guard and after the action, so a failed or
        // cancelled installation leaves it there.
        if (info_.way == "ftp" && FtpDelete->isChecked())
          ftp_->DeleteFile(remoteName_);
        if (info_.way == "email")
          mail_->DeleteCurrent();
      }))
    return;
  // Only fetched copies are deleted; a package the user named on disk stays.
  if (info_.way == "ftp" || info_.way == "email") {
    fs::DeleteFile(info_.packageFile);
  }
  if (info_.way == "email")
    GotoPage(pgMailbox);
  else
    Completed("任务装入完成！请按“完成”按钮退出。");
}

// Handles one mail for each entry of the page. The connection in mail_ is made at the first entry
// and kept for the whole loop, so FetchNext continues where it was; when no package is left the
// loop ends through Completed.
void TFormLoadTask::MailStep() {
  bool found = false;
  if (!Guard([&] {
        if (!mail_) {
          mail_ = std::make_unique<transports::TLoadMailPackage>();
          mail_->Progress = progress_.get();
          mail_->Pop3Port = host_.pop3Port;
          mail_->Login(mailSettings_);
        }
        std::string file;
        found = mail_->FetchNext(TaskMailSubjectPrefix, file);
        if (found) {
          info_.packageFile = file;
          // Anyone can mail a package: one not from a configured upper
          // level is said so where the contents are shown.
          info_.sender = mail_->CurrentSender();
          if (!mail_->FromUpperLevel(mailSettings_))
            info_.sender += "（不是已设置的上级信箱）";
          // Without this the previous package's target would be taken as the parent: after
          // "D:\Tasks\A.QRP\" the next task would be proposed inside that folder instead of the
          // default one.
          info_.targetFolder.clear();
          progress_->Step(0);
        }
      }))
    return;
  if (!found) {
    mail_->Quit();
    progress_->SetDetail("接收完毕！");
    Completed("接收完毕！请按“完成”按钮退出。");
    return;
  }
  TCompareOutcome outcome = TCompareOutcome::Declined;
  if (Guard([&] { outcome = CompareWithInstalledTask(info_, host_); })) {
    AfterCompare(outcome);
  } else {
    // A mail whose package cannot be read was told about; the next one.
    fs::DeleteFile(info_.packageFile);
    GotoPage(pgMailbox);
  }
}

void TFormLoadTask::Completed(const std::string &text) {
  progress_->SetMessage(text);
  BtnFinish->setEnabled(true);
  BtnFinish->setFocus();
  // The work is done and can no longer be cancelled here, so Finish is the button left to use.
  BtnCancel->setEnabled(false);
}

void TFormLoadTask::Finish() {
  // The accepted result matters: RunLoadTaskWizard opens the installed task only then.
  done(QDialog::Accepted);
}

// Cancel has three meanings. During work it only requests a stop after a question, and the dialog
// stays until the running step ends; in the mailbox way it can skip one package; otherwise it
// closes the dialog as rejected.
void TFormLoadTask::CancelClicked() {
  if (busy_) {
    if (host_.ask(StopOperationText))
      progress_->RequestStop();
    return;
  }
  // In the mailbox loop Cancel skips this package only.
  if (info_.way == "email" && (CurrentPage() == pgFolder || CurrentPage() == pgHandling)) {
    fs::DeleteFile(info_.packageFile);
    GotoPage(pgMailbox);
    return;
  }
  done(QDialog::Rejected);
}

void TFormLoadTask::BrowseFile() {
  const std::string file = PickTaskPackageFile(this, "", "title=选择任务包;package=true");
  if (!file.empty())
    FileEdit->setText(Qt8(file));
}

void TFormLoadTask::BrowseFtp() {
  std::string path;
  if (ftp_ && transports::RunFtpPackageDialog(this, *ftp_, path))
    FtpPath->setText(Qt8(path));
}

void TFormLoadTask::BrowseFolder() {
  // The last part of the path now in the edit is passed to the picker, so a name the user has
  // typed is carried over.
  const std::string folder =
      PickSaveTaskFolder(this, "", common::ExtractFileName(gbk::FromQString(FolderEdit->text())),
                         "title=请指定任务保存的路径;overwrite=true;hasqrp=true");
  if (!folder.empty())
    FolderEdit->setText(Qt8(folder));
}

void TFormLoadTask::BrowseHandling() {
  std::string path;
  // The picker follows the chosen action: saving the package needs a file name, while replacing
  // needs a task folder.
  if (ActionCombo->currentIndex() + 1 == latSavePackage)
    path = AskSaveTaskPackageFile(this, info_.packageFile);
  else
    path = PickSaveTaskFolder(this, "", info_.header.caption, "title=请指定任务保存的路径");
  if (!path.empty())
    HandlingPath->setText(Qt8(path));
}

void RunLoadTaskWizard(QWidget *owner, const std::string &packageFile,
                       const std::string &targetFolder, TLoadTaskWizardHost host) {
  // A task read for a moment elsewhere may have left other names in force.
  taskmodel::InitFileNameConstants();
  // The form gets a copy of the host, so host.openTask is still usable below. The task is opened
  // only after the dialog has closed. In the mailbox way each installation overwrites
  // taskFileToOpen, so the last installed task is the one opened.
  TFormLoadTask form(host, packageFile, targetFolder, owner);
  if (common::widgets::RunDialog(form) == QDialog::Accepted &&
      !form.Info().taskFileToOpen.empty() && fs::FileExists(form.Info().taskFileToOpen) &&
      host.openTask)
    host.openTask(form.Info().taskFileToOpen);
}

} // namespace exchange::tasks
