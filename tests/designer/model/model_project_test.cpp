/*
 * Tests opening, checking and writing back whole task folders through TRpProject. A test copies a
 * built task, sometimes damages a file in the copy, opens it with OpenTask and compares the model
 * with a separate Python reader, with the original bytes, or with the message boxes the fixture
 * recorded. Header cases skip the folder: they build a task file from fields, read it with
 * ReadTaskFile and write it to memory with WriteHeader. Boxes pile up in the fixture during a
 * test, so a test clears them before the step whose messages it checks.
 */
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "designer/model/model_project.h"
#include "platform/fs/files.h"
#include "platform/rtl/streams.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/report_files/report_file.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/task_prj_builder.h"

namespace designer::model::testing {
namespace {

// Turns each byte into two hex digits, high half first, so "B1" gives "4231". The loop variable is
// unsigned because a byte from 0x80 up, common in Chinese text, could otherwise be negative and
// index before the digit table.
std::string Hex(const std::string &bytes) {
  static const char *digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The outside reader's fields of a file.
std::map<std::string, std::string> JudgeFields(const std::string &path) {
  // The script path comes from the SYS_SOURCE_DIR build macro, so the test does not depend on the
  // directory it runs in. The file path goes to the shell in single quotes and must not contain
  // one itself.
  const std::string script =
      std::string(SYS_SOURCE_DIR) + "/tests/designer/model/task_prj_reader.py";
  std::istringstream lines(
      testsupport::RunCommandOutput(testsupport::PythonPath() + " " + script + " '" + path + "'"));
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first tab only, so further tabs stay in the value. A line without a tab is
    // dropped, and a field the reader did not print makes the tests' at() calls throw.
    const auto tab = line.find('\t');
    if (tab != std::string::npos)
      fields[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return fields;
}

// The folder must already end with a separator, as CopyOf returns it, since the file name is
// appended directly.
std::string NativeTaskFile(const std::string &folder) {
  return fs::ToNative(folder + taskmodel::TaskFileName);
}

// Builds the sheet list in list order as hex codes parted by commas: XXB and B1 give
// "585842,4231". Hex digits contain no comma, so the codes cannot run together, and a task without
// sheets gives an empty string.
std::string Joined(const TRpProject &task) {
  std::string out;
  for (int i = 0; i < task.SheetCount(); ++i)
    out += (i ? "," : "") + Hex(task.SheetCode(i));
  return out;
}

using DesignerProject = ModelTest;

// The model holds what a reader written from the file's table finds, and
// writes an unchanged task back byte for byte.
TEST_F(DesignerProject, OpenedTasksMatchTheOutsideReaderAndWriteBackTheSameBytes) {
  // The list is filled before the first pass, so both copies exist by then. They lie in separate
  // numbered folders, and writing one cannot touch the other.
  for (const std::string &folder : {DemoCopy(), WideCopy()}) {
    SCOPED_TRACE(folder);
    const std::string file = NativeTaskFile(folder);
    // Read before OpenTask, so the comparison at the end covers changes made by opening as well as
    // by writing.
    const std::string before = testsupport::ReadFileBytes(file);
    const auto judge = JudgeFields(file);
    // Stops here if the reader reported an error, because the at() calls below need its fields.
    ASSERT_EQ(judge.count("error"), 0u);

    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, folder)) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(task.IsModified());
    EXPECT_EQ(judge.at("title"), Hex(task.TaskTitle()));
    EXPECT_EQ(judge.at("version"), "2.2");
    EXPECT_EQ(judge.at("periodtype"), std::to_string(task.PeriodType()));
    EXPECT_EQ(judge.at("infosheet"), Hex(task.InfoSheetCodeStored()));
    EXPECT_EQ(judge.at("sheets"), Joined(task));
    EXPECT_EQ(judge.at("codecheck"), task.CodeCheckIsError() ? "1" : "0");
    EXPECT_EQ(judge.at("optiontext"), Hex(task.Header.OptionText));
    EXPECT_EQ(task.InfoSheetCode(), task.InfoSheetCodeStored());
    for (int i = 0; i < task.SheetCount(); ++i)
      EXPECT_NE(task.Sheet(i), nullptr);

    task.WriteTaskFile();
    EXPECT_EQ(testsupport::ReadFileBytes(file), before);
    EXPECT_TRUE(CmpSame(file, before));
  }
}

// The task's name is its folder's; the registration gets its identity at
// the first opening and keeps it.
TEST_F(DesignerProject, NameFromTheFolderAndStableRegistration) {
  // Both projects open the same copy. The second can only show the first one's Guid and
  // SecondVersion if the first opening stored them in the folder, and a fresh copy would not prove
  // that.
  const std::string folder = WideCopy();
  TRpProject first;
  ASSERT_TRUE(first.OpenTask(0, folder));
  EXPECT_EQ(first.TaskName(), "WIDE");
  EXPECT_FALSE(first.RegInfo.Guid.empty());
  EXPECT_FALSE(first.RegInfo.SecondVersion.empty());
  TRpProject second;
  ASSERT_TRUE(second.OpenTask(0, folder));
  EXPECT_EQ(second.RegInfo.Guid, first.RegInfo.Guid);
  EXPECT_EQ(second.RegInfo.SecondVersion, first.RegInfo.SecondVersion);
  // The name is the last folder part without its extension, trailing separator ignored. A part
  // that is nothing but an extension gives an empty name.
  EXPECT_EQ(TaskNameOfFolder("\\a\\X.QRP\\"), "X");
  EXPECT_EQ(TaskNameOfFolder("\\a\\.QR\\"), "");
  for (const char *sub : {"_Log", "_Resource", "_Analy", "userlist"})
    EXPECT_TRUE(fs::DirectoryExists(folder + sub)) << sub;
}

// Printed header texts leave blanks for what the clerk fills in: names of
// the information sheet's cells and the system names; others stay.
TEST_F(DesignerProject, PrintedLabelsLeaveBlanksForTheInformationSheetsNames) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  ASSERT_NE(task.InfoSheet(), nullptr);
  // A replaced name becomes as many underscores as it has characters: YEAR gives four, month five,
  // B1 two and USERNAME eight, and the case of the letters does not matter. ZZ99 lies outside the
  // information sheet, so it stays with its percent signs, as do an empty name and a percent sign
  // without a partner.
  const struct {
    const char *text, *printed;
  } cases[] = {
      {"%YEAR%年%month%月", "____年_____月"},
      {"单位：%B1%", "单位：__"},
      {"%ZZ99%与%单位%", "%ZZ99%与%单位%"},
      {"100%", "100%"},
      {"%USERNAME%:%X", "________:%X"},
      {"%%", "%%"},
      {"无", "无"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(task.ExpandLabelMacros(c.text, ""), c.printed) << c.text;
}

// A missing sheet file leaves the list; a damaged one, or one whose blocks
// are broken, stays listed with its file untouched, and saving says so. A
// file spelt in another case than its code is the sheet's file.
TEST_F(DesignerProject, MissingSheetsLeaveTheListDamagedOnesStay) {
  const std::string folder = WideCopy();
  ASSERT_TRUE(fs::DeleteFile(folder + "_Reports\\B2.RPF"));
  const std::string damagedPath = fs::ToNative(folder + "_Reports\\B3.RPF");
  // Keeps only the first 40 bytes of B3, so the file exists but cannot be loaded as a sheet.
  const std::string damaged = testsupport::ReadFileBytes(damagedPath).substr(0, 40);
  testsupport::WriteFileBytes(damagedPath, damaged);
  const std::string brokenPath = fs::ToNative(folder + "_Reports\\B5.RPF");
  {
    // B5 is loaded and saved again by the runtime, so the file itself stays readable and only its
    // cell edges are wrong. This reaches the edge check instead of the read error that B3 gives.
    // CellAt counts from zero, so (0, 1) is the cell B1.
    std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(nullptr);
    taskmodel::LoadReportFromFile(*report, brokenPath);
    report->CellAt(0, 1)->Flags = 4; // no top edge in the first row
    taskmodel::SaveReportToFile(*report, brokenPath);
  }
  const std::string broken = testsupport::ReadFileBytes(brokenPath);
  const std::string lowerPath = fs::ToNative(folder + "_Reports\\B4.RPF");
  // Only the name on disk changes; the task's list still says B4.
  std::filesystem::rename(lowerPath, std::filesystem::path(lowerPath).parent_path() / "b4.rpf");

  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, folder));
  // HasSheet asks the list and SheetByName the loaded sheet, so a damaged sheet answers true to
  // the first and null to the second. Code that walks the list must expect that null.
  EXPECT_FALSE(task.HasSheet("B2"));
  ASSERT_TRUE(task.HasSheet("B3"));
  EXPECT_EQ(task.SheetByName("B3"), nullptr);
  ASSERT_TRUE(task.HasSheet("B5"));
  EXPECT_EQ(task.SheetByName("B5"), nullptr);
  ASSERT_NE(task.SheetByName("B4"), nullptr);
  EXPECT_EQ(task.SheetByName("B4")->Grid().Cell(1, 1)->Text(), "报表4");
  const std::string failed = std::string(SheetLoadFailedCaption) + "|" + SheetLoadFailedText;
  // Two boxes, for B3 and B5. The deleted B2 leaves the list without a message.
  EXPECT_EQ(boxes, (std::vector<std::string>{failed, failed}));

  boxes.clear();
  task.WriteTaskFile();
  // Saving reports both unreadable sheets in one box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("B3.RPF"), std::string::npos);
  EXPECT_NE(boxes[0].find("B5.RPF"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFileBytes(brokenPath), broken);
  EXPECT_EQ(testsupport::ReadFileBytes(damagedPath), damaged);
  TRpProject again;
  again.ReadTaskFile(folder + taskmodel::TaskFileName);
  EXPECT_EQ(again.SheetCount(), task.SheetCount());
  EXPECT_TRUE(again.HasSheet("B3"));
  EXPECT_FALSE(again.HasSheet("B2"));
}

// Each refusal uses a fresh project, so nothing left from a failed opening can affect the next
// case.
TEST_F(DesignerProject, RefusedOpeningsSayWhyAndWriteNothing) {
  TRpProject noFolder;
  EXPECT_FALSE(noFolder.OpenTask(0, ""));

  const std::string empty = fs::FromNative(dir.file("Empty.QRP")) + "/"; // either separator
  fs::ForceDirectories(empty);
  TRpProject missing;
  EXPECT_FALSE(missing.OpenTask(0, empty));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string(TaskFileOpenErrorCaption) + "|" + TaskFileUnreadableText);

  // A cut file is refused with the runtime's message and stays as it was.
  const std::string folder = WideCopy();
  const std::string file = NativeTaskFile(folder);
  const std::string cut = testsupport::ReadFileBytes(file).substr(0, 120);
  testsupport::WriteFileBytes(file, cut);
  boxes.clear();
  TRpProject damaged;
  EXPECT_FALSE(damaged.OpenTask(0, folder));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("提示|") + taskmodel::TaskFileDamagedText);
  EXPECT_EQ(testsupport::ReadFileBytes(file), cut);

  // Every sheet unreadable: the task does not open.
  const std::string folder2 = CopyOf(BuiltOnce("single", WideTask(1, 3, "ONE")));
  // This task has a single sheet, so spoiling XXB leaves none that loads. Other boxes may come
  // before the final refusal, which is why the last one is compared.
  testsupport::WriteFileBytes(fs::ToNative(folder2 + "_Reports\\XXB.RPF"), "x");
  boxes.clear();
  TRpProject none;
  EXPECT_FALSE(none.OpenTask(0, folder2));
  EXPECT_EQ(boxes.back(), std::string(TaskFileOpenErrorCaption) + "|" + SheetFilesDamagedText);

  // A login is needed and no dialog accepts it.
  const std::string folder3 = WideCopy();
  {
    // ReadTaskFile is used here instead of OpenTask, and TaskFolder is set by hand before the task
    // is written. The block ends this project before the login is tried on the same folder.
    TRpProject task;
    task.ReadTaskFile(folder3 + taskmodel::TaskFileName);
    task.TaskFolder = folder3;
    task.Options().SetLoginUser("admin");
    task.Options().SetLoginPassword("secret");
    task.Options().SetPasswordNeeded(true);
    task.WriteTaskFile();
    EXPECT_EQ(testsupport::ReadFileBytes(NativeTaskFile(folder3)).find("secret"),
              std::string::npos);
  }
  boxes.clear();
  TRpProject login;
  EXPECT_FALSE(login.OpenTask(0, folder3));
  EXPECT_EQ(boxes.back(), std::string("错误|") + TaskLoginFailedText);
  // The header was read before the login was refused, so the password can still be compared, and
  // upper and lower case count.
  EXPECT_TRUE(login.PasswordMatches("secret"));
  EXPECT_FALSE(login.PasswordMatches("Secret"));

  // A task file the clerk may not write does not open for editing.
  if (::geteuid() != 0) {
    // Runs only for a user other than root, because root can write a file whatever its mode bits
    // say and the opening would not be refused.
    const std::string folder4 = WideCopy();
    ::chmod(NativeTaskFile(folder4).c_str(), 0444);
    boxes.clear();
    TRpProject readOnly;
    EXPECT_FALSE(readOnly.OpenTask(0, folder4));
    EXPECT_EQ(boxes.back(), std::string(TaskFileOpenErrorCaption) + "|" + TaskFileNoWriteText);
  }
}

// Odd headers written field by field: what the model reads and what a
// write keeps.
TEST_F(DesignerProject, OddHeaders) {
  struct Case {
    const char *name;
    testsupport::PrjFields fields;
    const char *refusal; // nullptr: reads
  };
  // The order matters: the checks after the loop take cases 0 to 3 by index, so a new case belongs
  // at the end.
  std::vector<Case> cases;
  {
    testsupport::PrjFields f = testsupport::FullPrjFields();
    f.reports.clear();
    for (int i = 0; i < 300; ++i)
      f.reports.push_back("B" + std::to_string(i));
    cases.push_back({"300 sheets", f, nullptr});
  }
  {
    testsupport::PrjFields f;
    f.unitCodeSources.clear();
    cases.push_back({"bare file, empty structure", f, nullptr});
  }
  {
    testsupport::PrjFields f = testsupport::FullPrjFields();
    // One key the model does not know, two it does, and a SetSpaceOption that is no number and is
    // read as 0 below.
    f.optionText = "Foreign=1;useColorPlanColor=false;ExpAdjustOpt=epnever;SetSpaceOption=x";
    // A code definition with only its second text keeps it.
    f.codeDefs->push_back({"KZ", 1, "", "second"});
    f.autoAudit.reset();
    cases.push_back({"unknown keys, designer file", f, nullptr});
  }
  {
    testsupport::PrjFields f = testsupport::FullPrjFields();
    // 2.2009 still opens while 2.2011 below is refused, so the version check allows a small
    // difference from 2.2.
    f.version = 2.2009;
    f.valid = 0;
    f.adjust = std::make_pair(0.0, 1);
    cases.push_back({"2.2009, invalid, rate 0", f, nullptr});
  }
  {
    testsupport::PrjFields f;
    f.version = 2.2011;
    cases.push_back({"2.2011", f, "当前软件版本为2.2不能打开版本为2.2011的任务文件!"});
  }
  {
    testsupport::PrjFields f;
    f.signature = "FOREIGN";
    cases.push_back({"foreign", f, taskmodel::TaskFileSignatureText});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The loop variable refers to the element inside the vector, so its distance from the start is
    // the case's index and gives the files t0, t1 and so on.
    const std::string path = dir.file(std::string("t") + std::to_string(&c - cases.data()));
    const std::string bytes = testsupport::BuildTaskPrj(c.fields);
    testsupport::WriteFileBytes(path, bytes);
    TRpProject task;
    if (c.refusal) {
      try {
        task.ReadTaskFile(fs::FromNative(path));
        ADD_FAILURE() << "read";
      } catch (const rtl::Exception &e) {
        EXPECT_EQ(e.Message, c.refusal);
      }
      continue;
    }
    task.ReadTaskFile(fs::FromNative(path));
    const auto judge = JudgeFields(path);
    EXPECT_EQ(judge.at("sheets"), Joined(task));
    EXPECT_EQ(std::to_string(task.SheetCount()), judge.at("sheetcount"));
    rtl::TMemoryStream out;
    task.WriteHeader(out);
    const std::string written = out.DataString();
    // Counts the leading bytes that agree. Reaching the end of the input with equal sizes means
    // the two are identical; otherwise the message shows up to 40 bytes of each from the first
    // difference.
    std::size_t at = 0;
    while (at < written.size() && at < bytes.size() && written[at] == bytes[at])
      ++at;
    EXPECT_EQ(written.size(), bytes.size());
    EXPECT_EQ(at, bytes.size()) << "unchanged header keeps its bytes; differs at " << at << ": "
                                << Hex(written.substr(at, 40)) << " / "
                                << Hex(bytes.substr(at, 40));
  }
  // Reading back the 300 codes, the designer keys, the kept rate.
  TRpProject wide;
  testsupport::WriteFileBytes(dir.file("w"), testsupport::BuildTaskPrj(cases[0].fields));
  wide.ReadTaskFile(fs::FromNative(dir.file("w")));
  EXPECT_EQ(wide.SheetCount(), 300);
  EXPECT_EQ(wide.SheetCode(299), "B299");
  EXPECT_EQ(wide.UserIdLen(), 18);
  // Plan colours are on when the file has no such key. The first ApplyPlanColours returns true and
  // marks the task modified, and the next header write stores the key as false. With the key
  // already false, as in the project below, it returns false.
  EXPECT_TRUE(wide.useColorPlanColor);
  EXPECT_TRUE(wide.ApplyPlanColours());
  EXPECT_TRUE(wide.IsModified());
  rtl::TMemoryStream planOut;
  wide.WriteHeader(planOut);
  EXPECT_NE(wide.Header.OptionText.find("useColorPlanColor=false"), std::string::npos);

  TRpProject keys;
  testsupport::WriteFileBytes(dir.file("k"), testsupport::BuildTaskPrj(cases[2].fields));
  keys.ReadTaskFile(fs::FromNative(dir.file("k")));
  EXPECT_FALSE(keys.useColorPlanColor);
  EXPECT_FALSE(keys.ApplyPlanColours());
  EXPECT_EQ(keys.ExpAdjustOpt, epnever);
  EXPECT_EQ(keys.SetSpaceOption, 0);
  // The option text is brought up to date by WriteHeader, so it is checked after the write: the
  // changed key has its new value and the foreign one is still there.
  keys.ExpAdjustOpt = epQuery;
  rtl::TMemoryStream out;
  keys.WriteHeader(out);
  EXPECT_NE(keys.Header.OptionText.find("Foreign=1"), std::string::npos);
  EXPECT_NE(keys.Header.OptionText.find("ExpAdjustOpt=epQuery"), std::string::npos);
  EXPECT_EQ(JudgeFields(dir.file("k")).at("tail"), "");
  ASSERT_EQ(keys.Header.CodeGroupDefs.size(), 3u);
  EXPECT_EQ(keys.Header.CodeGroupDefs[2].Spare, "second");
  // The length 12 is given because the text holds zero bytes and would otherwise end after KZ. It
  // is the code, a zero, the byte 1, the empty first text as a lone zero, then "second" and its
  // zero: 2+1+1+1+6+1.
  EXPECT_NE(out.DataString().find(std::string("KZ\0\x01\0second\0", 12)), std::string::npos);

  TRpProject odd;
  testsupport::WriteFileBytes(dir.file("o"), testsupport::BuildTaskPrj(cases[3].fields));
  odd.ReadTaskFile(fs::FromNative(dir.file("o")));
  EXPECT_FALSE(odd.IsValid());
  EXPECT_EQ(odd.AdjustMagnitude(), 0.0);

  TRpProject bare;
  testsupport::WriteFileBytes(dir.file("b"), testsupport::BuildTaskPrj(cases[1].fields));
  bare.ReadTaskFile(fs::FromNative(dir.file("b")));
  bare.Header.Layout = {}; // written as a new task writes it
  rtl::TMemoryStream fresh;
  bare.WriteHeader(fresh);
  testsupport::WriteFileBytes(dir.file("b2"), fresh.DataString());
  EXPECT_EQ(JudgeFields(dir.file("b2")).at("structure"), "");
  TRpProject back;
  back.ReadTaskFile(fs::FromNative(dir.file("b2")));
  EXPECT_EQ(back.Header.UnitCodeSources.Count(), 1);
}

TEST_F(DesignerProject, SheetsNumbersDefaultsAndDatabaseGuard) {
  const std::string folder = WideCopy();
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, folder));
  // The number offered is the lowest free one. The task has B1 to B5, so 0 comes first; with B0
  // added it is 6, and with B4 removed it is 4.
  EXPECT_EQ(task.NextSheetNumber(), 0);
  task.AddSheet(task.NewSheet("B0", skBasic, 3, 3));
  EXPECT_TRUE(task.IsModified());
  EXPECT_EQ(task.NextSheetNumber(), 6);
  // RemoveSheet hands the sheet to the caller, who then owns it.
  std::unique_ptr<TRPForm> removed = task.RemoveSheet(task.SheetByName("B4"));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(task.NextSheetNumber(), 4);

  // The task's default decimals reach new numeric cells of every sheet.
  task.SetNumericDefault({'N', 16, 4});
  for (const char *code : {"XXB", "B1"}) {
    TRPCell *cell = task.SheetByName(code)->Grid().Cell(3, 2);
    ASSERT_EQ(cell->Kind(), ckDataCell) << code;
    cell->ApplyNumericDefaults(false);
    EXPECT_EQ(cell->Data().Dec(), 4) << code;
    EXPECT_EQ(cell->Data().Size(), 16) << code;
  }
  // The program's default is not part of the task and would outlive it, so it is cleared for the
  // tests that follow in the same process.
  SetProgramNumericDefault({});

  boxes.clear();
  // With no database file there yet, the user is asked, and the fixture answers yes.
  EXPECT_TRUE(task.CanChangeDbStructure(true));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("?|") + DbStructureQuestionText);
  fs::ForceDirectories(folder + "Data\\Main");
  // A file named after the information sheet is enough to lock the structure; its single byte is
  // no real table.
  testsupport::WriteFileBytes(
      fs::ToNative(folder + "Data\\Main\\" + task.InfoSheetCodeStored() + ".dbf"), "x");
  boxes.clear();
  // The argument decides whether the user hears of it: false refuses silently, true also shows the
  // error box.
  EXPECT_FALSE(task.CanChangeDbStructure(false));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(task.CanChangeDbStructure(true));
  EXPECT_EQ(boxes[0], std::string("错误|") + DbStructureLockedText);
}

TEST_F(DesignerProject, CellPickingModeWritesNothing) {
  const std::string folder = WideCopy();
  // Starts from the seams in place, so boxes are still recorded and only the picking mode changes.
  // TearDown resets them.
  TShellSeams seams = ShellSeams();
  seams.InCellPickingMode = [] { return true; };
  SetShellSeams(seams);
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, folder));
  EXPECT_FALSE(fs::FileExists(folder + "task.ini") && task.RegInfo.Guid.empty());
  // In picking mode a task can be opened and read, but writing it throws.
  EXPECT_THROW(task.WriteTaskFile(), rtl::Exception);
}

} // namespace
} // namespace designer::model::testing
