/*
 * Walks a folder tree and gathers the entries that fit the current mode into that mode's own
 * result list. Search empties the list and starts Scan, which calls itself for subfolders and
 * hands each directory entry to Check, where the mode decides what counts as a find. The lists are
 * indexed by Mode, so one mode's finds survive a search in another, and changing Mode also changes
 * which list the result methods work on. The search history is separate: it keeps folders in the
 * registry as one joined string.
 */
#include "units/registry/task_search.h"

#include "common/files/file_paths.h"
#include "common/system/registry_values.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/task.h"
#include "units/registry/rp_task_reg_mgr.h"

#include <algorithm>

namespace units {

namespace {

constexpr const char *kHistoryValue = "search";
constexpr const char *kTaskPackageExt = ".QSK";
constexpr const char *kDataPackageExt = ".PAT";

// The function-local static is built on first use, so a reader can be registered during another
// file's static initialisation, whatever the order.
TDataPackageHeadReader &DataPackageHeadReader() {
  static TDataPackageHeadReader reader;
  return reader;
}

std::string HistoryKey() {
  return taskmodel::ProductRegKey;
}

} // namespace

void RegisterDataPackageHeadReader(TDataPackageHeadReader reader) {
  DataPackageHeadReader() = std::move(reader);
}

bool TTaskSearch::Search(const std::string &folder) {
  stopped_ = false;
  found_[Mode].clear();
  if (!fs::DirectoryExists(folder))
    return false;
  Scan(folder);
  // Kind 0 sorts before 2, then names compare without regard to case; the stable sort leaves equal
  // names in scan order.
  if (Mode == smTasks)
    std::stable_sort(found_[Mode].begin(), found_[Mode].end(), [](const auto &a, const auto &b) {
      return a.Kind != b.Kind ? a.Kind < b.Kind : gbk::CompareText(a.Name, b.Name) < 0;
    });
  return true;
}

void TTaskSearch::Scan(const std::string &path) {
  const std::string folder = common::IncludeTrailingBackslash(path);
  // A Stop made inside this callback takes effect before the first entry of the folder is checked.
  if (OnFolder)
    OnFolder(SearchingFolderText + folder + SearchingFolderTail);
  const auto entries = fs::ListDir(folder);
  if (!entries)
    return;
  for (const fs::DirEntry &entry : *entries) {
    if (stopped_)
      return;
    try {
      Check(folder, entry.name, entry.isDirectory);
    } catch (...) {
      // An entry that cannot be read is no find.
    }
    if (entry.isDirectory && SubFolders)
      Scan(folder + entry.name);
    if (stopped_)
      return;
  }
}

void TTaskSearch::Check(const std::string &folder, const std::string &name, bool isFolder) {
  const std::string ext = gbk::UpperCase(common::ExtractFileExt(name));
  TFoundItem item;
  item.Name = common::ChangeFileExt(name, "");
  item.Folder = common::ExcludeTrailingBackslash(folder);
  if (Mode == smTasks) {
    if (!isFolder || ext != taskmodel::TaskFolderExt)
      return;
    const std::string taskFile = folder + name + "\\" + taskmodel::TaskFileName;
    if (!fs::FileExists(taskFile))
      return;
    taskmodel::TTask task;
    task.Open(taskFile, false);
    item.Caption = task.TaskCaption;
    // A task file known to the registration manager gives 0, any other 2.
    item.Kind = GetTaskRegMgr().IndexOfFile(taskFile) >= 0 ? 0 : 2;
  } else if (Mode == smTaskPackages) {
    if (isFolder || ext != kTaskPackageExt)
      return;
  } else {
    TDataPackageHead head;
    // The reader is tested before the call because calling an empty std::function throws; the
    // extension comes first, so only matching files are opened.
    if (isFolder || ext != kDataPackageExt || !DataPackageHeadReader() ||
        !DataPackageHeadReader()(folder + name, head))
      return;
    item.UnitName = head.UnitName;
    item.UnitCode = head.UnitCode;
    item.TaskCaption = head.TaskCaption;
  }
  // Added only once complete, so an exception earlier in Check leaves no half-filled find.
  found_[Mode].push_back(std::move(item));
}

std::string TTaskSearch::ResultText() const {
  return "共搜索到" + std::to_string(Found().size()) + "个" + FoundItemWords[Mode] + "！";
}

std::string TTaskSearch::TaskFileOf(const TFoundItem &item) {
  return item.Folder + "\\" + item.Name + taskmodel::TaskFolderExt + "\\" + taskmodel::TaskFileName;
}

std::string TTaskSearch::PackageFileOf(const TFoundItem &item) const {
  return item.Folder + "\\" + item.Name + (Mode == smTaskPackages ? ".Qsk" : kDataPackageExt);
}

// Drops the find from the list only, touching no file; an index out of range, such as -1, is
// ignored.
void TTaskSearch::Remove(int index) {
  std::vector<TFoundItem> &list = found_[Mode];
  if (index >= 0 && index < static_cast<int>(list.size()))
    list.erase(list.begin() + index);
}

bool SearchCanOpen(int kind) {
  return kind == 0 || kind == 2;
}
bool SearchCanRegister(int kind) {
  return kind == 1 || kind == 2;
}
bool SearchCanDelete(int kind) {
  return kind == 1 || kind == -1;
}

void TSearchHistory::Load() {
  Items.clear();
  const std::string text = common::system::QueryRegStringEx(
      win::HKEY_LOCAL_MACHINE, common::system::KEY_READ, HistoryKey(), "", kHistoryValue);
  // Empty parts are dropped, so "C:\A\//D:\B\" gives two folders.
  for (std::string &folder : common::SplitToArray(text, "/"))
    if (!folder.empty())
      Items.push_back(std::move(folder));
  if (!Items.empty())
    return;
  // One file system here: its root is the one drive.
  Items.push_back(common::IncludeTrailingBackslash(fs::FromNative("/")));
}

void TSearchHistory::Save() const {
  std::string text;
  for (const std::string &folder : Items)
    text += (text.empty() ? "" : "/") + folder;
  common::system::SetRegString(win::HKEY_LOCAL_MACHINE, HistoryKey(), kHistoryValue, text);
}

bool TSearchHistory::Add(const std::string &folder) {
  if (folder.empty() || !fs::DirectoryExists(folder))
    return false;
  auto same = std::find_if(Items.begin(), Items.end(),
                           [&](const std::string &item) { return gbk::SameText(item, folder); });
  if (same != Items.end())
    Items.erase(same);
  else if (Items.size() >= static_cast<std::size_t>(SearchHistoryLimit))
    Items.resize(SearchHistoryLimit - 1);
  // With 30 folders and no equal one, the list was cut to 29 above and this brings it back to 30.
  // An equal entry was erased instead, so the new spelling replaces the old.
  Items.insert(Items.begin(), folder);
  return true;
}

} // namespace units
