// Task groups, the move of tasks from the older product's installed-task
// list and the counter that opens the move dialog by itself.
//
// Groups have no storage of their own: a group is the Group value of the
// registered tasks that name it (names compared without regard to case);
// an empty group lives only in the open editor. The editor's changes reach
// the installed-task list when it closes (SaveTaskGroups).
//
// Moving a task registers it in the runtime's list and then deletes the old
// list's subkeys of its file, but only once the runtime's list holds the
// task (newly registered or registered before): a task whose registration
// failed otherwise stays in the old list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "units/registry/rp_task_reg_mgr.h"

namespace common {
class TStringMap;
}

namespace runtime {

inline constexpr const char *EmptyGroupCaption = "(空)";
inline constexpr const char *NewTaskGroupBaseName = "新建任务组";
inline constexpr const char *MoveTaskAutoRunKey = "movetask.autoruntimes";
inline constexpr const char *TaskMovedText = "被勾选的任务已经成功迁移至Qorv下。";
inline constexpr const char *TaskNotMovedText = "以下任务未能迁移，仍留在原任务列表中:";

struct TTaskGroup {
  std::string Name;
  std::vector<units::TTaskEntry> Items;
};

class TTaskGroups {
public:
  // The registered tasks grouped by Group in registry order; groups sorted
  // by name without regard to case.
  void Reload(const units::TRpTaskRegMgr &registry);
  int Count() const { return static_cast<int>(groups_.size()); }
  TTaskGroup &GroupAt(int i) { return groups_.at(static_cast<std::size_t>(i)); }
  const TTaskGroup &GroupAt(int i) const { return groups_.at(static_cast<std::size_t>(i)); }
  // -1 when none.
  int FindGroup(const std::string &name) const;
  // The group named so, added when missing; takes the given letter case.
  int FindOrAddGroup(const std::string &name);
  // Moves item j of group `from` to the end of group `to`.
  void MoveItem(int from, int j, int to);
  void DeleteGroup(int i);

private:
  std::vector<TTaskGroup> groups_;
};

// The program's groups (created on first use).
TTaskGroups &TaskGroups();

// The error text for a group's new name, empty when it is accepted;
// `self` is the renamed group's index (its own name in another case is
// accepted).
std::string CheckTaskGroupName(const TTaskGroups &groups, int self, const std::string &name);
// "新建任务组", else "新建任务组1", "新建任务组2", ... the first no group bears.
std::string NewTaskGroupName(const TTaskGroups &groups);
// Every item's registered entry (by Guid and MainVersion) takes its group's
// name; then the registry is written. Entries no longer registered are
// skipped.
void SaveTaskGroups(const TTaskGroups &groups, units::TRpTaskRegMgr &registry);

// --- Moving tasks from the older list ---------------------------------------

struct TOldTaskInfo {
  std::string Caption, FileName, Group, Guid, MainVersion, SecondVersion;
  std::string TaskTag;
  int BbqKind = 0;
  std::string KeyName;
};

// Reads a task file's tag and period kind; false when it cannot be read.
using TTaskFileProbe = std::function<bool(const std::string &file, std::string &tag, int &kind)>;
// The probe over the task model (TASK.PRJ read into a temporary task).
bool ProbeTaskFile(const std::string &file, std::string &tag, int &kind);

// "SOFTWARE\Corvane\Quillmark\TaskLists".
std::string OldTaskListKey();

class TMoveTaskList {
public:
  // Reads every subkey of the old list (its key is created when missing):
  // an existing file that cannot be read drops the subkey; a missing file
  // keeps it with an empty tag.
  void Load(const std::string &oldKey, const TTaskFileProbe &probe);
  // One record per file, the first subkey naming it.
  const std::vector<TOldTaskInfo> &Tasks() const { return shown_; }
  // Annual tasks whose tag holds "SD" start checked.
  static bool StartsChecked(const TOldTaskInfo &task);
  // Moves the tasks at the given indexes of Tasks(), in order; the captions
  // of those that stay in the old list.
  std::vector<std::string> Move(const std::vector<int> &checked, units::TRpTaskRegMgr &registry);

private:
  std::string oldKey_;
  std::vector<TOldTaskInfo> all_; // sorted by FileName
  std::vector<TOldTaskInfo> shown_;
};

// The start counter: a value of digits only above 0 is lowered by one in
// the map and the answer is true; anything else leaves it and answers
// false.
bool TakeMoveTaskAutoRun(common::TStringMap &systemConfig);

} // namespace runtime
