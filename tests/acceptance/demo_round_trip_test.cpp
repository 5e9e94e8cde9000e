// The demo task opened in the design program as a clerk opens it and saved
// unchanged with "全部保存(&Z)": every file of the folder keeps its bytes
// but for the task options a designer save may change
// (taskmodel::DesignTaskOptionChanges), and the save writes no file the
// task did not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "designer/shell/open_dialog.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/path.h"
#include "platform/rtl/streams.h"
#include "samples/demo/demo_task_folder.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task_files/task_file_changes.h"
#include "taskmodel/task_files/task_prj.h"
#include "taskmodel/text/key_value_text.h"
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

// The task file as saved, with the option values a designer save may
// change put back as the file read had them, through the one reader and
// writer of the format: equal to the file read when nothing else changed.
taskmodel::TTaskHeader TaskHeaderOf(const std::string &bytes) {
  rtl::TMemoryStream stream(bytes);
  taskmodel::TTaskHeader header;
  taskmodel::ReadTaskHeader(stream, header, nullptr, taskmodel::DesignTaskFileRules);
  return header;
}

std::string WithOptionsAsRead(const std::string &saved, const std::string &read) {
  taskmodel::TTaskHeader written = TaskHeaderOf(saved);
  const std::string options = TaskHeaderOf(read).OptionText;
  for (const char *key : taskmodel::DesignTaskOptionChanges)
    taskmodel::SetKeyValue(written.OptionText, key, taskmodel::GetKeyValue(options, key));
  rtl::TMemoryStream stream;
  taskmodel::WriteTaskHeader(stream, written);
  return stream.DataString();
}

TEST_F(DemoRoundTrip, TheDemoSavedUnchangedThroughTheFrameKeepsEveryFile) {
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
    if (found == after.end()) {
      ADD_FAILURE() << "gone: " << path;
      continue;
    }
    const std::string saved =
        path == taskmodel::TaskFileName ? WithOptionsAsRead(found->second, bytes) : found->second;
    EXPECT_TRUE(saved == bytes) << "changed: " << path << "\n" << FirstDifference(bytes, saved);
  }
  // Opening took the colour plans in; the save says so.
  EXPECT_EQ(taskmodel::GetKeyValue(TaskHeaderOf(after.at(taskmodel::TaskFileName)).OptionText,
                                   "useColorPlanColor"),
            "false");
}

} // namespace
} // namespace acceptance
