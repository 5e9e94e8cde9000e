// Whole-file texts: reading, replacing (temporary file, then rename),
// backups and single INI values.
//
// Paths are system paths (GBK, '\' between names, any letter case; see
// platform/fs/path.h); a folder may be given with or without a trailing
// backslash unless said otherwise. Nothing here keeps state.
#pragma once

#include <string>
#include <string_view>

namespace common {

// When the file exists, copies it to the backup name (default: the file
// name + "~.bak"); returns the backup name.
std::string BackupFile(std::string_view fileName, std::string_view backupName = {});

// The whole file; empty when it cannot be read.
std::string LoadFileText(std::string_view path);
inline std::string ReadFileText(std::string_view path) {
  return LoadFileText(path);
}
// Replaces the file with the text (temporary file, then rename). Raises
// "can not create file :" + path.
void SaveFileText(std::string_view text, std::string_view path);
void ReplaceFileText(std::string_view text, std::string_view path);
// An INI value, at most 2,047 bytes (the profile buffer keeps its zero byte).
std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view def,
                         std::string_view iniFile);

} // namespace common
