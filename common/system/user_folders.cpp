/*
 * Works out the user's configuration and data folders and copies settings files from the program
 * folder into them on first use. UserSettingsFile joins the two: it builds both paths and lets
 * AdoptProgramFile choose. Folders are looked up anew at each call.
 */
#include "common/system/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "common/files/file_paths.h"
#include "common/system/system_info.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"

namespace common::system {

namespace {

// The user's home, never the current folder (which may be a task folder).
std::string UserFoldersHome() {
  const char *home = std::getenv("HOME");
  if (home && *home == '/')
    return home;
  const passwd *pw = getpwuid(geteuid());
  return pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : "/tmp";
}

std::string SystemFolderOf(const std::string &native) {
  return IncludeTrailingBackslash(fs::FromNative(native));
}

} // namespace

std::string UserConfigDir() {
  return SystemFolderOf(win::SettingsFolder());
}

std::string UserDataDir() {
  const char *data = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored like an unset one, since it would depend on the current folder.
  if (data && *data == '/')
    return SystemFolderOf(std::string(data) + "/corvane");
  return SystemFolderOf(UserFoldersHome() + "/.local/share/corvane");
}

std::string AdoptProgramFile(const std::string &programPath, const std::string &userPath) {
  if (fs::FileExists(userPath))
    return userPath;
  // The folder is made even when there is nothing to copy, so that a later write to the returned
  // path finds it.
  fs::ForceDirectories(ExtractFilePath(userPath));
  if (fs::FileExists(programPath))
    fs::CopyFile(programPath, userPath, true);
  return userPath;
}

std::string UserSettingsFile(const std::string &name) {
  return AdoptProgramFile(GetProgramDir() + name, UserConfigDir() + name);
}

} // namespace common::system
