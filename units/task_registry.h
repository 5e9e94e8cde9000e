// TRpTaskRegMgr: the installed tasks of this machine, one list that every
// user and every running copy of the runtime shares. It owns the list's
// form in the settings store (installation scope): under the list key one
// subkey per entry, "Task<n>", holding the string values "Caption",
// "FileName", "Guid", "MainVersion", "SecondVersion" and "Group" in this
// order; a missing value reads as empty.
//
// Invariants. In memory the list is ordered as the subkeys sort by
// CompareTaskKeyNames ("Task9" before "Task10"); no two entries share a
// file (ASCII case ignored) after Reload. The manager remembers the list as
// it last read or wrote it: SaveToRegistry writes the whole list in one
// change of the store, under its lock, merged with what other programs
// changed since (an entry another program added stays, one it removed goes
// unless this program changed it), so a crash or a second program never
// loses an entry. Register and Unregister change one entry the same way.
//
// Life cycle: GetTaskRegMgr makes the program's one manager on first use
// and fills it from the store; it lives until the program ends. AddTask,
// Delete and Clear change memory only; callers then SaveToRegistry.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"
#include "taskmodel/task/task.h"

namespace units {

inline constexpr const char *AlreadyRegisteredText = "已注册!";
inline constexpr const char *VersionExistsText = "已经存在该版本任务:";

struct TTaskEntry {
  std::string Caption;
  std::string FileName; // the task file, normally "<folder>.QRP\TASK.PRJ"
  std::string Guid;
  std::string MainVersion;
  std::string SecondVersion;
  std::string Group;

  bool operator==(const TTaskEntry &) const = default;
};

// The order of the list's subkey names: the text after the first "Task"
// (none: empty) right-aligned in eight places, compared byte by byte.
// Negative, zero or positive.
int CompareTaskKeyNames(std::string_view a, std::string_view b);

class TRpTaskRegMgr {
public:
  // The list under `listKey` (default: the runtime's key,
  // taskmodel::TaskListRegKey); nothing is read until Reload.
  explicit TRpTaskRegMgr(std::string listKey = std::string());
  ~TRpTaskRegMgr();
  TRpTaskRegMgr(const TRpTaskRegMgr &) = delete;
  TRpTaskRegMgr &operator=(const TRpTaskRegMgr &) = delete;

  const std::string &ListKey() const { return listKey_; }

  int Count() const { return static_cast<int>(items_.size()); }
  const TTaskEntry &GetItem(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  TTaskEntry &GetItem(int i) { return items_.at(static_cast<std::size_t>(i)); }
  // nullptr outside 0..Count-1.
  const TTaskEntry *ItemOrNil(int i) const;
  // Copies entry i; leaves `entry` as it was when i is out of range.
  void CopyEntry(int i, TTaskEntry &entry) const;
  void GetTask(int i, TTaskEntry &entry) const { CopyEntry(i, entry); }
  // Appends every caption in list order (the list is not cleared).
  void GetCaptions(rtl::TStringList &list) const;

  // ASCII case ignored; -1 when none.
  int IndexOfFile(std::string_view fileName) const;
  // The first entry of the GUID (exact) whose file ends in "TASK.PRJ" (any
  // case); -1 when none.
  int IndexOfGuid(std::string_view guid) const;
  // With an empty major version IndexOfGuid; else the first entry of both
  // (exact).
  int IndexOf(std::string_view guid, std::string_view mainVersion) const;
  int IndexOfEntry(const TTaskEntry &entry) const;
  bool FindTask(std::string_view guid, std::string_view mainVersion, TTaskEntry &entry) const;

  void Delete(int i);
  void Clear() { items_.clear(); }

  // Puts an opened task at the top, keeping the group of an entry of the
  // same file; raises VersionExistsText through CheckVersionConflict (the
  // old entry of the file is gone then).
  void AddTask(const std::string &guid, const std::string &mainVersion,
               const std::string &secondVersion, const std::string &caption,
               const std::string &fileName);
  // Raises VersionExistsText + the other copy's folder when another
  // existing task file holds the same GUID and major version; an entry
  // whose file is gone is dropped (memory only).
  void CheckVersionConflict(const std::string &guid, const std::string &mainVersion,
                            const std::string &fileName);
  // Appends the entry and stores it as a subkey of its own; raises the
  // "已注册!" text when the store already holds its GUID and major version.
  void Register(const TTaskEntry &entry);
  // Removes the subkey holding the entry's GUID and major version and the
  // list's entry of them; nothing when the store has none.
  void Unregister(const TTaskEntry &entry);
  [[noreturn]] static void RaiseAlreadyRegistered(const TTaskEntry &entry);

  // Clear, LoadFromRegistry, RemoveDuplicateFiles.
  void Reload();
  // Appends the stored entries in subkey order, the first of each file.
  void LoadFromRegistry();
  // Drops later entries of a file listed before; saves when it dropped any.
  void RemoveDuplicateFiles();
  // Writes the list as "Task1".."Task<Count>" (merged as the head says);
  // the list becomes what was written. A store that cannot be written
  // changes nothing and answers false.
  bool SaveToRegistry();
  // The stored subkey of the GUID and major version: true with its number
  // (the name's text after "Task", else its place among the subkeys).
  bool FindRegistryKey(std::string_view guid, std::string_view mainVersion, int &n) const;

private:
  std::string listKey_;
  std::vector<TTaskEntry> items_;
  // The list as last read from or written to the store.
  std::vector<TTaskEntry> stored_;
};

// An opened task goes to the top of the program's list, which is saved:
// AddTask with the task's registration identity, caption and file. Raises
// VersionExistsText when another copy of the version is installed (the
// opening then stops).
void RegisterOpenedTask(const taskmodel::TTask &task);

// The program's one manager, filled from the store on the first call.
TRpTaskRegMgr &GetTaskRegMgr();
// Frees it (the program's end; tests); the next call makes a new one.
void FreeTaskRegMgr();

// The task model's view of the installed tasks (TTask::SetTaskRegistry);
// it asks the program's manager when it is asked, not before.
class TInstalledTasks : public taskmodel::ITaskRegistry {
public:
  std::string TaskFileOfGuid(const std::string &guid) const override;
  bool HoldsTaskFile(const std::string &path) const override;
};
const TInstalledTasks &InstalledTasks();

// The folder (with or without a trailing backslash), or a task file in
// it, is an installed task's.
bool IsRegisteredTaskFolder(const std::string &folder);

} // namespace units
