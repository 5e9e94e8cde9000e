/*
 * Checks how an opened task answers questions about codes from the .COD files in its _Resource
 * folder. The fixture writes a task folder into a temporary directory, and the tests open it with
 * a TTask whose loader wraps one fake context report, so conditions that need a report have one to
 * run on. Lookups and captions work right after opening, while group conditions also need a
 * formula engine on the task's context. Where the opening itself evaluates conditions, as for the
 * audit tag prefix, that engine has to be set before OpenFolder.
 */
#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/task/task.h"
#include "tests/taskmodel/context/task_context_fakes.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/task_prj_builder.h"

namespace taskmodel {
namespace {

namespace sfs = std::filesystem;
using testsupport::WriteFileBytes;

// A report that only stands for its context side.
class CodeGroupsTaskReport : public TTaskReport {
public:
  // The context report is borrowed, so it must outlive the report. Here the fixture owns it.
  CodeGroupsTaskReport(std::string name, IContextReport *context)
      : name_(std::move(name)), context_(context) {}
  std::string Name() const override { return name_; }
  int Kind() const override { return 0; }
  bool IsChanged() const override { return false; }
  void SetChanged(bool) override {}
  void SaveToFile(const std::string &) override {}
  void OpenTable(const std::string &) override {}
  void CloseTable() override {}
  IContextReport *ContextReport() override { return context_; }

private:
  std::string name_;
  IContextReport *context_;
};

// Gives out a new report for whatever name is asked, always around the same context report. The
// last argument of LoadReport is ignored, so the content of a report file plays no part in these
// tests.
class CodeGroupsLoader : public IReportLoader {
public:
  explicit CodeGroupsLoader(IContextReport *unitReport) : unitReport_(unitReport) {}
  std::unique_ptr<TTaskReport> LoadReport(TTask &, const std::string &name,
                                          const std::string &) override {
    return std::make_unique<CodeGroupsTaskReport>(name, unitReport_);
  }
  // Kind 0 agrees with what the loaded report's Kind() returns.
  bool PeekReportKind(const std::string &, int &kind) override {
    kind = 0;
    return true;
  }

private:
  IContextReport *unitReport_;
};

struct TaskCodeGroupsTest : ::testing::Test {
  // A task with the unit-list report XXB and, in _Resource, the leveled
  // group HY (2+2) and the flat group QX.
  TaskCodeGroupsTest() {
    testsupport::PrjFields prj;
    folder =
        testsupport::MakeTaskFolder(dir.path(), "CODES", testsupport::BuildTaskPrj(prj), {"XXB"});
    // The lengths {2, 2} cut a code into levels: 0101 is 01 plus 01 and so lies under 01, while 02
    // has nothing below it.
    WriteFileBytes(
        folder / "_Resource" / "HY.COD",
        testsupport::SegmentCodeFile(
            {2, 2}, {{"01", {"农业"}}, {"0101", {"种植"}}, {"0102", {"养殖"}}, {"02", {"工业"}}}));
    WriteFileBytes(folder / "_Resource" / "QX.COD",
                   testsupport::SegmentCodeFile({6}, {{"110000", {"北京"}}}));
  }
  std::string SystemFolder() const { return fs::FromNative(folder.string()); }

  // The members are built in this order before the constructor body runs, so dir is ready when the
  // folder is made, and unitReport outlives the loader that points to it.
  testsupport::TempDir dir;
  sfs::path folder;
  testing::ContextFakeReport unitReport{"XXB", 0, nullptr};
  CodeGroupsLoader loader{&unitReport};
};

TEST_F(TaskCodeGroupsTest, TheTaskAnswersCodesThroughTheGroupsOfItsResourceFolder) {
  TTask task(&loader);
  task.OpenFolder(SystemFolder(), true);
  EXPECT_EQ(task.CodeDictionary().Folder(), task.Paths().ResourcePath() + "\\");
  ASSERT_EQ(task.CodeDictionary().GroupCount(), 2);
  // Group names are found in either case, and both spellings give the same object, not two copies.
  EXPECT_EQ(task.LookupCodeGroup("hy"), task.LookupCodeGroup("HY"));

  struct Case {
    const char *group, *parent, *code;
    bool valid, directChild;
    const char *caption;
  };
  // In HY, 01 has a caption but is not valid because it has codes below it, while 02 has none and
  // is valid. 0102 is valid but no child of 02, since its own first level is 01. The flat group QX
  // accepts the unlisted 999999 with an empty caption, whereas the leveled HY refuses the unlisted
  // 0109. An unknown group gives false and an empty caption, not an exception.
  const Case cases[] = {
      {"HY", "01", "0101", true, true, "种植"}, {"HY", "02", "0102", true, false, "养殖"},
      {"HY", "01", "01", false, false, "农业"}, {"HY", "", "02", true, true, "工业"},
      {"HY", "01", "0109", false, false, ""},   {"QX", "", "999999", true, false, ""},
      {"QX", "", "110000", true, true, "北京"}, {"无此组", "", "01", false, false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.parent + " " + c.code);
    EXPECT_EQ(task.IsCodeValid(c.group, c.code), c.valid);
    EXPECT_EQ(task.IsDirectChildCode(c.group, c.parent, c.code), c.directChild);
    EXPECT_EQ(task.CodeCaption(c.group, c.code), c.caption);
  }

  try {
    // The second argument turns a missing group into an exception; the task's own lookups answer
    // the same name quietly.
    task.CodeDictionary().FindCodeGroup("无此组", true);
    ADD_FAILURE() << "a missing group raised nothing";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(CodeGroupMissingText) + "无此组");
  }

  // Setting the task file again lists the folder again.
  WriteFileBytes(folder / "_Resource" / "ZL.COD",
                 testsupport::SegmentCodeFile({1}, {{"1", {"一类"}}}));
  // The group list is taken at opening, so a file written later stays unknown until Reload.
  EXPECT_EQ(task.LookupCodeGroup("ZL"), nullptr);
  task.Reload(task.TaskFile);
  EXPECT_EQ(task.CodeCaption("ZL", "1"), "一类");
}

TEST_F(TaskCodeGroupsTest, ATaskFileWithoutGroupDefinitionsTakesTheResourceFolderCodFiles) {
  // A code file without a single code still makes a group, and its extension may be in lower case.
  WriteFileBytes(folder / "_Resource" / "dj.cod", testsupport::SegmentCodeFile({1}, {}));
  WriteFileBytes(folder / "_Resource" / "A.NCD", "1\r\n");
  // A folder whose name ends in .COD must not be taken for a code file.
  sfs::create_directories(folder / "_Resource" / "X.COD");
  TTask task(&loader);
  task.OpenFolder(SystemFolder(), true);
  std::vector<std::string> names;
  for (const TCodeDef &def : task.CodeGroupDefs)
    names.push_back(def.Name);
  // The order ignores case, as a plain byte order would put dj after HY and QX. Each name keeps
  // the spelling of its file.
  EXPECT_EQ(names, (std::vector<std::string>{"dj", "HY", "QX"}));
}

TEST_F(TaskCodeGroupsTest, GroupConditionsEvaluateOnTheUnitListReport) {
  TTask task(&loader);
  task.OpenFolder(SystemFolder(), true);
  TCode *group = task.LookupCodeGroup("HY");
  ASSERT_NE(group, nullptr);
  group->TopCodeExp = "TOP";
  // Without a formula engine nothing evaluates.
  EXPECT_EQ(group->TopCodeFor("", ""), "");

  testing::FakeEngine engine;
  // The fake engine finds a result under the condition's text with a C in front, so TOP is looked
  // up as CTOP.
  engine.Results["CTOP"] = "01";
  task.Context().SetFormulaEngine(&engine);
  // Compiled on the unit-list report, formatted for the formula's type.
  EXPECT_EQ(group->TopCodeFor("", ""), "C:01");
  // An empty report name stands for the unit-list report, so naming XXB gives the same answer.
  EXPECT_EQ(group->TopCodeFor("XXB", ""), "C:01");
  // A report the task does not have, and a formula that does not compile.
  EXPECT_EQ(group->TopCodeFor("NONE", ""), "");
  group->TopCodeExp = "bad";
  EXPECT_EQ(group->TopCodeFor("", ""), "");
}

// An engine whose results are the conditions' words as they are.
class UnformattedEngine : public testing::FakeEngine {
public:
  // The base class would put the type in front, as in C:01 above. Here the caller has to see a
  // bare T or F.
  std::string FormatResult(IContextReport &, char, std::string_view result) override {
    return std::string(result);
  }
};

TEST_F(TaskCodeGroupsTest, TheCheckLevelGroupChoosesTheTagPrefixAtOpening) {
  // The second text of each code is its condition. With the lengths {2, 1}, AB and CD are codes of
  // the first level and CD1 is one of the second.
  WriteFileBytes(
      fs::ToNative(SystemFolder() + "\\_Resource\\" + AuditLevelCodeGroupName + ".COD"),
      testsupport::SegmentCodeFile(
          {2, 1}, {{"AB", {"省局", "NO"}}, {"CD", {"市局", "YES"}}, {"CD1", {"长码", "LONG"}}}));
  // A condition that holds on a first-level code gives that code as the prefix. LONG holds only
  // for CD1, which is not taken, and NONE holds nowhere, so both leave the prefix empty.
  struct Case {
    const char *yes;    // the condition that holds
    const char *prefix; // AuditTagPre after opening; the file has none
  } cases[] = {{"YES", "CD"}, {"NO", "AB"}, {"LONG", ""}, {"NONE", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.yes);
    UnformattedEngine engine;
    // For the case YES this gives CNO=F, CYES=T and CLONG=F, so at most one condition holds at a
    // time.
    for (const char *word : {"NO", "YES", "LONG"})
      engine.Results[std::string("C") + word] = std::string(word) == c.yes ? "T" : "F";
    TTask task(&loader);
    // The prefix is chosen during OpenFolder, so an engine set afterwards would come too late.
    task.Context().SetFormulaEngine(&engine);
    task.OpenFolder(SystemFolder(), true);
    EXPECT_EQ(task.Options().AuditTagPre, c.prefix);
  }
}

} // namespace
} // namespace taskmodel
