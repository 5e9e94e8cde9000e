/*
 * Builds the paths of a task's files and folders as plain text from the folder of its TaskFile.
 * Most methods join fixed names onto TaskFolder or DataRootPath and keep nothing, so a changed
 * TaskFile shows in the next call. The free functions take the folder as an argument, and the
 * NoteFile and IntroFile methods pass TaskFolder to them. RelatedTaskPath asks the task's registry
 * instead.
 */
#include "taskmodel/task/task_paths.h"

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

std::string TTaskPaths::DataSetPath() const {
  return DataRootPath() + task_.DataSetName + "\\";
}

std::string TTaskPaths::TaskFolder() const {
  return common::ExtractFilePath(task_.TaskFile);
}

std::string TTaskPaths::ReportFilePath(const std::string &name) const {
  return TaskFolder() + "_Reports\\" + name + ReportFileExt;
}

std::string TTaskPaths::UserInfoPath(const std::string &set) const {
  if (TTaskDataSets::IsMainDataSetName(set))
    return MainUserInfoPath();
  return DataRootPath() + set + "\\Userinfo.ini";
}

std::string TTaskPaths::TaxOfficeSetPath(int kind) const {
  // The bounds guard the table index below: kind 1 reads entry 0 and kind 3 reads entry 2.
  if (kind < 1 || kind > 3)
    return std::string();
  std::string path = DataRootPath() + TaxOfficeSetNames[kind - 1] + "\\";
  fs::ForceDirectories(path);
  return path;
}

namespace {

// The first file of the folder (created when missing) that matches the
// mask; empty when none.
std::string FirstTaskFileMatching(const std::string &folder, const std::string &mask) {
  fs::ForceDirectories(folder);
  rtl::TStringList found;
  common::ListFolder(folder, mask, found);
  for (const auto &path : found)
    if (fs::FileExists(path))
      return path;
  return std::string();
}

} // namespace

std::string TaskNoteFile(const std::string &taskFolder) {
  // The folder is joined on as it stands, so it must already end in a backslash.
  return FirstTaskFileMatching(taskFolder + "_resource\\Note\\", std::string(NoteFileTitle) + ".*");
}

std::string TaskIntroFile(const std::string &taskFolder) {
  return FirstTaskFileMatching(taskFolder + "_resource\\investigation\\",
                               std::string(IntroFileTitle) + ".*");
}

std::string TTaskPaths::NoteFile() const {
  return TaskNoteFile(TaskFolder());
}

std::string TTaskPaths::IntroFile() const {
  return TaskIntroFile(TaskFolder());
}

std::string TTaskPaths::RelatedTaskPath(const std::string &alias) const {
  const int index = task_.RelatedTasks.IndexOfAlias(alias);
  // The index is tested first because Item must not be reached with -1.
  if (index < 0 || task_.TaskRegistry() == nullptr)
    return std::string();
  return task_.TaskRegistry()->TaskFileOfGuid(task_.RelatedTasks.Item(index).Guid);
}

std::string TTaskPaths::ServerPackageName() const {
  std::string folder = TaskFolder();
  // The closing backslash goes first, so that the folder's own name becomes the last part, which
  // ExtractFileName returns.
  if (!folder.empty() && folder.back() == '\\')
    folder.pop_back();
  return common::ChangeFileExt(common::ExtractFileName(folder), ".WSK");
}

} // namespace taskmodel
