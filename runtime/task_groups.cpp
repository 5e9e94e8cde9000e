/*
 * Keeps the task groups as an in-memory copy of the registered tasks and moves tasks over from the
 * old list. Reload builds the groups from the registry, the editor changes them by index, and
 * SaveTaskGroups writes the group names back. For the move, Load reads the old subkeys into two
 * lists, one complete and one with a single record per file; the user chooses from the second, and
 * Move uses the first to delete the subkeys of a moved file.
 */
#include "runtime/users/task_groups.h"

#include <algorithm>

#include "common/text/string_map.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "platform/win/settings_store.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"

namespace runtime {

namespace {

constexpr const char *kGroupNameEmptyText = "任务组名称不能为空!";
constexpr const char *kGroupNameCharsText = "任务组名称不能包含以下字符:\r\n*?,;<>/\\!";
constexpr const char *kGroupNameExistsText = "已存在!";
// Strings rather than single chars, because the full-width marks take more than one byte each.
constexpr const char *kGroupNameBadChars[] = {"*", ",",  "?",  "/",  ";",  "<",
                                              ">", "。", "\\", "；", "，", "!"};

// Takes the first value whose name matches without regard to case. A missing value and one that is
// not a string both give an empty text.
std::string TaskGroupRegValue(const win::RegSubKey &key, std::string_view name) {
  for (const auto &[valueName, value] : key.Values)
    if (gbk::SameText(valueName, name))
      return value.type == win::RegDataType::String ? value.data : std::string();
  return std::string();
}

} // namespace

void TTaskGroups::Reload(const units::TRpTaskRegMgr &registry) {
  groups_.clear();
  for (int i = 0; i < registry.Count(); ++i) {
    const units::TTaskEntry &entry = registry.GetItem(i);
    // The items are copies, so changes to the groups leave the registry alone until
    // SaveTaskGroups.
    groups_[static_cast<std::size_t>(FindOrAddGroup(entry.Group))].Items.push_back(entry);
  }
  // Sorting must wait until all tasks are placed, since it changes the group indexes that
  // FindOrAddGroup returns.
  std::stable_sort(groups_.begin(), groups_.end(), [](const TTaskGroup &a, const TTaskGroup &b) {
    return gbk::CompareText(a.Name, b.Name) < 0;
  });
}

int TTaskGroups::FindGroup(const std::string &name) const {
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (gbk::SameText(groups_[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

int TTaskGroups::FindOrAddGroup(const std::string &name) {
  int i = FindGroup(name);
  // A new group goes to the end without sorting, so existing indexes stay valid; references from
  // GroupAt may not, because the vector can reallocate.
  if (i < 0) {
    groups_.push_back(TTaskGroup{});
    i = Count() - 1;
  }
  // Also rewrites the name of a group that was found: tasks filed under "Abc" and then "abc" share
  // one group, named "abc", and a save gives both tasks that spelling.
  groups_[static_cast<std::size_t>(i)].Name = name;
  return i;
}

void TTaskGroups::MoveItem(int from, int j, int to) {
  auto &items = GroupAt(from).Items;
  // Copied before the erase, which would otherwise destroy it. With `from` equal to `to` the item
  // just goes to the end of its group.
  units::TTaskEntry entry = items.at(static_cast<std::size_t>(j));
  items.erase(items.begin() + j);
  GroupAt(to).Items.push_back(std::move(entry));
}

void TTaskGroups::DeleteGroup(int i) {
  groups_.erase(groups_.begin() + i);
}

TTaskGroups &TaskGroups() {
  static TTaskGroups groups;
  return groups;
}

std::string CheckTaskGroupName(const TTaskGroups &groups, int self, const std::string &name) {
  // Trimming serves only this test; a name with spaces around it is kept as typed.
  if (rtl::Trim(name).empty())
    return kGroupNameEmptyText;
  for (const char *bad : kGroupNameBadChars)
    if (gbk::Find(name, bad) != std::string::npos)
      return kGroupNameCharsText;
  const int other = groups.FindGroup(name);
  if (other >= 0 && other != self)
    return "\"" + name + "\"" + kGroupNameExistsText;
  return std::string();
}

std::string NewTaskGroupName(const TTaskGroups &groups) {
  std::string name = NewTaskGroupBaseName;
  for (int n = 1; groups.FindGroup(name) >= 0; ++n)
    name = NewTaskGroupBaseName + std::to_string(n);
  return name;
}

void SaveTaskGroups(const TTaskGroups &groups, units::TRpTaskRegMgr &registry) {
  for (int i = 0; i < groups.Count(); ++i)
    for (const units::TTaskEntry &item : groups.GroupAt(i).Items) {
      // Looked up by identity rather than position, since the registry may have changed after
      // Reload. Tasks registered in the meantime are not in the groups and keep their own Group
      // value.
      const int at = registry.IndexOf(item.Guid, item.MainVersion);
      if (at >= 0)
        registry.GetItem(at).Group = groups.GroupAt(i).Name;
    }
  registry.SaveToRegistry();
}

// --- Moving tasks -------------------------------------------------------------

bool ProbeTaskFile(const std::string &file, std::string &tag, int &kind) {
  try {
    taskmodel::TTask task;
    // If this throws, tag and kind keep the values the caller gave them.
    task.Reload(file);
    tag = task.Options().TaskTag;
    kind = task.BbqKind;
    return true;
  } catch (const std::exception &) {
    return false; // an unreadable task file drops its entry
  }
}

std::string OldTaskListKey() {
  return taskmodel::ProductRegKey + "TaskLists";
}

void TMoveTaskList::Load(const std::string &oldKey, const TTaskFileProbe &probe) {
  oldKey_ = oldKey;
  all_.clear();
  shown_.clear();
  win::store::CreateKey(win::HKEY_LOCAL_MACHINE, oldKey);
  for (const win::RegSubKey &key : win::store::ReadSubKeys(win::HKEY_LOCAL_MACHINE, oldKey)) {
    TOldTaskInfo info;
    info.Caption = TaskGroupRegValue(key, "Caption");
    info.FileName = TaskGroupRegValue(key, "FileName");
    info.Group = TaskGroupRegValue(key, "Group");
    info.Guid = TaskGroupRegValue(key, "Guid");
    info.MainVersion = TaskGroupRegValue(key, "MainVersion");
    info.SecondVersion = TaskGroupRegValue(key, "SecondVersion");
    info.KeyName = key.Name;
    // A dropped entry enters neither list, so Move can neither register it nor delete its subkey.
    if (!info.FileName.empty() && fs::FileExists(info.FileName) &&
        !probe(info.FileName, info.TaskTag, info.BbqKind))
      continue;
    // Goes in before the duplicate test: when two subkeys name one file, both are kept here and
    // only the first is shown.
    all_.push_back(info);
    const bool seen = std::any_of(shown_.begin(), shown_.end(), [&](const TOldTaskInfo &t) {
      return gbk::SameText(t.FileName, info.FileName);
    });
    if (!seen)
      shown_.push_back(std::move(info));
  }
  std::stable_sort(all_.begin(), all_.end(), [](const TOldTaskInfo &a, const TOldTaskInfo &b) {
    return gbk::CompareText(a.FileName, b.FileName) < 0;
  });
}

bool TMoveTaskList::StartsChecked(const TOldTaskInfo &task) {
  // An entry whose file is missing keeps kind 0, but its empty tag leaves it unchecked.
  return task.BbqKind == 0 && gbk::UpperCase(task.TaskTag).find("SD") != std::string::npos;
}

std::vector<std::string> TMoveTaskList::Move(const std::vector<int> &checked,
                                             units::TRpTaskRegMgr &registry) {
  std::vector<std::string> failed;
  for (const int i : checked) {
    const TOldTaskInfo &task = shown_.at(static_cast<std::size_t>(i));
    const units::TTaskEntry entry{task.Caption,     task.FileName,      task.Guid,
                                  task.MainVersion, task.SecondVersion, task.Group};
    try {
      registry.Register(entry);
    } catch (const std::exception &) {
      // Already registered is fine; any other failure is found just below.
    }
    int n = 0;
    // This lookup, not the outcome of Register, decides whether the task counts as moved, so the
    // old subkeys are deleted only when the new entry is there.
    if (!registry.FindRegistryKey(task.Guid, task.MainVersion, n)) {
      failed.push_back(task.Caption);
      continue;
    }
    // Deletes every subkey that names the file, including those not shown; one left behind would
    // bring the task back at the next Load.
    for (const TOldTaskInfo &old : all_)
      if (gbk::SameText(old.FileName, task.FileName))
        win::store::DeleteKey(win::HKEY_LOCAL_MACHINE, oldKey_ + "\\" + old.KeyName);
  }
  return failed;
}

bool TakeMoveTaskAutoRun(common::TStringMap &systemConfig) {
  const std::string text = systemConfig.ValueOf(MoveTaskAutoRunKey);
  // At most nine digits keep the number within int, so stoi cannot overflow; a longer value
  // answers false. "3" becomes "2", and "1" becomes "0", which ends the automatic runs.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int n = std::stoi(text);
  if (n <= 0)
    return false;
  systemConfig.SetValue(MoveTaskAutoRunKey, std::to_string(n - 1));
  return true;
}

} // namespace runtime
