/*
 * Writes a task as a text made of tagged sections and compares the sections with expected strings.
 * Most tests start from the same small task, save it to memory through TTaskSave, and look either
 * at the whole start and end of the text or at one section cut out of it. On top of that they
 * check that the login is left out, that options are sorted and filtered, and that report groups
 * are escaped onto one line. The last test saves to disk and checks the backup and a write that
 * breaks off.
 */
#include "taskmodel/task_tools/task_text_definition.h"

#include <gtest/gtest.h>

#include "common/text/name_value_text.h"
#include "common/text/text_pieces.h"
#include "platform/fs/path.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

// A small task as the builder of a package would hold it: two data
// reports (one the unit list), a calculated item and a related task.
void FillSmallTask(TTask &task) {
  task.TaskName = "T1";
  task.TaskCaption = "测试 任务";
  task.BbqKind = 1;
  task.RegInfo.Guid = "{G}";
  task.RegInfo.SecondVersion = "3";
  // This value does not become majorVersion in the head, which carries the hash of the report
  // structure; it appears among the options as molvmajorversion=7.
  task.RegInfo.MainVersion = "7";
  task.UnitReportName = "XXB";
  task.DataReports.Add("R1");
  task.DataReports.Add("XXB");
  TCalcItem item;
  item.Name = "ZB1";
  item.Formula = "A1+1";
  // The literal is split because A and 1 are hex digits: "\x01A1" would be read as one escape and
  // not as the byte 1 followed by "A1".
  item.Compiled = "\x01"
                  "A1";
  item.Group = "g";
  task.CalcItems.push_back(item);
  // The last text holds caption and version joined by a TAB; the writer splits it into caption=任务
  // and majorVersion=2.
  task.RelatedTasks.Items.push_back({"{R}", "rel", "任务\t2"});
}

std::string WriteDefinition(TTask &task) {
  TTaskSave saver;
  rtl::TMemoryStream out;
  saver.Save(out, task);
  return out.DataString();
}

// The text between "<name>\r\n" and "</name>\r\n"; npos-safe.
std::string SectionBody(const std::string &text, const std::string &name) {
  // The line end belongs to the search text, so a tag followed by something else on its line is
  // not taken for the start of a section.
  std::size_t open = text.find("<" + name + ">\r\n");
  std::size_t close = text.find("</" + name + ">\r\n");
  if (open == std::string::npos || close == std::string::npos)
    return "(missing)";
  // Skips the opening tag: the name plus four characters for the two brackets, CR and LF. For
  // "option" that is 6 + 4 = 10.
  open += name.size() + 4;
  return text.substr(open, close - open);
}

TEST(TaskTextDefinition, SmallTaskGivesTheSectionsOfTheLayout) {
  TTask task;
  FillSmallTask(task);
  const std::string text = WriteDefinition(task);

  // The head keeps the place of "version" for the task's own version.
  const std::string head = "<head>\r\n"
                           "ID={8442AED7-6E28-45F1-92BD-803EA6CBD3E0}\r\n"
                           "version=2.2\r\n"
                           "valid=true\r\n"
                           "bbqType=1\r\n"
                           "guid={G}\r\n"
                           "majorVersion=" +
                           task.Reports().StructureHash() +
                           "\r\n"
                           "minorVersion=3\r\n"
                           "name=T1\r\n"
                           "caption=测试\\u20任务\r\n"
                           "</head>\r\n"
                           "\r\n"
                           "<calcItem>\r\n"
                           "nm=ZB1;zz=A1+1;hz=\\u01A1;md=0;grp=g\r\n"
                           "</calcItem>\r\n"
                           "\r\n"
                           "<relationTask>\r\n"
                           "guid={R};alias=rel;majorVersion=2;caption=任务;bbqtype=\r\n"
                           "</relationTask>\r\n"
                           "\r\n"
                           "<option>\r\n";
  // Start and end are compared exactly, while the options between them are searched line by line,
  // so a further option does not break this test.
  EXPECT_EQ(text.substr(0, head.size()), head);

  // The report named by UnitReportName gets the type xxb and the other one basic. The file name is
  // derived from the report name: R1 gives _Reports\R1.WPF.
  const std::string tail = "</option>\r\n"
                           "\r\n"
                           "<reports>\r\n"
                           "<report>\r\n"
                           "name=R1\r\n"
                           "type=basic\r\n"
                           "caption=\r\n"
                           "alias=\r\n"
                           "grp=\r\n"
                           "fn=_Reports\\R1.WPF\r\n"
                           "</report>\r\n"
                           "<report>\r\n"
                           "name=XXB\r\n"
                           "type=xxb\r\n"
                           "caption=\r\n"
                           "alias=\r\n"
                           "grp=\r\n"
                           "fn=_Reports\\XXB.WPF\r\n"
                           "</report>\r\n"
                           "</reports>\r\n"
                           "\r\n"
                           "<Groups>\r\n"
                           "GroupCount=0\r\n"
                           "</Groups>\r\n"
                           "\r\n";
  // Sizes are unsigned, so a text shorter than the tail would make the subtraction below wrap
  // around to a huge offset.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  // The option lines the task's members give, always written where they
  // are numbers or booleans.
  const std::string options = SectionBody(text, "option");
  // The line end is part of each searched text; without it, "AdjustRate=1" would also be found in
  // "AdjustRate=10".
  for (const char *line :
       {"xxbname=XXB\r\n", "tabfmt=0\r\n", "UseridisIdc=0\r\n", "AdjustRate=1\r\n",
        "ReserveredDec=0\r\n", "AllowUpdateUpid=false\r\n", "molvmajorversion=7\r\n",
        "IsInherited=0\r\n", "AllowEmptyData=1\r\n", "AutoDoD2Table=true\r\n",
        "UserIdTitle=单位代码\r\n", "useridFormat.count=0\r\n", "needCalcHideRpt=true\r\n"})
    EXPECT_NE(options.find(line), std::string::npos) << line;
}

TEST(TaskTextDefinition, LoginNeverLeavesTheTask) {
  TTask task;
  FillSmallTask(task);
  task.SetRegUser("admin9");
  task.SetRegPassword("secret");
  task.SetPasswordNeeded(true);
  // Taken before writing, while user and password are set: this is the text that must not appear
  // in the output, not even in its protected form.
  const std::string protectedText = task.Options().ProtectedText();

  const std::string text = WriteDefinition(task);
  EXPECT_EQ(text.find("admin9"), std::string::npos);
  EXPECT_EQ(text.find(protectedText), std::string::npos);
  // The protected text goes out with an empty user and password.
  std::string pinfo;
  ASSERT_TRUE(common::GetTextValue(SectionBody(text, "option"), "pinfo", pinfo, "\r\n", "="));
  // The written pinfo is applied to fresh options, so the login found there can come only from the
  // file and not from the task.
  TTaskOptions written;
  written.Apply("pinfo=" + pinfo);
  EXPECT_EQ(written.LoginUser(), "");
  EXPECT_FALSE(written.PasswordMatches("secret"));
  // The task keeps its login.
  EXPECT_EQ(task.RegUser(), "admin9");
  EXPECT_TRUE(task.RegPasswordMatches("secret"));
  EXPECT_TRUE(task.IsPasswordNeeded());
}

TEST(TaskTextDefinition, OptionEntriesAndCustomSection) {
  TTask task;
  FillSmallTask(task);
  // The entries are given with Zeta before Alpha, so finding them in order proves that the writer
  // sorts. The custom property holds a line break and its own tags, which the entry list has to
  // carry unharmed.
  task.Options().Apply("customProperty=<customProperty>\r\nx=1</customProperty>;expCalcSequence=A;"
                       "Zeta=z;Alpha=a;Empty=");
  task.ReportGroups.push_back(std::make_unique<TRpfGroup>("组一"));
  task.ReportGroups.back()->Option(4)->Filter = {"[A1]>0", "\x01"
                                                           "A1"};
  const std::string text = WriteDefinition(task);
  const std::string options = SectionBody(text, "option");
  // Sorted, without the entries that go elsewhere or are empty.
  EXPECT_LT(options.find("Alpha=a\r\n"), options.find("Zeta=z\r\n"));
  EXPECT_EQ(options.find("expCalcSequence"), std::string::npos);
  EXPECT_EQ(options.find("customProperty"), std::string::npos);
  EXPECT_EQ(options.find("Empty="), std::string::npos);
  // A custom property that already has its tags gets no second pair.
  EXPECT_NE(text.find("\r\n<customProperty>\r\nx=1</customProperty>\r\n\r\n"), std::string::npos);
  EXPECT_EQ(text.find("<customProperty>\r\n<customProperty>"), std::string::npos);
  // The group's text, escaped onto one line.
  const std::string groups = SectionBody(text, "Groups");
  EXPECT_EQ(groups.substr(0, 14), "GroupCount=1\r\n");
  std::string group;
  ASSERT_TRUE(common::GetTextValue(groups, "Group0", group, "\r\n", "="));
  const std::string groupText = ReportGroupText(*task.ReportGroups[0]);
  // The group's text has several lines, but a section entry ends at CR LF. Escaping keeps it in
  // the single line Group0.
  EXPECT_EQ(group, common::EscapeText(groupText));
  std::string filter;
  ASSERT_TRUE(common::GetTextValue(groupText, "Filter", filter, "\r\n", "="));
  EXPECT_EQ(filter, "zzexp=[A1]>0;hzexp=\\u01A1");
  // Only the presence of the key matters here; the string serves again as a place for the value,
  // which is not looked at.
  EXPECT_TRUE(common::GetTextValue(groupText, "2.CurrentBBQ", filter, "\r\n", "="));
}

// Blanks around the body are trimmed, and a blank line follows the section. In the second call the
// body brings its own tags, recognised although <x> and <X> differ in case, and these are kept as
// they stand.
TEST(TaskTextDefinition, SectionsWriteTheirTagsOnce) {
  rtl::TMemoryStream out;
  WriteTextSection(out, "Groups", "  a=1  ");
  WriteTextSection(out, "<x>", "<X>\r\nb</X>");
  EXPECT_EQ(out.DataString(), "<Groups>\r\na=1\r\n</Groups>\r\n\r\n<X>\r\nb</X>\r\n\r\n");
}

TEST(TaskTextDefinition, FilesAreReplacedWholeOrNotAtAll) {
  testsupport::TempDir dir;
  const std::string path = fs::FromNative(dir.file("Task.TSK"));
  testsupport::WriteFileBytes(dir.file("Task.TSK"), "old");
  TTask task;
  FillSmallTask(task);
  TTaskSave saver;
  saver.SaveToFile(path, task);
  const std::string written = testsupport::ReadFileBytes(dir.file("Task.TSK"));
  EXPECT_EQ(written.substr(0, 8), "<head>\r\n");
  // The content that was replaced stays available beside the file under the name with ~.bak added.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("Task.TSK~.bak")), "old");

  // A write that fails half-way raises and leaves the file as it was.
  testsupport::WriteFileBytes(dir.file("Task.TSK"), "old");
  {
    // The definition is longer than 64 bytes: its first three lines alone take 8 + 43 + 13 = 64,
    // so the write stops inside the head. The block ends the limit's lifetime before the file is
    // compared.
    testsupport::FileSizeLimit limit(64);
    // If the limit could not be set, the save would succeed and the check below would say nothing
    // about failed writes, so the test stops here.
    ASSERT_TRUE(limit.ok());
    TTaskSave failing;
    EXPECT_THROW(failing.SaveToFile(path, task), rtl::Exception);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("Task.TSK")), "old");
}

} // namespace
} // namespace taskmodel
