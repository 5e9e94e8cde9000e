// The registration record a task carries and its files: task.ini, section
// "任务注册信息" (the task's identity and registration settings, INI lines,
// booleans "1"/"0"), and the own unit in a data set's Userinfo.ini (CR LF
// name=value lines, names matched without regard to case, other lines
// kept). A third form, one key=value text per file, is the plain record's
// (LoadRegistrationText and friends).
//
// The login user, password and password flag live in the task's protected
// option text; task.ini only carries a copy of the flag (PassWordNeeded,
// set by the caller before saving). Opening a task only reads these files:
// the runtime fills a missing identity and writes it back
// (LoadFromFiles), the registration editor saves the rest. Every file is
// replaced whole (temporary file, then rename).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

inline constexpr const char *RegistrationSection = "任务注册信息";

inline constexpr const char *OwnUnitFileSameUnitKey = "SameBBH";

// The five own-unit texts of an own-unit file.
struct TUserInfo {
  std::string UpId, UserId, UserName, TYSHXYDM, NSRSBH;
};

// The register-type text of the key=value form: "9" for 0 (summary unit),
// "0" for 1 (base unit); reading maps any other text to 0.
std::string RegisterTypeText(std::uint8_t registerType);
std::uint8_t RegisterTypeOfText(std::string_view text);

// A new GUID text in registry form ("{" 8-4-4-4-12 upper-case hex "}").
std::string NewGuidText();

// When the file exists, the five keys (missing ones empty); else `info`
// stays as it was.
void ReadUserInfoFile(const std::string &fileName, TUserInfo &info);
// Sets "UpId", "UserId", "UserName", "SameBBH" ("true"/"false"),
// "TYSHXYDM" and "NSRSBH" in this order in the file's lines (an empty
// value deletes its line, a new key goes last) and saves the file.
void WriteUserInfoFile(const std::string &fileName, const std::string &upId,
                       const std::string &userId, const std::string &userName,
                       const std::string &tyshxydm, const std::string &nsrsbh, bool sameBBH);
// A key of a name=value file: true for exactly "true", false for another
// value; the default when the file, the key or its value is missing.
bool ReadBoolValue(const std::string &fileName, std::string_view name, bool defaultValue);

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
  // The key=value form's user; the copy of the password flag task.ini
  // carries.
  std::string RegUser;
  bool PassWordNeeded = false;

  // Reads the section of task.ini; a missing file or key gives the
  // default. The own unit and the password flag are not touched.
  void LoadRegistration(const std::string &taskIniPath);
  // Writes the section's keys in their order (the folder is made when
  // missing); other sections and keys stay.
  void SaveRegistration(const std::string &taskIniPath) const;
  // Reads the own unit when the file exists; else keeps it.
  void LoadOwnUnit(const std::string &userInfoPath);
  // Writes the own unit, keeping the file's same-unit flag (a file without
  // one gains "false").
  void SaveOwnUnit(const std::string &userInfoPath) const;

  // LoadRegistration, FillMissingIds, SaveRegistration, LoadOwnUnit.
  void LoadFromFiles(const std::string &taskIniPath, const std::string &userInfoPath);
  // SaveRegistration, then SaveOwnUnit unless the own-unit path is empty.
  void SaveToFiles(const std::string &taskIniPath, const std::string &userInfoPath) const;
  // Gives each empty identity text a new GUID of its own; true when one
  // was empty.
  bool FillMissingIds();
  // Empties the own unit but its taxpayer number.
  void ClearOwnUnit();
  std::string RegisterTypeName() const { return RegisterTypeText(RegisterType); }

  // The key=value form: "guid", "majorVersion", "minorVersion",
  // "registerType", "regUser", "passWordNeeded", "BaseUserCondition" (a
  // nested text of zzexp and the escaped hzexp), CR LF between lines.
  // Loading a missing file changes nothing; lists, IsInherited and
  // AllowEmptyData are not part of it.
  void LoadRegistrationText(const std::string &fileName);
  void SaveRegistrationText(const std::string &fileName) const;
  // "upId", "userId", "userName" (TYSHXYDM emptied, NSRSBH kept) / all five.
  void LoadOwnUnitText(const std::string &fileName);
  void SaveOwnUnitText(const std::string &fileName) const;
};

} // namespace taskmodel
