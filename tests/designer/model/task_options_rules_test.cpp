// The task options' rules: best periods by period type, the OK checks in
// their order with the page each refusal names, and what storing writes
// into the task, "Task.ini", "taskuseinf.ini" and the note folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "designer/model/task_options_rules.h"
#include "designer/model/task_side_files.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/codes/code_group.h"
#include "tests/designer/model/model_fixture.h"

namespace designer::model::testing {
namespace {

// Each accepted text here is eight characters long: a four-digit year, then the parts its period
// type uses, with unused places filled by dashes. The seven-character "2004---" is refused even
// for type 0, and so are letters in place of the year.
TEST(TaskOptionRules, BestPeriodFollowsThePeriodType) {
  struct Case {
    const char *text;
    int type;
    bool valid;
  };
  // The cases sit in pairs on either side of a limit. For type 1 the two digits after the year may
  // be 12 but not 13; for type 2, 04 but not 05. Type 7 is checked against the calendar, so
  // February 29 passes in 2004 and fails in 2005, and April 31 fails. Types 8 and 9 refuse even a
  // real date.
  for (const Case &c :
       {Case{"2004----", 0, true}, Case{"2004----", 1, false}, Case{"200412--", 1, true},
        Case{"200413--", 1, false}, Case{"200404--", 2, true}, Case{"200405--", 2, false},
        Case{"200402--", 3, true}, Case{"20040302", 4, true}, Case{"20040303", 4, false},
        Case{"20040803", 5, true}, Case{"20040105", 6, true}, Case{"20040106", 6, false},
        Case{"20040229", 7, true}, Case{"20050229", 7, false}, Case{"20040431", 7, false},
        Case{"20040101", 8, false}, Case{"20040101", 9, false}, Case{"2004---", 0, false},
        Case{"ABCD----", 0, false}})
    EXPECT_EQ(IsValidBestPeriod(c.text, c.type), c.valid) << c.text << " " << c.type;
  // The version steps up between lengths 18 and 19; the store test below crosses the same limit.
  EXPECT_DOUBLE_EQ(TaskVersionForUnitCodeLength(18), 2.1);
  EXPECT_DOUBLE_EQ(TaskVersionForUnitCodeLength(19), 2.2);
}

TEST(TaskOptionRules, OkChecksStopAtTheFirstRefusalWithItsPage) {
  struct Case {
    const char *linefeed, *best, *magnitude, *prefix, *userCheck;
    const char *page, *message;
  };
  // A full-width digit looks like 2 but has to be refused as not a number, not as out of range.
  const std::string fullWidthTwo = "２";
  // Line feeds of 2 and 500 get through to the user-code check, while 1 and 501 do not, so both
  // limits are inclusive. An empty or blank line feed is accepted, as is an empty best period. An
  // empty page in a row means no refusal.
  for (const Case &c : std::vector<Case>{
           {"1", "", "1", "", "", PageOthers, NoteLinefeedRangeText},
           {"501", "", "1", "", "", PageOthers, NoteLinefeedRangeText},
           {fullWidthTwo.c_str(), "", "1", "", "", PageOthers, NoteLinefeedNotNumberText},
           {"2", "", "1", "", "BAD", PageUserCode, "语法错"},
           {"500", "", "1", "", "NOMSG", PageUserCode, UserCodeCheckWrongText},
           {"", "200413--", "1", "", "", PageBasic, BestPeriodWrongText},
           {"", "", "十", "", "", PageRounding, AdjustNotNumberText},
           {"", "", "1", "S", "", PageAudit, TagPrefixLengthText},
           {"", "", "1", "SH", "", "", ""},
           {" ", "", "0.0001", "", "", "", ""}}) {
    TTaskOptionValues values;
    // Type 1 is what makes "200413--" wrong: there is no month 13.
    values.PeriodType = 1;
    values.NoteLinefeed = c.linefeed;
    values.PerfectBbq = c.best;
    values.AdjustMagnitude = c.magnitude;
    values.AuditTagPre = c.prefix;
    values.UserCodeCheck = c.userCheck;
    TTaskOptionCompiles compiles;
    // "BAD" fails with an error text, which becomes the message; "NOMSG" fails and leaves the
    // error empty, so the general wording has to stand in.
    compiles.Condition = [](const std::string &text, const std::string &, std::string &error) {
      if (text == "BAD")
        error = "语法错";
      return text != "BAD" && text != "NOMSG";
    };
    const auto refusal = CheckTaskOptions(values, compiles);
    EXPECT_EQ(refusal ? refusal->Page : "", c.page) << c.linefeed << c.userCheck;
    EXPECT_EQ(refusal ? refusal->Message : "", c.message) << c.linefeed << c.userCheck;
  }
  // A condition line that does not compile goes back to its page.
  TTaskOptionValues values;
  // A numeric magnitude keeps the rounding page from refusing before the conditions are reached.
  values.AdjustMagnitude = "1";
  values.Conditions.RowVisible.zzexp = "B2>0\r\n";
  TTaskOptionCompiles compiles;
  // The compile reports failure by throwing; the check has to turn that into a refusal instead of
  // letting it escape.
  compiles.Conditions = [](taskmodel::TVisibilityExps &exps) {
    EXPECT_EQ(exps.RowVisible.zzexp, "B2>0"); // without the line end
    throw rtl::Exception("不合法的公式:B2>0");
  };
  const auto refusal = CheckTaskOptions(values, compiles);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->Page, PageConditions);
}

class TaskOptionStore : public ModelTest {};

// One task runs through every stage, and later stages rely on what earlier ones stored, such as
// the length 19 and the survey text. Moving a stage changes what the next ones start from.
TEST_F(TaskOptionStore, StoringWritesTheTaskItsIniAndTheNoteFolders) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  TTaskOptionValues values = LoadTaskOptionValues(task);
  EXPECT_EQ(values.UserIdLen, 18);
  values.Title = "新标题";
  values.UserIdLen = 19;
  values.VersionText = "2";
  // The blanks around the number are trimmed before it is stored.
  values.NoteLinefeed = " 40 ";
  // The option has the opposite sense of the stored flag: forbidding empty data clears
  // AllowEmptyData.
  values.ForbidEmptyData = true;
  values.AuditTagPre = "ZJ";
  values.ExpAdjustOpt = 2;
  values.NoteText = "第一行\r\n第二行";
  values.SurveyText = "简介";
  values.Name = "WIDE"; // unchanged: no rename
  StoreTaskOptions(task, values, false, false);
  EXPECT_EQ(task.Header.TaskCaption, "新标题");
  EXPECT_DOUBLE_EQ(task.Header.Version, 2.2); // by the unit-code length, not the box
  EXPECT_EQ(task.Options().Option.NoteLinefeedNum, "40");
  EXPECT_EQ(task.Options().AuditTagPre, "ZJ");
  EXPECT_EQ(task.ExpAdjustOpt, epnever);
  EXPECT_FALSE(task.RegInfo.AllowEmptyData);
  EXPECT_EQ(fs::ReadFile(task.TaskFolder + "_resource\\Note\\填报说明.txt").value_or(""),
            "第一行\r\n第二行");
  EXPECT_EQ(fs::ReadFile(task.TaskFolder + "_resource\\investigation\\调查说明.txt").value_or(""),
            "简介");
  // A fresh object reads the file, so this proves what was written and not just what the task
  // holds in memory.
  taskmodel::TRegisterInfo read;
  read.LoadRegistration(task.TaskFolder + "Task.ini");
  EXPECT_FALSE(read.AllowEmptyData);

  // A document note replaces the text note; the survey is written again.
  const std::string document = task.TaskFolder + "说明.DOC";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // store copies them.
  std::ofstream(fs::ToNative(document)) << "doc";
  values = LoadTaskOptionValues(task);
  EXPECT_EQ(values.NoteText, "第一行\r\n第二行");
  values.NoteIsDocument = true;
  values.NoteDocument = document;
  StoreTaskOptions(task, values, false, false);
  EXPECT_FALSE(fs::FileExists(task.TaskFolder + "_resource\\Note\\填报说明.txt"));
  // The copy takes the note's fixed name but keeps the source's extension, upper case included.
  EXPECT_EQ(fs::ReadFile(task.TaskFolder + "_resource\\Note\\填报说明.DOC").value_or(""), "doc");
  values = LoadTaskOptionValues(task);
  EXPECT_TRUE(values.NoteIsDocument);
  StoreTaskOptions(task, values, false, false); // the document already lies there
  EXPECT_EQ(fs::ReadFile(task.TaskFolder + "_resource\\Note\\填报说明.DOC").value_or(""), "doc");
  EXPECT_EQ(fs::ReadFile(task.TaskFolder + "_resource\\investigation\\调查说明.txt").value_or(""),
            "简介");

  // Locked: the unit-code length and the period type stay.
  values.UserIdLen = 30;
  // These values stay in the struct after the locked store, so the unlocked stores below hand them
  // in again.
  values.PeriodType = 5;
  StoreTaskOptions(task, values, true, false);
  EXPECT_EQ(task.Options().Option.UserIdLen, 19);
  EXPECT_NE(task.Header.BbqKind, 5);

  // A rename to a name that is taken keeps the old name and says so.
  const std::string bare = task.TaskFolder.substr(0, task.TaskFolder.size() - 1);
  // The trailing separator is cut off first; with it, parent_path() would give the task's own
  // folder and TAKEN.QRP would land inside it instead of beside it.
  std::filesystem::create_directories(std::filesystem::path(fs::ToNative(bare)).parent_path() /
                                      "TAKEN.QRP");
  values.Name = "TAKEN";
  // Emptied so that the single box counted below belongs to this store.
  boxes.clear();
  StoreTaskOptions(task, values, false, false);
  EXPECT_EQ(task.TaskName(), "WIDE");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(TaskRenameFailedText), std::string::npos);
  values.Name = "RENAMED";
  StoreTaskOptions(task, values, false, false);
  EXPECT_EQ(task.TaskName(), "RENAMED");
  // TaskFolder has to follow the rename, since later paths are built from it.
  EXPECT_TRUE(fs::DirectoryExists(task.TaskFolder));

  // The audit levels: made for an "SDZD" task without them, kept when the
  // task has its own.
  const std::string levels = AuditLevelCodeGroupPath(task);
  // The levels path was taken after the rename, so it points into the folder's new place.
  values = LoadTaskOptionValues(task);
  values.TaskTag = "SDZD";
  StoreTaskOptions(task, values, false, false);
  EXPECT_EQ(fs::ReadFile(levels).value_or(""), taskmodel::AuditLevelGroupFileText());
  // Binary mode keeps the line ends exactly as given, and the text differs from the generated one,
  // so an overwrite would show.
  std::ofstream(fs::ToNative(levels), std::ios::binary) << "1\r\nZJ\t总局\t\t1\r\n";
  StoreTaskOptions(task, values, false, false);
  EXPECT_EQ(fs::ReadFile(levels).value_or(""), "1\r\nZJ\t总局\t\t1\r\n");

  // A false value is written out, not dropped. The key set second comes first in the file, and the
  // last line has no line end.
  SetTaskUseInfo(task.TaskFolder, "surveyviewed", false);
  SetTaskUseInfo(task.TaskFolder, "other", true);
  EXPECT_EQ(fs::ReadFile(task.TaskFolder + "taskuseinf.ini").value_or(""),
            "other=true\r\nsurveyviewed=false");
}

} // namespace
} // namespace designer::model::testing
