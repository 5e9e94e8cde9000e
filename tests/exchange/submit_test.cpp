// The submit packer and host: which form a submission takes, which units
// go, what their lines say, and that a package failing half-way is gone.
#include "exchange/packages/submit.h"

#include <gtest/gtest.h>

#include <fstream>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task_options.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/zlib_bytes.h"

namespace exchangetest {
namespace {

using namespace exchange::packages;

// A task with one summary unit, 9000 of type 9, and three base units of type 0 below it. The
// options are a reference into the open task, so a test changes its behaviour by assigning to
// them.
struct Submit : ::testing::Test {
  AccessSession session{AccessTask({{"9000", "汇总局", "", "9"},
                                    {"0001", "甲厂", "9000", "0"},
                                    {"0002", "乙厂", "9000", "0"},
                                    {"0003", "丙厂", "9000", "0"}})};
  exchange::ITask &task = session.Access();
  taskmodel::TTaskOptions &options = session.task->Options();

  // Names a file in a folder that is not created here. The PAT tests pack without making it first.
  std::string File(const char *name) {
    return fs::FromNative((session.dir.path() / "out" / name).string());
  }
  // Binary mode keeps the line ends and the compressed bytes as they are. A file that cannot be
  // opened gives an empty string.
  std::string Bytes(const std::string &file) {
    std::ifstream in(fs::ToNative(file), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The body of a version 1.0 package.
  std::string Body(const std::string &file) {
    const std::string bytes = Bytes(file);
    // Two text lines stand before the compressed part. The inner find ends the first line and the
    // outer one the second: in "ab\r\ncd\r\nX" they give 2 and 6, and the added 2 puts the body at
    // 8. Both line ends must be there.
    const std::size_t head = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
    return InflateBytes(bytes.substr(head));
  }
  // Turns unit codes into record numbers of the first period, in the order given. It moves the
  // shared unit table, so a caller that relies on the table's position must locate its record
  // again.
  std::vector<int> Records(std::vector<std::string> codes) {
    std::vector<int> records;
    exchange::IRpReportData *info = task.GetUnitReport()->GetData();
    for (const std::string &code : codes) {
      EXPECT_TRUE(info->Locate(AccessPeriod1, code, code == "9000" ? "9" : "0")) << code;
      records.push_back(info->GetRecNo());
    }
    return records;
  }
  // Marks a unit's data as checked.
  void Checked(const std::string &code) {
    exchange::IRpReportData *info = task.GetUnitReport()->GetData();
    // The option is written to the record the table stands on, so the unit has to be located
    // first. A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(info->Locate(AccessPeriod1, code, code == "9000" ? "9" : "0"));
    info->SetOption("1");
  }
};

TEST_F(Submit, TheTaskKindAndTheUnitCountChooseTheForm) {
  // The count matters for DB alone: one unit goes as text, two as a package. KT and TJ stay text
  // even with two units, while SDZD, SDDB and an empty tag give a package even for one.
  struct Case {
    const char *tag;
    int units;
    int format; // 0 text, 1 package
  } cases[] = {{"DB", 1, 0},   {"DB", 2, 1},   {"KT", 2, 0}, {"TJ", 2, 0},
               {"SDZD", 1, 1}, {"SDDB", 1, 1}, {"", 1, 1}};
  for (const Case &c : cases) {
    options.TaskTag = c.tag;
    TDefaultCustomSubmit packer;
    packer.SetTask(&task);
    std::vector<int> records = Records({"0001", "0002"});
    // Two units are always located and the list is then cut, so a one-unit case submits 0001 only.
    records.resize(static_cast<std::size_t>(c.units));
    packer.PrepareUnits(records);
    // Starting from values that no case expects shows that QueryFormat sets both results.
    int format = -1;
    bool fixed = false;
    packer.QueryFormat(format, fixed);
    EXPECT_EQ(format, c.format) << c.tag << " " << c.units;
    EXPECT_TRUE(fixed);
  }
  TDefaultCustomSubmit packer;
  EXPECT_FALSE(packer.WayAllowed(swMail));
  EXPECT_TRUE(packer.WayAllowed(swServer));
}

TEST_F(Submit, FailingUnitsStopTheSubmissionOrAreAskedAbout) {
  // Only 0001 passes, so going through the list in order the first failing unit is 0002, the one
  // named in the message and in the question.
  Checked("0001");
  // Mode 0 stops at a failing unit without asking; mode 1, used further down, puts the question.
  options.Option.UpLoadErrUserMode = 0;
  TSubmitHost host;
  host.SetTask(&task);
  host.SetUploadOption(upSelected);
  const std::vector<int> all = Records({"0001", "0002", "0003", "9000"});
  host.PrepareUnits(all);
  const std::string file = File("A.PAT");
  try {
    host.MakePackage(all, nullptr, file);
    FAIL() << "a unit that failed its checks went";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "用户：\"乙厂\"的数据没有通过审核，上报中止！");
  }
  EXPECT_FALSE(std::filesystem::exists(fs::ToNative(file)));

  // Asked once: leave this one and every later failing unit out.
  options.Option.UpLoadErrUserMode = 1;
  TSubmitHost asking;
  std::vector<std::string> questions;
  asking.SetAsk(
      [&](const std::string &question, const std::vector<std::string> &buttons, bool &dontAsk) {
        questions.push_back(question);
        EXPECT_EQ(buttons, (std::vector<std::string>{"上报", "忽略此户", "中止"}));
        dontAsk = true;
        // Answers count the buttons from 1, so 2 is the middle one, which leaves the unit out.
        return 2;
      });
  asking.SetTask(&task);
  asking.SetUploadOption(upSelected);
  asking.PrepareUnits(all);
  ASSERT_TRUE(asking.MakePackage(all, nullptr, file));
  EXPECT_EQ(questions,
            std::vector<std::string>{"用户：\"乙厂\"的数据没有通过审核，是否上报此用户的数据？"});
  const std::string body = Body(file);
  EXPECT_NE(body.find("userid=0001;"), std::string::npos);
  EXPECT_EQ(body.find("userid=0002;"), std::string::npos);
  EXPECT_EQ(body.find("userid=0003;"), std::string::npos);
  EXPECT_NE(body.find("userid=9000;username=汇总局;bbq=202401--;btype=9"), std::string::npos)
      << "a summary unit goes unchecked";
}

TEST_F(Submit, TheOwnLevelAloneGoesAsBaseUnits) {
  // Both units are marked as checked so that the treatment of failing units plays no part here.
  for (const char *code : {"0001", "9000"})
    Checked(code);
  TSubmitHost host;
  host.SetTask(&task);
  host.SetUploadOption(upLocalNode);
  const std::vector<int> units = Records({"9000", "0001"});
  host.PrepareUnits(units);
  ASSERT_TRUE(host.MakePackage(units, nullptr, File("B.PAT")));
  const std::string body = Body(File("B.PAT"));
  // 9000 is stored with type 9 and went out as btype=9 under upSelected; here the same unit is
  // written as btype=0.
  EXPECT_NE(body.find("userid=9000;username=汇总局;bbq=202401--;btype=0;upid="), std::string::npos);
  EXPECT_NE(body.find("userid=0001;username=甲厂;bbq=202401--;btype=0;upid=9000"),
            std::string::npos);
  // The upload option stands in the uncompressed head, so it is looked for in the raw bytes and
  // not in the inflated body.
  EXPECT_NE(Bytes(File("B.PAT")).find(";UpLoadOption=upLocalNode\r\n"), std::string::npos);
}

TEST_F(Submit, ServerPackagesCarryTheSubmitOptionsAndAFailureLeavesNoFile) {
  for (const char *code : {"0001", "0002"})
    Checked(code);
  const std::vector<int> units = Records({"0001", "0002"});
  TSubmitHost host;
  host.SetTask(&task);
  host.SetUploadOption(upSelected);
  host.SetOption("OverwriteAll=true");
  host.PrepareUnits(units);
  const std::string file = File("C.WDT");
  std::filesystem::create_directories(session.dir.path() / "out");
  ASSERT_TRUE(host.MakePackage(units, nullptr, file));
  TPackageHead30 head;
  ASSERT_TRUE(ReadPackageFileHead30(file, head));
  EXPECT_NE(head.Text.find("\r\nOverwriteAll=true"), std::string::npos);
  EXPECT_EQ(head.MajorVersion, task.GetStructureHash());

  // The callback lets 0001 through and throws at 0002, so the failure comes when packing is
  // already under way.
  host.SetCallback([](const std::string &, const std::string &unit, const std::string &,
                      const std::string &, const std::string &, int, std::string &) {
    if (unit == "0002")
      throw rtl::ECancelException();
  });
  // The two extensions cover both package forms: C.WDT above was read with a 3.0 head, and the PAT
  // files of the other tests have a 1.0 body.
  for (const char *name : {"D.WDT", "D.PAT"}) {
    try {
      host.MakePackage(units, nullptr, File(name));
      ADD_FAILURE() << name;
    } catch (const rtl::ECancelException &) {
      // Stands before the general handler so that a cancel exception passed on unchanged is
      // reported instead of being accepted there.
      ADD_FAILURE() << name << ": the host hands on a plain failure";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, "cancel") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(fs::ToNative(File(name)))) << name;
  }
}

TEST_F(Submit, ASummaryRegistrationMustHaveSummedBeforeSubmittingAll) {
  options.TaskTag = "SDDB";
  task.SetRegisterType(0);
  // No unit 8000 exists in the task, so a summary registration under that code has no summed
  // record of its own and submitting all is refused.
  task.SetOwnUserId("8000");
  TDefaultCustomSubmit packer;
  packer.SetTask(&task);
  packer.SetUploadOption(upAll);
  try {
    packer.PrepareUnits(Records({"0001"}));
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "请先汇总,再上报!");
  }
  // 9000 does have a record in the period, so the same call now passes.
  task.SetOwnUserId("9000");
  packer.SetTask(&task);
  packer.SetUploadOption(upAll);
  packer.PrepareUnits(Records({"0001"}));
  // Only the unit handed in is chosen; the own summary unit is not added to it.
  EXPECT_EQ(packer.ChosenUnits().size(), 1u);

  std::string name;
  bool fixed = false;
  TSubmitHost host;
  options.TaskTag = "";
  host.SetTask(&task);
  host.PrepareUnits(Records({"0001", "0002"}));
  host.GetPackageFileName(name, fixed);
  // The name is built from the task name, the period without its padding and the own unit code in
  // brackets, so 202401-- and 9000 give 202401(9000).
  EXPECT_EQ(name, task.GetTaskName() + "202401(9000).PAT");
  EXPECT_FALSE(fixed);
}

TEST_F(Submit, AUnitListThatChangedSinceTheLastPeriodIsAskedAbout) {
  options.TaskTag = "SDDB";
  options.Option.UpLoadErrUserMode = 2; // failing units go all the same
  task.SetRegisterType(0);
  task.SetOwnUserId("9000");
  // Makes the second period the current one, which turns the first into the earlier period it is
  // compared with.
  session.task->Context().CurrentBbq = AccessPeriod2;
  exchange::IRpReportData *info = task.GetUnitReport()->GetData();
  std::vector<int> units;
  // Leaves out 0003, which is first added for the matching case and later deleted for the
  // differing one.
  for (const char *code : {"9000", "0001", "0002"}) {
    ASSERT_TRUE(info->Locate(AccessPeriod2, code, code[0] == '9' ? "9" : "0")) << code;
    units.push_back(info->GetRecNo());
  }
  int asked = 0;
  int answer = 2;
  TSubmitHost host;
  // The answer is captured by reference, so changing the variable later changes the reply without
  // installing a new handler.
  host.SetAsk([&](const std::string &question, const std::vector<std::string> &buttons, bool &) {
    ++asked;
    EXPECT_EQ(question, "本期上报的报表户与前期不一致你确定要上报吗?");
    EXPECT_EQ(buttons, (std::vector<std::string>{"上报", "取消"}));
    return answer;
  });
  host.SetTask(&task);
  host.SetUploadOption(upAll);
  // The same units as last period: nothing to ask.
  std::vector<int> all = units;
  ASSERT_TRUE(info->Locate(AccessPeriod2, "0003", "0"));
  all.push_back(info->GetRecNo());
  host.PrepareUnits(all);
  EXPECT_TRUE(host.MakePackage(all, nullptr, File("E.PAT")));
  EXPECT_EQ(asked, 0);

  host.PrepareUnits(units);
  // 0003 reported last period and is missing from this one.
  ASSERT_TRUE(info->Locate(AccessPeriod2, "0003", "0"));
  // Deletes the record just located. The record numbers collected in units are used again after
  // this.
  info->Delete();
  try {
    host.MakePackage(units, nullptr, File("E.PAT"));
    FAIL() << "cancelled, yet packed";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "") << "a cancel ends without a message";
  }
  EXPECT_EQ(asked, 1);
  // The earlier answer is not remembered: the next attempt asks again, and 1, the first button,
  // lets the package through.
  answer = 1;
  EXPECT_TRUE(host.MakePackage(units, nullptr, File("E.PAT")));
  EXPECT_EQ(asked, 2);

  // The question names the menu command that makes the units agree.
  std::string named;
  // Replaces the counting handler, so the number of questions asked stays at 2 from here on.
  host.SetAsk([&](const std::string &question, const std::vector<std::string> &, bool &) {
    named = question;
    return 1;
  });
  host.SetMenuPath([] { return std::string("报表户管理｜报表户变动情况"); });
  EXPECT_TRUE(host.MakePackage(units, nullptr, File("E.PAT")));
  EXPECT_EQ(named, "本期上报的报表户与前期不一致,您可以用主菜单[报表户管理｜报表户变动情况]"
                   "处理一致后再上报.\r\n你确定要上报吗?");
}

} // namespace
} // namespace exchangetest
