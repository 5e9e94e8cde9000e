/*
 * Takes the password flag from the task just before a registration record is written, so the file
 * matches the task's present state; a completion that filled no id returns before the flag or file
 * is touched.
 */
#include "units/registry/task_registration_files.h"

#include "taskmodel/task/task.h"

namespace units {

bool CompleteRegistration(taskmodel::TTask &task) {
  taskmodel::TRegisterInfo &reg = task.RegInfo;
  if (!reg.FillMissingIds())
    return false;
  reg.PassWordNeeded = task.IsPasswordNeeded();
  reg.SaveRegistration(task.Paths().TaskIniPath());
  return true;
}

void SaveTaskRegistration(taskmodel::TTask &task) {
  taskmodel::TRegisterInfo &reg = task.RegInfo;
  reg.PassWordNeeded = task.IsPasswordNeeded();
  reg.SaveToFiles(task.Paths().TaskIniPath(), task.Paths().MainUserInfoPath());
  reg.SaveOwnUnit(task.Paths().UserInfoPath(task.DataSetName));
}

} // namespace units
