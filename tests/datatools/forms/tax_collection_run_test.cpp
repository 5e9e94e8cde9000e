// The outside tax-collection program: found through the settings, run with
// its three arguments, its exit status checked, the unit list written.
#include "datatools/tax_collection_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "platform/fs/files.h"
#include "runtime/session/missing_parts.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "units/registry/work_folders.h"

namespace {

// Runs a small shell script in place of the outside program and judges the command by what the
// script leaves behind. UseProgram writes the script and names it in the system settings; the run
// hands it a data folder, where it stores its first and third arguments before it ends with the
// wanted status. The tests then read that folder, the exception text or the dialog shown. The
// settings and the task folder outlive a single test, so SetUp points the folder into the
// temporary directory and TearDown puts both back. The unit list is tested apart, without a
// script.
class TaxCollectionRunTest : public datatoolstest::DataSetFixture {
protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    Task().Options().TaskTag = "SD01";
    savedWork = units::SystemSetting().Taskdir;
    units::SystemSetting().Taskdir = fs::FromNative(dir.file("work/tasks"));
    std::filesystem::create_directories(dir.file("work/tasks"));
  }
  void TearDown() override {
    // Both settings are reset before the base fixture is torn down, so that no later test finds a
    // program or folder of this one.
    common::system::GetSystemConfig().SetValue(datatools::TaxCollectionProgramKey, "");
    units::SystemSetting().Taskdir = savedWork;
    DataSetFixture::TearDown();
  }
  // A program that leaves its arguments in the folder and ends with the
  // status.
  void UseProgram(int status) {
    const std::string path = dir.file("wendaloe.sh");
    // The stream is a temporary and closes at the end of the statement, so the script is complete
    // before it is made executable and run. A second call overwrites it with the new status.
    std::ofstream(path) << "#!/bin/sh\necho \"$1|$3\" > \"$2/args.txt\"\nexit " << status << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    common::system::GetSystemConfig().SetValue(datatools::TaxCollectionProgramKey,
                                               fs::FromNative(path));
  }
  // Native, so UTF-8.
  std::string Folder() { return dir.file("work") + reinterpret_cast<const char *>(u8"/征管数据/"); }

  std::string savedWork;
};

TEST_F(TaxCollectionRunTest, ProgramRunsWithItsArgumentsAndAFailedRunIsSaid) {
  // Without a program named nothing is touched.
  std::filesystem::create_directories(Folder());
  std::ofstream(Folder() + "old.txt") << "kept";
  try {
    datatools::RunTaxCollectionProgram(Task(), false);
    ADD_FAILURE() << "ran without a program";
  } catch (const rtl::Exception &e) {
    // ADD_FAILURE does not throw, so only the command's own exception gets here, and its text must
    // match exactly.
    EXPECT_EQ(std::string(e.what()), "找不到Wendaloe.exe");
  }
  // The old file is still there, so the program is looked up before the folder is cleared.
  EXPECT_TRUE(std::filesystem::exists(Folder() + "old.txt"));

  UseProgram(0);
  datatools::RunTaxCollectionProgram(Task(), false);
  // The old file is gone while args.txt exists, which fixes the order: the folder is emptied first
  // and the program runs after that.
  EXPECT_FALSE(std::filesystem::exists(Folder() + "old.txt"));
  std::ifstream args(Folder() + "args.txt");
  std::string line;
  std::getline(args, line);
  // The script writes "$1|$3", so the first argument was Z and the third 202412. The second was
  // the folder, or args.txt would not be found there.
  EXPECT_EQ(line, "Z|202412");

  UseProgram(3);
  try {
    datatools::RunTaxCollectionProgram(Task(), true);
    ADD_FAILURE() << "a failed run passed";
  } catch (const rtl::Exception &e) {
    // Only the part with the exit status is looked for; the rest of the message may change.
    EXPECT_NE(std::string(e.what()).find("退出码3"), std::string::npos) << e.what();
  }

  // Through the command: the run, then the import's missing part.
  UseProgram(0);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { d.reject(); });
  Act("aimportzgdb_j").trigger();
  // Asserted because the next check reads the first text. One dialog also means that the
  // successful run itself showed none.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(
      gbk::FromQString(dialogs.texts[0]),
      runtime::MissingPartText(datatools::TaxCollectionImportFeature, datatools::ImportsPart));
}

TEST_F(TaxCollectionRunTest, UnitListHoldsTheBaseUnitsOfThePeriodOrSaysWhichCellIsMissing) {
  const std::string file = fs::FromNative(dir.file("list.txt"));
  try {
    datatools::WriteUnitListForImport(Task(), file);
    ADD_FAILURE() << "written without the cells";
  } catch (const rtl::Exception &e) {
    // With neither field name assigned, the message names the cell for 微机代码.
    EXPECT_EQ(std::string(e.what()), "导出单位列表时找不到\"微机代码\"表元!");
  }
  taskmodel::TReport *units = taskmodel::FileReportOf(Task(), Task().UnitReportName);
  // The list finds its columns by database field name, so giving two cells these names is enough
  // for the second call to succeed.
  units->DataCells[0]->EditExtras().DBFieldName = "微机代码";
  units->DataCells[1]->EditExtras().DBFieldName = "税务登记识别码";
  datatools::WriteUnitListForImport(Task(), file);
  std::ifstream in(dir.file("list.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 31u);
  // getline cuts at the line feed and leaves the carriage return, so each line ends in a tab
  // followed by CR LF. A line shorter than two characters would make substr throw.
  for (const std::string &line : lines)
    EXPECT_EQ(line.substr(line.size() - 2), "\t\r") << line;
}

} // namespace
