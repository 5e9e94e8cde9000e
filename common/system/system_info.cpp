/*
 * Answers questions about the machine and the running program, working out each answer anew on
 * every call. The desktop folder comes from the settings store, or from Qt when the store has
 * none; the program folder is derived from the path of the running executable.
 */
#include "common/system/system_info.h"

#include <climits>
#include <unistd.h>

#include <QStandardPaths>

#include "common/files/file_paths.h"
#include "common/system/registry_values.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"

namespace common::system {

namespace {

const char *const kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
    "Folders";

} // namespace

std::string GetDesktopDir() {
  return IncludeTrailingBackslash(GetDesktopDirNoSlash());
}

std::string GetDesktopDirNoSlash() {
  // This query variant does not create the key, so a lookup leaves no empty entry behind.
  std::string dir =
      QueryRegStringEx(win::HKEY_CURRENT_USER, KEY_READ, kShellFoldersKey, "", "Desktop");
  if (dir.empty()) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    dir = fs::FromNative(desktop.toStdString());
  }
  return ExcludeTrailingBackslash(dir);
}

std::string ModulePath() {
  std::string buf(PATH_MAX, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0)
    return {};
  // readlink writes no terminating zero; its return value is the only sign of where the path ends.
  buf.resize(static_cast<std::size_t>(n));
  return fs::FromNative(buf);
}

std::string GetProgramDir() {
  return ExtractFilePath(ModulePath());
}

std::string FileVersionText(std::string_view) {
  return {};
}

std::string GetComputerNameShort() {
  char buf[256] = {};
  // The last byte is held back and stays zero, so even a cut name is terminated.
  if (gethostname(buf, sizeof buf - 1) != 0)
    return {};
  return std::string(gbk::Cut(gbk::FromUtf8(buf), 15));
}

bool IsWinXPOrLater() {
  return true; // every system this runs on has what that version brought
}

bool ThemesActive() {
  return true; // the widget style always draws themed controls here
}

} // namespace common::system
