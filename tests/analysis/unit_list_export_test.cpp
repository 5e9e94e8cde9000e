// The unit-list exports reached through the main window's commands, and
// the mark captions configured beside the program.
#include "analysis/lists/unit_list_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "analysis/forms/unit_list_commands.h"
#include "analysis/lists/mark_cell_config.h"
#include "common/system/system_info.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "runtime/commands/unit_filters.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/desktop/desktop_files.h"
#include "tests/runtime/commands/command_fixture.h"

namespace {

// Answers the export's dialogs from a script and keeps what was asked.
struct TUnitListScript : analysis::IUnitListPrompts {
  // Left empty it plays a dialog that was cancelled.
  std::string chosen;
  // One answer for both questions, whether to overwrite and whether to open the file now.
  bool answer = true;
  // What the export asked, in order, so a test can also check that nothing was asked.
  std::vector<std::string> proposed, questions, errors, opened;
  std::string ChooseSaveFile(const std::string &path) override {
    proposed.push_back(path);
    return chosen;
  }
  bool AskYesNo(const std::string &text) override {
    questions.push_back(text);
    return answer;
  }
  void ShowError(const std::string &text) override { errors.push_back(text); }
  void OpenFile(const std::string &path) override { opened.push_back(path); }
};

class UnitListExport : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  // The commands get a pointer to the fixture's own script, so TearDown takes it back before the
  // script is destroyed.
  void SetUp() override {
    runtime::testing::TCommandFixture::SetUp();
    analysis::forms::SetUnitListPrompts(&script);
  }
  void TearDown() override {
    analysis::forms::SetUnitListPrompts(nullptr);
    runtime::testing::TCommandFixture::TearDown();
  }
  // Turns the system's path into the form the program works with. The tests read the files through
  // the system's path and compare messages with this one.
  std::string Chosen(const std::string &name) { return fs::FromNative(dir.file(name)); }

  TUnitListScript script;
};

TEST_F(UnitListExport, SelectedUnitsAreWrittenUnderTheNameAsTypedAndAnOldFileIsKeptOnNo) {
  // The unit list stands on the district office.
  const samples::builder::BuiltUnit &office = demo.units[0];
  // Cancelled in the dialog: nothing asked or written.
  Act("aImportSelectIdName").trigger();
  // The proposal is logged before the empty answer ends the export, so one path is expected even
  // on a cancel.
  ASSERT_EQ(script.proposed.size(), 1u);
  EXPECT_EQ(script.proposed[0], taskmodel::DesktopFolderPath() + "\\导出结果.txt");
  EXPECT_TRUE(script.questions.empty());

  // Capitals stay (the file system tells them apart); ".txt" is added.
  std::filesystem::create_directory(dir.file("Out"));
  script.chosen = Chosen("Out/Units");
  Act("aImportSelectIdName").trigger();
  const std::string path = dir.file("Out/Units.txt");
  // Titles are separated by blanks, code and name by a tab, and lines end in CR LF.
  EXPECT_EQ(testsupport::ReadFileBytes(path),
            "单位代码        单位名称\r\n" + office.code + "\t" + office.name + "\r\n");
  // The file is new, so the question about overwriting is left out and just the one about opening
  // it comes.
  ASSERT_EQ(script.questions.size(), 1u);
  // The clerk is shown the path as this system writes it.
  EXPECT_EQ(script.questions[0], "已经成功存为" + gbk::FromUtf8(path) + ",要马上查看吗?");
  // The script said yes, so the file is opened under the program's form of the path, with the
  // added ending.
  EXPECT_EQ(script.opened, std::vector<std::string>{script.chosen + ".txt"});

  // Declining the overwrite leaves the old file untouched.
  testsupport::WriteFileBytes(path, "old");
  script.answer = false;
  // The ending in capitals has to lead to the Units.txt on disk: the overwrite question comes for
  // a file that exists.
  script.chosen = Chosen("Out/Units.TXT");
  Act("aImportSelectIdName").trigger();
  // The last entry, since the question from the first export is still in the list.
  EXPECT_EQ(script.questions.back(), "导出结果,已存在，你确定要覆盖吗?");
  EXPECT_EQ(testsupport::ReadFileBytes(path), "old");

  // A file that cannot be written is reported with its path.
  script.answer = true;
  script.chosen = Chosen("Missing/units.txt");
  Act("aImportSelectIdName").trigger();
  ASSERT_EQ(script.errors.size(), 1u);
  // Just the start is compared; what follows the colon is left open.
  EXPECT_TRUE(script.errors[0].starts_with("导出结果未能保存到" + script.chosen + ":"))
      << script.errors[0];
  // The export must not create the missing folder on its own.
  EXPECT_FALSE(std::filesystem::exists(dir.file("Missing")));
}

TEST_F(UnitListExport, QueryResultListsTheConditionsFromZeroAndTheUnitsFound) {
  const long office = Book().SelectedUnitRecords(false, false).at(0);
  // Round brackets matter here: in braces, 47 and the star would be taken as two characters
  // instead of a count.
  const std::string stars(47, '*');
  const std::string head = "单位代码        单位名称\r\n";
  // Kept for both exports; the second one overwrites the first, which the script's default yes
  // allows.
  script.chosen = Chosen("result.txt");

  // No query items: the three star lines around an empty item section.
  Act("aQueryexport").trigger();
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("result.txt")),
            stars + "\r\n" + stars + "\r\n" + head + stars + "\r\n");

  taskmodel::TQBECollections &items = Task().Context().QbeItems;
  taskmodel::TQBEItem &cell = items.Add();
  cell.CellName = "ZCB->C3";
  cell.SourceText = ">100";
  // The name 公式 marks a condition given as a whole formula. It is left out of the line, so a blank
  // follows 条件: where the first item shows its cell.
  taskmodel::TQBEItem &formula = items.Add();
  formula.CellName = "公式";
  formula.SourceText = "ZCB->C4<5";
  // Prints 或 at the end of the item's line; the first item, left as it was, prints 与.
  formula.SetOr(true);
  // The records and the label together make the form show a query result. Without them the first
  // export listed no units.
  form.FilterRecords = {office};
  form.FilterLabel = runtime::QueryResultLabel;
  Act("aQueryexport").trigger();
  const samples::builder::BuiltUnit &unit = demo.units[0];
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("result.txt")),
            stars + "\r\n" + "序号:0\t\t条件:ZCB->C3 >100\t\t与\r\n" +
                "序号:1\t\t条件: ZCB->C4<5\t\t或\r\n" + stars + "\r\n" + head + stars + "\r\n" +
                unit.code + "\t\t" + unit.name + "\r\n");
}

// One case without a file, one with a single key and one with both: a missing key falls back
// alone, and the other keeps its configured caption.
TEST(MarkCellConfig, CaptionsFallBackToTheDefaultsKeyByKey) {
  testsupport::TempDir dir;
  struct TCase {
    const char *file; // nullptr: no file
    const char *modified;
    const char *bi;
  };
  for (const TCase &c : std::vector<TCase>{
           {nullptr, "是否修改过", "是否参与BI分析"},
           {"qmark=改过吗", "改过吗", "是否参与BI分析"},
           {"smark=参与分析\r\nqmark=改过", "改过", "参与分析"},
       }) {
    const std::string path = dir.file("MarkConfig.cfg");
    // Clears what the case before left behind, or the first case's state without a file could not
    // be relied on.
    std::filesystem::remove(path);
    if (c.file)
      testsupport::WriteFileBytes(path, c.file);
    // A new object for each case, so no caption is carried over.
    analysis::TMarkCellDetailNameConfig config;
    config.LoadIfPresent(fs::FromNative(path));
    EXPECT_EQ(config.ModifiedMarkCaption(), c.modified) << (c.file ? c.file : "-");
    EXPECT_EQ(config.BiMarkCaption(), c.bi) << (c.file ? c.file : "-");
  }
}

// A unit list with a cell under the usual caption and one under the
// configured caption: the task opened afterwards marks in the second.
class RenamedMarkCaption : public UnitListExport {
protected:
  // Hides the base function of the same name, so that one has to be called by hand. The caption is
  // set before the first test opens its task.
  static void SetUpTestSuite() {
    UnitListExport::SetUpTestSuite();
    analysis::MarkCellConfig(common::system::GetProgramDir()).SetValue("qmark", "改过吗");
  }
  // The setting lies beside the program and would outlast this suite; taking it out gives later
  // tests the usual caption again.
  static void TearDownTestSuite() {
    analysis::MarkCellConfig(common::system::GetProgramDir()).TakeValue("qmark");
  }
  RenamedMarkCaption() {
    samples::builder::BuiltReport &units = demo.reports.front();
    // The number of rows before the two mark cells are added.
    const std::size_t plain = units.rows.size();
    // Both captions are present, so finding the second shows that the configuration was followed.
    for (const char *title : {"是否修改过", "改过吗"})
      units.rows.push_back({title, taskmodel::dtChar, 1, 0, "", "", title});
    // The old function is copied into the new one before demo.values is replaced; captured by
    // reference it would end up calling itself.
    demo.values = [values = demo.values, plain, name = units.name](
                      const samples::builder::BuiltReport &report,
                      const samples::builder::BuiltUnit &unit, const std::string &bbq) {
      std::vector<std::string> texts = values(report, unit, bbq);
      if (report.name == name && !texts.empty())
        texts.resize(plain + 2);
      return texts;
    };
  }
};

TEST_F(RenamedMarkCaption, TheTaskLooksTheMarkCellUpUnderTheConfiguredCaption) {
  taskmodel::TTaskContext &c = Task().Context();
  const std::string field = c.ModifiedMarkFieldName();
  // Stops here when no mark cell was found, as the lookup below needs a field name.
  ASSERT_NE(field, "");
  taskmodel::TReport &units = *taskmodel::FileReportOf(Task(), Task().UnitReportName);
  EXPECT_EQ(units.DataCellByField(field)->TitleOrFieldName(), "改过吗");
}

} // namespace
