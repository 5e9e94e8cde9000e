// The search for task folders, task packages and data packages over a
// folder tree ("搜索任务"), as the search dialog runs it: the scan, what it
// found, the commands each find allows, and the history of searched
// folders kept in the settings store.
//
// A scan stops as soon as it is told to and keeps what it found so far.
// An entry that cannot be read (a broken task, a file whose head is no
// data package head) is left out without a message.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace units {

enum TSearchMode { smTasks = 0, smTaskPackages = 1, smDataPackages = 2 };

inline constexpr const char *SearchModeTexts[] = {"搜索任务", "搜索任务包", "搜索数据包"};
inline constexpr const char *FoundItemWords[] = {"任务", "任务包", "数据包"};
// By kind (also the image index); the search gives 0 and 2 only.
inline constexpr const char *TaskKindTexts[] = {"活动任务", "新任务", "非活动任务"};
inline constexpr const char *SearchFolderMissingText = "指定的路径不存在！";
inline constexpr const char *SearchingFolderText = "正在搜索目录:";
inline constexpr const char *SearchingFolderTail = "*.*,请等待...";
inline constexpr int SearchHistoryLimit = 30;

struct TFoundItem {
  std::string Name;   // file or folder name without extension
  std::string Folder; // the folder it lies in, without trailing backslash
  // Tasks: caption and kind (0 installed, 2 not); the sort value is kind + 3.
  std::string Caption;
  int Kind = -3;
  // Data packages: from the package's head.
  std::string UnitName, UnitCode, TaskCaption;
};

// What a data package's head says; read by the package exchange, which
// registers its reader at start-up. Without a reader no file counts as a
// data package.
struct TDataPackageHead {
  std::string UnitName, UnitCode, TaskCaption;
};
using TDataPackageHeadReader = std::function<bool(const std::string &file, TDataPackageHead &)>;
void RegisterDataPackageHeadReader(TDataPackageHeadReader reader);

class TTaskSearch {
public:
  TSearchMode Mode = smTasks;
  bool SubFolders = true;
  // Told of every folder as its scan begins (the status text; the dialog
  // lets pending events run there, which may call Stop).
  std::function<void(const std::string &statusText)> OnFolder;

  // Empties the mode's results and scans; false, finding nothing, when the
  // folder does not exist.
  bool Search(const std::string &folder);
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

  // The mode's finds: tasks sorted installed first, then by name; packages
  // in the order found.
  const std::vector<TFoundItem> &Found() const { return found_[Mode]; }
  // "共搜索到" + count + "个" + the mode's word + "！".
  std::string ResultText() const;
  // The task file of a found task / the file of a found package.
  static std::string TaskFileOf(const TFoundItem &item);
  std::string PackageFileOf(const TFoundItem &item) const;
  void Remove(int index);

private:
  void Scan(const std::string &folder);
  void Check(const std::string &folder, const std::string &name, bool isFolder);

  bool stopped_ = false;
  std::vector<TFoundItem> found_[3];
};

// The commands of a find by its sort value less 3 (none: -99).
bool SearchCanOpen(int kind);
bool SearchCanRegister(int kind);
bool SearchCanDelete(int kind);

// The searched folders, newest first: the settings value "search" under
// "Software\Corvane\Quillmark\" (installation scope), folders joined by
// "/"; when none is stored, the root of the file system ("C:\\").
class TSearchHistory {
public:
  void Load();
  void Save() const;
  // An existing folder moves to the top (an equal one, case ignored, goes;
  // else the 30th is dropped when full); false for a missing folder.
  bool Add(const std::string &folder);
  std::vector<std::string> Items;
};

} // namespace units
