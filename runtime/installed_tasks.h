// The installed tasks of the program's registry (units/task_registry.h) as
// the instance protocol and the main window's task menus ask for them. The
// registry is read when asked, so a task another program installed meanwhile
// is seen.
#pragma once

#include <string>
#include <vector>

#include "runtime/session/instance_protocol.h"
#include "runtime/window/main_frame.h"

namespace runtime {

class TRegistryInstalledTasks : public IInstalledTasks {
public:
  std::vector<TInstalledTaskRef> Tasks() const override;
  bool IsRegisteredTaskFolder(const std::string &folder) const override;
  std::string TaskFileOf(const std::string &guid, const std::string &majorVersion) const override;
};
const TRegistryInstalledTasks &RegistryInstalledTasks();

// Every installed task with its caption, file and group, in list order.
std::vector<TInstalledTask> RegistryTaskEntries();

} // namespace runtime
