/*
 * Drives the registration editor without a window: Load fills Form from the task, a test changes
 * Form as a user would, CloseQuery checks the values and Store carries them into the task and its
 * files. Message boxes, code rules and the spreading of a changed own unit go through a host
 * interface, which a fake answers and records here. The tests compare the task in memory, the
 * files on disk and the boxes shown, including the case where the host fails and nothing may be
 * stored. The administrator check at the end needs neither task nor host.
 */
#include "units/registry/reg_editor.h"

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace units {
namespace {

// Answers the editor's boxes from a queue and records them.
class RegEditorFakeHost : public IRegEditorHost {
public:
  // An empty queue means consent, so a test queues answers only where it wants a refusal or wants
  // to spell out the reply. Texts are kept as caption, bar, text.
  bool Ask(const std::string &text, const std::string &caption, TRegBox) override {
    shown.push_back(caption + "|" + text);
    if (answers.empty())
      return true;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  // BASE holds for codes longer than 6 bytes, so 11010501 passes and 110100 does not; FAILS never
  // holds, and other rules, the empty one included, do.
  bool CheckUnitCodeRule(const std::string &rule, const std::string &code,
                         const std::string &) override {
    return rule == "BASE" ? code.size() > 6 : rule != "FAILS";
  }
  bool HasOtherUnits(const std::string &) override { return otherUnits; }
  std::string ComputerName() override { return "PC-9"; }
  void PropagateOwnUnitChange(const TOwnUnitChange &change) override {
    // Recorded before the throw, so a failed attempt leaves an entry too.
    changes.push_back(change);
    if (!propagationError.empty())
      throw rtl::Exception(propagationError);
  }

  std::vector<bool> answers;
  std::vector<std::string> shown;
  std::vector<TOwnUnitChange> changes;
  bool otherUnits = false;
  std::string propagationError;
};

class RegEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    samples::builder::BuiltTask spec;
    spec.name = "REG";
    spec.caption = "注册";
    spec.reports = {
        {"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
    folder = samples::builder::BuildTask(dir.path(), spec);
    task.OpenFolder(fs::FromNative(folder.string()), false);
  }
  std::string Ini() { return testsupport::ReadFileBytes(folder / "task.ini"); }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TTask task;
  RegEditorFakeHost host;
};

TEST_F(RegEditorTest, AnOperatorSeesTheRegistrationReadOnlyAndNothingIsStored) {
  task.RegInfo.UserId = "110000";
  task.RegInfo.UserName = "总局";
  // The role must be set before Load, which decides from it whether the form is read-only.
  task.LoginUser.UserRole = 1;
  TRegEditor editor(task, host);
  editor.Load();
  EXPECT_TRUE(editor.Form.ReadOnly);
  EXPECT_FALSE(editor.Form.KindEnabled);
  EXPECT_EQ(editor.Form.UnitCode, "110000");
  EXPECT_EQ(editor.Form.UpId, "--");
  // Form itself still takes the edit; it is Store that must refuse to carry it over.
  editor.Form.UserName = "改了";
  EXPECT_FALSE(editor.SetPasswordNeeded(true, nullptr));
  EXPECT_FALSE(editor.Store());
  EXPECT_EQ(task.RegInfo.UserName, "总局");
  EXPECT_FALSE(std::filesystem::exists(folder / "task.ini"));
  EXPECT_TRUE(host.changes.empty());
}

TEST_F(RegEditorTest, ACountyCodeRegistersABaseUnitAfterAsking) {
  TRegEditor editor(task, host);
  editor.Load();
  EXPECT_FALSE(editor.Form.ReadOnly);
  editor.Form.UnitCode = "110105";
  editor.Form.UserName = "区局";
  editor.Form.Kind = 0;
  host.answers = {false};
  EXPECT_FALSE(editor.CloseQuery());
  EXPECT_EQ(host.shown.back(), "注册任务|你输入的是县区局代码，系统自动把你注册为基层单位！");
  EXPECT_EQ(editor.Form.Kind, 1); // switched even when refused
  host.answers = {true};
  // The refused attempt already switched the kind to 1, so it is set back to make the question
  // come up again.
  editor.Form.Kind = 0;
  EXPECT_TRUE(editor.CloseQuery());
  EXPECT_EQ(editor.Form.Kind, 1);
}

TEST_F(RegEditorTest, RefusalsKeepTheValuesAndSayWhy) {
  TRegEditor editor(task, host);
  editor.Load();
  // Each row breaks one rule and passes those before it: the credit code has 17 characters instead
  // of 18, and the last row is valid but for the other units in the database. That row also starts
  // as kind 1 and ends as 0, because the refusal puts the unit back to the summary kind.
  struct Case {
    const char *up, *code, *credit, *name;
    bool otherUnits;
    const char *shown;
    int kindAfter;
  } cases[] = {
      {"--", "", "", "甲", false, "注册|单位代码和统一社会信用码不能同时为空！", 0},
      {"", "110000", "", "甲", false, "注册|上级代码必须填写！", 0},
      {"--", "110000", "", "", false, "注册|单位名称必须填写！", 0},
      {"--", "", "91110000MA0000000", "甲", false, "提示|统一社会信用码长度必须为18", 0},
      {"--", "110100", "", "甲", true,
       "提示|基层单位只能含本单位代码，目前数据库中含其他单位代码，不能以基层单位注册！", 0},
  };
  for (const Case &c : cases) {
    editor.Form.UpId = c.up;
    editor.Form.UnitCode = c.code;
    editor.Form.CreditCode = c.credit;
    editor.Form.UserName = c.name;
    editor.Form.Kind = c.otherUnits ? 1 : 0;
    host.otherUnits = c.otherUnits;
    host.shown.clear();
    EXPECT_FALSE(editor.CloseQuery()) << c.shown;
    ASSERT_FALSE(host.shown.empty()) << c.shown;
    EXPECT_EQ(host.shown.back(), c.shown);
    EXPECT_EQ(editor.Form.Kind, c.kindAfter) << c.shown;
    EXPECT_EQ(editor.Form.UserName, c.name);
  }
}

TEST_F(RegEditorTest, ABaseUnitConditionDecidesTheKind) {
  // With a condition set, the kind is computed and its control disabled. It stays -1 until there
  // is a unit code, and a change of either the unit code or the upper code computes it again.
  task.RegInfo.BaseUserCondition.zzexp = "BASE";
  TRegEditor editor(task, host);
  editor.Load();
  EXPECT_FALSE(editor.Form.KindEnabled);
  EXPECT_EQ(editor.Form.Kind, -1); // no own unit yet
  EXPECT_TRUE(editor.Form.KindNote.empty());
  editor.Form.UnitCode = "11010501";
  editor.UnitCodeChanged();
  EXPECT_EQ(editor.Form.Kind, 1);
  editor.Form.UnitCode = "110100";
  editor.UpIdChanged();
  EXPECT_EQ(editor.Form.Kind, 0);
}

TEST_F(RegEditorTest, StoringWritesTheRecordAndItsFilesAndCarriesTheChange) {
  task.RegInfo.UserId = "110000";
  task.RegInfo.UserName = "旧名";
  TRegEditor editor(task, host);
  editor.Load();
  editor.Form.UpId = " 100000 ";
  editor.Form.UnitCode = "110000";
  editor.Form.CreditCode = "91110000MA00000001";
  editor.Form.UserName = "新名";
  editor.Form.Kind = 0;
  // The callback stands in for the administrator dialog: it fills in both values and returns true
  // to accept. The blanks around the name must be gone after Store.
  ASSERT_TRUE(editor.SetPasswordNeeded(true, [](std::string &name, std::string &password) {
    name = " 管理员 ";
    password = "Ab12";
    return true;
  }));
  ASSERT_TRUE(editor.Store());
  const taskmodel::TRegisterInfo &reg = task.RegInfo;
  EXPECT_EQ(reg.UpId, "100000");
  // When both codes are given, the credit code becomes the unit's id and the unit code moves to
  // NSRSBH.
  EXPECT_EQ(reg.UserId, "91110000MA00000001");
  EXPECT_EQ(reg.NSRSBH, "110000");
  EXPECT_EQ(reg.UserList.Count(), 1);
  EXPECT_EQ(reg.UserList[0], "PC-9");
  // 38 is the length of a GUID in text form with its braces: 32 digits, 4 hyphens and 2 braces.
  EXPECT_EQ(reg.Guid.size(), 38u);
  EXPECT_EQ(reg.MainVersion, reg.Guid);
  EXPECT_EQ(task.RegUser(), "管理员");
  EXPECT_TRUE(task.IsPasswordNeeded());
  EXPECT_TRUE(task.RegPasswordMatches("Ab12"));
  EXPECT_NE(Ini().find("PassWordNeeded=1\r\n"), std::string::npos);
  EXPECT_NE(Ini().find("userlist=PC-9\r\n"), std::string::npos);
  const std::string unit = testsupport::ReadFileBytes(folder / "Userinfo.ini");
  EXPECT_NE(unit.find("UserName=新名\r\n"), std::string::npos);
  EXPECT_NE(unit.find("SameBBH=false\r\n"), std::string::npos);
  ASSERT_EQ(host.changes.size(), 1u);
  EXPECT_EQ(host.changes[0].OldUserName, "旧名");
  EXPECT_EQ(host.changes[0].NewUserId, "91110000MA00000001");
  EXPECT_EQ(host.changes[0].NewRegisterType, "9");

  // A second run: the password is never loaded; unchecking the box keeps
  // the administrator and the password.
  TRegEditor again(task, host);
  again.Load();
  EXPECT_TRUE(again.Form.NewPassword.empty());
  EXPECT_EQ(again.Form.AdminName, "管理员");
  EXPECT_TRUE(again.SetPasswordNeeded(false, nullptr));
  again.Form.UserName = "更新名";
  // A propagation that fails leaves the returns as they were, and so the
  // registration: nothing is stored, and the failure is told.
  const std::string ini = Ini();
  host.propagationError = "表被占用";
  host.shown.clear();
  EXPECT_FALSE(again.Store());
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].find("表被占用"), std::string::npos);
  EXPECT_EQ(task.RegInfo.UserName, "新名");
  EXPECT_EQ(task.RegInfo.UserId, "91110000MA00000001");
  EXPECT_EQ(Ini(), ini);
  EXPECT_NE(testsupport::ReadFileBytes(folder / "Userinfo.ini").find("UserName=新名\r\n"),
            std::string::npos);
  // Unchecking the box was accepted earlier but takes effect only with a successful Store, so the
  // password is still needed here.
  EXPECT_TRUE(task.IsPasswordNeeded());
  // Once the propagation goes through, the rest follows.
  host.propagationError.clear();
  // The same editor is stored again without a new Load, so the pending name and the cleared box
  // must have survived the failure.
  EXPECT_TRUE(again.Store());
  EXPECT_EQ(task.RegInfo.UserName, "更新名");
  EXPECT_FALSE(task.IsPasswordNeeded());
  EXPECT_EQ(task.RegUser(), "管理员");
  EXPECT_TRUE(task.RegPasswordMatches("Ab12"));
  // Storing again from the same computer must not list it twice.
  EXPECT_EQ(task.RegInfo.UserList.Count(), 1);
}

TEST_F(RegEditorTest, TaxSurveyTasksNameTheirKindsAndTheOfficeByTheName) {
  task.Options().TaskTag = "SDMS";
  TRegEditor editor(task, host);
  editor.Load();
  EXPECT_EQ(editor.Form.KindItems[1], "纳税人");
  EXPECT_NE(editor.Form.KindNote.find("＂税务局＂"), std::string::npos);
  EXPECT_EQ(editor.BaseUnitWord(), "＂纳税人＂");
  EXPECT_TRUE(editor.Form.TaxOfficeShown);
  editor.Form.UnitCode = "11010500";
  // Only a name with the state or the local tax office in it picks kind 0 or 1; the others here
  // fall to 3. UserNameChanged has to be called by hand, since assigning to Form triggers nothing.
  for (const auto &[name, kind] : std::vector<std::pair<std::string, int>>{
           {"北京国家税务局", 0}, {"北京地方税务局", 1}, {"涉外分局", 3}, {"某局", 3}}) {
    editor.Form.UserName = name;
    editor.UserNameChanged();
    EXPECT_EQ(editor.Form.TaxOfficeKind, kind) << name;
  }
  // An unchosen kind is refused for a summary office.
  editor.Form.TaxOfficeKind = 2;
  editor.Form.Kind = 0;
  host.shown.clear();
  EXPECT_FALSE(editor.CloseQuery());
  EXPECT_EQ(host.shown.back(), "注册|必须正确选择税务局类型,否则报表数据将不能得到正确处理!");
  // Other units in the database: the base-unit word is the survey's.
  editor.Form.Kind = 1;
  host.otherUnits = true;
  EXPECT_FALSE(editor.CloseQuery());
  EXPECT_EQ(host.shown.back(), "提示|＂纳税人＂只能含本单位代码，目前数据库中含其他单位代码，"
                               "不能以＂纳税人＂注册！");
}

TEST_F(RegEditorTest, TheChosenTaxOfficeKindIsStoredWithTheTask) {
  task.Options().TaskTag = "SDMS";
  task.RegInfo.UserId = "11010500";
  task.RegInfo.UserName = "某局";
  // kind index, the tag stored in the task file
  const std::pair<int, std::string> cases[] = {{0, taskmodel::TaxTypeTags[1]},
                                               {1, taskmodel::TaxTypeTags[2]},
                                               {3, taskmodel::TaxTypeTags[3]},
                                               {2, ""}};
  // Kinds 0 and 1 map to tags 1 and 2, kind 3 to tag 3, and the unchosen 2 to an empty tag. Kind 2
  // comes last, so Store must clear the tag left by kind 3. CloseQuery would refuse that kind, but
  // Store accepts it.
  for (const auto &[kind, tag] : cases) {
    TRegEditor editor(task, host);
    editor.Load();
    editor.Form.Kind = 0;
    editor.Form.TaxOfficeKind = kind;
    ASSERT_TRUE(editor.Store());
    // A fresh task object reads the tag from disk, so a value kept only in memory would fail.
    taskmodel::TTask reread;
    reread.OpenFolder(fs::FromNative(folder.string()), false);
    EXPECT_EQ(reread.Options().TaxTypeTag, tag) << kind;
    TRegEditor shown(reread, host);
    shown.Load();
    EXPECT_EQ(shown.Form.TaxOfficeKind, kind);
  }
  // The cases above compare with the constants themselves and would pass whatever their text; this
  // pins the text, which task files already contain.
  EXPECT_STREQ(taskmodel::TaxTypeTags[1], "{021B6CB9-912C-4824-AE66-62D29331F28F}");
  // A base unit has no tax-office kind.
  TRegEditor base(task, host);
  base.Load();
  base.Form.Kind = 1;
  base.Form.TaxOfficeKind = 0;
  ASSERT_TRUE(base.Store());
  EXPECT_EQ(task.Options().TaxTypeTag, "");
}

TEST(TaskAdminDialog, NeedsANameAndTheSamePasswordTwice) {
  EXPECT_EQ(CheckTaskAdmin(" ", "a", "a"), AdminNameEmptyText);
  EXPECT_EQ(CheckTaskAdmin("甲", "abcdefghijkl", "abcdefghijkl"), "");
  EXPECT_EQ(CheckTaskAdmin("甲", "a1", "a2"), PasswordsDifferText);
  // Letters, digits and backspace pass; the last refused key is a byte above 127, as found in
  // double-byte text.
  EXPECT_TRUE(IsPasswordKey('Z') && IsPasswordKey('5') && IsPasswordKey('\b'));
  EXPECT_FALSE(IsPasswordKey('-') || IsPasswordKey(' ') || IsPasswordKey('\xB0'));
}

} // namespace
} // namespace units
