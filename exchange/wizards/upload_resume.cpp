/*
 * Finds the interrupted uploads that belong to one task, logs in to the server and runs the rest
 * of the chosen upload, with a three-page dialog on top. The folder list is read once at
 * construction, and its order is the index shared by the combo box, the info text and the package
 * selection. Control runs SelectPackage, Login, Upload: the first fills resume_, the second fills
 * serverTaskId_, and the third needs both. The core reports refusals as exceptions, which the
 * dialog turns into message boxes. The busy flag lets Cancel tell a running upload from an idle
 * page.
 */
#include "exchange/wizards/upload_resume.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/files/folder_tree.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/net/server_client.h"
#include "exchange/transports/package_transfer.h"
#include "exchange/wizards/submit_wizard.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"

namespace exchange::wizards {

// The parameters are moved into the members, so the body compares against taskServerId_ and must
// not read the parameter again. A folder without an info file is passed over, since nothing ties
// it to a task.
TContinueUploadDataObject::TContinueUploadDataObject(std::string taskServerId,
                                                     std::string tempFolder)
    : taskServerId_(std::move(taskServerId)), tempFolder_(std::move(tempFolder)) {
  rtl::TStringList folders;
  transports::ListDataPkgTempFolders(folders);
  for (int i = 0; i < folders.Count(); ++i) {
    const std::string file = transports::GetPackageInfoFile(folders[i]);
    if (!fs::FileExists(file))
      continue;
    common::TStringMap info("\r\n", "=");
    info.LoadFromFile(file);
    if (info.ValueOf("taskid") == taskServerId_ || info.ValueOf("taskserverid") == taskServerId_)
      folders_.push_back(folders[i]);
  }
}

// The file is read anew on each call. The range check lets callers hand over a combo box index
// directly: -1 for an empty box gives an empty text.
std::string TContinueUploadDataObject::InfoText(int index) const {
  if (index < 0 || index >= static_cast<int>(folders_.size()))
    return {};
  const std::string file = transports::GetPackageInfoFile(folders_[index]);
  return fs::FileExists(file) ? common::LoadFileText(file) : std::string();
}

// Works on the text alone, so an empty text still gives both labels, just without values.
std::string TContinueUploadDataObject::Describe(const std::string &resumeText) {
  common::TStringMap info("\r\n", "=");
  info.ParseText(resumeText);
  return "任务ID:" + info.ValueOf("taskid") + "\r\n" + "报表期:" + info.ValueOf("bbq") + "\r\n";
}

// The uploads_ initializer copies taskServerId_, because the parameter has already been moved
// from. This relies on taskServerId_ being declared before uploads_ in the class, as members are
// initialized in declaration order.
TResumeUploadCore::TResumeUploadCore(std::string taskServerId)
    : taskServerId_(std::move(taskServerId)), uploads_(std::make_unique<TContinueUploadDataObject>(
                                                  taskServerId_, transports::GetDataPkgTempDir())),
      server_(std::make_unique<net::TRpServer>()) {}

// Defined here because the header only forward-declares net::TRpServer, and destroying the
// unique_ptr needs the complete type.
TResumeUploadCore::~TResumeUploadCore() = default;

// Item i belongs to Folders()[i]. No folder may be left out or sorted here, or SelectPackage would
// load a different package from the one shown.
std::vector<std::string> TResumeUploadCore::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < static_cast<int>(uploads_->Folders().size()); ++i) {
    common::TStringMap info("\r\n", "=");
    info.ParseText(uploads_->InfoText(i));
    items.push_back(info.ValueOf("datetime") + ":" + uploads_->Folders()[i]);
  }
  return items;
}

// Must succeed before Upload, which takes the guid and the other resume values from resume_.
void TResumeUploadCore::SelectPackage(int index) {
  if (index < 0 || index >= static_cast<int>(uploads_->Folders().size()))
    throw rtl::Exception("请选择需要续传的数据包!");
  // Clearing first keeps keys of a package chosen earlier from mixing with the new one when the
  // user goes back and picks again.
  resume_.Clear();
  transports::LoadResumeInfo(uploads_->Folders()[index], resume_);
}

void TResumeUploadCore::Login(const std::string &urlText, bool ssl, const std::string &user,
                              const std::string &password) {
  const std::string url = rtl::Trim(urlText);
  // Only the first dot splits the id: "G1.7F.2" gives guid "G1" and rest "7F.2". Without a dot the
  // whole id is the guid and the rest is empty.
  const std::size_t dot = taskServerId_.find('.');
  const std::string guid = taskServerId_.substr(0, dot);
  const std::string rest = dot == std::string::npos ? std::string() : taskServerId_.substr(dot + 1);
  net::TServerTaskInfo info;
  bool found = false;
  try {
    server_->SetUrl(url);
    server_->SetSsl(ssl);
    found = server_->LookupTask(guid, rest, "", false, &info);
  } catch (const rtl::Exception &) {
    // Whatever went wrong during the lookup is replaced by this one message, which shows the
    // address as it was typed, before trimming. LoginTask below stands outside the try, so its own
    // message reaches the user unchanged.
    throw rtl::Exception("不能正确连接到服务器:" + urlText);
  }
  if (!found)
    throw rtl::Exception("服务器上不存在对应的任务taskid:" + taskServerId_);
  // Kept for Upload, which has to name the task by the server's id and not by taskServerId_.
  serverTaskId_ = info.id;
  server_->LoginTask(info.id, rtl::Trim(user), password, "");
}

void TResumeUploadCore::Upload(lib::IProgress *progress) {
  busy_ = true;
  // The destructor clears the flag on a normal return and on an exception alike; otherwise a
  // failed upload would leave Cancel asking about an operation that has ended. It is declared
  // before the upload object, so the flag drops only after that object is destroyed.
  struct NotBusy {
    bool &flag;
    ~NotBusy() { flag = false; }
  } notBusy{busy_};
  // The server knows the task by its own id, the one the login found.
  transports::TNewUploadData upload(*server_, resume_, "", transports::GetDataPkgTempDir(), "",
                                    serverTaskId_);
  upload.PollMs = PollMs;
  upload.ContinueUpload(resume_.ValueOf("guid"), progress);
}

// Called by the dialog's Cancel while Upload is still running, so it acts on the same server_
// object that the upload uses.
void TResumeUploadCore::Abort() {
  server_->Abort();
}

// --- The dialog --------------------------------------------------------------------------

namespace {

// Texts for the widgets pass through here, from the core's byte strings to Qt strings; LoginNext
// converts the typed fields back with gbk::FromQString.
QString ResumeText(const std::string &text) {
  return gbk::ToQString(text);
}

} // namespace

// The pages are added in the order package, login, progress. ShowPage and CurrentPage address them
// as 0, 1 and 2, so a page inserted between them means changing those numbers and names too.
TFrmContinueUploadData::TFrmContinueUploadData(const std::string &taskServerId, QWidget *parent)
    : QDialog(parent), core_(taskServerId) {
  setWindowTitle(ResumeText("续传数据"));
  auto *main = new QVBoxLayout(this);
  notebook_ = new QStackedWidget;
  main->addWidget(notebook_, 1);
  // Builds a page's button row. A null caption leaves that button out, as the first page does for
  // Back, while Cancel is on each row built here.
  auto buttons = [this](QVBoxLayout *layout, const char *back, const char *next,
                        std::function<void()> onBack, std::function<void()> onNext) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    if (back) {
      auto *button = new QPushButton(ResumeText(back));
      connect(button, &QPushButton::clicked, this, onBack);
      row->addWidget(button);
    }
    QPushButton *nextButton = nullptr;
    if (next) {
      nextButton = new QPushButton(ResumeText(next));
      connect(nextButton, &QPushButton::clicked, this, onNext);
      row->addWidget(nextButton);
    }
    auto *cancel = new QPushButton(ResumeText("取消(&C)"));
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClicked(); });
    row->addWidget(cancel);
    layout->addLayout(row);
    return nextButton;
  };
  {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(ResumeText("请选择需要上传的数据包:")));
    comBoPkg = new QComboBox;
    layout->addWidget(comBoPkg);
    Label1 = new QLabel(ResumeText("说明:"));
    layout->addWidget(Label1, 1);
    buttons(layout, nullptr, "下一步(&N) >", {}, [this] { SelectNext(); });
    notebook_->addWidget(page);
  }
  {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    Server_Combo_URL = new QComboBox;
    Server_Combo_URL->setEditable(true);
    ServerURL_Check_SSL = new QCheckBox(ResumeText("使用SSL安全连接"));
    edtUserid = new QLineEdit;
    edtpassword = new QLineEdit;
    edtpassword->setEchoMode(QLineEdit::Password);
    form->addRow(ResumeText("报表服务器的URL地址："), Server_Combo_URL);
    form->addRow(ServerURL_Check_SSL);
    form->addRow(ResumeText("单位代码:"), edtUserid);
    form->addRow(ResumeText("登录密码:"), edtpassword);
    layout->addLayout(form, 1);
    buttons(
        layout, "< 上一步(&B)", "下一步(&N) >", [this] { ShowPage(0); }, [this] { LoginNext(); });
    notebook_->addWidget(page);
  }
  {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(ResumeText("上报数据")));
    layout->addWidget(new QLabel(ResumeText("正在上报数据，请等待...")));
    Progress = new controls::TfrmVclProgress2;
    layout->addWidget(Progress, 1);
    auto *row = new QHBoxLayout;
    auto *detail = new QPushButton(ResumeText("详细信息"));
    connect(detail, &QPushButton::clicked, this, [this] { OpenProgressDetails(*Progress); });
    Btn_Progress_Complete = new QPushButton(ResumeText(" 完成(&O) "));
    // Stays disabled until LoginNext sees the upload end, whether it succeeded or failed.
    Btn_Progress_Complete->setEnabled(false);
    connect(Btn_Progress_Complete, &QPushButton::clicked, this, [this] { accept(); });
    row->addWidget(detail);
    row->addStretch(1);
    row->addWidget(Btn_Progress_Complete);
    auto *cancel = new QPushButton(ResumeText("取消(&C)"));
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClicked(); });
    row->addWidget(cancel);
    layout->addLayout(row);
    notebook_->addWidget(page);
  }
  for (const std::string &item : core_.Items())
    comBoPkg->addItem(ResumeText(item));
  // Connected only after the items are in, so filling the box does not trigger descriptions. That
  // is why Describe is called once by hand below; with no items it shows the labels without
  // values.
  connect(comBoPkg, &QComboBox::currentIndexChanged, this, [this] { Describe(); });
  if (comBoPkg->count())
    comBoPkg->setCurrentIndex(0);
  Describe();
  ShowPage(0);
  resize(480, 320);
}

TFrmContinueUploadData::~TFrmContinueUploadData() = default;

void TFrmContinueUploadData::ShowPage(int index) {
  notebook_->setCurrentIndex(index);
}

std::string TFrmContinueUploadData::CurrentPage() const {
  // The order must match the order in which the constructor adds the pages.
  static const char *names[] = {"selectPkg", "Login", "progress"};
  return names[notebook_->currentIndex()];
}

void TFrmContinueUploadData::Describe() {
  Label1->setText(ResumeText("说明:\n" + TContinueUploadDataObject::Describe(
                                             core_.Uploads().InfoText(comBoPkg->currentIndex()))));
}

void TFrmContinueUploadData::SelectNext() {
  try {
    // An empty box is passed as -1, so the core refuses it with its own message and the first page
    // stays.
    core_.SelectPackage(comBoPkg->currentText().isEmpty() ? -1 : comBoPkg->currentIndex());
  } catch (const rtl::Exception &e) {
    common::widgets::ShowMessageBox(e.Message, "提示", lib::MB_OK | lib::MB_ICONINFORMATION, this);
    return;
  }
  // The login page is shown and filled before the attempt, because LoginNext reads its input from
  // these widgets. If the login fails, the user is left on this page with the values ready to
  // correct.
  ShowPage(1);
  Server_Combo_URL->setEditText(ResumeText(core_.Resume().ValueOf("server.serverurl")));
  edtUserid->setText(ResumeText(core_.Resume().ValueOf("server.loginid")));
  edtpassword->setText(ResumeText(core_.Resume().ValueOf("server.loginpassword")));
  // A resume with its whole login goes straight on.
  LoginNext();
}

// Also runs directly from SelectNext, not only from the button. A failed login keeps the login
// page, since the page changes only after Login returns; a failed upload stays on the progress
// page.
void TFrmContinueUploadData::LoginNext() {
  try {
    setCursor(Qt::WaitCursor);
    try {
      core_.Login(gbk::FromQString(Server_Combo_URL->currentText()),
                  ServerURL_Check_SSL->isChecked(), gbk::FromQString(edtUserid->text()),
                  gbk::FromQString(edtpassword->text()));
    } catch (...) {
      // The cursor is restored before the exception goes on, so the message box below does not
      // appear under a wait cursor.
      unsetCursor();
      throw;
    }
    unsetCursor();
    ShowPage(2);
    try {
      core_.Upload(Progress->MainProgress());
    } catch (...) {
      // A failed upload enables the button too, so the dialog can be closed from the progress
      // page.
      Btn_Progress_Complete->setEnabled(true);
      throw;
    }
    Btn_Progress_Complete->setEnabled(true);
  } catch (const rtl::Exception &e) {
    // A stop by the user is not an error and ends without a message.
    if (lib::IsCancelException(e))
      return;
    common::widgets::ShowMessageBox(e.Message, "提示", lib::MB_OK | lib::MB_ICONINFORMATION, this);
  }
}

// Without a running upload the dialog closes at once. With one, answering anything but Yes leaves
// both the upload and the dialog as they are.
void TFrmContinueUploadData::CancelClicked() {
  if (core_.Busy()) {
    if (common::widgets::ShowMessageBox("是否取消正在进行的操作？", "请确定",
                                        lib::MB_YESNO | lib::MB_ICONQUESTION, this) != lib::IDYES)
      return;
    // Both signals are given: the flag marks the progress window as cancelled, and Abort acts on
    // the server connection.
    Progress->Cancelled = true;
    core_.Abort();
  }
  reject();
}

void ResumeUpload(const std::string &taskServerId, QWidget *owner) {
  TFrmContinueUploadData form(taskServerId, owner);
  common::widgets::RunDialog(form);
}

} // namespace exchange::wizards
