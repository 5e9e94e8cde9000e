/*
 * Sends task packages over FTP and by mail to server processes on the loopback address and takes
 * them back, comparing the bytes at the end. The FTP tests set a connection, connect, change to
 * the target folder and then transfer; the mail test sends over SMTP into a mailbox folder that
 * the POP3 server reads. The remaining tests cover listing lines, mail settings and the connection
 * page, whose values are loaded, checked and kept in ini files and the secret store.
 */
#include "exchange/transports/package_transport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/system/secret_store.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {
namespace {

using namespace exchange::transports;
namespace fs = std::filesystem;

// Keeps the log lines; stops the work once `stopAt` positions were set.
class LogProgress : public testsupport::StopProgress {
public:
  void SetMessage(const std::string &message) override { texts.push_back(message); }
  void SetDetail(const std::string &text) override { log.push_back(text); }
  // Counts calls and ignores the values passed. With stopAt = 2 the first call leaves the flag
  // down and the second raises it.
  void SetPosition(int32_t, int) override { stopped = ++positions >= stopAt; }
  bool IsCancelled() const override { return stopped; }
  // SetPosition merely raises the flag; the work ends when the code under test calls this and gets
  // the exception.
  void CheckCancel() override {
    if (stopped)
      throw rtl::ECancelException();
  }

  std::vector<std::string> texts, log;
  int positions = 0; // stopAt is the base's
  bool stopped = false;
};

// Local files go to the transports as system paths.
std::string SysFile(const testsupport::TempDir &dir, const std::string &name) {
  // The leading colons reach the project's own fs namespace, because plain fs means
  // std::filesystem in here.
  return ::fs::FromNative(dir.path().string()) + "\\" + name;
}

// The cast keeps the low eight bits: i = 0 gives NUL, i = 1 gives a carriage return, and i = 20
// gives 262, which becomes 6. Such bytes expose a transfer that cuts at a zero or converts line
// ends.
std::string PackageBytes() {
  std::string bytes;
  for (int i = 0; i < 200000; ++i)
    bytes += static_cast<char>(i * 13 + i / 7);
  return bytes;
}

TEST(FtpPackageLines, FileLinesAndAddressesAreTold) {
  // Two listing styles are covered: one marks a folder by a leading d, the other by <DIR> where a
  // file has its size.
  EXPECT_FALSE(TSubmitByFtp::IsFileLine("drwxr-xr-x 2 o g 0 Mar 1 10:20 a"));
  EXPECT_FALSE(TSubmitByFtp::IsFileLine("03-01-06  10:20AM  <DIR>  pkg"));
  EXPECT_TRUE(TSubmitByFtp::IsFileLine("03-01-06  10:20AM  1234  pkg"));
  EXPECT_TRUE(TSubmitByFtp::IsFileLine("-rw-r--r-- 1 o g 9 Mar 1 10:20 a.QSK"));
  EXPECT_TRUE(IsMailAddress("a@b"));
  EXPECT_FALSE(IsMailAddress("@ab"));
  EXPECT_FALSE(IsMailAddress("ab@"));
  EXPECT_FALSE(IsMailAddress("ab"));
}

TEST(MailSettingsCheck, SendingNeedsTheSmtpPartAndLoadingThePop3Part) {
  TMailParam pop3Only;
  pop3Only.POP3Server = "pop.example.org";
  pop3Only.POP3Account = "me";
  TMailParam smtpOnly;
  smtpOnly.SMTPServer = "smtp.example.org";
  smtpOnly.SMTPAccount = "me";
  smtpOnly.MyEmail = "me@example.org";
  TMailParam out;
  std::string message;
  // The task's own settings win as soon as the pointer is set: the default has a full SMTP part
  // here, yet sending is refused because the task's lacks one.
  EXPECT_FALSE(CheckMailSettings(&pop3Only, smtpOnly, true, out, message));
  EXPECT_EQ(message,
            "当前任务还没有配置e-mail发送(SMTP)参数，请执行主菜单[设置][当前任务e-mail参数]。");
  EXPECT_TRUE(CheckMailSettings(&pop3Only, smtpOnly, false, out, message));
  EXPECT_EQ(out.POP3Server, "pop.example.org");
  // With no task settings the default is used, and a failure then names the menu entry for the
  // system default instead of the task's.
  EXPECT_TRUE(CheckMailSettings(nullptr, smtpOnly, true, out, message));
  EXPECT_EQ(out.SMTPServer, "smtp.example.org");
  EXPECT_FALSE(CheckMailSettings(nullptr, smtpOnly, false, out, message));
  EXPECT_EQ(message, "您还没有配置e-mail参数，请执行主菜单[设置][系统默认e-mail参数]");
}

TEST(FtpPackages, APackageIsPublishedFoundFetchedByteForByteAndDeleted) {
  testsupport::TempDir root, local;
  fs::create_directories(root.path() / "tasks");
  const std::string package = PackageBytes();
  testsupport::WriteFileBytes(local.path() / "out.tmp", package);
  // StartFtpServer needs a client to fill in. The test connects through SetConnection instead, so
  // this one is never connected.
  TFTP probe;
  auto server = StartFtpServer(root.path(), probe);
  ASSERT_NE(server->port(), 0);

  LogProgress progress;
  TPublishByFtp publish;
  publish.Progress = &progress;
  // The password comes before the user name in this call; swapping the two still compiles.
  publish.SetConnection("127.0.0.1", std::to_string(server->port()), "secret", "user");
  publish.Connect();
  publish.TargetDir = "/tasks";
  EXPECT_FALSE(publish.FileExists(publish.TargetDir + "/月报.QSK"));
  // Upload gets a bare file name, so the target folder has to be entered first; FileExists is
  // given the whole path.
  publish.ChangeToTarget();
  publish.Upload(SysFile(local, "out.tmp"), "月报.QSK");
  // The file went up as .QSK and is looked up as .qsk, so the check ignores case.
  EXPECT_TRUE(publish.FileExists("/tasks/月报.qsk"));
  publish.Quit();
  EXPECT_EQ(progress.log, (std::vector<std::string>{"成功登陆ftp服务器", "断开与ftp服务器的连接"}));

  TLoadTaskByFtp load;
  load.SetConnection("127.0.0.1", std::to_string(server->port()), "secret", "user");
  load.Connect();
  load.TargetDir = "/tasks";
  load.ChangeToTarget();
  // The remote name comes first here, whereas Upload takes the local file first.
  load.Download("月报.QSK", SysFile(local, "in.tmp"));
  EXPECT_EQ(testsupport::ReadFileBytes(local.path() / "in.tmp"), package);
  load.DeleteFile("月报.QSK");
  EXPECT_FALSE(fs::exists(root.path() / "tasks" / "月报.QSK"));

  // A stop half-way ends the transfer with "cancel".
  LogProgress stopping;
  stopping.stopAt = 2;
  load.Progress = &stopping;
  try {
    load.ChangeToTarget();
    load.Upload(SysFile(local, "out.tmp"), "again.QSK");
    FAIL() << "the stop was not heard";
  } catch (const rtl::ECancelException &e) {
    EXPECT_EQ(e.Message, "cancel");
  }
  load.Quit();

  TSubmitByFtp odd;
  // A port text that is no number falls back to 21, the standard FTP port.
  odd.SetConnection("h", "port", "", "");
  EXPECT_EQ(odd.Port(), 21);
}

TEST(FtpConnectionPage, ValuesAreCheckedConnectedAndKeptWithThePasswordInTheStore) {
  testsupport::TempDir dir, root;
  common::system::SetSecretStorePath(dir.file("secrets"));
  const std::string wizard = dir.file("wizard.ini"), submit = dir.file("submit.ini");
  // An older version left a clear password in submit.ini.
  testsupport::WriteFileBytes(submit, "[ftp]\r\nftp.host=127.0.0.1\r\nftp.user=user\r\n"
                                      "ftp.pass=secret\r\nftp.savepass=true\r\n");
  // The wizard file does not exist yet, so host and password come from submit.ini. Neither file
  // names a port, which leaves the default 21.
  TFtpConnectionValues v = LoadFtpConnection(wizard, "publish", submit);
  EXPECT_EQ(v.Host, "127.0.0.1");
  EXPECT_EQ(v.Port, "21");
  EXPECT_EQ(v.Password, "secret");
  EXPECT_EQ(testsupport::ReadFileBytes(submit).find("secret"), std::string::npos);

  TPublishByFtp client;
  std::string message;
  v.Host = "h";
  // The malformed host is turned down by the value check, before a connection is tried, hence the
  // fixed message and the client still being unconnected.
  EXPECT_FALSE(FtpConnectionNext(client, v, wizard, "publish", submit, message));
  EXPECT_EQ(message, "FTP服务器地址不正确！");
  EXPECT_FALSE(client.Ftp.Connected());

  auto server = StartFtpServer(root.path(), client.Ftp);
  ASSERT_NE(server->port(), 0);
  v.Host = "127.0.0.1";
  v.Port = std::to_string(server->port());
  v.Password = "wrong";
  EXPECT_FALSE(FtpConnectionNext(client, v, wizard, "publish", submit, message));
  // Just the two ends are compared, since the text between them comes from the failed connection.
  EXPECT_TRUE(message.starts_with("连接FTP服务器时出现异常：\r\n")) << message;
  EXPECT_TRUE(message.ends_with("\r\n请确定你指定的FTP服务器连接信息是否正确！"));

  v.Password = "secret";
  v.SavePassword = false;
  ASSERT_TRUE(FtpConnectionNext(client, v, wizard, "publish", submit, message)) << message;
  EXPECT_TRUE(client.Ftp.Connected());
  // Declining to save the password must also drop the one that the first load moved into the
  // store, or it would come back here. The port is kept regardless.
  const TFtpConnectionValues again = LoadFtpConnection(wizard, "publish", submit);
  EXPECT_EQ(again.Port, v.Port);
  EXPECT_FALSE(again.SavePassword);
  EXPECT_EQ(again.Password, "");
  EXPECT_NE(testsupport::ReadFileBytes(wizard).find("ftp.savepass=false"), std::string::npos);
  common::system::SetSecretStorePath("");
}

TEST(MailPackages, APackageIsMailedAndTakenBackNewestFirst) {
  testsupport::TempDir box, local;
  // Both servers work on the same folder, so what the SMTP server accepts turns up in the mailbox
  // the POP3 server offers.
  ServerProcess pop3(PythonScript("pop3_server.py", {box.path()}));
  ASSERT_NE(pop3.port(), 0);
  ServerProcess smtp(PythonScript("smtp_server.py", {box.path()}));
  ASSERT_NE(smtp.port(), 0);
  const auto drop = [&](const std::string &name, const std::string &subject) {
    const fs::path file = box.path() / "Maildir" / "new" / name;
    testsupport::WriteFileBytes(file, "From: x@example.org\r\nSubject: " + subject +
                                          "\r\nDate: Mon, 12 Dec 2005 08:22:18 -0800\r\n\r\nx\r\n");
    fs::permissions(file, fs::perms::all);
  };
  // The server numbers mails in the order it first sees them.
  const auto look = [&] {
    // Logging in is enough to make the server list the folder. An ASSERT inside the lambda leaves
    // the lambda alone, and the test carries on.
    TPop3 pop;
    pop.SetHost("127.0.0.1");
    pop.SetPort(std::to_string(pop3.port()));
    pop.SetUser("user");
    pop.SetPassword("secret");
    pop.Login();
    ASSERT_FALSE(pop.Failed()) << pop.LastReply();
  };
  // Looking after each delivery fixes the numbers: hello becomes mail 1, the package mail 2 and
  // later mail 3.
  drop("1.first", "hello");
  look();
  const std::string package = PackageBytes();
  testsupport::WriteFileBytes(::fs::ToNative(SysFile(local, "月报.QSK")), package);

  TMailParam settings;
  settings.SMTPServer = settings.POP3Server = "127.0.0.1";
  settings.SMTPAccount = "me";
  settings.MyEmail = "up@example.org";
  settings.POP3Account = "user";
  settings.POP3Password = "secret";
  settings.UpEmail1 = "UP@example.org";
  LogProgress progress;
  TSendMailPackage send;
  send.Progress = &progress;
  send.SmtpPort = smtp.port();
  send.TimeoutSeconds = 10;
  // The list of receivers ends in a comma, so an empty last item has to be tolerated; the log
  // repeats the list as it was given.
  send.SendPackage(SysFile(local, "月报.QSK"), "a@example.org,b@example.org,", settings, "月报");
  EXPECT_EQ(progress.log.back(), "任务已成功发送到\"a@example.org,b@example.org,\"");
  look();
  drop("9.last", "later");

  TLoadMailPackage load;
  load.Progress = &progress;
  load.Pop3Port = pop3.port();
  load.TimeoutSeconds = 10;
  load.Login(settings);
  EXPECT_EQ(load.Cursor(), 3);
  std::string file;
  // The search runs from the newest mail down: 3 does not match, 2 does, and the cursor is left on
  // 1, the next one to look at.
  ASSERT_TRUE(load.FetchNext("QUILLMARK TASK", file));
  EXPECT_EQ(load.Cursor(), 1);
  EXPECT_EQ(testsupport::ReadFileBytes(fs::path(::fs::ToNative(file))), package);
  EXPECT_EQ(load.CurrentSender(), "up@example.org");
  EXPECT_TRUE(load.FromUpperLevel(settings));
  fs::remove(::fs::ToNative(file));
  load.DeleteCurrent();
  // Goes on from mail 1, whose subject does not match, so the search ends and the path of the
  // earlier package is cleared.
  EXPECT_FALSE(load.FetchNext("QUILLMARK TASK", file));
  EXPECT_EQ(file, "");
  // POP3 removes marked mails when the session ends with QUIT, so the next login finds two mails
  // instead of three.
  load.Quit();

  TLoadMailPackage again;
  again.Pop3Port = pop3.port();
  again.Login(settings);
  EXPECT_EQ(again.Cursor(), 2);

  // A wrong password is told with the server's reply.
  settings.POP3Password = "wrong";
  TLoadMailPackage refused;
  refused.Pop3Port = pop3.port();
  try {
    refused.Login(settings);
    FAIL() << "logged in with a wrong password";
  } catch (const rtl::Exception &e) {
    EXPECT_TRUE(e.Message.starts_with("登录服务器不成功！可能是帐号或密码不对。\r\n")) << e.Message;
  }
}

TEST(MailPackages, AMatchingMailWithoutAttachmentIsAnError) {
  testsupport::TempDir box;
  ServerProcess pop3(PythonScript("pop3_server.py", {box.path()}));
  ASSERT_NE(pop3.port(), 0);
  const fs::path mail = box.path() / "Maildir" / "new" / "1.bare";
  testsupport::WriteFileBytes(mail,
                              "From: x@example.org\r\nSubject: QUILLMARK TASK bare\r\n\r\nx\r\n");
  fs::permissions(mail, fs::perms::all);
  TMailParam settings;
  settings.POP3Server = "127.0.0.1";
  settings.POP3Account = "user";
  settings.POP3Password = "secret";
  TLoadMailPackage load;
  load.Pop3Port = pop3.port();
  load.Login(settings);
  // Starts non-empty so that the check after the exception shows the path being cleared even when
  // the fetch throws.
  std::string file = "x";
  try {
    load.FetchNext("QUILLMARK TASK", file);
    FAIL() << "a mail without attachment gave a package";
  } catch (const rtl::Exception &e) {
    EXPECT_NE(e.Message.find("没有附件"), std::string::npos) << e.Message;
  }
  EXPECT_EQ(file, "");
  EXPECT_FALSE(load.FromUpperLevel(settings));
}

} // namespace
} // namespace exchangetest
