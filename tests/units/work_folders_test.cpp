#include "units/registry/work_folders.h"

#include "common/system/settings_files.h"
#include "common/system/program_runs.h"
#include "common/text/string_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace units {
namespace {

// The user's desktop lies in a temporary folder: the settings store names
// it, as the shell folders key does.
class WorkFolders : public ::testing::Test {
protected:
  void SetUp() override {
    win::SetSettingsFolder(dir.file("settings"));
    desktop = fs::FromNative(dir.path().string()) + "\\桌面";
    common::system::SetRegString(
        win::HKEY_CURRENT_USER,
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop",
        desktop);
  }
  void TearDown() override {
    // What the test set is taken back, so nothing is written at exit.
    for (const char *key : {"UpsendDir", "AuditFileDir", "DataPackageDir", "Taskdir"})
      common::system::GetSystemConfig().TakeValue(key);
    win::SetSettingsFolder("");
  }

  testsupport::TempDir dir;
  std::string desktop;
};

TEST_F(WorkFolders, EmptyKeysGetFoldersOnTheDesktopAndAreMade) {
  fs::ForceDirectories(desktop);
  common::system::GetSystemConfig().SetValue("Taskdir", desktop + "\\任务\\新");
  TSystemSetting setting;
  setting.ShowButtonCaptions = false;
  LoadWorkFolders(setting);
  EXPECT_TRUE(setting.ShowButtonCaptions);
  EXPECT_EQ(setting.UpsendDir, desktop + "\\上报数据");
  EXPECT_EQ(setting.AuditFileDir, desktop + "\\审核结果");
  EXPECT_EQ(setting.DataPackageDir, desktop + "\\数据包");
  EXPECT_EQ(setting.Taskdir, desktop + "\\任务\\新");
  for (const std::string *folder :
       {&setting.UpsendDir, &setting.AuditFileDir, &setting.DataPackageDir, &setting.Taskdir})
    EXPECT_TRUE(fs::DirectoryExists(*folder)) << *folder;

  setting.UpsendDir = desktop + "\\别处";
  setting.AuditFileDir.clear();
  SaveWorkFolders(setting);
  EXPECT_EQ(common::system::GetSystemConfig().ValueOf("UpsendDir"), desktop + "\\别处");
  EXPECT_EQ(common::system::GetSystemConfig().ValueOf("AuditFileDir"), "");
}

// The program folder is every user's and may be read-only: without a
// desktop the folders go into the user's own data folder.
TEST_F(WorkFolders, WithoutADesktopTheyLieInTheUsersDataFolder) {
  const char *old = std::getenv("XDG_DATA_HOME");
  const std::string kept = old ? old : "";
  setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  const std::string base = WorkFolderBase();
  if (old)
    setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(base, fs::FromNative(dir.file("data")) + "\\corvane\\" + WorkFolderFallbackName + "\\");
  EXPECT_EQ(base.rfind(common::system::GetProgramDir(), 0), std::string::npos);
}

} // namespace
} // namespace units
