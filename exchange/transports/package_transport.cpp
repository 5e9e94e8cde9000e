/*
 * Carries one package file at a time, as a file in an FTP folder or as the attachment of a mail.
 * On the FTP side a connection is loaded from two settings files and the secret store, tried, and
 * written back only once it has worked; folder changes then build on the client's root directory.
 * Sending by mail connects on demand and quits after each successful mail. Loading by mail needs
 * Login first, because it sets the cursor that FetchNext walks down and that DeleteCurrent and
 * FromUpperLevel indirectly depend on. Failures of the mail clients are turned into exceptions,
 * and a stop is noticed inside the progress callbacks.
 */
#include "exchange/transports/package_transport.h"

#include <filesystem>
#include <fstream>

#include "common/files/file_paths.h"
#include "common/files/temp_folders.h"
#include "common/system/secret_store.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace exchange::transports {

namespace {

const char *const kTaskMailText = "这是上级下发Quillmark报表任务的邮件，不要删除！请按如下方法装入"
                                  "数据：1、将附件保存到某个目录下。"
                                  " 2、在Quillmark中只[报表收发] >> [装入任务] >> [从指定目录装入] "
                                  "3、选择您刚才存放附件的路径，装入报表任务。";

void Log(lib::IProgress *progress, const std::string &line) {
  if (progress)
    progress->SetDetail(line);
}

void Say(lib::IProgress *progress, const std::string &message) {
  if (progress)
    progress->SetMessage(message);
}

} // namespace

TSubmitByFtp::TSubmitByFtp() {
  // The callback holds this object's address, so a copy of the object would still report to the
  // first one's Progress.
  Ftp.OnProgress = [this](TFTP &, int percent) { ReportProgress(percent); };
}

void TSubmitByFtp::ReportProgress(int percent) {
  if (!Progress)
    return;
  // The range is set only on a report of 0, which marks the start of a transfer; CheckCancel below
  // may raise out of the transfer itself.
  if (percent == 0)
    Progress->SetRange(0, 100, 1, 0);
  Progress->CheckCancel();
  Progress->SetPosition(percent, 0);
}

// Only stores the values for the next Connect. Password comes before user and both are strings, so
// swapped arguments still compile.
void TSubmitByFtp::SetConnection(const std::string &host, const std::string &port,
                                 const std::string &password, const std::string &user) {
  Ftp.Host = host;
  Ftp.Port = rtl::StrToIntDef(rtl::Trim(port), 21);
  Ftp.Password = password;
  Ftp.User = user;
}

void TSubmitByFtp::Connect() {
  Ftp.Connect();
  Log(Progress, "成功登陆ftp服务器");
}

void TSubmitByFtp::Quit() {
  Ftp.Quit();
  Log(Progress, "断开与ftp服务器的连接");
}

// With a RootDir of "/home", the path "in/a" becomes "/in/a" and the client changes to
// "/home/in/a".
void TSubmitByFtp::ChangeDirBelowRoot(std::string path) {
  if (path.empty())
    return;
  if (!path.starts_with('/'))
    path.insert(0, "/");
  Ftp.ChangeDir(Ftp.RootDir + path);
}

bool TSubmitByFtp::FileExists(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  CheckFtpArgument(name);
  ChangeDirBelowRoot(folder);
  std::vector<std::string> lines;
  Ftp.ListRaw(lines);
  // Names are compared without regard to case, so "Task.zip" is found when the server lists
  // "TASK.ZIP".
  for (const std::string &line : lines)
    if (rtl::LowerCase(NameOfLine(line)) == rtl::LowerCase(name))
      return true;
  return false;
}

void TSubmitByFtp::Download(const std::string &remoteName, const std::string &localFile) {
  Ftp.Download(remoteName, fs::ToNative(localFile), true);
}

void TSubmitByFtp::Upload(const std::string &localFile, const std::string &remoteName) {
  Ftp.Upload(fs::ToNative(localFile), remoteName, false);
}

// Knows folders in two listing styles: a Unix line starts with "d", a DOS line has "<DIR>" as its
// third word. In "01-02-24 10:00AM <DIR> pub" the loop ends on "<DIR>", giving false. A line with
// fewer than three words ends on an empty token and counts as a file.
bool TSubmitByFtp::IsFileLine(const std::string &line) {
  if (line.starts_with('d'))
    return false;
  std::string rest = rtl::TrimLeft(line);
  std::string token;
  for (int i = 0; i < 3; ++i) {
    const std::size_t blank = rest.find(' ');
    token = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rtl::TrimLeft(rest.substr(blank + 1));
  }
  return token != "<DIR>";
}

namespace {

// Loading and saving must build the same name, or a kept password is not found again. The port is
// not part of it.
std::string FtpSecretName(const std::string &host, const std::string &user) {
  return "ftp.pass:" + user + "@" + host;
}

} // namespace

TFtpConnectionValues LoadFtpConnection(const std::string &wizardFile, const std::string &section,
                                       const std::string &submitIni) {
  rtl::TIniFile wizard(wizardFile), submit(submitIni);
  const auto read = [&](const char *key, const std::string &def) {
    // A key missing in the wizard's section falls back to submit.ini, and only then to the
    // built-in default.
    return wizard.ReadString(section, key, submit.ReadString("ftp", key, def));
  };
  TFtpConnectionValues v;
  v.Host = read("ftp.host", "");
  v.Port = read("ftp.port", "21");
  v.User = read("ftp.user", "");
  v.SavePassword = read("ftp.savepass", "false") == "true";
  // Host and user must be read before this, since they form the secret's name.
  const std::string secret = FtpSecretName(v.Host, v.User);
  // The move comes before ReadSecret below, so a password just taken out of a file is already
  // there to be returned.
  for (auto [ini, sect] : {std::pair{&wizard, section}, std::pair{&submit, std::string("ftp")}}) {
    const std::string clear = ini->ReadString(sect, "ftp.pass", "");
    if (!clear.empty()) {
      common::system::WriteSecret(secret, clear);
      ini->WriteString(sect, "ftp.pass", "");
    }
  }
  if (v.SavePassword)
    v.Password = common::system::ReadSecret(secret);
  return v;
}

// Returns false with a message for a host of fewer than two characters or an rtl::Exception while
// connecting; neither settings file has been touched then. Other exception types pass through.
bool FtpConnectionNext(TSubmitByFtp &client, const TFtpConnectionValues &v,
                       const std::string &wizardFile, const std::string &section,
                       const std::string &submitIni, std::string &message) {
  if (v.Host.size() <= 1) {
    message = "FTP服务器地址不正确！";
    return false;
  }
  try {
    // Ends an earlier session first, as the client may still be connected with the values of a
    // previous try.
    client.Quit();
    client.SetConnection(v.Host, v.Port, v.Password, v.User);
    client.Connect();
  } catch (const rtl::Exception &e) {
    message = "连接FTP服务器时出现异常：\r\n" + e.Message +
              "\r\n请确定你指定的FTP服务器连接信息是否正确！";
    return false;
  }
  for (auto [file, sect] :
       {std::pair{wizardFile, section}, std::pair{submitIni, std::string("ftp")}}) {
    rtl::TIniFile ini(file);
    ini.WriteString(sect, "ftp.host", v.Host);
    ini.WriteString(sect, "ftp.port", v.Port);
    ini.WriteString(sect, "ftp.user", v.User);
    ini.WriteString(sect, "ftp.pass", "");
    ini.WriteString(sect, "ftp.savepass", v.SavePassword ? "true" : "false");
  }
  // Without the tick an empty text replaces whatever was kept for this server and user.
  common::system::WriteSecret(FtpSecretName(v.Host, v.User), v.SavePassword ? v.Password : "");
  return true;
}

// Looks at the first "@" only: "a@b" has it at 1 and 2 < 3 holds, while "a@" fails on 2 < 2 and
// "@b" on position 0.
bool IsMailAddress(const std::string &text) {
  const std::size_t at = text.find('@');
  return at != std::string::npos && at >= 1 && at + 1 < text.size();
}

bool CheckMailSettings(const TMailParam *taskSettings, const TMailParam &defaults, bool forSending,
                       TMailParam &out, std::string &message) {
  // One set is taken whole; blank task fields are not filled from the defaults. The copy is made
  // before the check, so out is overwritten even when the result is false.
  out = taskSettings ? *taskSettings : defaults;
  const bool usable =
      forSending ? CheckMailParam(out, TMailCheck::Smtp) == "OK"
                 : !rtl::Trim(out.POP3Server).empty() && !rtl::Trim(out.POP3Account).empty();
  if (usable)
    return true;
  message = taskSettings
                ? "当前任务还没有配置e-mail发送(SMTP)参数，请执行主菜单[设置][当前任务e-mail参数]。"
                : "您还没有配置e-mail参数，请执行主菜单[设置][系统默认e-mail参数]";
  return false;
}

void TSendMailPackage::Connect(const TMailParam &settings) {
  Say(Progress, "正在连接服务器(" + settings.SMTPServer + ")...");
  smtp_.Host = settings.SMTPServer;
  smtp_.Port = SmtpPort;
  smtp_.NeedAuth = settings.NeedAuth;
  smtp_.UserId = settings.SMTPAccount;
  smtp_.Password = settings.VerPassword;
  smtp_.TimeoutSeconds = TimeoutSeconds;
  smtp_.Connect();
  if (!smtp_.Failed())
    smtp_.Login();
  // One test covers both steps, as Login is skipped when connecting failed.
  if (smtp_.Failed())
    throw rtl::Exception("不能登录服务器！！\r\n" + smtp_.LastReply());
  Log(Progress, "成功连接 " + settings.SMTPServer);
}

void TSendMailPackage::SendPackage(const std::string &packageFile, const std::string &addresses,
                                   const TMailParam &settings, const std::string &subjectText) {
  // An open connection is used as it is, so the server and account in settings count only when a
  // new one is made.
  if (!smtp_.Connected())
    Connect(settings);
  Say(Progress, "正在发送任务到\"" + addresses + "\"...");
  smtp_.From = settings.MyEmail;
  smtp_.Recipients = addresses;
  // FetchNext selects by the start of the subject, so a prefix meant to find these mails must
  // match this text.
  smtp_.Subject = "QUILLMARK TASK " + subjectText;
  smtp_.Body = kTaskMailText;
  // The same client object serves every mail; without this the previous package would be attached
  // again.
  smtp_.ClearAttachments();
  smtp_.AddAttachment(fs::ToNative(packageFile), common::ExtractFileName(packageFile));
  smtp_.OnProgress = [this](int percent) {
    if (Progress) {
      Progress->CheckCancel();
      Progress->SetPosition(percent, 0);
    }
  };
  if (Progress)
    Progress->SetRange(1, 100, 1, 0);
  if (!smtp_.Send())
    throw rtl::Exception("SMTP发送不成功！\r\n" + smtp_.LastReply());
  smtp_.Quit();
  Log(Progress, "任务已成功发送到\"" + addresses + "\"");
}

// Does nothing on an open connection, which keeps the cursor where FetchNext left it.
void TLoadMailPackage::Login(const TMailParam &settings) {
  if (pop_.Connected())
    return;
  Say(Progress, "正在登录邮件服务器" + settings.POP3Server + "......");
  if (Progress)
    Progress->CheckCancel();
  pop_.SetHost(settings.POP3Server);
  pop_.SetPort(rtl::IntToStr(Pop3Port));
  pop_.SetUser(settings.POP3Account);
  pop_.SetPassword(settings.POP3Password);
  pop_.TimeoutSeconds = TimeoutSeconds;
  pop_.OnProgress = [this](long long) {
    if (Progress)
      Progress->CheckCancel();
  };
  Log(Progress, "正在连接服务器...");
  pop_.Connect();
  if (pop_.Failed())
    throw rtl::Exception("邮件服务器没有响应！");
  Log(Progress, "正在进行身份验证...");
  pop_.Login();
  if (pop_.Failed()) {
    // The reply is kept before Quit, whose own exchange may replace it. Quitting also keeps a
    // retry from returning early at the Connected test.
    const std::string reply = pop_.LastReply();
    pop_.Quit();
    throw rtl::Exception("登录服务器不成功！可能是帐号或密码不对。\r\n" + reply);
  }
  Log(Progress, "成功登陆邮件服务器!");
  Say(Progress, "正在检查邮件列表......");
  Log(Progress, "邮箱中有" + rtl::IntToStr(pop_.MessageCount()) + "封邮件。");
  // Starts one past the last index: with 3 mails FetchNext tries 2, 1 and 0. It is set before the
  // stop check, so a stop there still leaves a valid cursor.
  cursor_ = pop_.MessageCount();
  if (Progress)
    Progress->CheckCancel();
}

bool TLoadMailPackage::FetchNext(const std::string &subjectPrefix, std::string &file) {
  file.clear();
  while (cursor_ > 0) {
    // Moving on before the mail is read means that one which fails or raises is not tried again by
    // the next call.
    --cursor_;
    Say(Progress, "正在接收数据包邮件，还剩余:" + rtl::IntToStr(cursor_));
    TMailMessage head;
    // This first retrieval serves to judge the subject, so mails that don't match are not fetched
    // whole. The prefix match heeds case.
    if (!pop_.Retrieve(cursor_, true, head) || !rtl::Trim(head.Subject).starts_with(subjectPrefix))
      continue;
    if (Progress) {
      Progress->CheckCancel();
      Progress->SetDetail("接收数据包：" + head.Subject);
      Progress->SetRange(1, 100, 1, 0);
    }
    TMailMessage whole;
    if (!pop_.Retrieve(cursor_, false, whole))
      continue;
    // Set before the attachment check, so after that exception the sender and DeleteCurrent still
    // refer to the mail at fault.
    current_ = cursor_;
    sender_ = whole.From;
    if (whole.Attachments.empty())
      throw rtl::Exception("邮件“" + head.Subject + "”没有附件。");
    const std::string path = common::NewTempFileName(".tmp");
    std::ofstream out(fs::ToNative(path), std::ios::binary);
    const std::string &body = whole.Attachments.front().Body;
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    // Closing flushes the buffer, so the test below catches late write errors as well as a failed
    // open.
    out.close();
    if (!out) {
      std::error_code error;
      // The error_code form does not throw on a failed removal, so the write error is what gets
      // reported.
      std::filesystem::remove(fs::ToNative(path), error);
      throw rtl::Exception("不能写入文件：" + fs::ShownPath(path));
    }
    // Set only after a complete write; on false or an exception the name stays empty. Removing the
    // temporary file is left to the caller.
    file = path;
    return true;
  }
  return false;
}

void TLoadMailPackage::DeleteCurrent() {
  // The index is -1 until FetchNext has taken a mail. POP3 only marks a mail until QUIT, so the
  // numbers under the cursor don't shift.
  if (current_ >= 0)
    pop_.DeleteMail(current_);
}

bool TLoadMailPackage::FromUpperLevel(const TMailParam &settings) const {
  const std::string sender = rtl::LowerCase(rtl::Trim(sender_));
  for (const std::string &up : {settings.UpEmail1, settings.UpEmail2})
    if (!rtl::Trim(up).empty() && rtl::LowerCase(rtl::Trim(up)) == sender)
      return true;
  return false;
}

} // namespace exchange::transports
