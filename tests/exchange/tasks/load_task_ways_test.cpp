// The demo task reaches a second installation as a package through each
// way of the load-task wizard: a loopback FTP server, the mailbox, and the
// collection-server double through the download wizard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>

#include "common/system/secret_store.h"
#include "common/text/string_map.h"
#include "exchange/tasks/download_task_wizard.h"
#include "exchange/transports/package_transport.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/task_registration.h"
#include "tests/exchange/server_double.h"
#include "tests/exchange/tasks/load_task_fixture.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/pictures.h"

namespace loadtasktest {

using exchange::tasks::TFormLoadTask;
using exchange::tasks::TFormTaskFromServer;
namespace stdfs = std::filesystem;

// Adds a secret store inside the test's own temporary folder to the fixture, so remembered
// passwords stay apart from the real store of the account that runs the tests.
class LoadTaskWays : public LoadTaskTest {
protected:
  void SetUp() override {
    LoadTaskTest::SetUp();
    common::system::SetSecretStorePath(dir.file("secrets"));
  }
  // Undone in the reverse order of SetUp: the secret store path is changed first, then the base
  // fixture releases the registry and the settings folder.
  void TearDown() override {
    common::system::SetSecretStorePath("");
    LoadTaskTest::TearDown();
  }
};

TEST_F(LoadTaskWays, APackageOnAnFtpServerIsFetchedInstalledAndDeletedThere) {
  testsupport::TempDir root;
  stdfs::create_directories(root.path() / "tasks");
  stdfs::copy_file(package, root.path() / "tasks" / "Demo.QSK");
  exchange::transports::TFTP probe;
  auto server = exchangetest::StartFtpServer(root.path().string(), probe);
  // Port 0 means that there is no server to talk to, so the test stops here instead of failing
  // later with misleading connection messages.
  ASSERT_NE(server->port(), 0);

  TFormLoadTask form(host, "", "");
  form.WayFtp->setChecked(true);
  form.Next();
  ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgFtpParams);
  form.FtpHost->setText(QStringLiteral("127.0.0.1"));
  form.FtpPort->setText(QString::number(server->port()));
  form.FtpUser->setText(QStringLiteral("user"));
  // A failed login is told and leaves the form on the parameter page with its entries, so below
  // only the password is replaced before the next try.
  form.FtpPass->setText(QStringLiteral("wrong"));
  form.Next();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("连接FTP服务器时出现异常：")) << told[0];
  form.FtpPass->setText(QStringLiteral("secret"));
  ASSERT_TRUE(testsupport::SavePicture(form, "LoadTaskFtp"));
  form.Next();
  ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgFtpPackage);
  // The login is valid by now, so this separates a wrong path from a wrong password: another
  // message appears and the package page stays.
  form.FtpPath->setText(QStringLiteral("/none/Demo.QSK"));
  form.Next();
  EXPECT_TRUE(told.back().starts_with("不能访问指定的目录！出现以下异常：\r\n")) << told.back();
  form.FtpPath->setText(QStringLiteral("/tasks/Demo.QSK"));
  form.FtpDelete->setChecked(true);
  form.Next();
  Settle();
  // The streamed message shows why the download failed. Reading the last entry is valid because
  // the two errors above have already filled told.
  ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgFolder) << told.back();
  form.Next();
  Settle();
  EXPECT_TRUE(form.BtnFinish->isEnabled());
  ASSERT_EQ(seen.size(), 1u);
  // The sender shown for confirmation is built from host and path, without the port or the user
  // name.
  EXPECT_EQ(seen[0].sender, "ftp://127.0.0.1/tasks/Demo.QSK");
  ExpectInstalled(Target());
  // The file is gone from the server's folder because FtpDelete was checked; the installed task
  // came from the downloaded copy.
  EXPECT_FALSE(stdfs::exists(root.path() / "tasks" / "Demo.QSK"));
  // The delete choice and the way are written to the settings file, so they can be offered the
  // next time.
  const std::string ini = testsupport::ReadFileBytes(dir.path() / "submit.ini");
  EXPECT_NE(ini.find("ftp.delpackage=true"), std::string::npos);
  EXPECT_NE(ini.find("way=2"), std::string::npos);
}

TEST_F(LoadTaskWays, EveryTaskMailIsHandledAndASkippedOneStaysInTheMailbox) {
  testsupport::TempDir box;
  // Both servers work on the same folder, so a mail taken in by the SMTP server can be fetched
  // from the POP3 server.
  exchangetest::ServerProcess pop3(exchangetest::PythonScript("pop3_server.py", {box.path()}));
  exchangetest::ServerProcess smtp(exchangetest::PythonScript("smtp_server.py", {box.path()}));
  ASSERT_NE(pop3.port(), 0);
  ASSERT_NE(smtp.port(), 0);
  exchange::transports::TMailParam settings;
  // Both servers share one host name here. Their ports are chosen at start and are handed over
  // separately, to the sender, to the wizard's host and to the checking client.
  settings.SMTPServer = settings.POP3Server = "127.0.0.1";
  settings.SMTPAccount = "me";
  settings.MyEmail = "county@example.org";
  settings.POP3Account = "user";
  settings.POP3Password = "secret";
  exchange::transports::TSendMailPackage send;
  send.SmtpPort = smtp.port();
  send.TimeoutSeconds = 10;
  // The same package is sent twice, so that one mail can be skipped and the other installed in a
  // single run.
  for (int i = 0; i < 2; ++i)
    send.SendPackage(package.string(), "up@example.org,", settings, "税收调查演示任务");
  host.pop3Port = pop3.port();
  host.mailSettings = [&](exchange::transports::TMailParam &out, std::string &) {
    out = settings;
    return true;
  };

  // The mailbox way is offered as the one used last.
  testsupport::WriteFileBytes(dir.path() / "submit.ini", "[loadtask]\r\nway=3\r\n");
  TFormLoadTask form(host, "", "");
  EXPECT_TRUE(form.WayMail->isChecked());
  form.Next();
  Settle();
  // The newest mail: skipped by Cancel on the folder page.
  ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgFolder);
  // Back is hidden on the folder page in the mailbox way; the user goes on with the mail or skips
  // it.
  EXPECT_FALSE(form.BtnBack->isVisibleTo(&form));
  // Unlike in the file way, Cancel here does not close the wizard: the next Settle brings up the
  // folder page for the other mail.
  form.CancelClicked();
  Settle();
  // The older one: installed (registered, opened at the end), then
  // deleted from the mailbox.
  ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgFolder);
  form.Next();
  Settle();
  ASSERT_EQ(form.CurrentPage(), TFormLoadTask::pgMailbox);
  EXPECT_TRUE(form.BtnFinish->isEnabled());
  ASSERT_TRUE(testsupport::SavePicture(form, "LoadTaskMailbox"));
  // One entry for two mails: the skipped one did not reach the confirmation.
  ASSERT_EQ(seen.size(), 1u);
  // The text in brackets tells the user that the mail did not come from the superior mailbox that
  // was set.
  EXPECT_EQ(seen[0].sender, "county@example.org（不是已设置的上级信箱）");
  ExpectInstalled(Target());
  EXPECT_EQ(form.Info().taskFileToOpen, SysPath(Target() / "TASK.PRJ"));

  // A separate client checks what is left. The first fetch finds the skipped mail and the second
  // finds nothing, so exactly one task mail remains.
  exchange::transports::TLoadMailPackage left;
  left.Pop3Port = pop3.port();
  left.Login(settings);
  std::string file;
  EXPECT_TRUE(left.FetchNext(exchange::tasks::TaskMailSubjectPrefix, file));
  // The fetched package is a file on disk that the caller has to remove.
  stdfs::remove(file);
  EXPECT_FALSE(left.FetchNext(exchange::tasks::TaskMailSubjectPrefix, file));
}

// Task blocks as the server lists them.
std::string TaskBlock(const std::string &id, const std::string &caption, const std::string &guid,
                      const std::string &major, const std::string &date, bool outofdate = false) {
  // One name=value pair per line between the task tags, with CR LF line ends; the group is fixed
  // to G1. The values are inserted unchanged, so a line break in one of them would split the pair.
  return "<task>\r\nid=" + id + "\r\ncaption=" + caption + "\r\ngroup=G1\r\nguid=" + guid +
         "\r\nmajorVersion=" + major + "\r\npublishDate=" + date +
         "\r\noutofdate=" + (outofdate ? "true" : "false") + "\r\n</task>\r\n";
}

TEST_F(LoadTaskWays, ATaskPublishedOnTheServerIsDownloadedConfirmedRegisteredAndOpened) {
  testsupport::ServerDouble server;
  ASSERT_NE(server.Port(), 0);
  {
    exchange::net::THttpSession upload;
    // The server runs on this machine, so the upload must not be sent through a proxy set up in
    // the system.
    upload.UseSystemProxy = false;
    upload.Request().AddFile("fn", SysPath(package));
    upload.GetText(server.Url() + "_package");
  }
  // T1 and T2 are the same task and version with different dates, and T3 has the latest date but
  // is out of date. Only T2 should be offered.
  const std::string tasks = TaskBlock("T1", "Demo:Task", guid, major, "2024-01-01") +
                            TaskBlock("T2", "Demo:Task", guid, major, "2024-03-01") +
                            TaskBlock("T3", "Old", "{OLD}", "1", "2024-05-01", true);
  // Percent encoding carries the line breaks, angle brackets and equals signs of the list through
  // the mode setting unchanged.
  server.Mode("tasks", QUrl::toPercentEncoding(QString::fromStdString(tasks)).toStdString());

  common::TStringMap options;
  options.SetValue("connection.server.url1", "http://old.example/");
  exchange::tasks::TTaskFromServerHost serverHost;
  serverHost.registry = &units::GetTaskRegMgr();
  serverHost.options = &options;
  serverHost.defaultTaskFolder = SysPath(second);
  // The fixture's callbacks are reused, so answers and records work as in the other wizard. Only
  // openTask differs, because it also receives whether the task is to be registered.
  serverHost.ask = host.ask;
  serverHost.inform = host.inform;
  serverHost.error = host.error;
  serverHost.confirm = host.confirm;
  std::vector<std::pair<std::string, bool>> opened;
  serverHost.openTask = [&](const std::string &taskFile, bool registerIt) {
    exchange::tasks::RegisterTaskFileQuietly(taskFile, &loader);
    opened.emplace_back(taskFile, registerIt);
    return true;
  };

  TFormTaskFromServer form(serverHost);
  EXPECT_EQ(gbk::FromQString(form.Server_Combo_URL->currentText()), "http://old.example/");
  ASSERT_TRUE(testsupport::SavePicture(form, "TaskFromServerAddress"));
  form.Server_Combo_URL->setEditText(QString());
  form.Next();
  EXPECT_EQ(told.back(), "服务器的 URL 地址不能为空！");
  form.Server_Combo_URL->setEditText(QString::fromStdString(server.Url()));
  form.Next();
  ASSERT_EQ(form.CurrentPage(), TFormTaskFromServer::pgGroup);
  // The address just used moves to the first place and the earlier one shifts from url1 to url2.
  EXPECT_EQ(options.ValueOf("connection.server.url1"), server.Url());
  EXPECT_EQ(options.ValueOf("connection.server.url2"), "http://old.example/");
  form.nrgroup_Edit_User->setText(QStringLiteral("u1"));
  form.nrgroup_Edit_Pass->setText(QStringLiteral("pw1"));
  form.nrgroup_Check_SavePass->setChecked(true);
  ASSERT_TRUE(testsupport::SavePicture(form, "TaskFromServerGroup"));
  form.Next();
  ASSERT_EQ(form.CurrentPage(), TFormTaskFromServer::pgTask);
  // A remembered password goes to the secret store, never into the options.
  EXPECT_FALSE(options.HasName("loadtask.server.pass"));
  EXPECT_EQ(common::system::ReadSecret("loadtask.server.pass"), "pw1");
  // Only the newer publication of the task; none out of date.
  ASSERT_EQ(form.nrtask_ListView_Task->topLevelItemCount(), 1);
  EXPECT_EQ(form.nrtask_ListView_Task->topLevelItem(0)->text(2), QStringLiteral("T2"));
  ASSERT_TRUE(testsupport::SavePicture(form, "TaskFromServerTasks"));
  form.Next();
  ASSERT_EQ(form.CurrentPage(), TFormTaskFromServer::pgSaveFile);
  // The colon of "Demo:Task" cannot stand in a folder name and is dropped, which gives
  // DemoTask.QRP in the default task folder.
  EXPECT_EQ(gbk::FromQString(form.savefile_Edit_dir->text()), SysPath(second / "DemoTask.QRP"));
  ASSERT_TRUE(testsupport::SavePicture(form, "TaskFromServerFolder"));
  // Download, confirmation and opening all finish within this Next, so no Settle is needed before
  // the checks.
  form.Next();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(SysPath(second / "DemoTask.QRP" / "TASK.PRJ"), true));
  EXPECT_EQ(form.ResultCode(), TFormTaskFromServer::Finished);
  ASSERT_TRUE(testsupport::SavePicture(form, "TaskFromServerProgress"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].sender, server.Url());
  ExpectInstalled(second / "DemoTask.QRP");
  // The login's unit is this installation's own unit.
  taskmodel::TRegisterInfo info;
  info.LoadOwnUnit(SysPath(second / "DemoTask.QRP" / "Userinfo.ini"));
  EXPECT_EQ(info.UserId, "110000");

  // Loaded again: the installed task is overwritten only when the user
  // agrees, and opened without registering it again.
  TFormTaskFromServer again(serverHost);
  again.nrgroup_Edit_Pass->setText(QStringLiteral("pw1"));
  again.Next();
  again.Next();
  // A refusal keeps the wizard on the task page, so the same form can try again once the answer
  // has changed.
  yes = false;
  again.Next();
  EXPECT_EQ(again.CurrentPage(), TFormTaskFromServer::pgTask);
  EXPECT_EQ(asked.back(),
            "本地存在相同的活动任务，是否覆盖本地任务？\r\n注意：在您决定覆盖前，请先备份任务！");
  yes = true;
  again.Next();
  ASSERT_EQ(opened.size(), 2u);
  // The flag is false because the overwritten task is already in the registry; in the first run it
  // was true.
  EXPECT_FALSE(opened[1].second);
  EXPECT_EQ(seen.size(), 2u);

  // Cancel while it unpacks asks, stops the work and ends the wizard.
  TFormTaskFromServer *running = nullptr;
  serverHost.confirm = [&](const exchange::tasks::TTaskPackageContents &) {
    running->CancelClicked();
    return true;
  };
  TFormTaskFromServer stopped(serverHost);
  running = &stopped;
  stopped.nrgroup_Edit_Pass->setText(QStringLiteral("pw1"));
  stopped.Next();
  stopped.Next();
  // The task is installed, so this step first asks about overwriting; yes is still true, and the
  // unpacking gets as far as the confirmation, where the cancel comes in.
  stopped.Next();
  EXPECT_EQ(asked.back(), "正在装入任务，是否取消？");
  EXPECT_EQ(stopped.ResultCode(), TFormTaskFromServer::Cancelled);
  // Still the two openings from before, so the stopped run did not open its task.
  EXPECT_EQ(opened.size(), 2u);

  // Back on the first page returns to the load-task wizard's ways.
  TFormTaskFromServer back(serverHost);
  back.Back();
  EXPECT_EQ(back.ResultCode(), TFormTaskFromServer::BackToWays);
}

TEST(ServerTaskRules, NewestPublicationsAndCleanFolderNames) {
  using exchange::net::TServerTaskInfo;
  // A1 and A2 have the same guid and date, so the first in the list wins. A3 is newer but out of
  // date and does not count. The result keeps the order of the list: A1, then B1.
  std::vector<TServerTaskInfo> tasks(4);
  tasks[0].id = "A1", tasks[0].guid = "{A}", tasks[0].publishDate = "2024-02";
  tasks[1].id = "B1", tasks[1].guid = "{B}", tasks[1].publishDate = "2024-01";
  tasks[2].id = "A2", tasks[2].guid = "{A}", tasks[2].publishDate = "2024-02";
  tasks[3].id = "A3", tasks[3].guid = "{A}", tasks[3].publishDate = "2024-09";
  tasks[3].outofdate = true;
  const auto newest = exchange::tasks::NewestServerTasks(tasks);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].id, "A1");
  EXPECT_EQ(newest[1].id, "B1");
  // The characters that a folder name cannot hold are left out, not replaced, and the task
  // extension is added.
  EXPECT_EQ(exchange::tasks::ServerTaskFolderName("月报<2024>|\"季\""), "月报2024季.QRP");
  // Nothing left of the caption, a device name, a path that climbs out.
  EXPECT_EQ(exchange::tasks::ServerTaskFolderName("\\/:*?"), "TASK.QRP");
  EXPECT_EQ(exchange::tasks::ServerTaskFolderName("CON"), "TASK.QRP");
  // The dots stay but both backslashes go, so the result is a single folder name and no longer a
  // path that leads upwards.
  EXPECT_EQ(exchange::tasks::ServerTaskFolderName("..\\..\\evil"), "....evil.QRP");
}

} // namespace loadtasktest
