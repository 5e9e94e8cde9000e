#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "designer/model/model_project.h"
#include "designer/model/string_filter.h"
#include "designer/model/task_side_files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/run_command.h"

namespace designer::model::testing {
namespace {

// What the outside reader finds in the task's four rule files, one
// "<word><TAB><rule in GBK>" a line.
std::vector<std::string> JudgeRules(const std::string &folder) {
  const std::string script =
      std::string(SYS_SOURCE_DIR) + "/tests/designer/model/filter_rules_reader.py";
  std::istringstream lines(testsupport::RunCommandOutput(testsupport::PythonPath() + " " + script +
                                                         " '" + fs::ToNative(folder) + "'"));
  std::vector<std::string> rules;
  for (std::string line; std::getline(lines, line);)
    rules.push_back(gbk::FromUtf8(line));
  return rules;
}

std::vector<std::string> BuiltInLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < FilterListCount; ++i)
    for (const std::string &rule : BuiltInFilterRules(i))
      lines.push_back(std::string(FilterFileWord(i)) + "\t" + rule);
  return lines;
}

class StringFilterTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    task.TaskFolder = WideCopy();
  }
  void WriteRuleFile(const std::string &word, const std::string &bytes) {
    std::filesystem::create_directories(fs::ToNative(task.TaskFolder + "_Resource"));
    std::ofstream(fs::ToNative(task.TaskFolder + "_Resource\\" + word + "_filter.sys"),
                  std::ios::binary)
        << bytes;
  }
  TRpProject task;
};

// A new task gets every built-in rule once; loading the defaults again
// (the new-task path over existing files) repeats none of them.
TEST_F(StringFilterTest, DefaultsAreWrittenOnceAndReadBackByAStranger) {
  WriteDefaultStringFilters(task);
  EXPECT_EQ(JudgeRules(task.TaskFolder), BuiltInLines());
  WriteDefaultStringFilters(task);
  EXPECT_EQ(JudgeRules(task.TaskFolder), BuiltInLines());

  // The dialog then shows every built-in item ticked and nothing else.
  TStringFilter filter;
  filter.Task = &task;
  filter.LoadAll();
  const TFilterRuleChoice choice(filter);
  for (int i = 0; i < FilterListCount; ++i) {
    ASSERT_EQ(choice.Items(i).size(), BuiltInFilterRules(i).size());
    for (const TFilterRuleItem &item : choice.Items(i))
      EXPECT_TRUE(item.Checked && item.BuiltIn) << item.Text;
  }
}

// A task without files shows the built-in items unticked; OK then writes
// four empty files, which read back as four empty lists.
TEST_F(StringFilterTest, NoFilesShowUntickedItemsAndSaveAsEmptyFiles) {
  TStringFilter filter;
  filter.Task = &task;
  filter.LoadAll();
  TFilterRuleChoice choice(filter);
  for (int i = 0; i < FilterListCount; ++i)
    for (const TFilterRuleItem &item : choice.Items(i))
      EXPECT_FALSE(item.Checked) << item.Text;
  choice.SaveTo(filter);
  filter.SaveAll();
  EXPECT_EQ(JudgeRules(task.TaskFolder), (std::vector<std::string>{})) << "four empty files";
  for (int i = 0; i < FilterListCount; ++i)
    EXPECT_TRUE(std::filesystem::exists(
        fs::ToNative(filter.FileName(FilterFileWord(i))))); // written, though empty
}

// A rule equal to a built-in item ticks it; the user's own rule follows as
// a ticked item that can be renamed and deleted, while built-in items can
// be neither. What is saved is exactly the ticked items in list order.
TEST_F(StringFilterTest, FileRulesTickBuiltInsAndUserItemsFollow) {
  WriteRuleFile("_sufix", "：\r\n万元\r\n");
  WriteRuleFile("_equal", "合计\r\n");
  TStringFilter filter;
  filter.Task = &task;
  filter.LoadAll();
  TFilterRuleChoice choice(filter);

  const std::vector<TFilterRuleItem> &suffix = choice.Items(flSuffix);
  ASSERT_EQ(suffix.size(), 3u);
  EXPECT_FALSE(suffix[0].Checked); // ":"
  EXPECT_TRUE(suffix[1].Checked && suffix[1].BuiltIn);
  EXPECT_EQ(suffix[2].Text, "万元");
  EXPECT_TRUE(suffix[2].Checked && !suffix[2].BuiltIn);

  const int builtIns = static_cast<int>(BuiltInFilterRules(flEqual).size());
  EXPECT_FALSE(choice.SetUserText(flEqual, 0, "x"));
  EXPECT_FALSE(choice.DeleteUserItem(flEqual, builtIns - 1));
  EXPECT_EQ(choice.Items(flEqual)[0].Text, "计量单位");
  EXPECT_TRUE(choice.SetUserText(flEqual, builtIns, "总计"));
  EXPECT_EQ(choice.AddUserText(" 本 年 累 计 "), builtIns + 1);
  EXPECT_EQ(choice.AddUserText("  "), -1);
  EXPECT_TRUE(choice.DeleteUserItem(flEqual, builtIns));
  choice.SetChecked(flEqual, 0, true);
  choice.SaveTo(filter);
  filter.SaveAll();
  EXPECT_EQ(JudgeRules(task.TaskFolder),
            (std::vector<std::string>{"_sufix\t：", "_sufix\t万元", "_equal\t计量单位",
                                      "_equal\t本年累计"}));
}

} // namespace
} // namespace designer::model::testing
