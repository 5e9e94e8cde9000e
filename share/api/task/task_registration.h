// The registration record a task carries (task.ini, section "任务注册信息",
// and the own unit in a data set's Userinfo.ini), as far as the task reads
// it when it is opened. The login user, password and password flag are
// kept in the task's protected option text, not here.
//
// Opening only reads these files: writing the registration back (with
// missing identities filled in) belongs to the registration editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"
#include "share/api/model/model_stream.h"

namespace shareapi {

inline constexpr const char *RegistrationSection = "任务注册信息";

struct TRegisterInfo {
  // Own unit.
  std::string UpId, UserId, UserName, TYSHXYDM, NSRSBH;
  // Identity of the task definition.
  std::string Guid, MainVersion, SecondVersion;
  std::uint8_t RegisterType = 0; // 0 summary unit ("9"), 1 base unit ("0")
  bool IsInherited = false;
  rtl::TStringList UserList;
  rtl::TStringList CompatibleGuidList;
  bool AllowEmptyData = true;
  TExp BaseUserCondition;

  // Reads the section of task.ini; a missing file or key gives the
  // default. The own unit is not touched.
  void LoadRegistration(const std::string &taskIniPath);
  // Reads the own unit when the file exists; else keeps it.
  void LoadOwnUnit(const std::string &userInfoPath);
};

} // namespace shareapi
