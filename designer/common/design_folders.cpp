/*
 * Locates the program's folders from the settings store and the user's folders, and does the file
 * work on task folders. InstallDir is the root that the template and model folders are built on,
 * and it is looked up again on each call. Several of these getters also create the folder they
 * return, so asking for a path can change the disk. LoadAutoSaveSetting and SaveAutoSaveSetting
 * share one index in memory, and AutoSaveTimeType reads it without touching the file. Copying and
 * deleting go through public functions that strip the trailing "\" before the recursive work
 * starts.
 */
#include "designer/common/design_folders.h"

#include "common/files/file_paths.h"
#include "common/system/registry_values.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/text/string_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace designer::common {

namespace {

// Both writers store a value limited to 0 to 7 here, so a reader can use it as an index into
// AutoSaveMinutes. It is 0 until a setting is loaded or saved.
int &AutoSaveIndex() {
  static int index = 0;
  return index;
}

std::string ForcedFolder(std::string folder) {
  fs::ForceDirectories(folder);
  return folder;
}

// Compares whole folder names: the character after the common prefix must be "\", so "C:\TASK1" is
// not inside "C:\TASK", while "C:\TASK\A" is. Trailing backslashes are stripped first, or
// "C:\TASK\" and "C:\TASK" would differ.
bool IsInsideOrSame(std::string_view inner, std::string_view outer) {
  const std::string a = gbk::UpperCase(::common::ExcludeTrailingBackslash(inner));
  const std::string b = gbk::UpperCase(::common::ExcludeTrailingBackslash(outer));
  return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '\\');
}

// Copies depth first and stops at the first failure; what was copied by then stays in the target.
bool CopyTree(const std::string &source, const std::string &target, int mode) {
  if (!fs::DirectoryExists(target) && !fs::ForceDirectories(target))
    return false;
  const std::string upper = gbk::UpperCase(source);
  // The target folder has been created by this point, so a "_LOG" folder arrives in the copy
  // empty. The test runs on the whole source path, which is why it also holds for the folders
  // below.
  if (mode == 1 && upper.find("_LOG") != std::string::npos)
    return true;
  const auto entries = fs::ListDir(source);
  if (!entries)
    return false;
  for (const fs::DirEntry &entry : *entries) {
    const std::string from = source + "\\" + entry.name;
    const std::string to = target + "\\" + entry.name;
    std::error_code error;
    // Entering a linked folder could leave the tree or loop back into it. Linked files are not
    // skipped here.
    if (std::filesystem::is_symlink(fs::ToNative(from), error) && entry.isDirectory)
      continue;
    if (entry.isDirectory) {
      if (!CopyTree(from, to, mode))
        return false;
      continue;
    }
    if (mode == 1) {
      const std::string ext = gbk::UpperCase(::common::ExtractFileExt(entry.name));
      if ((ext == ".CDX" || ext == ".DBF" || ext == ".FPT") &&
          upper.find("_RESOURCE") == std::string::npos)
        continue;
    }
    if (!fs::CopyFile(from, to))
      return false;
  }
  return true;
}

} // namespace

std::string InstallDir() {
  const std::string dir = ::common::system::QueryRegString(
      win::HKEY_LOCAL_MACHINE, "Software\\Corvane\\Quillmark\\", "installpath", "");
  if (!dir.empty() && fs::DirectoryExists(dir))
    return ::common::IncludeTrailingBackslash(dir);
  return ::common::system::GetProgramDir();
}

std::string TemplateDir() {
  // One call creates both levels, since "xxb" lies inside the template folder.
  const std::string dir = InstallDir() + "template\\";
  fs::ForceDirectories(dir + "xxb");
  return dir;
}

std::string UserTemplateDir() {
  const std::string dir = ::common::system::UserConfigDir() + "template\\";
  fs::ForceDirectories(dir + "xxb");
  return dir;
}

std::string ModelDir() {
  return ForcedFolder(InstallDir() + "Model\\");
}

std::string TxtTemplateDir() {
  return ForcedFolder(InstallDir() + "Template\\txttemplate\\");
}

std::string SystemIniPath() {
  return ::common::system::UserConfigDir() + "sysytem.ini";
}

int AutoSaveTimeType() {
  return AutoSaveIndex();
}

void LoadAutoSaveSetting() {
  int index = 0;
  try {
    rtl::TIniFile ini(SystemIniPath());
    index = ini.ReadInteger("system", "AutoSaveTimeType", 0);
  } catch (const std::exception &) {
    // A file that cannot be read is no setting: saving stays off.
    index = 0;
  }
  AutoSaveIndex() = index >= 0 && index <= 7 ? index : 0;
}

void SaveAutoSaveSetting(int index) {
  // The index changes before the write, so the new choice holds for this run even when the file
  // cannot be written and an exception leaves this function.
  AutoSaveIndex() = index >= 0 && index <= 7 ? index : 0;
  fs::ForceDirectories(::common::system::UserConfigDir());
  rtl::TIniFile ini(SystemIniPath());
  ini.WriteInteger("system", "AutoSaveTimeType", AutoSaveIndex());
}

int AutoSaveIntervalMs(int index) {
  // Guards the table lookup below and keeps the -1 entry out of the product. Index 5 gives 10 *
  // 60000 = 600000 ms.
  if (index <= 0 || index > 7)
    return 0;
  return AutoSaveMinutes[index] * 60000;
}

std::string RuntimeProgramPath() {
  return ::common::system::GetProgramDir() + "Ostrel";
}

std::string DefaultTaskFolder() {
  if (!::common::system::GetSystemConfig().ValueOf("Taskdir").empty()) {
    const std::string dir = ::common::system::ReadSystemSetting("Taskdir");
    if (fs::DirectoryExists(dir))
      return ::common::IncludeTrailingBackslash(dir);
  }
  return ForcedFolder(::common::system::UserDataDir() + "任务目录\\");
}

std::vector<std::string> ListFileNamesByExt(std::string_view folder, std::string_view ext) {
  std::vector<std::string> names;
  const auto entries = fs::ListDir(folder);
  if (!entries)
    return names;
  for (const fs::DirEntry &entry : *entries) {
    // The extension is taken from the last dot but the name is cut at the first, so "a.b.RPF"
    // matches ".RPF" and is listed as "a". Two files can therefore give the same name.
    const std::size_t firstDot = entry.name.find('.');
    if (firstDot == 0 || !gbk::SameText(::common::ExtractFileExt(entry.name), ext))
      continue;
    names.push_back(entry.name.substr(0, firstDot));
  }
  return names;
}

// The folder is joined as it stands and must end in "\". With "Sheet.RPF" and "Sheet1.RPF" present
// the answer is "Sheet2.RPF". Nothing is created, so a second call before the file exists returns
// the same path.
std::string UniqueFileName(std::string_view folder, std::string_view name, std::string_view ext) {
  const std::string base = std::string(folder) + std::string(name);
  std::string path = base + std::string(ext);
  for (int n = 1; fs::FileExists(path); ++n)
    path = base + std::to_string(n) + std::string(ext);
  return path;
}

bool IsRootPath(std::string_view path) {
  if (path.size() < 4)
    return true;
  if (path.substr(0, 2) != "\\\\")
    return false;
  const std::string withSlash = ::common::IncludeTrailingBackslash(path);
  int slashes = 0;
  // Steps by whole GBK characters, because the second byte of a Chinese character can equal "\".
  // "\\srv\share" counts four with the appended one and is a root; "\\srv\share\a" counts five and
  // is not.
  for (std::size_t i = 0; i < withSlash.size(); i += gbk::CharLen(withSlash, i))
    slashes += withSlash[i] == '\\';
  return slashes < 5;
}

bool DeleteFolderTree(std::string_view path) {
  if (path.empty())
    return false;
  const std::string folder = ::common::ExcludeTrailingBackslash(path);
  if (!fs::DirectoryExists(folder) || IsInsideOrSame(::common::GetCurrentDir(), folder))
    return false;
  return fs::DeleteTree(folder);
}

// The current directory belongs to the whole process and stays at the root afterwards. If the move
// fails, the check in DeleteFolderTree still refuses the folder.
bool DeleteFolderSafe(std::string_view path) {
  if (!path.empty() && IsInsideOrSame(::common::GetCurrentDir(), path)) {
    std::error_code error;
    std::filesystem::current_path("/", error);
  }
  return DeleteFolderTree(path);
}

bool CopyFolderTree(std::string_view source, std::string_view target, int mode) {
  const std::string from = ::common::ExcludeTrailingBackslash(source);
  const std::string to = ::common::ExcludeTrailingBackslash(target);
  if (!fs::DirectoryExists(from))
    return false;
  return CopyTree(from, to, mode);
}

std::int64_t FileSizeOf(std::string_view path) {
  return fs::FileExists(path) ? fs::FileSize(path) : 0;
}

bool IsInFolder(std::string_view path, std::string_view folder) {
  return gbk::SameText(::common::ExtractFilePath(path), ::common::IncludeTrailingBackslash(folder));
}

std::string SheetCodeOfFile(std::string_view path) {
  const std::string name = ::common::ExtractFileName(path);
  // Cuts four bytes, the length of an extension such as ".RPF": "ab01.rpf" gives "AB01". A name of
  // four bytes or fewer gives an empty code.
  return gbk::UpperCase(name.size() > 4 ? name.substr(0, name.size() - 4) : std::string());
}

bool CopyFileWithSuffix(std::string_view path, std::string_view suffix) {
  return fs::CopyFile(path, std::string(path) + std::string(suffix));
}

std::string ComputerName() {
  char name[256] = {};
  // The last byte of the zeroed buffer is never offered to the call, so the name is terminated
  // even when it fills the rest.
  if (gethostname(name, sizeof name - 1) != 0)
    return {};
  return name;
}

} // namespace designer::common
