// The submit wizard's runs over FTP, e-mail and the collection server: the
// pages' values, their connection steps and the per-period packing and
// handing over. The temporary package of a period is removed on every way
// out, also when its transfer failed.
#include <algorithm>

#include "common/files/folder_tree.h"
#include "common/text/string_map.h"
#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/net/server_client.h"
#include "exchange/net/server_connections.h"
#include "exchange/transports/ftp_client.h"
#include "exchange/transports/mail_client.h"
#include "exchange/transports/package_transfer.h"
#include "exchange/wizards/submit_core.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"

namespace exchange::wizards {

namespace {

// Removes a temporary package on every way out.
class TransportTempFile {
public:
  explicit TransportTempFile(std::string name) : name_(std::move(name)) {}
  // Runs on normal scope exit, on a loop's continue and during unwinding, so a period that is
  // skipped or fails leaves no package behind.
  ~TransportTempFile() { fs::DeleteFile(name_); }
  // Copying is barred because each copy would delete the same file in its destructor, the first
  // one while the other still needs it.
  TransportTempFile(const TransportTempFile &) = delete;
  TransportTempFile &operator=(const TransportTempFile &) = delete;
  const std::string &Name() const { return name_; }

private:
  std::string name_;
};

// Puts the task's period back at the end of a run.
class TransportPeriodRestore {
public:
  // The period is read here, so the object has to be made before the first BeginPeriod of a run,
  // which already switches the task. As a local of the try block it puts the period back before
  // the catch handler runs, and on success before the closing messages.
  TransportPeriodRestore(ITask &task, std::function<void(const std::string &)> restore)
      : saved_(task.GetCurrentBbq()), restore_(std::move(restore)) {}
  ~TransportPeriodRestore() { restore_(saved_); }
  TransportPeriodRestore(const TransportPeriodRestore &) = delete;
  TransportPeriodRestore &operator=(const TransportPeriodRestore &) = delete;

private:
  std::string saved_;
  std::function<void(const std::string &)> restore_;
};

// The sender address: the account when it holds "@", else the account at
// what follows "smtp." in the host.
std::string SenderAddress(const std::string &account, const std::string &host) {
  if (account.find('@') != std::string::npos)
    return account;
  const std::string lower = gbk::LowerCase(host);
  const std::size_t at = lower.find("smtp.");
  return account + "@" + (at == std::string::npos ? std::string() : lower.substr(at + 5));
}

// The trimmed text of a box that must not stay empty.
std::string Required(const std::string &text, const char *message, const char *control) {
  // Text of blanks alone counts as empty. The control name travels in the exception so that the
  // page can focus the box at fault; callers go on with the trimmed value, not the box's text.
  std::string value = rtl::Trim(text);
  if (value.empty())
    throw ESubmitPageError(message, control);
  return value;
}

// Shared by the FTP and mail progress callbacks. Without a progress object the transfer runs with
// neither display nor cancel check. Messages are processed before the cancel check so that a click
// made during the transfer can count in the same call.
void ReportPercent(lib::IProgress *progress, int percent) {
  if (!progress)
    return;
  progress->SetPosition(percent, 0);
  progress->ProcessMessages();
  progress->CheckCancel();
}

} // namespace

// --- FTP -------------------------------------------------------------------------------------

TFtpPageValues TSubmitWizardCore::PrepareFtp() {
  TFtpPageValues values;
  common::TStringMap &task = TaskSettings();
  common::TStringMap &option = OptionSettings();
  // The task's settings are the source as soon as they name a host, otherwise the program's. Host,
  // port, user and save flag then come from that one map, so values of two servers are not mixed.
  const bool fromTask = !rtl::Trim(task.ValueOf("submit.ftphost")).empty();
  common::TStringMap &source = fromTask ? task : option;
  values.Host = source.ValueOf("submit.ftphost");
  values.Port = source.ValueOf("submit.ftpport", "21");
  // The two maps use different keys for the user; FtpNext writes both, so the names have to stay
  // in step with it.
  values.User = source.ValueOf(fromTask ? "submit.ftpuser" : "submit.ftpusername");
  values.SavePassword = source.BoolValueOf("submit.ftpsavepass", false);
  // Loaded even when the save flag is off, and put on the page only when it is on. The listed keys
  // are the old places where a password may still stand.
  const std::string password = LoadTransportPassword("ftp", values.Host, values.User,
                                                     {"submit.ftppass", "submit.ftppassword"});
  if (values.SavePassword)
    values.Password = password;
  auto [name, fixed] = DefaultPackageName();
  values.FileName = name;
  values.NameFixed = fixed;
  // With none or one period checked this is true; from two on each period gets its own file.
  values.OneFile = CheckedPeriods().size() <= 1;
  host_->QueryFormat(values.Format, values.FormatFixed);
  // The folder belongs to the task alone: RunFtp stores it only there, so the program's settings
  // are not asked.
  values.Dir = task.ValueOf("submit.ftpdir", "/");
  return values;
}

void TSubmitWizardCore::FtpNext(const TFtpPageValues &values) {
  // All input is checked before the client is touched, and settings and password are written only
  // after Connect succeeded, so a failed attempt leaves the stored values as they were. The
  // connected client stays in ftp_ for the folder dialog and RunFtp.
  const std::string host = Required(values.Host, "FTP服务器地址不能为空。", "FTP_AddrEdit");
  const std::string portText = Required(values.Port, "FTP服务器端口号不能为空。", "FTP_PortEdit");
  std::string user = rtl::Trim(values.User);
  // The replacement name is for the connection only. Settings and secret store get the user as
  // typed, here empty, which is also the name PrepareFtp looks the password up under.
  if (user.empty())
    user = "anonymous";
  if (!ftp_)
    ftp_ = std::make_unique<transports::TFTP>();
  ftp_->Host = host;
  // Text that is not a number falls back to port 21.
  ftp_->Port = rtl::StrToIntDef(portText, 21);
  ftp_->User = user;
  ftp_->Password = rtl::Trim(values.Password);
  ftp_->TimeoutSeconds = TimeoutSeconds;
  ftp_->CaFile = CaFile;
  try {
    // Coming back to this page with a session still open must end it first, or the new host and
    // user would not take effect.
    if (ftp_->Connected())
      ftp_->Disconnect();
    ftp_->Connect();
  } catch (const rtl::Exception &) {
    // Whatever the cause, the page shows this one message instead of the client's own.
    throw rtl::Exception("FTP参数未设置好或服务器未启动。");
  }
  common::TStringMap &task = TaskSettings();
  common::TStringMap &option = OptionSettings();
  for (common::TStringMap *map : {&task, &option}) {
    map->SetValue("submit.ftphost", host);
    map->SetValue("submit.ftpport", portText);
    map->SetBoolValue("submit.ftpsavepass", values.SavePassword);
  }
  task.SetValue("submit.ftpuser", rtl::Trim(values.User));
  option.SetValue("submit.ftpusername", rtl::Trim(values.User));
  SaveTransportPassword("ftp", host, rtl::Trim(values.User), ftp_->Password, values.SavePassword);
}

void TSubmitWizardCore::RunFtp(const std::string &folderText, const std::string &fileName) {
  const std::string folder =
      Required(folderText, "请选择数据包在FTP服务器上的保存目录。", "SelFTPDir_Btn_Browse");
  // With several periods the file name box is not needed, because the host supplies a name for
  // each period in the loop.
  const bool several = CheckedPeriods().size() > 1;
  if (!several && rtl::Trim(fileName).empty())
    throw ESubmitPageError("请输入数据包的文件名。", "SelFTPDir_FnEdit");
  // Depends on FtpNext having run, and on the session still being open. The run closes it at its
  // end, so another run needs FtpNext again.
  if (!ftp_ || !ftp_->Connected())
    throw rtl::Exception("FTP参数未设置好或服务器未启动。");
  TaskSettings().SetValue("submit.ftpdir", folderText);
  PassOverwriteAll();
  running_ = true;
  lib::IProgress *progress = Progress;
  // Captures the pointer, not this: a Progress set later during the run is not picked up by this
  // callback.
  ftp_->OnProgress = [progress](transports::TFTP &, int percent) {
    ReportPercent(progress, percent);
  };
  // "/data" and "/data/" both become "/data/", so names can simply be appended.
  const std::string remoteDir = folder.ends_with('/') ? folder : folder + "/";
  std::string remoteName = common::ChangeFileExt(rtl::Trim(fileName), PackageExtension());
  ITask &access = TaskAccessOf(task_);
  try {
    TransportPeriodRestore restore(access, [this](const std::string &bbq) { SwitchTo(bbq); });
    for (const std::string &bbq : CheckedPeriods()) {
      // Made afresh for each period, so both continue statements below also remove it.
      TransportTempFile temp(common::NewTempFileName(".tmp"));
      // Must come before the name is asked for: it switches the task to the period, and the host
      // is to name the package of that period. The result is kept and tested afterwards.
      const bool hasUnits = BeginPeriod(bbq);
      if (several) {
        bool fixed = false;
        host_->GetPackageFileName(remoteName, fixed);
      }
      if (!hasUnits)
        continue;
      // Asked before packing, so a refused period costs no packing. A refusal skips only this
      // period and the loop goes on.
      if (ftp_->FileExists(remoteDir, remoteName) && !AskOverwrite(remoteDir + remoteName))
        continue;
      Pack(bbq, temp.Name());
      Message("正在上报数据到FTP服务器...");
      try {
        ftp_->Upload(fs::ToNative(temp.Name()), remoteDir + remoteName, false);
      } catch (const rtl::Exception &e) {
        // Puts the general message in front and keeps the client's own text on the next line.
        throw rtl::Exception("上传失败！\r\n" + e.Message);
      }
    }
    ftp_->Disconnect();
  } catch (...) {
    // By now unwinding has already put the period back and removed the temporary file, so running_
    // stays set until that is done.
    running_ = false;
    throw;
  }
  running_ = false;
  Message("数据上报完成。");
  Finish();
}

// --- E-mail ---------------------------------------------------------------------------------

TMailPageValues TSubmitWizardCore::PrepareMail() {
  TMailPageValues values;
  common::TStringMap &task = TaskSettings();
  common::TStringMap &option = OptionSettings();
  // Same choice as on the FTP page: one map supplies the whole connection, the task's if it names
  // a host.
  const bool fromTask = !rtl::Trim(task.ValueOf("submit.emailhost")).empty();
  common::TStringMap &source = fromTask ? task : option;
  values.Host = source.ValueOf("submit.emailhost");
  values.Port = source.ValueOf("submit.emailport", "25");
  values.User = source.ValueOf("submit.emailuser");
  values.SavePassword = source.BoolValueOf("submit.emailsavepass", false);
  values.NeedVerify = source.BoolValueOf("submit.emailneedverify", false);
  values.SendTo = source.ValueOf("submit.emailsendto");
  // Only the recipient has a second source, for a task that names a host but no recipient yet.
  if (values.SendTo.empty())
    values.SendTo = option.ValueOf("submit.emailsendto");
  const std::string password =
      LoadTransportPassword("email", values.Host, values.User, {"submit.emailpass"});
  if (values.SavePassword)
    values.Password = password;
  host_->QueryFormat(values.Format, values.FormatFixed);
  return values;
}

void TSubmitWizardCore::MailNext(const TMailPageValues &values) {
  const std::string host = Required(values.Host, "SMTP服务器地址不能为空！", "Email_Edit_Host");
  const std::string port = Required(values.Port, "SMTP服务器端口号不能为空！", "Email_Edit_Port");
  const std::string user = Required(values.User, "帐号名不能为空！", "Email_Edit_User");
  // An empty password is refused only when the server wants a login; the text is not trimmed here.
  if (values.NeedVerify && values.Password.empty())
    throw ESubmitPageError("密码不能为空！", "Email_Edit_Pass");
  if (!smtp_)
    smtp_ = std::make_unique<transports::TSMTP>();
  smtp_->Host = host;
  smtp_->UserId = user;
  smtp_->Port = rtl::StrToIntDef(port, 25);
  smtp_->NeedAuth = values.NeedVerify;
  smtp_->Password = values.Password;
  smtp_->From = SenderAddress(user, host);
  smtp_->TimeoutSeconds = TimeoutSeconds;
  smtp_->CaFile = CaFile;
  // The client is kept between visits to the page, so an earlier session is ended before
  // connecting with the new values.
  if (smtp_->Connected())
    smtp_->Quit();
  smtp_->Connect();
  // This client reports trouble through Failed(), not only by exceptions, so it is asked after
  // each step.
  if (smtp_->Failed())
    throw rtl::Exception("连接失败，SMTP服务器地址或端口号设置不正确！");
  if (values.NeedVerify) {
    smtp_->Login();
    if (smtp_->Failed())
      throw rtl::Exception("验证失败，帐号名或密码不正确！");
  }
  // Only host and port are stored at this point. Recipient, user and flags wait in mailValues_
  // until RunMail has sent everything.
  for (common::TStringMap *map : {&TaskSettings(), &OptionSettings()}) {
    map->SetValue("submit.emailhost", host);
    map->SetValue("submit.emailport", port);
  }
  // Kept as typed, which is why RunMail trims host, port and user before storing them.
  mailValues_ = values;
}

void TSubmitWizardCore::RunMail(const std::string &recipientText) {
  const std::string recipient = Required(recipientText, "上级邮箱地址不能为空！", "Sendto_Edit_To");
  // smtp_ exists only after MailNext got past its input checks.
  if (!smtp_)
    throw rtl::Exception("连接失败，SMTP服务器地址或端口号设置不正确！");
  running_ = true;
  PassOverwriteAll();
  ITask &access = TaskAccessOf(task_);
  try {
    TransportPeriodRestore restore(access, [this](const std::string &bbq) { SwitchTo(bbq); });
    // One name serves all periods. The file is deleted after each sent mail and packed anew for
    // the next; the guard covers the ways out in between.
    TransportTempFile temp(common::NewTempFileName(".tmp"));
    for (const std::string &bbq : CheckedPeriods()) {
      if (!BeginPeriod(bbq))
        continue;
      std::string attachment;
      bool fixed = false;
      // Asked after BeginPeriod, so it is the name for the period now set. It serves as attachment
      // name and as the start of the subject.
      host_->GetPackageFileName(attachment, fixed);
      Pack(bbq, temp.Name());
      lib::IProgress *progress = Progress;
      smtp_->OnProgress = [progress](int percent) { ReportPercent(progress, percent); };
      // BeginPeriod reset the bar for packing; sending starts it over from the beginning.
      ResetBar();
      Message("正在" + verb_ + "数据到SMTP服务器...");
      smtp_->Subject = attachment + "_cad@wick_data";
      smtp_->Recipients = recipient;
      // One task text per message.
      smtp_->Body = "caption:" + access.GetTaskTitle() + "\r\n" + "Guid:" + access.GetTaskGuid() +
                    "\r\n" + "MainVersion:" + access.GetMajorVersion();
      // The same client sends every period's mail; without this the second mail would carry the
      // first one's attachment as well.
      smtp_->ClearAttachments();
      smtp_->AddAttachment(fs::ToNative(temp.Name()), attachment);
      // The session may have ended while a long packing ran, so it is opened again if needed.
      if (!smtp_->Connected())
        smtp_->Connect();
      if (!smtp_->Send())
        throw rtl::Exception("邮件发送失败！\r\n" + smtp_->LastReply());
      fs::DeleteFile(temp.Name());
    }
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
  // Reached only when no period failed, so a broken run does not change the stored recipient, user
  // and flags.
  for (common::TStringMap *map : {&TaskSettings(), &OptionSettings()}) {
    map->SetValue("submit.emailsendto", recipient);
    map->SetValue("submit.emailuser", rtl::Trim(mailValues_.User));
    map->SetBoolValue("submit.emailsavepass", mailValues_.SavePassword);
    map->SetBoolValue("submit.emailneedverify", mailValues_.NeedVerify);
    map->SetValue("submit.emailhost", rtl::Trim(mailValues_.Host));
    map->SetValue("submit.emailport", rtl::Trim(mailValues_.Port));
  }
  SaveTransportPassword("email", rtl::Trim(mailValues_.Host), rtl::Trim(mailValues_.User),
                        mailValues_.Password, mailValues_.SavePassword);
  smtp_->Quit();
  Message("数据" + verb_ + "完成。");
  Detail("数据" + verb_ + "完成。");
  Finish();
}

// --- The collection server -------------------------------------------------------------------

TServerPageValues TSubmitWizardCore::PrepareServer() {
  TServerPageValues values;
  if (!server_)
    server_ = std::make_unique<net::TRpServer>();
  common::TStringMap &task = TaskSettings();
  common::TStringMap &option = OptionSettings();
  const bool fromTask = !rtl::Trim(task.ValueOf("submit.wrserverurl")).empty();
  common::TStringMap &source = fromTask ? task : option;
  values.Url = source.ValueOf("submit.wrserverurl");
  values.Ssl = source.BoolValueOf("submit.wrserverssl", false);
  // User and save flag are read from the task only, even when the URL came from the program's
  // settings. Without a stored user the task's own user id is offered.
  values.User = task.ValueOf("submit.serveruser");
  if (values.User.empty())
    values.User = TaskAccessOf(task_).GetOwnUserId();
  values.SavePassword = task.BoolValueOf("submit.serversavepass", false);
  const std::string password =
      LoadTransportPassword("server", values.Url, values.User, {"submit.serverpass"});
  if (values.SavePassword)
    values.Password = password;
  values.History = net::ServerUrlHistory(option);
  // A fallback for a first visit: with no stored URL the first history entry is shown.
  if (values.Url.empty() && !values.History.empty())
    values.Url = values.History.front();
  return values;
}

void TSubmitWizardCore::ServerUrlNext(const std::string &urlText, bool ssl) {
  const std::string url = Required(urlText, "请输入服务器的URL地址！", "Server_Combo_URL");
  if (!server_)
    server_ = std::make_unique<net::TRpServer>();
  server_->SetUrl(url);
  server_->SetSsl(ssl);
  ITask &access = TaskAccessOf(task_);
  net::TServerTaskInfo info;
  // The task is looked up by GUID together with structure hash, so a server holding the task with
  // another structure need not count as a match.
  if (!server_->LookupTask(access.GetTaskGuid(), access.GetStructureHash(), "", false, &info))
    throw rtl::Exception("在服务器上找不到对应的任务！");
  if (info.outofdate)
    throw rtl::Exception("该任务在服务器上已经过时,请与系统管理员联系！");
  // Set only once the task is found and not out of date. RunServer refuses to start while it is
  // empty, and uses serverUrl_ as the server part of the password's name.
  serverTaskId_ = info.id;
  serverUrl_ = url;
  common::TStringMap &option = OptionSettings();
  option.SetValue("submit.wrserverurl", url);
  net::RememberServerUrl(option, url);
  option.SetBoolValue("submit.wrserverssl", ssl);
  TaskSettings().SetValue("submit.wrserverurl", url);
  TaskSettings().SetBoolValue("submit.wrserverssl", ssl);
}

void TSubmitWizardCore::RunServer(const std::string &userText, const std::string &password,
                                  bool savePassword, bool saveToServer) {
  const std::string user = Required(userText, "请输入单位代码！", "edtUserid");
  if (!server_ || serverTaskId_.empty())
    throw rtl::Exception("在服务器上找不到对应的任务！");
  // A refused login and an exception during login are treated alike: both return the user to the
  // password box. Nothing is stored and no period is touched before the login worked.
  bool loggedIn = false;
  try {
    loggedIn = server_->LoginTask(serverTaskId_, user, password, "");
  } catch (const rtl::Exception &) {
    loggedIn = false;
  }
  if (!loggedIn)
    throw ESubmitPageError("无法登录！请重新输入用户名和密码！", "edtpassword");
  common::TStringMap &task = TaskSettings();
  task.SetValue("submit.serveruser", user);
  task.SetBoolValue("submit.serversavepass", savePassword);
  SaveTransportPassword("server", serverUrl_, user, password, savePassword);
  PassOverwriteAll();
  running_ = true;
  ITask &access = TaskAccessOf(task_);
  try {
    TransportPeriodRestore restore(access, [this](const std::string &bbq) { SwitchTo(bbq); });
    for (const std::string &bbq : CheckedPeriods()) {
      common::TStringMap check("\r\n", "=");
      check.SetValue("bbq", bbq);
      check.SetValue("taskid", serverTaskId_);
      transports::ServerSupportsNewUpload(*server_, serverTaskId_, check);
      // Declared before the upload object further down, so it is destroyed after it and the file
      // outlives the upload that reads it.
      TransportTempFile package(common::NewTempFileName(".WDT"));
      if (!BeginPeriod(bbq))
        continue;
      const std::vector<int> &units = UnitsOf(bbq);
      try {
        // BeginPeriod has already sorted out periods without units, so false here is an error and
        // ends the run instead of skipping the period.
        if (!Pack(bbq, package.Name()))
          throw rtl::Exception("数据文件打包不成功！");
      } catch (const rtl::Exception &e) {
        // The server's own error text is added as a detail line unless the message says that the
        // submission was aborted. The original exception goes on unchanged either way.
        if (e.Message.find("上报中止") == std::string::npos &&
            !server_->Result().GetException().empty())
          Detail(server_->Result().GetException());
        throw;
      }
      Message("正在上报数据到服务器...");
      common::TStringMap fields("\r\n", "=");
      fields.SetValue("bbq", bbq);
      fields.SetValue("taskid", serverTaskId_);
      fields.SetValue("clientType", "Molv");
      fields.SetValue("dataset", "");
      // Saving to the server only is sent as "unsubmited", a real submission as "submited"; these
      // exact spellings are what goes out.
      fields.SetValue("submittag", saveToServer ? "unsubmited" : "submited");
      // A piece upload cut off here is found again by the resume dialog.
      fields.SetValue("taskserverid", TaskServerId(access));
      server_->Password = password;
      transports::TNewUploadData upload(*server_, fields, "", transports::GetDataPkgTempDir(),
                                        package.Name(), serverTaskId_);
      upload.PollMs = ServerPollMs;
      upload.Submit(Progress);
      // Reached only if Submit did not throw, and while the task is still at this period, since
      // the record numbers in units belong to its unit table.
      ClearReturnedMarks(units);
    }
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
  Message("数据" + verb_ + "完成。");
  Finish();
}

void TSubmitWizardCore::ClearReturnedMarks(const std::vector<int> &units) {
  IRpReport *report = TaskAccessOf(task_).GetUnitReport();
  std::vector<std::string> fields;
  // The names are looked up in the unit report to get the actual field names. A task may have one,
  // both or neither; with neither there is nothing to clear.
  for (const char *name : {"BACKUSER", "BACKUPDATE"}) {
    TRpDataCellInfo info;
    if (report->FindDataCellInfo(name, info))
      fields.push_back(info.FieldName);
  }
  if (fields.empty())
    return;
  IRpReportData *data = report->GetData();
  // units holds record numbers; a record that cannot be reached is passed over and the rest are
  // still cleared.
  for (int record : units)
    if (data->GotoRecNo(record))
      for (const std::string &field : fields)
        data->SetFieldValue(field, "");
}

void TSubmitWizardCore::Abort() {
  // Either client may not exist yet, depending on the way chosen. The FTP client is not addressed
  // here; its transfer meets the cancel check in ReportPercent.
  if (server_)
    server_->Abort();
  if (smtp_)
    smtp_->Abort();
}

} // namespace exchange::wizards
