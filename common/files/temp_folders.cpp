#include "common/files/temp_folders.h"

#include <unistd.h>

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"

namespace common {

namespace {

std::string FuCheckedTempDir(const std::string &dir) {
  if (!ForceDirectoryPath(dir) || !CanCreateInFolder(dir))
    throw rtl::Exception("不能创建临时文件!");
  return dir;
}

} // namespace

std::string GetTempDir() {
  return IncludeTrailingBackslash(fs::PrivateTempDir());
}

std::string GetAppTempDir() {
  return FuCheckedTempDir(GetTempDir() + "corvane\\");
}

std::string GetAppWorkTempDir() {
  return FuCheckedTempDir(GetAppTempDir() + "temp\\");
}

bool CanCreateInFolder(std::string_view folder) {
  try {
    if (!ForceDirectoryPath(folder))
      return false;
    const auto native = fs::FindExisting(ExcludeTrailingBackslash(folder));
    if (!native)
      return false;
    std::string probe = *native + "/testcancreate-XXXXXX";
    if (!mkdtemp(probe.data()))
      return false;
    return rmdir(probe.c_str()) == 0;
  } catch (const rtl::Exception &) {
    return false;
  }
}

std::string NewTempFileName(std::string_view ext) {
  // The unique name is taken with O_EXCL in the private folder; the empty
  // file is removed again because callers expect a name no file has yet.
  const std::string name = fs::MakeTempFile("", ext);
  fs::DeleteFile(name);
  return name;
}

} // namespace common
