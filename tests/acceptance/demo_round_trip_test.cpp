// The demo task opened in the design program as a clerk opens it and saved
// unchanged with "全部保存(&Z)": every file of the folder keeps its bytes,
// and the save writes no file the task did not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "designer/shell/open_dialog.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/path.h"
#include "samples/demo/demo_task_folder.h"
#include "tests/acceptance/designer_run.h"
#include "tests/support/scripted_dialogs.h"

namespace acceptance {
namespace {

using DemoRoundTrip = TDesignerRun;

// Where two files part: the offset and the bytes around it in each.
std::string FirstDifference(const std::string &before, const std::string &after) {
  std::size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at])
    ++at;
  const std::size_t from = at > 40 ? at - 40 : 0;
  return "at " + std::to_string(at) + " of " + std::to_string(before.size()) + "/" +
         std::to_string(after.size()) +
         "\nbefore: " + ::testing::PrintToString(before.substr(from, 120)) +
         "\nafter:  " + ::testing::PrintToString(after.substr(from, 120));
}

// "打开报表任务(&K)" of the file menu with the folder typed into the open
// dialog, as a clerk opens a task; true when the frame shows it.
bool OpenThroughFileMenu(designer::shell::TMainForm &frame, const std::string &folder) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &open = dynamic_cast<designer::shell::TOpenForm &>(dialog);
    open.FileNameBox()->setText(gbk::ToQString(folder));
    open.OpenBtnClick();
  });
  ChooseFromFrameMenu(frame, "文件(&F)", {"打开报表任务(&K)"});
  designer::shell::TTaskCommands *commands = designer::shell::TaskCommands();
  return commands && commands->Window() && commands->Window()->TaskFolder() == folder;
}

TEST_F(DemoRoundTrip, TheFileMenuOpensTheDemo) {
  const std::filesystem::path demo = samples::demo::BuildDemoTask(dir.path() / "tasks");
  const std::string folder = fs::FromNative(demo.string()) + "\\";
  bool opened = false;
  RunDesigner(
      [&](designer::shell::TMainForm &frame) { opened = OpenThroughFileMenu(frame, folder); });
  EXPECT_TRUE(opened);
}

// Off until the demo is written as the design program saves it: the demo's
// task file holds "useColorPlanColor=true" (which opening clears) and an
// empty "auditTagPreSet" (which saving fills from the sheets' checks,
// "SH"), and its "_Resource\\analyse.conf" lists the list report without
// the caption the design program writes for it.
TEST_F(DemoRoundTrip, DISABLED_TheDemoSavedUnchangedThroughTheFrameKeepsEveryFile) {
  const std::filesystem::path demo = samples::demo::BuildDemoTask(dir.path() / "tasks");
  const std::string folder = fs::FromNative(demo.string()) + "\\";
  const std::map<std::string, std::string> before = FolderFiles(demo);
  bool opened = false;
  RunDesigner([&](designer::shell::TMainForm &frame) {
    opened = OpenThroughFileMenu(frame, folder);
    if (opened)
      ChooseFromFrameMenu(frame, "文件(&F)", {"全部保存(&Z)"});
  });
  ASSERT_TRUE(opened);
  const std::map<std::string, std::string> after = FolderFiles(demo);
  for (const auto &[path, bytes] : after)
    EXPECT_TRUE(before.count(path)) << "written anew: " << path;
  for (const auto &[path, bytes] : before) {
    const auto found = after.find(path);
    if (found == after.end())
      ADD_FAILURE() << "gone: " << path;
    else
      EXPECT_TRUE(found->second == bytes) << "changed: " << path << "\n"
                                          << FirstDifference(bytes, found->second);
  }
}

} // namespace
} // namespace acceptance
