// The load host between two builder-made installations: a lower level
// packs, the upper loads through the host into the task the package names;
// the questions on task, version, unit and period, each refusal writing
// nothing, and the unit-list checks.
#include "exchange/load/load_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "exchange/access/task_access.h"
#include <fstream>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "taskmodel/task/task_options.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/load_fixture.h"
#include "tests/exchange/zlib_bytes.h"
#include "tests/support/run_command.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchangetest {
namespace {

using exchange::load::TLoadDataHost;
using exchange::load::TLoadQuestion;

constexpr const char *kGuid = "{LOADHOST-GUID}";

// The task's registration: GUID, major version, own unit and whether the
// installation is a summary unit (0) or a basic one (1), also on disk so
// that a copy the host opens reads the same.
void Identify(AccessSession &session, const std::string &guid, const std::string &major,
              const std::string &own, std::uint8_t registerType = 0) {
  taskmodel::TRegisterInfo &reg = session.task->RegInfo;
  reg.Guid = guid;
  reg.MainVersion = major;
  reg.UserId = own;
  reg.UserName = "本级";
  reg.RegisterType = registerType;
  reg.SaveToFiles(session.task->Paths().TaskIniPath(), session.task->Paths().MainUserInfoPath());
}

// Questions answered from a script: each answer is the button (1-based,
// 0 closed) and whether "以后不再询问" is ticked.
struct ScriptedAsk {
  struct Answer {
    int button;
    bool dontAsk = false;
  };
  std::deque<Answer> answers;
  std::vector<TLoadQuestion> asked;

  void Install(TLoadDataHost &host) {
    host.Ask = [this](const TLoadQuestion &question, bool &dontAsk) {
      asked.push_back(question);
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << question.Text;
        return 0;
      }
      const Answer answer = answers.front();
      answers.pop_front();
      dontAsk = answer.dontAsk;
      return answer.button;
    };
  }
};

struct LoadHost : ::testing::Test {
  // The lower level: its summary unit 9000 over 0001 (whose return
  // changed) and 0002. The upper level knows 9000 and 0001 only.
  AccessSession lower{AccessTask()};
  AccessSession upper{AccessTask({{"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}})};
  std::string file = fs::FromNative((lower.dir.path() / "L.PAT").string());
  testsupport::TempDir settings;
  TLoadDataHost host;
  ScriptedAsk ask;

  void SetUp() override {
    win::SetSettingsFolder(settings.file("config"));
    units::FreeTaskRegMgr();
    Identify(lower, kGuid, "1", "9000");
    Identify(upper, kGuid, "1", "8000");
    exchange::ITask &task = lower.Access();
    exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
    ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
    zb->SetValue(0, "777");
    Pack(file);
    ask.Install(host);
  }
  void TearDown() override {
    host.ReleaseTasks();
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }

  void Pack(const std::string &path) {
    exchange::ITask &task = lower.Access();
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    std::vector<int> records;
    exchange::IRpReportData *units = task.GetUnitReport()->GetData();
    for (const char *code : {"0001", "0002"}) {
      ASSERT_TRUE(units->Locate(AccessPeriod1, code, "0"));
      records.push_back(units->GetRecNo());
    }
    ASSERT_EQ(writer.Write(path, records), 2);
  }

  void Install(AccessSession &session) {
    const std::string taskFile = session.task->TaskFile;
    units::GetTaskRegMgr().Register({"上级", taskFile, kGuid, "1", "", ""});
  }

  std::string Question(std::size_t i) const {
    return i < ask.asked.size() ? ask.asked[i].Text : std::string();
  }
};

TEST_F(LoadHost, APackageOfTheOpenTaskLoadsWholeAndIsCounted) {
  host.SetTask(&upper.Access());
  // 0001 is in the upper tables already; "以后不再询问" is not ticked.
  // The loader's own question, on the change log, goes to the same box.
  ask.answers = {{1}, {2}};
  ASSERT_TRUE(host.LoadPackageFile(nullptr, file)) << ::testing::PrintToString(host.Details());
  ASSERT_EQ(ask.asked.size(), 2u);
  EXPECT_EQ(Question(0), "用户：\"甲厂(0001)\"的数据已存在，是否装入此单位的数据？");
  EXPECT_EQ(ask.asked[0].Buttons, (std::vector<std::string>{"装入", "忽略", "中止"}));
  EXPECT_EQ(ask.asked[0].CheckText, "以后不再询问");
  EXPECT_EQ(Question(1), "您需要导入数据变更日志吗?");
  EXPECT_EQ(ask.asked[1].CheckText, "不再询问");
  for (const char *unit : {"0001", "0002"})
    EXPECT_EQ(UnitValues(upper.Access(), unit), UnitValues(lower.Access(), unit)) << unit;
  EXPECT_EQ(host.AcceptedUnits(), 2);
  EXPECT_EQ(host.UnExistAcceptedUnits(), 1) << "0002 was not in the unit list";
  EXPECT_TRUE(upper.Access().GetUserList()->Locate("0002", "0")) << "and is added to it";
  EXPECT_EQ(upper.Access().GetUserList()->GetUpId(), "9000");
  ASSERT_NE(host.GetTaskEntry(), nullptr);
  EXPECT_TRUE(host.GetTaskEntry()->LastLoaded);
  EXPECT_EQ(host.GetTaskEntry()->Opened, nullptr) << "the open task is not the host's";
}

TEST_F(LoadHost, UnitsMissingFromTheListFollowTheTasksMode) {
  struct Case {
    std::uint8_t mode;
    bool stored, listed;
    int accepted, refused;
  };
  for (const Case c : {Case{0, false, false, 1, 1}, Case{2, true, false, 2, 0}}) {
    AccessSession target{AccessTask({{"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}})};
    Identify(target, kGuid, "1", "8000");
    target.task->Options().Option.RecieveUnExistUserMode = c.mode;
    TLoadDataHost own;
    ScriptedAsk answers;
    answers.answers = {{1}, {2}};
    answers.Install(own);
    own.SetTask(&target.Access());
    ASSERT_TRUE(own.LoadPackageFile(nullptr, file));
    exchange::ITask &task = target.Access();
    EXPECT_EQ(task.GetUnitReport()->GetData()->Locate(AccessPeriod1, "0002", "0"), c.stored)
        << int(c.mode);
    EXPECT_EQ(task.GetUserList()->Locate("0002", "0"), c.listed) << int(c.mode);
    EXPECT_EQ(own.AcceptedUnits(), c.accepted) << int(c.mode);
    EXPECT_EQ(own.RefusedUnits(), c.refused) << int(c.mode);
    if (c.refused) {
      EXPECT_EQ(own.RefusedList(), (std::vector<std::string>{"0002\t乙厂"}));
      EXPECT_EQ(own.Details().back(), "用户\"乙厂\"不在报表户列表中,拒绝载入！");
    } else {
      EXPECT_EQ(own.UnExistAcceptedUnits(), 1);
    }
  }
}

TEST_F(LoadHost, AnotherInstalledTaskIsOpenedOnceAndKeptForItsPackages) {
  // The open task is another one; the upper level is installed and closed.
  AccessSession other{AccessTask()};
  Identify(other, "{OTHER}", "1", "9000");
  Install(upper);
  const std::filesystem::path upperFolder = upper.folder;
  upper.task.reset();
  int opened = 0;
  host.OpenTask = [&opened](const std::string &taskFile) {
    ++opened;
    return exchange::load::OpenTaskForLoading(taskFile);
  };
  host.SetTask(&other.Access());
  // Passed over first: nothing written.
  const auto before = TaskFiles(upperFolder);
  ask.answers = {{2}};
  EXPECT_FALSE(host.LoadPackageFile(nullptr, file));
  EXPECT_EQ(Question(0), "数据包 L.PAT 不是当前任务的数据,是否装入?");
  EXPECT_TRUE(TaskFiles(upperFolder) == before);
  // Loaded, "以后不再询问" ticked; then the existing unit, loaded too,
  // and no change log, asked no more.
  ask.answers = {{1, true}, {1, true}, {2, true}};
  ASSERT_TRUE(host.LoadPackageFile(nullptr, file)) << ::testing::PrintToString(host.Details());
  ASSERT_TRUE(host.LoadPackageFile(nullptr, file)) << "no question this time";
  EXPECT_EQ(ask.asked.size(), 4u);
  EXPECT_EQ(opened, 1);
  ASSERT_NE(host.GetTaskEntry()->Opened, nullptr);

  // A data-set import refuses a package of another task.
  std::string informed;
  host.Inform = [&informed](const std::string &message) { informed = message; };
  EXPECT_FALSE(host.LoadPackageFile(nullptr, file, true));
  EXPECT_EQ(informed, "数据包 " + file + " 不是当前任务的数据，装入失败！");

  host.ReleaseTasks();
  upper.task = nullptr;
  upper.Open();
  for (const char *unit : {"0001", "0002"})
    EXPECT_EQ(UnitValues(upper.Access(), unit), UnitValues(lower.Access(), unit)) << unit;
  EXPECT_EQ(other.Access().GetReportByName("ZB")->GetData()->Locate(AccessPeriod1, "0001", "0"),
            true);
  EXPECT_NE(UnitValues(other.Access(), "0001"), UnitValues(lower.Access(), "0001"))
      << "the open task is left alone";
}

// Each refusal answers as the host says, with its question or detail line,
// and leaves every file of the upper task as it was.
TEST_F(LoadHost, RefusedPackagesWriteNothing) {
  struct Case {
    const char *what;
    std::string guid, major, own;
    std::uint8_t registerType;
    bool openTask;
    int way;
    const char *bbq;
    std::deque<ScriptedAsk::Answer> answers;
    bool result;
    std::string question, detail;
  };
  const std::string notFound =
      "装入数据包L.PAT无法找到任务(guid:" + std::string(kGuid) + ";majorversion:1)";
  const Case cases[] = {
      {"no task open and none installed",
       kGuid,
       "1",
       "8000",
       0,
       false,
       0,
       AccessPeriod1,
       {},
       false,
       "",
       notFound},
      {"another major version, not read by force",
       kGuid,
       "2",
       "8000",
       0,
       true,
       0,
       AccessPeriod1,
       {{2}},
       false,
       "任务版本和数据包" + file + "不一致:\r\n本任务 GUID=" + kGuid +
           "\r\nmajorversion=2\r\n\r\n任务包 GUID=" + kGuid + "\r\nmajorversion=1\r\n是否强行读入?",
       notFound},
      {"another major version from the server",
       kGuid,
       "2",
       "8000",
       0,
       true,
       exchange::load::kWayServer,
       AccessPeriod1,
       {{2}},
       false,
       "L.PAT\r\n任务版本与\"交换测试\"不匹配,\r\n 强行装入可能导致装入的数据紊乱,是否强行装入?",
       ""},
      {"a basic unit's installation and another unit",
       kGuid,
       "1",
       "0001",
       1,
       true,
       0,
       AccessPeriod1,
       {{2}},
       true,
       file + "\r\n数据包的所属报表户为\"9000\"，和注册报表户\"0001\"不匹配，是否要装入？",
       "数据包" + file + "被忽略!"},
      {"another period",
       kGuid,
       "1",
       "8000",
       0,
       true,
       0,
       AccessPeriod2,
       {{2, true}, {2}},
       true,
       "用户：\"甲厂\"的数据不是当前报表期的数据，是否装入？",
       ""},
  };
  for (const Case &c : cases) {
    upper.task = nullptr;
    upper.Open();
    Identify(upper, c.guid, c.major, c.own, c.registerType);
    upper.task->Context().CurrentBbq = c.bbq;
    const auto before = TaskFiles(upper.folder);
    TLoadDataHost fresh;
    ScriptedAsk script;
    script.answers = c.answers;
    script.Install(fresh);
    fresh.SetTask(c.openTask ? &upper.Access() : nullptr);
    fresh.SetWay(c.way);
    EXPECT_EQ(fresh.LoadPackageFile(nullptr, file), c.result) << c.what;
    EXPECT_EQ(script.asked.empty() ? std::string() : script.asked[0].Text, c.question) << c.what;
    EXPECT_TRUE(script.answers.empty()) << c.what;
    if (!c.detail.empty()) {
      EXPECT_EQ(fresh.Details().empty() ? std::string() : fresh.Details().back(), c.detail)
          << c.what;
    }
    const auto after = TaskFiles(upper.folder);
    for (const auto &[name, bytes] : after) {
      const auto was = before.find(name);
      EXPECT_TRUE(was != before.end() && was->second == bytes) << c.what << ": " << name;
    }
    EXPECT_EQ(after.size(), before.size()) << c.what;
  }
}

TEST_F(LoadHost, AReturnedDataPackageMustSayItIsOne) {
  const std::string back = fs::FromNative((lower.dir.path() / "B.PAB").string());
  std::filesystem::copy_file(fs::ToNative(file), fs::ToNative(back));
  exchange::load::TBackDataCustomLoadData returned;
  EXPECT_TRUE(returned.IsPackageFile(back));
  EXPECT_FALSE(returned.IsPackageFile(file));
  returned.SetTask(&upper.Access());
  EXPECT_FALSE(returned.LoadPackageFile(nullptr, back));
  EXPECT_EQ(returned.Details(), (std::vector<std::string>{"使用插件装入数据包" + back +
                                                          "时出现异常:错误的退回清单格式！"}));
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// A package that fails is reported as failed and writes nothing; "中止"
// ends the whole run with the silent stop.
TEST_F(LoadHost, AFailedPackageIsNeverReportedAsLoadedAndStopEndsTheRun) {
  // A plain body without its closing line: known by its head, cut in
  // its body.
  const std::string cut = fs::FromNative((lower.dir.path() / "C.PAT").string());
  {
    std::ifstream in(fs::ToNative(file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::size_t body = bytes.find("\r\n", 11) + 2;
    std::string head = bytes.substr(0, body);
    head.replace(head.find("format=bin"), 10, "format=txt");
    std::string text = InflateBytes(bytes.substr(body));
    text.erase(text.find("</package>"));
    std::ofstream(fs::ToNative(cut), std::ios::binary) << head + text;
  }
  host.SetTask(&upper.Access());
  const auto before = TaskFiles(upper.folder);
  EXPECT_FALSE(host.LoadPackageFile(nullptr, cut));
  EXPECT_EQ(host.Details(),
            (std::vector<std::string>{"使用插件装入数据包" + cut + "时出现异常:Eof"}));
  ASSERT_NE(host.GetTaskEntry(), nullptr);
  EXPECT_FALSE(host.GetTaskEntry()->LastLoaded);
  EXPECT_TRUE(TaskFiles(upper.folder) == before);

  AccessSession other{AccessTask()};
  Identify(other, "{OTHER}", "1", "9000");
  Install(upper);
  TLoadDataHost run;
  ScriptedAsk stop;
  stop.answers = {{3}};
  stop.Install(run);
  run.SetTask(&other.Access());
  try {
    run.LoadPackageFile(nullptr, file);
    ADD_FAILURE() << "the run goes on";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "");
  }
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// The tables of an installation as another program reads them: every
// record in its order, a deleted one marked.
std::string PeerTables(exchange::ITask &task, std::initializer_list<const char *> reports) {
  std::string text;
  for (const char *report : reports)
    text +=
        std::string(report) + ":\n" +
        testsupport::DbfPeerOutput(
            "dbf", fs::ToNative(task.GetReportByName(report)->GetData()->GetTable()->FileName()));
  return text;
}

// A ".WDT" package's units as the store pass leaves them: one present and
// overwritten, one the clerk keeps, new ones with their unit report's
// block first, after another, twice or none, a present one without it, a
// unit of no blocks, check flags 1 and 0, rows of the variable-length
// table.
TEST_F(LoadHost, A30PackagesUnitRecordsTakeTheirMarksAndCheckFlags) {
  AccessSession target{AccessTask(
      {{"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}, {"0005", "戊厂", "9000", "0"}})};
  Identify(target, kGuid, "1", "8000");
  target.task->Options().Option.RecieveUnExistUserMode = 2;
  const std::string package = fs::FromNative((lower.dir.path() / "U.WDT").string());
  auto unit = [](const char *id, const char *name, const char *type, const char *shtag,
                 const std::string &blocks) {
    return std::string("<user id=") + id + " name=" + name + " bbq=202401-- type=" + type +
           " upid=9000 shtag=" + shtag + ">\r\n" + blocks + "</user>\r\n";
  };
  auto dwxx = [](const char *name, const char *head) {
    return std::string("<report name=DWXX type=xxb option=2 shtag=0>\r\n") + name + "," + head +
           ",\r\n</report>\r\n";
  };
  const std::string zb = "<report name=ZB type=basic shtag=1>\r\n5,备注,\r\n</report>\r\n";
  const std::string mx =
      "<report name=MX type=planar>\r\n纳税人甲,1,1,0,Z\r\n纳税人乙,2,,,\r\n</report>\r\n";
  std::ofstream(fs::ToNative(package), std::ios::binary)
      << "<head>\r\nID=" << exchange::packages::Package30Id
      << "\r\nversion=3.0\r\nformat=txt\r\nguid=" << kGuid
      << "\r\nmajorVersion=" << target.Access().GetStructureHash()
      << "\r\nuserid=9000\r\nusername=汇总局\r\nbbq=202401--\r\n"
         "bbhcount=7\r\n</head>\r\n<data>\r\n"
      << unit("9000", "汇总局", "9", "1", zb)
      << unit("0001", "甲厂新", "0", "1", dwxx("甲厂新", "李四") + zb + mx)
      << unit("0002", "乙厂", "0", "0", dwxx("乙厂", "王五") + zb + mx + dwxx("乙厂", "钱八"))
      << unit("0003", "丙厂", "0", "1", zb + mx)
      << unit("0004", "丁厂", "0", "1", zb + dwxx("丁厂", "赵六") + mx)
      << unit("0005", "戊厂新", "0", "1", dwxx("戊厂新", "孙七") + zb)
      << unit("0006", "己厂", "0", "0", "") << "</data>\r\n";
  TLoadDataHost own;
  ScriptedAsk answers;
  answers.answers = {{1}, {1}, {2}}; // 9000 and 0001 loaded, 0005 kept
  answers.Install(own);
  // One value passed over: 0001's ZB keeps its note.
  own.SetCellCallback([](const exchange::load::TLoadUnit &loaded, const std::string &report,
                         const std::string &, int, std::string &value, bool &skip) {
    skip = loaded.UserId == "0001" && report == "ZB" && value == "备注";
  });
  own.SetTask(&target.Access());
  ASSERT_TRUE(own.LoadPackageFile(nullptr, package)) << ::testing::PrintToString(own.Details());
  EXPECT_EQ(answers.asked.size(), 3u);
  // The unit report's OPTION and SHTAG (after the keys): the loaded mark
  // and the check flag where the unit report's block came, the check flag
  // alone where it did not; nothing for the kept unit.
  EXPECT_EQ(PeerTables(target.Access(), {"DWXX", "ZB", "MX"}),
            "DWXX:\n"
            "202401--|9000|9|1|NULL||汇总局|\n"
            "202401--|0001|0|11|1|9000|甲厂|李四\n"
            "202401--|0005|0|NULL|NULL|9000|戊厂|\n"
            "202402--|9000|9|NULL|NULL||汇总局|\n"
            "202402--|0001|0|NULL|NULL|9000|甲厂|张三\n"
            "202402--|0005|0|NULL|NULL|9000|戊厂|\n"
            "202401--|0002|0|01|1|9000|乙厂|钱八\n"
            "202401--|0003|0|1|NULL|9000|丙厂|NULL\n"
            "202401--|0004|0|11|1|9000|丁厂|赵六\n"
            "202401--|0006|0|0|NULL|9000|己厂|NULL\n"
            "ZB:\n"
            "202401--|9000|9||1|5.0000|备注|\n"
            "202401--|0001|0||1|5.0000|甲的备注|\n"
            "202401--|0005|0|NULL|NULL|NULL||\n"
            "202401--|0002|0||1|5.0000|备注|\n"
            "202401--|0003|0||1|5.0000|备注|\n"
            "202401--|0004|0||1|5.0000|备注|\n"
            "MX:\n"
            "*202401--|0001|0|||0|纳税人甲|10.0000\n"
            "*202401--|0001|0|||0|纳税人乙|20.0000\n"
            "*202401--|0001|0|||0|纳税人丙|30.0000\n"
            "202401--|0001|0|Z|1|0|纳税人甲|1.0000\n"
            "202401--|0001|0|||0|纳税人乙|2.0000\n"
            "202401--|0002|0|Z|1|0|纳税人甲|1.0000\n"
            "202401--|0002|0|||0|纳税人乙|2.0000\n"
            "202401--|0003|0|Z|1|0|纳税人甲|1.0000\n"
            "202401--|0003|0|||0|纳税人乙|2.0000\n"
            "202401--|0004|0|Z|1|0|纳税人甲|1.0000\n"
            "202401--|0004|0|||0|纳税人乙|2.0000\n");
}

// A task that keeps no unit list takes a package's units as missing from
// it, the top unit of the package below the own unit.
TEST_F(LoadHost, ATaskWithoutAUnitListTakesThePackagesUnits) {
  samples::builder::BuiltTask spec = AccessTask({{"9000", "汇总局", "", "9"}});
  spec.userList = false;
  AccessSession bare{spec};
  Identify(bare, kGuid, "1", "8000");
  const std::string top = fs::FromNative((lower.dir.path() / "T.PAT").string());
  exchange::packages::TPackage10Writer writer;
  writer.Task = &lower.Access();
  exchange::IRpReportData *units = lower.Access().GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "9000", "9"));
  const int summary = units->GetRecNo();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0002", "0"));
  ASSERT_EQ(writer.Write(top, {summary, units->GetRecNo()}), 2);

  ask.answers = {{1}, {2}};
  host.SetTask(&bare.Access());
  ASSERT_TRUE(host.LoadPackageFile(nullptr, top)) << ::testing::PrintToString(host.Details());
  EXPECT_EQ(host.UnExistAcceptedUnits(), 2);
  exchange::IRpReportData *loaded = bare.Access().GetUnitReport()->GetData();
  ASSERT_TRUE(loaded->Locate(AccessPeriod1, "0002", "0"));
  EXPECT_EQ(loaded->GetUpId(), "9000");
}

} // namespace
} // namespace exchangetest
