// The load-data wizard's rules without a window: packages written by one
// builder-made installation are listed and loaded into another through a
// folder, the loopback FTP server, the mail servers and the collection-server
// double, with the tables compared after.
#include "exchange/wizards/load_data_core.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "common/system/secret_store.h"
#include "common/text/string_map.h"
#include "exchange/access/task_access.h"
#include "exchange/load/load_host.h"
#include "exchange/net/server_client.h"
#include "exchange/packages/package10.h"
#include "exchange/transports/ftp_client.h"
#include "exchange/transports/mail_client.h"
#include "exchange/wizards/server_load.h"
#include "platform/fs/path.h"
#include "platform/rtl/date_time.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/package30_fixture.h"
#include "tests/exchange/server_double.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/exchange/wizards/load_fixture.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace loaddatatest {
namespace {

namespace wz = exchange::wizards;
using exchangetest::AccessPeriod1;
using exchangetest::LoadDataCoreTest;
using exchangetest::LogProgress;
using exchangetest::Sys;

// Listing and running are separate steps: ListFolder checks the folder and returns the items,
// RunFolder loads them, and WriteLog then reports on that run. The loaded value is proved by
// "777", which the fixture sets only in the lower installation.
TEST_F(LoadDataCoreTest, AFolderOfPackagesLoadsAndLogsWhatWasNotLoaded) {
  wz::TLoadDataCore core(&upper.Access(), settings, option, host);
  core.ChooseWay(wz::lwFolder);
  EXPECT_EQ(settings.ValueOf("loaddata.way"), "0");

  std::string folder = Sys(outbox.path() / "empty");
  std::filesystem::create_directories(outbox.path() / "empty");
  // A directory whose name ends in ".PAT" must not count as a package, so this folder still reads
  // as empty.
  std::filesystem::create_directories(outbox.path() / "empty" / "sub.PAT");
  try {
    core.ListFolder(folder);
    FAIL() << "an empty folder listed";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "指定的目录下没有数据包!");
  }
  // Blanks alone are refused as a missing folder.
  folder = "  ";
  EXPECT_THROW(core.ListFolder(folder), rtl::Exception);

  WritePat(outbox.path() / "in", "B.PAT");
  // A.PAT is cut off after its first line, so it is listed by its name but fails when loaded.
  testsupport::WriteFileBytes(outbox.path() / "in" / "A.PAT", "<package>\r\ncut");
  testsupport::WriteFileBytes(outbox.path() / "in" / "note.doc", "x");
  folder = Sys(outbox.path() / "in");
  std::vector<wz::TPackageItem> items = core.ListFolder(folder);
  // The other extension is left out, and A comes before B although B was written first.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Caption, "A.PAT");
  EXPECT_EQ(items[1].Caption, "B.PAT");
  // A successful listing remembers the folder, and DefaultFolder offers it the next time.
  EXPECT_EQ(option.ValueOf("loaddata.filepath"), folder);
  EXPECT_EQ(core.DefaultFolder(), folder);

  // The damaged package is refused and listed; the other loads.
  core.RunFolder(folder, items, &progress, &second);
  EXPECT_EQ(UpperIncome(), "777");
  // Count covers only the packages that loaded: two were given, one was refused, so it is 1 and
  // the note names the other 1.
  EXPECT_EQ(core.Count(), 1);
  EXPECT_FALSE(questions.empty());
  EXPECT_EQ(progress.message, "数据装入完成。");
  EXPECT_EQ(core.NotLoadedNote, "有1个数据包没有被装入，具体请查看\"详细信息\"");
  // The details are handed over as a callable, which lets the log take in the lines gathered by
  // the run.
  core.WriteLog(&progress, [&] { return progress.details; });
  const std::string log = testsupport::ReadFileBytes(fs::ToNative(core.LogFile()));
  EXPECT_NE(log.find("正在读入数据包" + folder + "\\A.PAT...\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("共处理了 1 个数据包。\r\n"), std::string::npos) << log;
  EXPECT_NE(
      log.find("从数据包：" + folder + "\\B.PAT\r\n共装入 2 户的数据\r\n到目的任务：交换测试"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("有1个数据包没有被装入，他们是：\r\n" + folder + "\\A.PAT\r\n"),
            std::string::npos)
      << log;
  // Running with nothing selected is an error, not an empty success.
  EXPECT_THROW(core.RunFolder(folder, {}, &progress, &second), rtl::Exception);
}

// Follows one package from the server's subfolder to the upper task, then checks that the server's
// copy is gone. The password may appear only in the secret store, which the fixture points at a
// private file.
TEST_F(LoadDataCoreTest, FtpPackagesAreFetchedLoadedAndDeletedWithThePasswordKeptSecret) {
  testsupport::TempDir root;
  WritePat(root.path() / "up" / "deep", "L.PAT");
  testsupport::WriteFileBytes(root.path() / "up" / "readme.txt.bak", "x");
  exchange::transports::TFTP probe;
  auto server = exchangetest::StartFtpServer(root.path().string(), probe);
  ASSERT_NE(server->port(), 0);

  wz::TLoadDataCore core(&upper.Access(), settings, option, host);
  core.TimeoutSeconds = 10;
  core.ChooseWay(wz::lwFtp);
  wz::TFtpLoadValues values;
  // The blanks around the address are there to be trimmed; the stored value below has none.
  values.Host = " 127.0.0.1 ";
  values.Port = std::to_string(server->port());
  values.User = "user";
  values.Password = "secret";
  values.SavePassword = true;
  core.ConnectFtp(values);
  EXPECT_EQ(settings.ValueOf("loaddata.ftphost"), "127.0.0.1");
  EXPECT_EQ(option.ValueOf("loaddata.ftpuser"), "user");
  // Neither string map may hold the password, even though saving was asked for; LoadFtpValues
  // still returns it.
  EXPECT_FALSE(settings.HasName("loaddata.ftppass"));
  EXPECT_FALSE(option.HasName("loaddata.ftppass"));
  EXPECT_EQ(core.LoadFtpValues().Password, "secret");

  // The package lies in "/up/deep". Without descending into subfolders nothing is found, which is
  // an error; with the flag set, the caption carries the full server path.
  EXPECT_THROW(core.ListFtp("/up", false, true, {}), rtl::Exception);
  std::vector<wz::TPackageItem> items = core.ListFtp("/up", true, true, {});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Caption, "/up/deep/L.PAT");
  EXPECT_EQ(settings.ValueOf("loaddata.ftpdir"), "/up");
  // The true flag deletes a package from the server once it has been loaded.
  core.RunFtp(items, true, &progress, &second);
  EXPECT_EQ(UpperIncome(), "777");
  EXPECT_FALSE(std::filesystem::exists(root.path() / "up" / "deep" / "L.PAT"));

  // Not remembered: the store forgets it.
  values.SavePassword = false;
  // Connecting again without SavePassword must also erase the password stored by the first
  // connection, not just skip storing it.
  core.ConnectFtp(values);
  EXPECT_EQ(core.LoadFtpValues().Password, "");

  // A dead server and an empty address.
  exchangetest::SilentPort dead;
  values.Port = std::to_string(dead.port());
  // A short limit keeps the wait for the silent port brief.
  core.TimeoutSeconds = 2;
  for (const auto &[host, message] :
       {std::pair<std::string, std::string>{"127.0.0.1", "FTP参数未设置好或服务器未启动。"},
        {" ", "FTP服务器地址不能为空。"}}) {
    // The port stays dead in both rounds, yet the blank address gets its own message, so the
    // address is checked before a connection is tried.
    values.Host = host;
    EXPECT_EQ(testsupport::FailureText([&] { core.ConnectFtp(values); }), message);
  }
}

// An entry whose time comes back malformed, or whose name no local file can
// take, is listed as not loaded; the others load.
TEST_F(LoadDataCoreTest, OneFtpEntryThatCannotBeFetchedIsListedAndTheOthersLoad) {
  testsupport::TempDir root;
  WritePat(root.path() / "up", "L.PAT");
  WritePat(root.path() / "up", "badtime.PAT");
  // Room on the server, none for the local copy's ".part" beside it.
  const std::string longName = std::string(251, 'x') + ".PAT";
  // The name is 251 + 4 = 255 bytes, the longest that common Linux file systems take; with ".part"
  // it would be 260.
  WritePat(root.path() / "up", longName);
  exchange::transports::TFTP probe;
  auto server = exchangetest::StartFtpServer(root.path().string(), probe);
  ASSERT_NE(server->port(), 0);

  wz::TLoadDataCore core(&upper.Access(), settings, option, host);
  core.TimeoutSeconds = 10;
  core.ChooseWay(wz::lwFtp);
  wz::TFtpLoadValues values;
  values.Host = "127.0.0.1";
  values.Port = std::to_string(server->port());
  values.User = "user";
  values.Password = "secret";
  core.ConnectFtp(values);
  const std::vector<wz::TPackageItem> items = core.ListFtp("/up", false, false, {});
  // Three files are on the server but two are listed: the one with the malformed time is dropped
  // here and noted as not loaded.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Caption, "/up/L.PAT");
  EXPECT_EQ(items[1].Caption, "/up/" + longName);
  core.RunFtp(items, false, &progress, &second);
  EXPECT_EQ(UpperIncome(), "777");
  EXPECT_EQ(core.Count(), 1);
  // The first name comes from the listing and the second from the run, so RunFtp must keep what
  // ListFtp has already recorded.
  EXPECT_EQ(core.NotLoaded(), (std::vector<std::string>{"/up/badtime.PAT", "/up/" + longName}));
}

// A subject names a package in two ways. After "QUILLMARK DATA", which may follow other text such
// as "re: ", the rest is trimmed and gets ".PAT" unless it already has it, in either case of
// letters. Before "_cad@wick_data", the name counts only if the predicate accepts it. Anything
// else gives an empty name, as does the marker in small letters.
TEST(MailPackageName, SubjectsNameTheirPackages) {
  // Accepts only ".WDT", so "a.pat" below passes by the first form alone and "X.DOC" is turned
  // down by the second.
  const auto isPackage = [](const std::string &name) { return name.ends_with(".WDT"); };
  const std::pair<const char *, const char *> cases[] = {
      {"QUILLMARK DATA 0001", "0001.PAT"},
      {"re: QUILLMARK DATA  a.pat ", "a.pat"},
      {"X.WDT _cad@wick_data", "X.WDT"},
      {"X.DOC_cad@wick_data", ""},
      {"hello", ""},
      {"quillmark data 1", ""},
  };
  for (const auto &[subject, name] : cases)
    EXPECT_EQ(wz::MailPackageName(subject, isPackage), name) << subject;
}

// SubmitSeconds must read the date as local time. Taken as UTC, 23:30 on the 6th would show in a
// UTC+8 zone as 07:30 on the 7th.
TEST(SubmitSeconds, AFilesLocalTimeKeepsItsLocalDate) {
  // Late in the evening: a shift by the time zone would change the day.
  const std::time_t seconds =
      static_cast<std::time_t>(wz::SubmitSeconds(rtl::EncodeDateTime(2024, 5, 6, 23, 30, 0, 0)));
  std::tm local{};
  localtime_r(&seconds, &local);
  EXPECT_EQ(local.tm_year + 1900, 2024);
  EXPECT_EQ(local.tm_mon + 1, 5);
  EXPECT_EQ(local.tm_mday, 6);
  EXPECT_EQ(local.tm_hour, 23);
  // A zero date stays zero and is not shifted by the time zone.
  EXPECT_EQ(wz::SubmitSeconds(0), 0);
}

// Four mails are sent: two load, one has no attachment and one is no package mail. Names come from
// the subjects, since the attachments are all called "0001.PAT".
TEST_F(LoadDataCoreTest, MailedPackagesLoadFromTheMailboxUnderAPrivateName) {
  testsupport::TempDir box;
  exchangetest::ServerProcess pop3(exchangetest::PythonScript("pop3_server.py", {box.path()}));
  ASSERT_NE(pop3.port(), 0);
  exchangetest::ServerProcess smtp(exchangetest::PythonScript("smtp_server.py", {box.path()}));
  ASSERT_NE(smtp.port(), 0);
  // A hostile subject names a path outside the temporary folder.
  MailPackage(smtp.port(), "QUILLMARK DATA ../../escape");
  MailPackage(smtp.port(), "hello");
  MailPackage(smtp.port(), "QUILLMARK DATA 0001");
  // A package mail whose attachment is missing is listed as not loaded.
  {
    exchange::transports::TSMTP mail;
    mail.Host = "127.0.0.1";
    mail.Port = smtp.port();
    mail.From = "low@example.org";
    mail.Recipients = "up@example.org";
    mail.Subject = "QUILLMARK DATA 0002";
    mail.TimeoutSeconds = 10;
    mail.Connect();
    ASSERT_TRUE(mail.Send()) << mail.LastReply();
  }

  wz::TLoadDataCore core(&upper.Access(), settings, option, host);
  core.TimeoutSeconds = 10;
  core.ChooseWay(wz::lwMail);
  wz::TPop3LoadValues values;
  values.Host = "127.0.0.1";
  values.Port = std::to_string(pop3.port());
  values.User = "user";
  values.Password = "wrong";
  // The refused login must leave the core usable, because the same object connects again with the
  // right password.
  EXPECT_EQ(testsupport::FailureText([&] { core.ConnectPop3(values); }),
            "登录失败，用户名或密码不正确！");
  values.Password = "secret";
  // Asks for loaded mails to be deleted; the choice is also written to the settings.
  values.DeleteData = true;
  core.ConnectPop3(values);
  EXPECT_TRUE(settings.BoolValueOf("loaddata.pop3deletedata", false));
  std::vector<wz::TPackageItem> items = core.ScanMailbox(&progress);
  ASSERT_EQ(items.size(), 3u);
  // The caption shows the subject's name unchanged, with its "../", so the loader may not use it
  // as the path of the local file.
  EXPECT_EQ(items[0].Caption, "../../escape.PAT");
  EXPECT_EQ(items[1].Caption, "0001.PAT");
  EXPECT_EQ(items[2].Caption, "0002.PAT");
  core.RunMail(items, true, &progress, &second);
  EXPECT_EQ(UpperIncome(), "777");
  // The mail with the path in its subject loads as well, under another file name: it and 0001 make
  // 2.
  EXPECT_EQ(core.Count(), 2);
  EXPECT_EQ(core.NotLoaded(), std::vector<std::string>{"0002.PAT"});
  // Two levels up from a folder inside the temporary directory could end here, so nothing may have
  // been written at this place.
  EXPECT_FALSE(std::filesystem::exists(outbox.path().parent_path() / "escape.PAT"));

  // The loaded mails are gone; the other stays.
  core.ConnectPop3(values);
  // Four mails less the two loaded leave 2: "hello", which the scan passes over, and 0002, which
  // it lists again.
  EXPECT_EQ(core.ScanMailbox(&progress).size(), 1u) << "the mail not loaded stays";
  EXPECT_EQ(core.Pop3().MessageCount(), 2);
}

// Walks the server way's steps in order: Prepare, UrlNext, LoginNext, UnitNext, PeriodsNext, then
// Run. Each step uses what the one before it obtained, and a refused step can be repeated with
// better input.
TEST_F(LoadDataCoreTest, TheServerWayLogsInChoosesAUnitAndLoadsEachPeriod) {
  testsupport::ServerDouble server;
  ASSERT_NE(server.Port(), 0);
  // The double must hold the package before Run downloads it.
  Publish(server);

  wz::TLoadDataCore core(&upper.Access(), settings, option, host);
  core.ChooseWay(wz::lwServer);
  wz::TServerLoadCore way(core);
  // Shortens the pause between polls so that the test does not wait.
  way.PollMs = 1;
  wz::TServerLoadValues values = way.Prepare();
  EXPECT_EQ(values.UserId, upper.Access().GetOwnUserId());
  EXPECT_EQ(testsupport::FailureText([&] { way.UrlNext(" ", false); }), "请输入服务器的URL地址！");
  way.UrlNext(server.Url(), false);
  EXPECT_EQ(way.TaskId(), "T1");
  // The address is remembered only after the server has answered.
  EXPECT_EQ(option.ValueOf("connection.server.url1"), server.Url());

  EXPECT_EQ(testsupport::FailureText([&] { way.LoginNext("u1", "bad", true); }),
            "用户名或密码错误!");
  wz::TServerLogin login = way.LoginNext("u1", "pw1", true);
  ASSERT_EQ(login.Units.size(), 2u);
  EXPECT_EQ(login.Units[1].TypeText, "汇总户");
  // As with FTP, the password is kept out of the settings, and Prepare brings it back.
  EXPECT_FALSE(settings.HasName("loaddata.serverpass"));
  EXPECT_EQ(way.Prepare().Password, "pw1");
  // -1 is the index of an empty selection in the unit list.
  EXPECT_EQ(testsupport::FailureText([&] { way.UnitNext(login.Units, -1); }),
            "请选择您要装入哪个单位的数据！");

  // A summary unit fetches its subordinates as asked.
  std::vector<wz::TServerPeriod> periods = way.UnitNext(login.Units, 1);
  ASSERT_EQ(periods.size(), 2u);
  // The periods arrive with at least one already checked, so they pass untouched. True means that
  // the choice of units comes next.
  EXPECT_TRUE(way.PeriodsNext(periods));
  values.DownSelf = true;
  common::TStringMap fields("\r\n", "=");
  way.MakeFields(values, "x.WDT", fields);
  EXPECT_EQ(fields.ValueOf("downloadtype"), "hzh");
  EXPECT_EQ(fields.ValueOf("includeself"), "true");
  EXPECT_EQ(fields.ValueOf("recursive"), "true");
  values.DownCustom = true;
  // Choosing units by hand needs at least one; a blank list counts as none.
  values.SelectedBbh = " ";
  EXPECT_EQ(testsupport::FailureText([&] { way.CheckUnitChoice(values); }),
            "请指定下载那些单位的数据！");
  values.DownCustom = false;
  values.Filter = "bad(";
  // The core leaves judging a filter to this callback, and a rejected one stops the step before
  // anything is downloaded.
  way.FilterCompiles = [](const std::string &text) { return text != "bad("; };
  EXPECT_EQ(testsupport::FailureText([&] { way.CheckUnitChoice(values); }),
            "报表户过滤条件不正确！");
  // The same values go to the run below, where the bad filter must not remain.
  values.Filter.clear();

  // A base unit fetches itself and goes straight to the run.
  periods = way.UnitNext(login.Units, 0);
  for (auto &p : periods)
    p.Checked = false;
  // With each period unchecked there is nothing to fetch, which is refused.
  EXPECT_EQ(testsupport::FailureText([&] { way.PeriodsNext(periods); }),
            "请选择要装入哪些报表期的数据！");
  periods[0].Checked = true;
  // False sends a base unit straight to the run, without the choice of units.
  EXPECT_FALSE(way.PeriodsNext(periods));
  way.MakeFields(values, "x.WDT", fields);
  EXPECT_EQ(fields.ValueOf("users"), "110000,0");
  way.Run(periods, values, &progress, &second);
  EXPECT_EQ(UpperIncome(), "777");
  EXPECT_EQ(progress.message, "装入数据完成。");
  // One period is checked, so the last detail line is about that one.
  EXPECT_EQ(progress.details.back(), "成功装入 " + periods[0].Caption + " 的数据");
}

// Neither failure may get past the first step: a server that does not answer leaves no address
// behind, and a wizard without a task is refused.
TEST_F(LoadDataCoreTest, ADeadCollectionServerStopsOnTheAddressPage) {
  exchangetest::SilentPort dead;
  wz::TLoadDataCore core(&upper.Access(), settings, option, host);
  wz::TServerLoadCore way(core);
  way.Prepare();
  // Set after Prepare and before UrlNext, so the failing call gives up quickly.
  way.Server().Session().Timeout = 1500;
  EXPECT_THROW(way.UrlNext("http://127.0.0.1:" + std::to_string(dead.port()) + "/", false),
               rtl::Exception);
  EXPECT_FALSE(option.HasName("connection.server.url1"));
  wz::TLoadDataCore noTask(nullptr, settings, option, host);
  wz::TServerLoadCore none(noTask);
  // The message is about the missing task, not about the address.
  EXPECT_EQ(testsupport::FailureText([&] { none.UrlNext("http://x/", false); }),
            "请确信任务已经打开！");
}

} // namespace
} // namespace loaddatatest
