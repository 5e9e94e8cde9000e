/*
 * Fills the work folder paths in the settings from the system configuration, or from default names
 * under a common base, and creates folders that don't exist. Saving copies the paths back into the
 * configuration under the same keys, since one table drives both loops.
 */
#include "units/registry/work_folders.h"

#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/system/program_runs.h"
#include "common/system/user_folders.h"
#include "common/text/string_map.h"
#include "platform/fs/files.h"

namespace units {

namespace {

struct TWorkFolderKey {
  const char *key;
  const char *defaultName;
  // Pointer to member, so a new table row is enough to have another path loaded and saved.
  std::string TSystemSetting::*field;
};

constexpr TWorkFolderKey kWorkFolderKeys[] = {
    {"UpsendDir", "上报数据", &TSystemSetting::UpsendDir},
    {"AuditFileDir", "审核结果", &TSystemSetting::AuditFileDir},
    {"DataPackageDir", "数据包", &TSystemSetting::DataPackageDir},
    {"Taskdir", "任务目录", &TSystemSetting::Taskdir}};

} // namespace

TSystemSetting &SystemSetting() {
  // Constructed on the first call; every caller then shares this one object.
  static TSystemSetting setting;
  return setting;
}

std::string WorkFolderBase() {
  const std::string desktop = common::system::GetDesktopDir();
  if (fs::DirectoryExists(desktop))
    return desktop;
  return common::IncludeTrailingBackslash(common::system::UserDataDir() + WorkFolderFallbackName);
}

void LoadWorkFolders(TSystemSetting &setting) {
  setting.ShowButtonCaptions = true;
  const common::TStringMap &config = common::system::GetSystemConfig();
  std::string base;
  for (const TWorkFolderKey &k : kWorkFolderKeys) {
    std::string &folder = setting.*k.field;
    if (!config.ValueOf(k.key).empty()) {
      folder = common::system::ReadSystemSetting(k.key);
    } else {
      // Looked up at the first key without a value and reused for later ones, so a fully
      // configured system never needs the desktop.
      if (base.empty())
        base = WorkFolderBase();
      folder = base + k.defaultName;
    }
    if (!fs::DirectoryExists(folder))
      fs::ForceDirectories(folder); // a folder that cannot be made stays missing
  }
}

void SaveWorkFolders(const TSystemSetting &setting) {
  common::TStringMap &config = common::system::GetSystemConfig();
  // An empty path is skipped, so it doesn't overwrite the configured value.
  for (const TWorkFolderKey &k : kWorkFolderKeys)
    if (!(setting.*k.field).empty())
      config.SetValue(k.key, setting.*k.field);
}

} // namespace units
