#include "common/files/file_texts.h"

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/ini_file.h"

namespace common {

std::string BackupFile(std::string_view fileName, std::string_view backupName) {
  const std::string backup =
      backupName.empty() ? std::string(fileName) + "~.bak" : std::string(backupName);
  if (fs::FileExists(fileName))
    fs::CopyFile(fileName, backup); // replaces an older backup in one step
  return backup;
}

std::string LoadFileText(std::string_view path) {
  return fs::ReadFile(path).value_or(std::string());
}

void SaveFileText(std::string_view text, std::string_view path) {
  fs::ReplaceFile(path, text);
}

void ReplaceFileText(std::string_view text, std::string_view path) {
  // The rename replaces the old file in one step; deleting it first would
  // only open a moment with no file at all.
  SaveFileText(text, path);
}

std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view def,
                         std::string_view iniFile) {
  rtl::TIniFile ini{std::string(iniFile)};
  const std::string value =
      ini.ReadString(std::string(section), std::string(key), std::string(def));
  return std::string(gbk::Cut(value, 2047));
}

} // namespace common
