/*
 * Checks how reports are saved into many workbooks: how files and sheets are named, when the user
 * is asked about overwriting, and what a refusal or an abort leaves behind. Each run goes through
 * TExcelFilesRun with the units and options of FilesFixture, whose two units share one name to
 * force a clash. The run moves the task between units and must put it back on the one it started
 * from, also when it ends by an exception.
 */
#include "reports/export/save_excel.h"

#include <gtest/gtest.h>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "tests/reports/save_excel_fixture.h"
#include "tests/support/run_command.h"

namespace {

using reports::TExcelUnit;
using reports::TOverwrite;
using reportstest::FilesFixture;
using reportstest::SheetsOf;

TEST(SaveExcel, FileNamesLoseWhatNoFileNameHolds) {
  EXPECT_EQ(reports::CleanExcelFileName("甲/乙:丙*?\"<>|\t丁\\"), "甲乙丙丁");
  // A name with nothing left after cleaning becomes _, so the file name is never empty.
  EXPECT_EQ(reports::CleanExcelFileName("/:"), "_");
  EXPECT_EQ(reports::CleanExcelFileName("\xD5\x5C"), "\xD5\x5C") << "a second byte is no backslash";
  EXPECT_EQ(reports::ExcelTargetPath("C:\\out\\报表.txt"), "C:\\out\\报表.xlsx");
  const TExcelUnit unit{"0001", "甲厂"};
  EXPECT_EQ(reports::ExcelUnitText(unit, 1), "0001");
  EXPECT_EQ(reports::ExcelUnitText(unit, 3), "0001(甲厂)");
  EXPECT_EQ(reports::ExcelUnitText(unit, 4), "甲厂(0001)");
}

// Both units are called 甲厂: the first keeps the plain name, and the second adds its code because
// that name is already taken within the run.
TEST(SaveExcel, UnitsNamedAlikeGetTheirCodeRatherThanOverwriting) {
  FilesFixture f;
  reports::TExcelFilesRun run;
  const auto files = run.Run(f.task, f.units, {"ZB", "MX"}, f.options, nullptr);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(fs::ToNative(files[0]), f.File("甲厂.xlsx"));
  EXPECT_EQ(fs::ToNative(files[1]), f.File("甲厂(0002).xlsx"));
  EXPECT_EQ(SheetsOf(f.File("甲厂.xlsx")), "ZB;MX;");
  EXPECT_EQ(f.task.GetCurrentUnit().UserId, "9000") << "the unit the task was on";

  // One file per report, a sheet per unit.
  f.options.UnitNameAsFileName = false;
  // Form 3 is code(name), as in 0001(甲厂), which keeps the two sheet names distinct.
  f.options.UnitNameDisplay = 3;
  const auto perReport = run.Run(f.task, f.units, {"ZB"}, f.options, nullptr);
  ASSERT_EQ(perReport.size(), 1u);
  EXPECT_EQ(SheetsOf(f.File("ZB.xlsx")), "0001(甲厂);0002(甲厂);");
}

TEST(SaveExcel, TheOverwriteAnswerCanHoldForTheRestOfTheRun) {
  FilesFixture f;
  for (const char *name : {"甲厂.xlsx", "甲厂(0002).xlsx"})
    testsupport::WriteFileBytes(f.File(name), "old");
  reports::TExcelFilesRun run;
  int asked = 0;
  // The flag is an output of the callback. Set together with No, it makes the second existing file
  // be skipped without a question, so asked stays at 1.
  run.AskOverwrite = [&asked](const std::string &, bool &dontAskAgain) {
    ++asked;
    dontAskAgain = true;
    return TOverwrite::No;
  };
  EXPECT_TRUE(run.Run(f.task, f.units, {"ZB"}, f.options, nullptr).empty());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(testsupport::ReadFileBytes(f.File("甲厂(0002).xlsx")), "old");

  // The same run object asks again here: the remembered answer lasts for one Run call only.
  run.AskOverwrite = [](const std::string &, bool &) { return TOverwrite::Abort; };
  EXPECT_THROW(run.Run(f.task, f.units, {"ZB"}, f.options, nullptr), rtl::ECancelException);
  EXPECT_EQ(f.task.GetCurrentUnit().UserId, "9000");
}

TEST(SaveExcel, AListedDocumentIsAskedAboutByItsCaptionAndANewOneIsWrittenUnasked) {
  FilesFixture f;
  testsupport::WriteFileBytes(f.File("甲厂.xlsx"), "old");
  std::vector<std::string> listed;
  bool known = false;
  // Captures known by reference, so setting it later changes the answer without a new callback.
  f.options.ListedDocument = [&](const std::string &path) -> std::optional<std::string> {
    listed.push_back(path);
    return known ? std::optional<std::string>("甲厂的报表") : std::nullopt;
  };
  reports::TExcelFilesRun run;
  run.AskOverwrite = [](const std::string &, bool &) {
    ADD_FAILURE() << "asked";
    return TOverwrite::No;
  };
  const auto files = run.Run(f.task, {f.units[0]}, {"ZB"}, f.options, nullptr);
  ASSERT_EQ(files.size(), 1u);
  // The lookup receives the target path, once for the one file. With nullopt the existing file is
  // replaced without a question.
  EXPECT_EQ(listed, files);
  EXPECT_EQ(SheetsOf(f.File("甲厂.xlsx")), "ZB;") << "a new document's file is written over";

  // Now the document is listed, so the question appears and shows its caption instead of the path.
  known = true;
  int asked = 0;
  run.AskOverwrite = [&asked](const std::string &shown, bool &) {
    EXPECT_EQ(shown, "甲厂的报表");
    ++asked;
    return TOverwrite::No;
  };
  EXPECT_TRUE(run.Run(f.task, {f.units[0]}, {"ZB"}, f.options, nullptr).empty());
  EXPECT_EQ(asked, 1);
}

} // namespace
