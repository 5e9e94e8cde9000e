/*
 * Checks how reports of several units are written to Excel files: the names the files get, the
 * sheets inside them, the overwrite question and the entries made in a resource group. The tests
 * build a small access task with two units of the same name, run TExcelFilesRun on it and look at
 * the returned paths and at the disk. Workbooks are read back by a Python script, so their content
 * is not judged by the code that wrote them. The task stands on the parent unit 9000 before a run,
 * which lets the tests see that a run, even an aborted one, returns to it.
 */
#include "reports/forms/save_excel.h"

#include <gtest/gtest.h>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/run_command.h"

namespace {

using exchangetest::AccessPeriod1;
using exchangetest::AccessSession;
using exchangetest::AccessTask;
using reports::TExcelUnit;
using reports::TOverwrite;

// Gives the sheet names of a workbook, each closed by a semicolon. The script prints a line per
// sheet, so "sheet|ZB" and "sheet|MX" become "ZB;MX;"; the 6 is the length of "sheet|". The path
// goes to the shell in single quotes and must not contain one itself.
std::string SheetsOf(const std::string &native) {
  std::string facts = gbk::FromUtf8(testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/reports/xlsx_peer.py '" + native +
      "'"));
  std::string sheets;
  for (std::size_t at = facts.find("sheet|"); at != std::string::npos;
       at = facts.find("sheet|", at + 1))
    sheets += facts.substr(at + 6, facts.find('\n', at) - at - 6) + ";";
  return sheets;
}

TEST(SaveExcel, FileNamesLoseWhatNoFileNameHolds) {
  EXPECT_EQ(reports::CleanExcelFileName("甲/乙:丙*?\"<>|\t丁\\"), "甲乙丙丁");
  // A name of which nothing is left becomes an underscore, so the file name is never empty here.
  EXPECT_EQ(reports::CleanExcelFileName("/:"), "_");
  // In GBK the second byte of a character can equal the ASCII backslash, 0x5C. Cleaning byte by
  // byte would cut such a character in half.
  EXPECT_EQ(reports::CleanExcelFileName("\xD5\x5C"), "\xD5\x5C") << "a second byte is no backslash";
  EXPECT_EQ(reports::ExcelTargetPath("C:\\out\\报表.txt"), "C:\\out\\报表.xlsx");
  const TExcelUnit unit{"0001", "甲厂"};
  // The number picks the form of the unit text: 1 is the code, 3 the code with the name in
  // brackets, 4 the name with the code in brackets.
  EXPECT_EQ(reports::ExcelUnitText(unit, 1), "0001");
  EXPECT_EQ(reports::ExcelUnitText(unit, 3), "0001(甲厂)");
  EXPECT_EQ(reports::ExcelUnitText(unit, 4), "甲厂(0001)");
}

// A task with one parent and two units that share a name, and options that write into the
// session's temporary folder. The member order matters: task refers into session, so session has
// to be constructed first.
struct FilesFixture {
  FilesFixture()
      : session(AccessTask({{"9000", "汇总局", "", "9"},
                            {"0001", "甲厂", "9000", "0"},
                            {"0002", "甲厂", "9000", "0"}})),
        task(session.Access()) {
    EXPECT_TRUE(task.LocateUnit(AccessPeriod1, "9000", "9"));
    options.Folder = fs::FromNative(session.dir.path().string());
  }
  // Takes a GBK name and gives the path on disk, where names are UTF-8.
  std::string File(const std::string &name) { return session.dir.file(gbk::ToUtf8(name)); }

  AccessSession session;
  exchange::ITask &task;
  reports::TSaveExcelRec options;
  std::vector<TExcelUnit> units{{"0001", "甲厂", "0"}, {"0002", "甲厂", "0"}};
};

TEST(SaveExcel, UnitsNamedAlikeGetTheirCodeRatherThanOverwriting) {
  FilesFixture f;
  reports::TExcelFilesRun run;
  const auto files = run.Run(f.task, f.units, {"ZB", "MX"}, f.options, nullptr);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(fs::ToNative(files[0]), f.File("甲厂.xlsx"));
  // The first unit takes the plain name. The second would land on the same file, so its code is
  // added: 甲厂 becomes 甲厂(0002).
  EXPECT_EQ(fs::ToNative(files[1]), f.File("甲厂(0002).xlsx"));
  EXPECT_EQ(SheetsOf(f.File("甲厂.xlsx")), "ZB;MX;");
  EXPECT_EQ(f.task.GetCurrentUnit().UserId, "9000") << "the unit the task was on";

  // One file per report, a sheet per unit.
  f.options.UnitNameAsFileName = false;
  // Form 3 puts the code first, so the sheets stay distinct although both units have the same
  // name.
  f.options.UnitNameDisplay = 3;
  const auto perReport = run.Run(f.task, f.units, {"ZB"}, f.options, nullptr);
  ASSERT_EQ(perReport.size(), 1u);
  EXPECT_EQ(SheetsOf(f.File("ZB.xlsx")), "0001(甲厂);0002(甲厂);");
}

TEST(SaveExcel, TheOverwriteAnswerCanHoldForTheRestOfTheRun) {
  FilesFixture f;
  // Both target files are there before the run, so without the remembered answer the question
  // would come twice.
  for (const char *name : {"甲厂.xlsx", "甲厂(0002).xlsx"})
    testsupport::WriteFileBytes(f.File(name), "old");
  reports::TExcelFilesRun run;
  int asked = 0;
  run.AskOverwrite = [&asked](const std::string &, bool &dontAskAgain) {
    ++asked;
    dontAskAgain = true;
    return TOverwrite::No;
  };
  EXPECT_TRUE(run.Run(f.task, f.units, {"ZB"}, f.options, nullptr).empty());
  EXPECT_EQ(asked, 1);
  // The second file was never asked about, yet the first No covers it and its old bytes remain.
  EXPECT_EQ(testsupport::ReadFileBytes(f.File("甲厂(0002).xlsx")), "old");

  // The same run object is used again. The remembered No must not outlast its run, or this
  // question would not be reached and nothing would be thrown.
  run.AskOverwrite = [](const std::string &, bool &) { return TOverwrite::Abort; };
  EXPECT_THROW(run.Run(f.task, f.units, {"ZB"}, f.options, nullptr), rtl::ECancelException);
  EXPECT_EQ(f.task.GetCurrentUnit().UserId, "9000");
}

// A resource group holding documents only.
class TDocumentsGroup : public runtime::IResourceGroup {
public:
  std::string Name() const override { return "报表"; }
  IResourceGroup *Parent() const override { return nullptr; }
  int GroupCount() const override { return 0; }
  IResourceGroup *GroupAt(int) const override { return nullptr; }
  bool HoldsDocuments() const override { return true; }
  int DocumentCount() const override { return static_cast<int>(docs.size()); }
  std::string DocumentCaption(int i) const override { return docs[i].first; }
  std::string DocumentFile(int i) const override { return docs[i].second; }
  int AddDocument(const std::string &caption, const std::string &file) override {
    docs.emplace_back(caption, file);
    // The index of the entry just added, which is the last one.
    return DocumentCount() - 1;
  }
  // Caption and file path of each document, in the order they were added; public so that the test
  // can compare the entries directly.
  std::vector<std::pair<std::string, std::string>> docs;
};

TEST(SaveExcel, AnOldXlsDocumentKeepsItsFileAndTheNewWorkbookGetsAnEntry) {
  FilesFixture f;
  TDocumentsGroup group;
  const std::string old = fs::FromNative(f.File("甲厂.xls"));
  group.AddDocument("甲厂.xls", old);
  testsupport::WriteFileBytes(f.File("甲厂.xls"), "old");
  f.options.ResourceTab = true;
  f.options.Group = &group;
  reports::TExcelFilesRun run;
  // The group knows 甲厂.xls, not 甲厂.xlsx, so nothing is about to be replaced and a question here is
  // a failure.
  run.AskOverwrite = [](const std::string &, bool &) {
    ADD_FAILURE() << "asked";
    return TOverwrite::No;
  };
  const auto files = run.Run(f.task, {f.units[0]}, {"ZB"}, f.options, nullptr);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::ToNative(files[0]), f.File("甲厂.xlsx"));
  // The old entry stays first with its own path, and the new workbook is appended behind it.
  ASSERT_EQ(group.docs.size(), 2u);
  EXPECT_EQ(group.docs[0].second, old);
  EXPECT_EQ(group.docs[1], std::make_pair(std::string("甲厂.xlsx"), files[0]));
  EXPECT_EQ(testsupport::ReadFileBytes(f.File("甲厂.xls")), "old");

  // The next run finds the new entry and asks before replacing its file.
  int asked = 0;
  run.AskOverwrite = [&asked](const std::string &shown, bool &) {
    EXPECT_EQ(shown, "甲厂.xlsx");
    ++asked;
    return TOverwrite::No;
  };
  // Refusing leaves no file in the result and adds no second entry for the same caption, so the
  // group still has two documents.
  EXPECT_TRUE(run.Run(f.task, {f.units[0]}, {"ZB"}, f.options, nullptr).empty());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(group.docs.size(), 2u);
}

} // namespace
