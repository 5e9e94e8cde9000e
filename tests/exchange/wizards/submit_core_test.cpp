// The submit wizard's rules without a window: a submission of a lower
// installation goes per period to a folder, a data-set archive, the
// loopback FTP and mail servers and the collection-server double, and the
// upper installation loads what arrived.
#include "exchange/wizards/submit_core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/files/file_paths.h"
#include "common/files/temp_folders.h"
#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/access/task_access.h"
#include "exchange/load/package_loader.h"
#include "exchange/transports/ftp_client.h"
#include "platform/fs/path.h"
#include "taskmodel/task/task_options.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/server_double.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/run_command.h"

namespace exchangetest {
namespace {

using exchange::wizards::ESubmitPageError;
using exchange::wizards::TSubmitWizardCore;
namespace sfs = std::filesystem;

// Holds two separate task sessions: the wizard core submits from `lower`, and LoadUpper reads the
// resulting packages into `upper`. The option file and the secret store path belong to the whole
// process, so SetUp and TearDown reset them around each test.
struct SubmitWizard : ::testing::Test {
  // The lower level: a summary unit over two enterprises whose return
  // changed; the upper level holds the summary unit and 0001 only.
  AccessSession lower{AccessTask()};
  AccessSession upper{AccessTask({{"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}})};
  testsupport::TempDir out;
  // Texts of the questions asked, in the order they came. The callbacks made by Core() append
  // here, so the size after a run also proves that nothing else was asked before it.
  std::vector<std::string> questions;

  // The program's option.cfg starts empty and goes with the test.
  static void DropOptionFile() {
    // Saved first and removed after: in the other order the save could write the file back and
    // leave it for the next test.
    common::system::SaveSettingsFiles();
    std::filesystem::remove(fs::ToNative(common::system::GetOptionConfigPath()));
  }
  // The session submits as the summary unit 9000, failing units too.
  static void SubmitAsSummary(AccessSession &session) {
    exchange::ITask &task = session.Access();
    task.SetOwnUserId("9000");
    task.SetRegisterType(0);
    // Mode 2 lets units that fail their check go along. With mode 0 such a unit stops the run, and
    // the tests would get no package.
    session.task->Options().Option.UpLoadErrUserMode = 2;
    session.task->Context().CurrentUnitId = "9000";
    session.task->Context().CurrentBtype = "9";
  }
  void SetUp() override {
    DropOptionFile();
    // Points the store into the test's own folder, so the password saved by the FTP test lands
    // there.
    common::system::SetSecretStorePath(out.file("secrets"));
    SubmitAsSummary(lower);
    exchange::ITask &task = lower.Access();
    // Each period gets its own income for 0001, 777 and 888, so a loaded value tells which period
    // a package carried. SetValue writes to the record that Locate or Append has just made
    // current, so one of them has to succeed first.
    for (const char *bbq : {AccessPeriod1, AccessPeriod2}) {
      exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
      if (!zb->Locate(bbq, "0001", "0")) {
        ASSERT_TRUE(zb->Append(bbq, "0001", "0", "甲厂"));
      }
      // The std::string makes this a comparison of the text; two plain character pointers would be
      // compared by address.
      zb->SetValue(0, bbq == std::string(AccessPeriod1) ? "777" : "888");
    }
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the store's path is changed while the
    // folder behind it still exists.
    common::system::SetSecretStorePath("");
    DropOptionFile();
  }

  // Builds a core on `lower` unless another session is given. Button questions are answered with
  // 1, the first button, and yes/no questions with yes, so a run goes on without a window. The
  // callbacks keep `this`, so the core must not outlive the fixture.
  std::unique_ptr<TSubmitWizardCore> Core(bool exportMode = false, AccessSession *from = nullptr) {
    exchange::wizards::TSubmitQuestions asked;
    asked.AskWithButtons = [this](const std::string &text, const std::vector<std::string> &,
                                  bool &) {
      questions.push_back(text);
      return 1;
    };
    asked.AskYesNo = [this](const std::string &text, const std::string &) {
      questions.push_back(text);
      return true;
    };
    auto core = std::make_unique<TSubmitWizardCore>(
        *(from ? from : &lower)->task, exchange::wizards::TSubmitEnvironment{}, asked, exportMode);
    // Keeps waiting short: a network step gives up after ten seconds, and the server's state is
    // polled without a noticeable pause.
    core->TimeoutSeconds = 10;
    core->ServerPollMs = 1;
    return core;
  }
  // Through the first pages with every unit and both periods.
  std::unique_ptr<TSubmitWizardCore> ReadyCore(int way) {
    // The steps follow the order of the pages, because the units depend on the scope and the
    // periods. Scope 3 takes all units; the way is 0 for a folder, 1 for FTP, 2 for mail and 3 for
    // the server. EXPECT is used since ASSERT cannot stand in a function that returns a value.
    auto core = Core();
    EXPECT_TRUE(core->Startup());
    core->FirstNext(3);
    core->WayNext(way);
    core->PeriodsNext({AccessPeriod1, AccessPeriod2}, way);
    return core;
  }
  // Loads a package into the upper level; the value of 0001's income there.
  std::string LoadUpper(const std::string &package, const char *bbq) {
    // BeginPackage prepares the loader for the package before LoadFile reads it. All calls in one
    // test load into the same `upper` session, and a period without a record for 0001 gives
    // "(none)" in place of a value.
    exchange::load::TSombrinLoadData loader;
    loader.SetTask(&upper.Access());
    bool goOn = false;
    loader.BeginPackage(package, &upper.Access(), goOn);
    EXPECT_TRUE(loader.LoadFile(nullptr, package));
    exchange::IRpReportData *zb = upper.Access().GetReportByName("ZB")->GetData();
    return zb->Locate(bbq, "0001", "0") ? zb->GetValue(0) : "(none)";
  }
  std::vector<sfs::path> Files(const sfs::path &folder) {
    std::vector<sfs::path> files;
    for (const auto &entry : sfs::directory_iterator(folder))
      files.push_back(entry.path());
    // A directory iterator promises no order. Sorting by name lets the tests expect the first
    // period's package at index 0 and the second's at index 1.
    std::sort(files.begin(), files.end());
    return files;
  }
  // Gives the text of the exception a step throws. A step that throws nothing gives "(no
  // failure)", which is different from the empty text of a step the user cancelled.
  std::string Failure(const std::function<void()> &step) { return testsupport::FailureText(step); }
};

TEST_F(SubmitWizard, AFolderGetsOnePackagePerPeriodThatTheUpperLevelLoads) {
  auto core = ReadyCore(0);
  ASSERT_EQ(core->PeriodUnits().size(), 2u);
  // Three units: the summary unit 9000 and its enterprises 0001 and 0002.
  EXPECT_EQ(core->PeriodUnits()[1].second.size(), 3u);
  const sfs::path folder = out.path() / "up";
  EXPECT_EQ(core->PrepareFolder().Path.back(), '\\');
  core->RunFolder(fs::FromNative(folder.string()));
  const auto files = Files(folder);
  ASSERT_EQ(files.size(), 2u);
  // Checks both content and order: were the packages swapped, the first load would not bring 777
  // for the first period.
  EXPECT_EQ(LoadUpper(fs::FromNative(files[0].string()), AccessPeriod1), "777");
  EXPECT_EQ(LoadUpper(fs::FromNative(files[1].string()), AccessPeriod2), "888");
  EXPECT_EQ(lower.Access().GetCurrentBbq(), AccessPeriod1) << "the period is put back";
  EXPECT_EQ(lower.task->TaskUseInfo().ValueOf("submit.way"), "0");

  // Again: each existing file is asked about.
  core->RunFolder(fs::FromNative(folder.string()));
  // The first run found an empty folder and asked nothing, so the two questions both come from the
  // second run, one per period's file.
  ASSERT_EQ(questions.size(), 2u);
  // The text must start with the word for file and end its path with the question; the path
  // between them is left open, since it differs from run to run.
  EXPECT_EQ(questions[0].find("文件 "), 0u);
  EXPECT_NE(questions[0].find("\r\n已经存在，是否覆盖？"), std::string::npos);
}

// The unit report's returned-data user and date stay at home; the unit's
// other values go. Without those cells the packer reads whole records
// (the test above), with them value by value.
TEST_F(SubmitWizard, AFoldersPackageLeavesTheReturnedDataUserAndDateAtHome) {
  // Adds the two returned-data cells at the end of the unit report's rows. The values follow the
  // order of the rows, so the name has index 0, 张三 index 1, the returning user index 2 and the
  // date index 3.
  auto returnTask = [](std::vector<samples::builder::BuiltUnit> units) {
    samples::builder::BuiltTask task = AccessTask(std::move(units));
    task.reports[0].rows.push_back({"退回人", taskmodel::dtChar, 10, 0, "", "", "BACKUSER"});
    task.reports[0].rows.push_back({"退回日期", taskmodel::dtChar, 8, 0, "", "", "BACKUPDATE"});
    task.values = [](const samples::builder::BuiltReport &report,
                     const samples::builder::BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      if (report.name == "DWXX")
        return {unit.name, "张三", "李四", "20240301"};
      return {};
    };
    return task;
  };
  // An empty list leaves AccessTask its own units, 0001 and 0002 among them. The upper task knows
  // 9000 alone, so the records of the two enterprises found there later can have come from the
  // package alone.
  AccessSession home{returnTask({})};
  AccessSession above{returnTask({{"9000", "汇总局", "", "9"}})};
  SubmitAsSummary(home);
  auto core = Core(false, &home);
  ASSERT_TRUE(core->Startup());
  core->FirstNext(3);
  core->WayNext(0);
  core->PeriodsNext({AccessPeriod1}, 0);
  core->PrepareFolder();
  const sfs::path folder = out.path() / "back";
  // The path names a package file here, not a folder as in the test above; one period gives one
  // file.
  core->RunFolder(fs::FromNative((folder / "BACK.PAT").string()));
  const auto files = Files(folder);
  ASSERT_EQ(files.size(), 1u);

  exchange::load::TSombrinLoadData loader;
  loader.SetTask(&above.Access());
  bool goOn = false;
  const std::string package = fs::FromNative(files[0].string());
  loader.BeginPackage(package, &above.Access(), goOn);
  ASSERT_TRUE(loader.LoadFile(nullptr, package));
  exchange::IRpReportData *units = above.Access().GetUnitReport()->GetData();
  for (const char *code : {"0001", "0002"}) {
    // Fatal on purpose, since GetValue reads the record that Locate found. The value 张三 shows that
    // the record did travel, so the two blanks after it mean omitted cells and not a failed load.
    ASSERT_TRUE(units->Locate(AccessPeriod1, code, "0")) << code;
    EXPECT_EQ(units->GetValue(1), "张三") << code;
    EXPECT_EQ(units->GetValue(2), "") << code;
    EXPECT_EQ(units->GetValue(3), "") << code;
  }
  exchange::IRpReportData *sent = home.Access().GetUnitReport()->GetData();
  // Packing leaves the cells out of the package without clearing them in the sender's table.
  ASSERT_TRUE(sent->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(sent->GetValue(2), "李四") << "the own table keeps them";
}

TEST_F(SubmitWizard, AnExportPacksEveryUnitWithoutTheFirstPageIntoOneArchive) {
  // In export mode neither FirstNext nor WayNext is called: Startup alone chooses the units, and
  // the period step follows at once.
  auto core = Core(true);
  ASSERT_TRUE(core->Startup());
  // The export opens on the period page with its units already chosen.
  EXPECT_FALSE(core->CurrentUnits().empty());
  ASSERT_EQ(core->Periods().size(), 2u);
  core->PeriodsNext({AccessPeriod1, AccessPeriod2}, 0);
  const sfs::path folder = out.path() / "export";
  core->RunFolder(fs::FromNative(folder.string()));
  const auto files = Files(folder);
  ASSERT_EQ(files.size(), 1u) << "the loose packages and the list are gone";
  EXPECT_EQ(files[0].filename(), "9000.EXG");
  // Prints the archive's test result, its sorted member names and the first line of
  // ExportConfig.ini. testzip() gives None when no member is damaged.
  const std::string listing = testsupport::RunCommandOutput(
      testsupport::PythonPath() +
      " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
      "print(z.testzip()); [print(n) for n in sorted(z.namelist())]; "
      "print(z.read('ExportConfig.ini').decode('gbk').splitlines()[0])\" '" +
      files[0].string() + "'");
  EXPECT_EQ(listing.substr(0, 5), "None\n") << listing;
  EXPECT_NE(listing.find("ExportConfig.ini\n"), std::string::npos) << listing;
  // Five lines are one for the test result, three for member names and one from the ini file. The
  // archive thus holds the ini file and two more members.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 5) << listing;
  EXPECT_NE(listing.find("\nmain\n"), std::string::npos) << listing;
}

TEST_F(SubmitWizard, PagesRefuseMissingInputWithTheirMessages) {
  auto core = Core();
  ASSERT_TRUE(core->Startup());
  // Each step lacks one input. `message` is the text shown to the user, and `control` names the
  // widget that the window should give the focus. All steps share one core, so a refusal must
  // leave it usable for the next.
  struct Case {
    std::function<void()> step;
    const char *message, *control;
  } cases[] = {
      {[&] { core->FirstNext(0); }, "请选择上报哪些用户的数据", "first_Radio_Self"},
      {[&] { core->PeriodsNext({}, 0); }, "请选择需要上报的报表期！", "ListView_selectbbq"},
      {[&] { core->RunFolder("  "); }, "请选择数据包的存放路径！", "FilePath_Edit"},
      {[&] { core->FtpNext({}); }, "FTP服务器地址不能为空。", "FTP_AddrEdit"},
      {[&] {
         // The host is filled so that its own check passes and the port is the first thing
         // missing. A port of blanks counts as empty.
         exchange::wizards::TFtpPageValues v;
         v.Host = "h";
         v.Port = " ";
         core->FtpNext(v);
       },
       "FTP服务器端口号不能为空。", "FTP_PortEdit"},
      {[&] { core->RunFtp("", "a"); }, "请选择数据包在FTP服务器上的保存目录。",
       "SelFTPDir_Btn_Browse"},
      {[&] { core->MailNext({}); }, "SMTP服务器地址不能为空！", "Email_Edit_Host"},
      {[&] {
         exchange::wizards::TMailPageValues v;
         v.Host = "h";
         core->MailNext(v);
       },
       "帐号名不能为空！", "Email_Edit_User"},
      {[&] {
         exchange::wizards::TMailPageValues v;
         v.Host = "h";
         v.User = "u";
         // The password is demanded because verification is on. The settings for the absent server
         // below have no password either, yet they get as far as the connection.
         v.NeedVerify = true;
         core->MailNext(v);
       },
       "密码不能为空！", "Email_Edit_Pass"},
      {[&] { core->RunMail(" "); }, "上级邮箱地址不能为空！", "Sendto_Edit_To"},
      {[&] { core->ServerUrlNext("", false); }, "请输入服务器的URL地址！", "Server_Combo_URL"},
      {[&] { core->RunServer("", "", false, false); }, "请输入单位代码！", "edtUserid"},
  };
  // A step that does not throw is reported without ending the loop, so one run shows all cases
  // that fail.
  for (const Case &c : cases) {
    try {
      c.step();
      ADD_FAILURE() << c.message;
    } catch (const ESubmitPageError &e) {
      EXPECT_EQ(e.Message, c.message);
      EXPECT_EQ(e.Control, c.control);
    }
  }
  // A mail server that is not there.
  exchange::wizards::TMailPageValues dead;
  dead.Host = "127.0.0.1";
  dead.Port = "1";
  dead.User = "me";
  EXPECT_EQ(Failure([&] { core->MailNext(dead); }), "连接失败，SMTP服务器地址或端口号设置不正确！");
  // Scope 1 needs the own summary at the period.
  lower.Access().SetOwnUserId("7777");
  EXPECT_EQ(Failure([&] { core->FirstNext(1); }), "请先汇总再上报！");
}

TEST_F(SubmitWizard, APeriodWithoutItsSummaryIsAskedAboutSkippedOrStopsTheWizard) {
  exchange::IRpReportData *info = lower.Access().GetUnitReport()->GetData();
  // Locate makes the record current and Delete removes it, so the second period alone loses its
  // summary.
  ASSERT_TRUE(info->Locate(AccessPeriod2, "9000", "9"));
  info->Delete();
  // Buttons count from 1 in the order offered: 1 ignores the period, 2 cancels. The callback holds
  // this variable by reference, so changing it later changes the next reply.
  int answer = 2; // 取消
  exchange::wizards::TSubmitQuestions asked;
  asked.AskWithButtons = [&](const std::string &text, const std::vector<std::string> &buttons,
                             bool &) {
    questions.push_back(text);
    EXPECT_EQ(buttons, (std::vector<std::string>{"忽略", "取消"}));
    return answer;
  };
  TSubmitWizardCore core(*lower.task, {}, asked, false);
  ASSERT_TRUE(core.Startup());
  core.FirstNext(1);
  core.WayNext(0);
  // Cancelling throws with an empty message, so there is nothing to show the user; the step has
  // still failed, or the text would be "(no failure)".
  EXPECT_EQ(Failure([&] { core.PeriodsNext({AccessPeriod1, AccessPeriod2}, 0); }), "");
  EXPECT_TRUE(core.PeriodUnits().empty()) << "a stopped step keeps no period's units";
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            lower.Access().GetBbqCaption(AccessPeriod2) + " 的数据没有汇总，是否忽略？");
  answer = 1; // 忽略
  core.PeriodsNext({AccessPeriod1, AccessPeriod2}, 0);
  // The ignored period keeps its place in the list with no units. Scope 1 sends the summary unit
  // alone, hence one unit for the first period.
  ASSERT_EQ(core.PeriodUnits().size(), 2u);
  EXPECT_EQ(core.PeriodUnits()[0].second.size(), 1u);
  EXPECT_TRUE(core.PeriodUnits()[1].second.empty());
  core.RunFolder(fs::FromNative((out.path() / "one").string()));
  EXPECT_EQ(Files(out.path() / "one").size(), 1u) << "the skipped period writes no file";
}

TEST_F(SubmitWizard, SeveralSelectedUnitsAskWhetherToSendThemOrTheTaskScope) {
  // Fixes the task's scope at 3, the value the core must take up when the user declines the
  // selection.
  lower.task->SetUploadOption(3);
  exchange::IRpReportData *info = lower.Access().GetUnitReport()->GetData();
  std::vector<long> every;
  for (const char *code : {"9000", "0001", "0002"}) {
    ASSERT_TRUE(info->Locate(AccessPeriod1, code, code[0] == '9' ? "9" : "0"));
    every.push_back(info->GetRecNo());
  }
  const long chosen = every[1];
  exchange::wizards::TSubmitEnvironment environment;
  // The count goes into the question's text, while the records come from the callback. The
  // callback gives just one record here, so the 2 in the text can be told apart from the number of
  // units sent.
  environment.SelectedCount = 2;
  environment.SelectedUnitRecords = [every, chosen](bool all) {
    return all ? every : std::vector<long>{chosen};
  };
  // 0 cancels and makes Startup return false, 1 takes the selection as scope 4, and 2 falls back
  // to scope 3 with all three units.
  for (const int answer : {0, 1, 2}) {
    std::string question;
    exchange::wizards::TSubmitQuestions asked;
    asked.AskYesNoCancel = [&](const std::string &text) {
      question = text;
      return answer;
    };
    TSubmitWizardCore core(*lower.task, environment, asked, false);
    EXPECT_EQ(core.Startup(), answer != 0) << answer;
    EXPECT_EQ(question.rfind("您选择了2户的报表，您希望上报全部,还是上报所选择的报表户？", 0), 0u)
        << question;
    // Yes sends the selected units; No the task's scope, fixed by the option.
    if (answer == 1) {
      EXPECT_EQ(core.Scope(), 4);
      EXPECT_EQ(core.CurrentUnits(), std::vector<int>{static_cast<int>(chosen)});
    } else if (answer == 2) {
      EXPECT_EQ(core.Scope(), 3);
      EXPECT_EQ(core.CurrentUnits().size(), every.size());
    }
  }
}

TEST_F(SubmitWizard, SubmittingAllUnitsMustMatchTheUnitList) {
  lower.task->Options().Option.IsSubmitAllInBbhList = true;
  auto core = Core();
  ASSERT_TRUE(core->Startup());
  // Passes while the records are complete. The same call fails after 0002 is deleted, which ties
  // the refusal to the missing unit.
  core->FirstNext(3);
  exchange::IRpReportData *info = lower.Access().GetUnitReport()->GetData();
  ASSERT_TRUE(info->Locate(AccessPeriod1, "0002", "0"));
  info->Delete();
  EXPECT_EQ(Failure([&] { core->FirstNext(3); }),
            "上报的报表户和报表户清单中的不一致，必须上报全部下级数据。");
}

TEST_F(SubmitWizard, FtpRunUploadsEachPeriodAndLeavesNoTemporaryFile) {
  testsupport::TempDir root;
  exchange::transports::TFTP probe;
  auto server = StartFtpServer(root.path().string(), probe);
  ASSERT_NE(server->port(), 0);
  auto core = ReadyCore(1);
  exchange::wizards::TFtpPageValues values = core->PrepareFtp();
  EXPECT_EQ(values.Port, "21");
  values.Host = "127.0.0.1";
  values.Port = std::to_string(server->port());
  values.User = "user";
  values.Password = "secret";
  values.SavePassword = true;
  core->FtpNext(values);
  // Temporary files go to a folder of this test's own, so none of another
  // process is counted.
  testsupport::TempDir runtime;
  // Restores the variable when the test ends, also when an ASSERT leaves early. `had` tells an
  // unset variable from an empty one, as each needs its own way back. Declared after `runtime`, it
  // is destroyed first, so the variable stops naming the folder before the folder goes.
  struct RuntimeDir {
    std::string old;
    bool had;
    explicit RuntimeDir(const std::string &dir) : had(std::getenv("XDG_RUNTIME_DIR") != nullptr) {
      if (had)
        old = std::getenv("XDG_RUNTIME_DIR");
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~RuntimeDir() {
      if (had)
        setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
      else
        unsetenv("XDG_RUNTIME_DIR");
    }
  } privateTemp(runtime.path().string());
  // A temporary name is requested to learn the folder it lies in. Files are counted after this
  // call, so anything the call itself creates is in both counts.
  const std::string temp = common::ExtractFilePath(common::NewTempFileName(".x"));
  const auto before = Files(fs::ToNative(temp)).size();
  core->RunFtp("/", "");
  const auto files = Files(root.path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(LoadUpper(fs::FromNative(files[1].string()), AccessPeriod2), "888");
  EXPECT_EQ(Files(fs::ToNative(temp)).size(), before);
  // The password went to the secret store, not into the settings.
  EXPECT_EQ(lower.task->TaskUseInfo().ValueOf("submit.ftppass"), "");
  EXPECT_EQ(core->PrepareFtp().Password, "secret");

  // A server gone in the middle: the failure comes out, no package stays.
  core->FtpNext(values);
  server.reset();
  EXPECT_NE(Failure([&] { core->RunFtp("/", ""); }), "(no failure)");
  EXPECT_EQ(Files(fs::ToNative(temp)).size(), before);
  // With no server the page itself now refuses, with its fixed message, before any package is
  // made.
  EXPECT_EQ(Failure([&] { core->FtpNext(values); }), "FTP参数未设置好或服务器未启动。");
}

TEST_F(SubmitWizard, MailRunSendsOneMessagePerPeriodWithTheTaskTextOnce) {
  testsupport::TempDir box;
  ServerProcess smtp(PythonScript("smtp_server.py", {box.path().string()}));
  ASSERT_NE(smtp.port(), 0);
  auto core = ReadyCore(2);
  exchange::wizards::TMailPageValues values = core->PrepareMail();
  values.Host = "127.0.0.1";
  values.Port = std::to_string(smtp.port());
  values.User = "me@example.org";
  core->MailNext(values);
  core->RunMail("up@example.org");
  const auto mails = Files(box.path() / "Maildir" / "new");
  ASSERT_EQ(mails.size(), 2u);
  // For each mail the script counts "Guid:" in the first part, which must give 1, saves the
  // attachment and checks the end of the decoded subject. Every pass writes the same file, so
  // after the loop it holds the attachment of the last mail by name.
  for (const sfs::path &mail : mails) {
    const std::string result = testsupport::RunCommandOutput(
        testsupport::PythonPath() +
        " -c \"import email,email.header,sys; "
        "m=email.message_from_binary_file(open(sys.argv[1],'rb')); "
        "parts=[p for p in m.walk() if not p.is_multipart()]; "
        "body=parts[0].get_payload(decode=True).decode('gbk'); print(body.count('Guid:')); "
        "a=[p for p in parts if p.get_filename()][0]; "
        "open(sys.argv[2],'wb').write(a.get_payload(decode=True)); "
        "s=str(email.header.make_header(email.header.decode_header(m['Subject']))); "
        "print(s.endswith('_cad@wick_data'))\" '" +
        mail.string() + "' '" + out.file("mailed.PAT") + "'");
    EXPECT_EQ(result, "1\nTrue\n");
  }
  EXPECT_NE(LoadUpper(fs::FromNative(out.file("mailed.PAT")), AccessPeriod1), "(none)");
  EXPECT_EQ(lower.task->TaskUseInfo().ValueOf("submit.emailsendto"), "up@example.org");
}

TEST_F(SubmitWizard, ServerRunFilesThePackageAndRefusesAStaleTaskOrAWrongLogin) {
  testsupport::ServerDouble server;
  auto core = ReadyCore(3);
  // The double's only task is out of date until told otherwise.
  EXPECT_EQ(Failure([&] { core->ServerUrlNext(server.Url(), false); }),
            "该任务在服务器上已经过时,请与系统管理员联系！");
  server.Mode("task_current", "1");
  core->ServerUrlNext(server.Url(), false);
  EXPECT_EQ(core->PrepareServer().History.front(), server.Url());
  // A refused login leaves the core usable: the next call submits on the same core with the right
  // password.
  EXPECT_EQ(Failure([&] { core->RunServer("u1", "wrong", false, false); }),
            "无法登录！请重新输入用户名和密码！");
  core->RunServer("u1", "pw1", false, true);
  const std::string filed = server.Ask("_received");
  ASSERT_FALSE(filed.empty());
  // The loader reads from a path, so the bytes the server received are written to a file first.
  testsupport::WriteFileBytes(out.path() / "filed.WDT", filed);
  EXPECT_EQ(LoadUpper(fs::FromNative(out.file("filed.WDT")), AccessPeriod2), "888");
  EXPECT_NE(server.Ask("_log").find("unsubmited"), std::string::npos);

  // A server that is not there.
  auto dead = ReadyCore(3);
  EXPECT_NE(Failure([&] { dead->ServerUrlNext("http://127.0.0.1:1/", false); }), "(no failure)");
}

} // namespace
} // namespace exchangetest
