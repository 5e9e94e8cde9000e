#include "units/task_registration_files.h"

#include "share/api/task.h"

namespace units {

bool CompleteRegistration(shareapi::TTask &task) {
  shareapi::TRegisterInfo &reg = task.RegInfo;
  if (!reg.FillMissingIds())
    return false;
  reg.PassWordNeeded = task.IsPasswordNeeded();
  reg.SaveRegistration(task.TaskIniPath());
  return true;
}

void SaveTaskRegistration(shareapi::TTask &task) {
  shareapi::TRegisterInfo &reg = task.RegInfo;
  reg.PassWordNeeded = task.IsPasswordNeeded();
  reg.SaveToFiles(task.TaskIniPath(), task.MainUserInfoPath());
  reg.SaveOwnUnit(task.UserInfoPath(task.DataSetName));
}

} // namespace units
