#include "taskmodel/desktop/desktop_files.h"

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "common/system/program_runs.h"
#include "common/text/name_value_text.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "platform/win/local_channel.h"
#include "taskmodel/model/model_constants.h"

namespace taskmodel {

void ListDirectoryFiles(std::string_view folder, rtl::TStringList &list, bool fullPath,
                        const TDirFilter &filter, bool recurse) {
  // Every entry, each folder followed by what it holds; the common walk
  // already refuses to enter a folder twice.
  rtl::TStringList entries;
  common::CollectDirEntries(folder, entries, "", true, true, recurse);
  for (const std::string &full : entries) {
    const std::string dir = common::ExtractFilePath(full);
    const std::string name = common::ExtractFileName(full);
    if (filter && !filter(dir, name))
      continue;
    list.Add(fullPath ? full : name);
  }
}

std::string UniqueFolderName(std::string_view folder, std::string_view prefix) {
  const std::string base = common::IncludeTrailingBackslash(folder);
  if (!fs::DirectoryExists(base))
    return base;
  for (long long i = 1;; ++i) {
    std::string candidate = base + std::string(prefix) + std::to_string(i);
    if (!fs::DirectoryExists(candidate))
      return candidate;
  }
}

void DeletePathSilently(std::string_view path) {
  common::ShellDeletePath(path);
}

void DeleteFolderSilently(std::string_view folder) {
  DeletePathSilently(common::StripTrailingChar(folder, '\\'));
}

bool PrintLinesAsText(const rtl::TStringList &lines) {
  if (lines.Count() == 0)
    return false;
  // A fresh file of our own in the private folder: nobody can put a file or
  // link of theirs under the name first.
  const std::string file = fs::MakeTempFile("print", ".Txt");
  bool printed = false;
  try {
    fs::ReplaceFile(file, lines.Text());
    printed = ShellPrintFile(file);
  } catch (const rtl::Exception &) {
  }
  fs::DeleteFile(file);
  return printed;
}

bool ShellPrintFile(std::string_view path) {
  if (!fs::FileExists(path))
    return false;
  // The print system copies the file when it takes the job, so the file
  // may go once the command has ended.
  return common::system::RunProgram("lp", {"--", fs::ToNative(path)}) == 0;
}

std::string ImagePathInFolder(std::string_view folder, std::string_view name) {
  const std::string base = common::IncludeTrailingBackslash(folder) + std::string(name);
  for (const char *ext : PictureFileExts)
    if (fs::FileExists(base + ext))
      return base + ext;
  return std::string();
}

std::string ImagePathInExeDir(std::string_view name) {
  return ImagePathInFolder(common::system::GetProgramDir(), name);
}

} // namespace taskmodel
