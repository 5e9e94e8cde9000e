// Registry values over this platform's settings store, which stands in for
// the registry. Nothing here keeps state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/settings_store.h"

namespace common::system {

// Access rights of QueryRegStringEx.
constexpr unsigned KEY_READ = 0x20019;
constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

// Creates the key (and its parents) when missing and writes a string value;
// failures are silent.
void SetRegString(win::HKEY root, std::string_view key, std::string_view name,
                  std::string_view value);
// Creates the key when missing and reads a string value, up to its first
// zero byte; the default when the value is missing or not a string. An empty
// name reads the key's default value.
std::string QueryRegString(win::HKEY root, std::string_view key, std::string_view name,
                           std::string_view def);
inline std::string QueryRegStringAt(win::HKEY root, std::string_view key, std::string_view name,
                                    std::string_view def) {
  return QueryRegString(root, key, name, def);
}
// The same with the caller's access rights: the key is opened, never made.
std::string QueryRegStringEx(win::HKEY root, unsigned access, std::string_view key,
                             std::string_view def, std::string_view name);
// Names of the direct sub keys; the key is created when missing.
std::vector<std::string> ListRegSubKeys(win::HKEY root, std::string_view key);
bool DeleteRegKey(win::HKEY root, std::string_view key);

} // namespace common::system
