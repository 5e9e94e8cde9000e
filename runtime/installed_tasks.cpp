/*
 * Turns the task registry's entries into the two shapes its callers use: folder and caption for
 * the instance protocol, caption, file and group for the menus. No result is kept here, so each
 * call asks the registry manager again.
 */
#include "runtime/session/installed_tasks.h"

#include "common/files/folder_tree.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace runtime {

std::vector<TInstalledTaskRef> TRegistryInstalledTasks::Tasks() const {
  const units::TRpTaskRegMgr &installed = units::GetTaskRegMgr();
  std::vector<TInstalledTaskRef> tasks;
  for (int i = 0; i < installed.Count(); ++i) {
    const units::TTaskEntry &entry = installed.GetItem(i);
    tasks.push_back({common::ExtractFilePath(entry.FileName), entry.Caption});
  }
  return tasks;
}

bool TRegistryInstalledTasks::IsRegisteredTaskFolder(const std::string &folder) const {
  // The units:: qualifier is needed: without it the name would resolve to this method and recurse.
  return units::IsRegisteredTaskFolder(folder);
}

std::string TRegistryInstalledTasks::TaskFileOf(const std::string &guid,
                                                const std::string &majorVersion) const {
  const units::TRpTaskRegMgr &installed = units::GetTaskRegMgr();
  const int index = installed.IndexOf(guid, majorVersion);
  return index < 0 ? std::string() : installed.GetItem(index).FileName;
}

const TRegistryInstalledTasks &RegistryInstalledTasks() {
  // Created on first use and kept until the program ends, so callers may hold on to its address.
  static const TRegistryInstalledTasks tasks;
  return tasks;
}

std::vector<TInstalledTask> RegistryTaskEntries() {
  const units::TRpTaskRegMgr &installed = units::GetTaskRegMgr();
  std::vector<TInstalledTask> tasks;
  for (int i = 0; i < installed.Count(); ++i) {
    const units::TTaskEntry &entry = installed.GetItem(i);
    tasks.push_back({entry.Caption, entry.FileName, entry.Group});
  }
  return tasks;
}

} // namespace runtime
