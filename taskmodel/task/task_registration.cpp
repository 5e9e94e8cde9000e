/*
 * Moves a task's registration and its own unit between TRegisterInfo and files in two forms: the
 * ini form (task.ini section and user info file) and a key=value text form. LoadFromFiles and
 * SaveToFiles drive the ini form, and the ...Text methods drive the other. Loading through
 * LoadFromFiles also writes, since ids that were empty are made up and stored at once. The own
 * unit lives in a file apart from the registration, and a missing own unit file leaves the members
 * as they were.
 */
#include "taskmodel/task/task_registration.h"

#include "common/files/file_paths.h"
#include "common/files/file_texts.h"
#include "common/text/name_value_text.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/key_value_text.h"

#include <cstdio>
#include <random>

namespace taskmodel {

namespace {

// Indexed by register type: type 0 is written as "9" and type 1 as "0". The text "0" therefore
// does not mean type 0.
constexpr const char *kRegTypeTexts[] = {"9", "0"};

std::string JoinedList(const rtl::TStringList &list) {
  return JoinStrings(list, ",");
}

// The key=value form's lines: CR LF and "=".
std::string KeyLineValue(std::string_view text, std::string_view name) {
  std::string value;
  common::GetTextValueSeps(text, name, value, "");
  return value;
}

void SetKeyLine(std::string &text, std::string_view name, std::string_view value) {
  common::SetTextValueSeps(text, name, value, "");
}

// The flag tells a missing file from an empty one, as both give empty text. Callers return early
// on a missing file and so keep their present values.
std::string FileTextIfAny(const std::string &fileName, bool &exists) {
  exists = fs::FileExists(fileName);
  return exists ? common::LoadFileText(fileName) : std::string();
}

} // namespace

// A type other than 1 is written as "9", so type 5 would come back from RegisterTypeOfText as 0.
std::string RegisterTypeText(std::uint8_t registerType) {
  return kRegTypeTexts[registerType == 1 ? 1 : 0];
}

// Just the exact text "0" gives type 1; an empty or unknown text gives 0.
std::uint8_t RegisterTypeOfText(std::string_view text) {
  return text == kRegTypeTexts[1] ? 1 : 0;
}

// Formats 128 random bits in the braced 8-4-4-4-12 layout, 38 characters that fit the buffer with
// their closing zero. No version or variant bits are set. Each thread seeds its own generator, so
// calls need no lock.
std::string NewGuidText() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  const std::uint64_t high = rng(), low = rng();
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text;
}

void ReadUserInfoFile(const std::string &fileName, TUserInfo &info) {
  if (!fs::FileExists(fileName))
    return;
  rtl::TStringList lines;
  lines.LoadFromFile(fileName);
  info.UpId = lines.Values("UpId");
  info.UserId = lines.Values("UserId");
  info.UserName = lines.Values("UserName");
  info.TYSHXYDM = lines.Values("TYSHXYDM");
  info.NSRSBH = lines.Values("NSRSBH");
}

// The present lines are loaded first and the six keys set among them, so that other lines in the
// file survive the rewrite.
void WriteUserInfoFile(const std::string &fileName, const std::string &upId,
                       const std::string &userId, const std::string &userName,
                       const std::string &tyshxydm, const std::string &nsrsbh, bool sameBBH) {
  rtl::TStringList lines;
  if (fs::FileExists(fileName))
    lines.LoadFromFile(fileName);
  lines.SetValues("UpId", upId);
  lines.SetValues("UserId", userId);
  lines.SetValues("UserName", userName);
  lines.SetValues(OwnUnitFileSameUnitKey, sameBBH ? "true" : "false");
  lines.SetValues("TYSHXYDM", tyshxydm);
  lines.SetValues("NSRSBH", nsrsbh);
  lines.SaveToFile(fileName);
}

// The default stands in for a missing file and for a missing or empty value. Otherwise the match
// is exact: "True" or "1" reads as false, even when the default is true.
bool ReadBoolValue(const std::string &fileName, std::string_view name, bool defaultValue) {
  if (!fs::FileExists(fileName))
    return defaultValue;
  rtl::TStringList lines;
  lines.LoadFromFile(fileName);
  const std::string value = lines.Values(name);
  return value.empty() ? defaultValue : value == "true";
}

void TRegisterInfo::LoadRegistration(const std::string &taskIniPath) {
  rtl::TIniFile ini(taskIniPath);
  ini.KeepFirstReading();
  const std::string section = RegistrationSection;
  Guid = rtl::Trim(ini.ReadString(section, "Guid", ""));
  MainVersion = rtl::Trim(ini.ReadString(section, "MainVersion", ""));
  SecondVersion = rtl::Trim(ini.ReadString(section, "SecondVersion", ""));
  // The lists are emptied before the split so that a second load does not start from the entries
  // of the first.
  CompatibleGuidList.Clear();
  common::SplitTextToList(ini.ReadString(section, "CompatibleGuidList", ""), ",",
                          CompatibleGuidList);
  RegisterType = static_cast<std::uint8_t>(ini.ReadInteger(section, "RegisterType", 0));
  UserList.Clear();
  common::SplitTextToList(ini.ReadString(section, "userlist", ""), ",", UserList);
  IsInherited = ini.ReadBool(section, "IsInherited", false);
  // Empty data is allowed unless the file says otherwise, while IsInherited defaults to false.
  AllowEmptyData = ini.ReadBool(section, "AllowEmptyData", true);
  BaseUserCondition.zzexp = ini.ReadString(section, "BaseUserCondition", "");
}

void TRegisterInfo::SaveRegistration(const std::string &taskIniPath) const {
  // The folder is made before the ini file is opened for writing; a bare file name has no folder
  // part and skips this.
  const std::string folder = common::ExtractFilePath(taskIniPath);
  if (!folder.empty() && !fs::DirectoryExists(folder))
    fs::ForceDirectories(folder);
  rtl::TIniFile ini(taskIniPath);
  const std::string section = RegistrationSection;
  ini.WriteString(section, "Guid", Guid);
  ini.WriteString(section, "MainVersion", MainVersion);
  ini.WriteString(section, "SecondVersion", SecondVersion);
  // Lists are stored as one comma-joined value and split at commas on load, so an entry that holds
  // a comma would come back as two.
  ini.WriteString(section, "CompatibleGuidList", JoinedList(CompatibleGuidList));
  ini.WriteInteger(section, "RegisterType", RegisterType);
  ini.WriteString(section, "userlist", JoinedList(UserList));
  ini.WriteBool(section, "IsInherited", IsInherited);
  ini.WriteBool(section, "PassWordNeeded", PassWordNeeded);
  ini.WriteBool(section, "AllowEmptyData", AllowEmptyData);
  ini.WriteString(section, "BaseUserCondition", BaseUserCondition.zzexp);
}

void TRegisterInfo::LoadOwnUnit(const std::string &userInfoPath) {
  if (!fs::FileExists(userInfoPath))
    return;
  TUserInfo info;
  ReadUserInfoFile(userInfoPath, info);
  UpId = info.UpId;
  UserId = info.UserId;
  UserName = info.UserName;
  TYSHXYDM = info.TYSHXYDM;
  NSRSBH = info.NSRSBH;
}

void TRegisterInfo::SaveOwnUnit(const std::string &userInfoPath) const {
  // The same-unit flag is no member of this class. It is read from the file before the rewrite and
  // handed back, so saving the own unit does not reset it; without a file it becomes false.
  const bool sameBBH = ReadBoolValue(userInfoPath, OwnUnitFileSameUnitKey, false);
  WriteUserInfoFile(userInfoPath, UpId, UserId, UserName, TYSHXYDM, NSRSBH, sameBBH);
}

// The order matters: ids are filled after the load, so stored ones are kept, and before the save,
// so new ones reach the file and the next load finds the same ids. The save runs even when nothing
// was filled, so the ini path must be writable.
void TRegisterInfo::LoadFromFiles(const std::string &taskIniPath, const std::string &userInfoPath) {
  LoadRegistration(taskIniPath);
  FillMissingIds();
  SaveRegistration(taskIniPath);
  LoadOwnUnit(userInfoPath);
}

void TRegisterInfo::SaveToFiles(const std::string &taskIniPath,
                                const std::string &userInfoPath) const {
  SaveRegistration(taskIniPath);
  // An empty path means that just the registration is saved.
  if (!userInfoPath.empty())
    SaveOwnUnit(userInfoPath);
}

// Fills just the empty ids, each with a GUID of its own, and returns whether there were any.
bool TRegisterInfo::FillMissingIds() {
  bool filled = false;
  for (std::string *id : {&Guid, &MainVersion, &SecondVersion})
    if (id->empty()) {
      *id = NewGuidText();
      filled = true;
    }
  return filled;
}

void TRegisterInfo::ClearOwnUnit() {
  UpId.clear();
  UserId.clear();
  UserName.clear();
  TYSHXYDM.clear();
}

void TRegisterInfo::LoadRegistrationText(const std::string &fileName) {
  bool exists = false;
  const std::string text = FileTextIfAny(fileName, exists);
  if (!exists)
    return;
  Guid = KeyLineValue(text, "guid");
  MainVersion = KeyLineValue(text, "majorVersion");
  SecondVersion = KeyLineValue(text, "minorVersion");
  RegisterType = RegisterTypeOfText(KeyLineValue(text, "registerType"));
  RegUser = KeyLineValue(text, "regUser");
  PassWordNeeded = rtl::SameText(KeyLineValue(text, "passWordNeeded"), "true");
  // The condition is a key=value text of its own, held as one value of the outer text, so it is
  // taken out first and then searched for its two keys.
  const std::string nested = KeyLineValue(text, "BaseUserCondition");
  BaseUserCondition.zzexp = KeyLineValue(nested, "zzexp");
  BaseUserCondition.hzexp = common::UnescapeText(KeyLineValue(nested, "hzexp"));
}

void TRegisterInfo::SaveRegistrationText(const std::string &fileName) const {
  std::string nested;
  SetKeyLine(nested, "zzexp", BaseUserCondition.zzexp);
  // hzexp is escaped here and unescaped in LoadRegistrationText, while zzexp is stored as it is. A
  // change to one side needs the same change on the other.
  SetKeyLine(nested, "hzexp", common::EscapeText(BaseUserCondition.hzexp));
  std::string text;
  SetKeyLine(text, "guid", Guid);
  SetKeyLine(text, "majorVersion", MainVersion);
  SetKeyLine(text, "minorVersion", SecondVersion);
  SetKeyLine(text, "registerType", RegisterTypeName());
  SetKeyLine(text, "regUser", RegUser);
  SetKeyLine(text, "passWordNeeded", PassWordNeeded ? "true" : "false");
  SetKeyLine(text, "BaseUserCondition", nested);
  common::ReplaceFileText(text, fileName);
}

void TRegisterInfo::LoadOwnUnitText(const std::string &fileName) {
  bool exists = false;
  const std::string text = FileTextIfAny(fileName, exists);
  if (!exists)
    return;
  UpId = KeyLineValue(text, "upId");
  UserId = KeyLineValue(text, "userId");
  UserName = KeyLineValue(text, "userName");
  TYSHXYDM.clear();
}

// Builds the text from nothing, so unlike SaveOwnUnit it keeps no other lines of an existing file.
void TRegisterInfo::SaveOwnUnitText(const std::string &fileName) const {
  std::string text;
  SetKeyLine(text, "upId", UpId);
  SetKeyLine(text, "userId", UserId);
  SetKeyLine(text, "userName", UserName);
  SetKeyLine(text, "TYSHXYDM", TYSHXYDM);
  SetKeyLine(text, "NSRSBH", NSRSBH);
  common::ReplaceFileText(text, fileName);
}

} // namespace taskmodel
