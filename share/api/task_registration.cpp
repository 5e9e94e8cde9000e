/*
 * Fills a task's registration data from two files: LoadRegistration reads one section of the
 * task's ini file, and LoadOwnUnit takes the unit's identity from a separate name=value file.
 */
#include "share/api/task_registration.h"

#include "common/text/text_helpers.h"
#include "platform/fs/files.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/text_utils.h"

namespace shareapi {

void TRegisterInfo::LoadRegistration(const std::string &taskIniPath) {
  rtl::TIniFile ini(taskIniPath);
  ini.KeepFirstReading();
  const std::string section = RegistrationSection;
  Guid = rtl::Trim(ini.ReadString(section, "Guid", ""));
  MainVersion = rtl::Trim(ini.ReadString(section, "MainVersion", ""));
  SecondVersion = rtl::Trim(ini.ReadString(section, "SecondVersion", ""));
  // Both lists are emptied before splitting, so a repeated load does not keep entries of the
  // previous one.
  CompatibleGuidList.Clear();
  SplitTextToList(ini.ReadString(section, "CompatibleGuidList", ""), ",", CompatibleGuidList);
  RegisterType = static_cast<std::uint8_t>(ini.ReadInteger(section, "RegisterType", 0));
  UserList.Clear();
  SplitTextToList(ini.ReadString(section, "userlist", ""), ",", UserList);
  IsInherited = ini.ReadBool(section, "IsInherited", false);
  AllowEmptyData = ini.ReadBool(section, "AllowEmptyData", true);
  BaseUserCondition.zzexp = ini.ReadString(section, "BaseUserCondition", "");
}

// A missing file leaves the five fields as they are; an existing one overwrites all of them.
void TRegisterInfo::LoadOwnUnit(const std::string &userInfoPath) {
  if (!fs::FileExists(userInfoPath))
    return;
  rtl::TStringList lines;
  lines.LoadFromFile(userInfoPath);
  UpId = lines.Values("UpId");
  UserId = lines.Values("UserId");
  UserName = lines.Values("UserName");
  TYSHXYDM = lines.Values("TYSHXYDM");
  NSRSBH = lines.Values("NSRSBH");
}

} // namespace shareapi
