/*
 * Checks how the codes typed for a new unit are split into segments, validated and turned into a
 * result. A fixture builds a small task on disk with code groups and a four-section code
 * structure, and passes typed input to ValidateAddUnit with a fake host. The host answers from
 * preset fields and records what it was shown, so a test sets those fields, validates, then reads
 * the records and the shared result. The last test needs no fixture: it completes codes with the
 * reply of a check character dialog.
 */
#include "units/list/add_unit.h"

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/support/temp_dir.h"
#include "units/codes/unit_code_segments.h"
#include "units/codes/unit_codes.h"
#include "units/registry/reg_editor.h"

#include <gtest/gtest.h>

namespace units {
namespace {

// Answers the dialog's boxes and records them.
class AddUnitFakeHost : public IAddUnitHost {
public:
  void ShowError(const std::string &text, const std::string &) override { shown.push_back(text); }
  bool AskYesNo(const std::string &text) override {
    shown.push_back(text);
    return answer;
  }
  // Refuses only the rule text FAILS. Code and parent are stored as one string, so a test can
  // compare the order of the calls as well as their arguments.
  bool CheckUnitCodeRule(const std::string &rule, const std::string &code,
                         const std::string &parent) override {
    checked.push_back(code + "|" + parent);
    return rule != "FAILS";
  }
  bool UnitInDirectory(const std::string &code, const std::string &) override {
    return code == existing;
  }

  std::vector<std::string> shown, checked;
  bool answer = true;
  std::string existing;
};

// A credit code with its right check character after the 17 given.
std::string CreditCode(const std::string &body) {
  // Tries the digits and the capitals without I, O, S, V and Z; the first one the check accepts
  // ends the search.
  for (char c : std::string("0123456789ABCDEFGHJKLMNPQRTUWXY"))
    if (tUserIdFunc::UsccCheckCharOk(body + c))
      return body + c;
  return body;
}

class AddUnitTest : public ::testing::Test {
protected:
  void SetUp() override {
    samples::builder::BuiltTask spec;
    spec.name = "ADDUNIT";
    spec.caption = "增加单位";
    spec.reports = {
        {"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
    // 唯一 holds a single code, which is why its segment comes up already filled with 01. 行政区划
    // belongs to no section of the unit code; the credit code's area segment uses it.
    spec.codeGroups = {{"省份", {2}, {{"11", "北京"}, {"33", "浙江"}}},
                       {"行政区划", {6}, {{"110105", "朝阳区"}, {"330110", "余杭区"}}},
                       {"唯一", {2}, {{"01", "总局"}}}};
    folder = samples::builder::BuildTask(dir.path(), spec);
    task.OpenFolder(fs::FromNative(folder.string()), false);
    task.RegInfo.UserId = "OWN";
    task.UnitCodeSources.Clear();
    // Each section is width, description and code group, parted by the character 2; the group may
    // be empty. The first three widths give a unit code of 2 + 2 + 4 = 8 characters.
    for (const char *section :
         {"2\x02省份\x02省份", "2\x02局\x02唯一", "4\x02顺序号\x02", "18\x02TYSHXYDM\x02"})
      task.UnitCodeSources.Add(section);
  }
  bool Validate(const std::vector<std::string> &code, const std::vector<std::string> &credit,
                bool listMode = false) {
    return ValidateAddUnit(task, host, code, credit, listMode, "0", result);
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TTask task;
  AddUnitFakeHost host;
  TAddUnitResult result;
};

TEST_F(AddUnitTest, TheEditorsFollowTheTasksCodeStructure) {
  const std::vector<TCodeSegment> code = UnitCodeEditorSegments(task, false);
  // The trailing credit section is left out.
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0].Width, 2);
  EXPECT_EQ(code[0].Picker, TSegmentPicker::List);
  EXPECT_TRUE(code[1].SingleCode);
  EXPECT_EQ(code[1].Text, "01");
  EXPECT_EQ(code[2].CodeGroup, "");
  EXPECT_EQ(code[2].Picker, TSegmentPicker::None);
  const std::vector<TCodeSegment> credit = UsccEditorSegments(task);
  ASSERT_EQ(credit.size(), 5u);
  EXPECT_EQ(credit[2].Width, 6);
  EXPECT_EQ(credit[2].CodeGroup, "行政区划");
  EXPECT_TRUE(credit[4].Credit);
  EXPECT_EQ(SegmentCodeGroup(task, 1), "省份");
  // Credit segments are numbered from 1001, so 1003 is the third one, the six-character area, and
  // 1004 is the part after it, which has no group.
  EXPECT_EQ(SegmentCodeGroup(task, 1003), "行政区划");
  EXPECT_EQ(SegmentCodeGroup(task, 1004), "");
  // The help lists the credit section too, though the editor leaves it out. A section without a
  // group drops the comma along with the group text.
  EXPECT_EQ(CodeStructureHelp(task), "第1段，2位，对应代码组:省份\r\n说明:省份\r\n\r\n"
                                     "第2段，2位，对应代码组:唯一\r\n说明:局\r\n\r\n"
                                     "第3段，4位说明:顺序号\r\n\r\n"
                                     "第4段，18位说明:TYSHXYDM\r\n\r\n");
  // Without a structure: one segment as wide as the code.
  task.UnitCodeSources.Clear();
  ASSERT_EQ(UnitCodeEditorSegments(task, false).size(), 1u);
  EXPECT_EQ(UnitCodeEditorSegments(task, false)[0].Width, 18);
}

TEST_F(AddUnitTest, OkChecksBothCodesAndSaysWhatIsWrong) {
  const std::string credit = CreditCode("91110105MA0000001");
  ASSERT_TRUE(tUserIdFunc::UsccCheckCharOk(credit));
  // Cuts into 1 + 1 + 6 + 9 + 1 characters. With 17 characters the last substr starts exactly at
  // the end and gives an empty string; with fewer it would throw.
  auto split = [](const std::string &c) {
    return std::vector<std::string>{c.substr(0, 1), c.substr(1, 1), c.substr(2, 6), c.substr(8, 9),
                                    c.substr(17)};
  };
  // The long code adds up to 2 + 2 + 4 + 13 = 21 characters against a limit of 18. The short
  // credit segment case still totals 1 + 1 + 5 + 10 + 1 = 18, so it passes the length check and
  // fails on the area segment. The wrong check character is 2 where the right one is 1, and 1
  // otherwise, so it cannot be right by chance.
  struct Case {
    const char *name;
    std::vector<std::string> code, credit;
    std::string message; // empty: accepted
  } cases[] = {
      {"segments with a name", {"11 北京", "01", "0007"}, {}, ""},
      {"too long", {"11", "01", "0007", "1234567890123"}, {}, "报表户代码的长度不能超过18位！"},
      {"nothing", {"", "", ""}, {}, AddUnitNoCodeText},
      {"not a group code", {"99", "01", "0007"}, {}, "代码\"99\"不存在！"},
      {"a section without a group is free", {"11", "01", "007"}, {}, ""},
      {"credit only", {"", "", ""}, split(credit), ""},
      {"credit of 17", {"", "", ""}, split(credit.substr(0, 17)), "统一社会信用码长度必须为18"},
      {"credit check character",
       {"", "", ""},
       split(credit.substr(0, 17) + (credit[17] == '1' ? "2" : "1")),
       CreditInvalidText},
      {"credit area not a code",
       {"", "", ""},
       split(CreditCode("91999999MA0000001")),
       "代码\"999999\"不存在！"},
      {"credit segment short",
       {"", "", ""},
       {credit.substr(0, 1), credit.substr(1, 1), credit.substr(2, 5), credit.substr(7, 10),
        credit.substr(17)},
       "代码\"11010\"长度不够！"},
  };
  for (const Case &c : cases) {
    host.shown.clear();
    EXPECT_EQ(Validate(c.code, c.credit), c.message.empty()) << c.name;
    EXPECT_EQ(host.shown.empty() ? std::string() : host.shown.back(), c.message) << c.name;
  }
  // Only the code before a blank counts; several segments give no name.
  ASSERT_TRUE(Validate({"11 北京", "01", "0007"}, {}));
  EXPECT_EQ(result.Lines(), "userid=11010007\r\nusername=\r\nupid=OWN\r\nbtype=0\r\nTYSHXYDM=");
  // A credit code alone: the unit is known by it.
  ASSERT_TRUE(Validate({"", "", ""}, split(credit)));
  EXPECT_EQ(result.UserId, "");
  EXPECT_EQ(result.CreditCode, credit);
  // NewCode gives the credit code here because the unit code is empty.
  EXPECT_EQ(result.NewCode(), credit);
}

TEST_F(AddUnitTest, TheUnitCodeRuleRefusesOrAsksAndTheCodeMustBeNew) {
  const std::string credit = CreditCode("91110105MA0000001");
  const std::vector<std::string> parts = {credit.substr(0, 1), credit.substr(1, 1),
                                          credit.substr(2, 6), credit.substr(8, 9),
                                          credit.substr(17)};
  task.UnitCodeCheckText = "FAILS";
  // Both codes go to the rule, the credit code first, as values under "--".
  task.UnitCodeCheckIsWarning = true;
  // As a warning, a failed rule becomes a yes/no question and the answer decides. Otherwise it
  // refuses outright with one message.
  host.answer = true;
  ASSERT_TRUE(Validate({"11", "01", "0007"}, parts));
  EXPECT_EQ(host.checked, (std::vector<std::string>{credit + "|--", "11010007|--"}));
  EXPECT_EQ(host.shown.back(), "\r\n是否仍然要新增此户?");
  host.answer = false;
  EXPECT_FALSE(Validate({"11", "01", "0007"}, {}));
  task.UnitCodeCheckIsWarning = false;
  host.shown.clear();
  EXPECT_FALSE(Validate({"11", "01", "0007"}, {}));
  EXPECT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].find("单位代码"), std::string::npos);
  // The code the unit gets must not be there yet: with a credit code, it.
  task.UnitCodeCheckText.clear();
  host.existing = credit;
  EXPECT_FALSE(Validate({"11", "01", "0007"}, parts));
  EXPECT_EQ(host.shown.back(), AddUnitExistsText);
  host.existing = "11010007";
  // Accepted although 11010007 exists, because the new code is the credit code here; without one
  // the same unit code is refused.
  EXPECT_TRUE(Validate({"11", "01", "0007"}, parts));
  EXPECT_FALSE(Validate({"11", "01", "0007"}, {}));
}

TEST_F(AddUnitTest, AUnitListOffersItsUnitsAndGivesTheParent) {
  EXPECT_FALSE(AddUnitListMode(task));
  // Writing the list is what switches the task to list mode. The rows are code, name, parent and
  // type.
  samples::builder::WriteUserList(folder / "userlist" / "userlist.dbf",
                                  {{"OWN", "本局", "", "9"},
                                   {"S1", "一分局", "OWN", "9"},
                                   {"A1", "甲(公司)", "OWN", "0"},
                                   {"B1", "乙", "S1", "0"}});
  EXPECT_TRUE(AddUnitListMode(task));
  // Of the four units just A1 is offered: OWN and S1 have type 9, and B1 sits under S1, not under
  // the own unit.
  EXPECT_EQ(ListUnitsForPicker(task), (std::vector<std::string>{"A1 甲(公司)"}));
  // A picked unit brings its name; its parent and type come from the list.
  ASSERT_TRUE(Validate({"B1 乙"}, {}, true));
  EXPECT_EQ(result.UserId, "B1");
  EXPECT_EQ(result.UserName, "乙");
  EXPECT_EQ(result.Upid, "S1");
  // A typed code without a blank has no name; an unlisted one goes under
  // the own unit.
  ASSERT_TRUE(Validate({"C9"}, {}, true));
  EXPECT_EQ(result.UserName, "");
  EXPECT_EQ(result.Upid, "OWN");
}

TEST(UnitCodeCompletion, TheCheckCharacterDialogCompletesThePartItIsGiven) {
  std::string asked;
  // Builds a dialog callback that notes the part it was asked to complete and returns the preset
  // reply.
  auto answer = [&](const std::string &reply) {
    return [&asked, reply](const std::string &body) {
      asked = body;
      return reply;
    };
  };
  // A credit code has characters 9 to 17 completed and its 18th kept; a short one is first filled
  // with zeros to eight, so 9111 becomes 91110000 plus the reply. A survey code keeps its first
  // six characters: 110105 + 12345678X. With neither flag the whole code is replaced, and a blank
  // reply leaves the code as it was.
  struct Case {
    std::string code;
    bool credit, survey;
    std::string reply, body, result;
  } cases[] = {
      {"91110105MA00000010", true, false, "MA000001X", "MA0000001", "91110105MA000001X0"},
      {"9111", true, false, "123456789", "", "91110000123456789"},
      {"11010512345678", false, true, "12345678X", "12345678", "11010512345678X"},
      {"1234567", false, false, "12345670X", "1234567", "12345670X"},
      {"1234567", false, false, " ", "1234567", "1234567"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CompleteByCheckChar(c.code, c.credit, c.survey, answer(c.reply)), c.result) << c.code;
    EXPECT_EQ(asked, c.body) << c.code;
  }
}

} // namespace
} // namespace units
