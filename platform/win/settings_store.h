// The settings store that stands in for the Windows registry.
//
// Two roots: HKEY_LOCAL_MACHINE (installation scope) and HKEY_CURRENT_USER
// (per-user scope), each one text file in the settings folder
// ($XDG_CONFIG_HOME/corvane, or ~/.config/corvane, or the folder set with
// SetSettingsFolder): "machine.reg" and "user.reg". The file form is that of
// a REGEDIT4 export, in GBK:
//
//   REGEDIT4
//
//   [Software\Corvane\Quillmark]
//   @="default value"
//   "ExeName"="C:\\prog\\Ostrel"
//   "Count"=dword:0000000a
//   "Blob"=hex:01,ff
//
// Strings escape '\', '"', CR, LF and other control bytes byte by byte, so
// any GBK text (a second byte can be '\') comes back as it was written. Every
// key has its own header line, empty keys included.
//
// Invariants: key and value names compare without regard to ASCII case and
// keep the case they were made with; a key's parents always exist; subkeys
// list in name order, values in the order they were made. Readers never
// create the folder, the file or anything else. Every change takes an
// exclusive lock (a ".lock" file beside the data file), reads the file
// afresh, changes it and writes it to a temporary file that is renamed over
// the old one, so two programs writing at once lose nothing and a crash
// leaves the old file. Reads come from a copy cached per process that is
// dropped whenever the file on disk is another one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

enum HKEY { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The native folder the settings files live in; empty restores the default.
void SetSettingsFolder(std::string nativeFolder);
std::string SettingsFolder();

enum class RegDataType { String, Integer, Binary };

struct RegValue {
  RegDataType type = RegDataType::String;
  std::string data;         // String, Binary
  std::uint32_t number = 0; // Integer
};

// Key paths are GBK with '\' between names; leading, trailing and doubled
// backslashes are ignored. The empty path is the root itself.
namespace store {

// The path in its plain form: names joined by single backslashes.
std::string NormalizeKeyPath(std::string_view path);

bool KeyExists(HKEY root, std::string_view path);
std::optional<RegValue> ReadValue(HKEY root, std::string_view path, std::string_view name);
// Names of the direct subkeys / of the values; empty when the key is missing.
std::vector<std::string> SubKeyNames(HKEY root, std::string_view path);
std::vector<std::string> ValueNames(HKEY root, std::string_view path);

// Creates the key and its missing parents. False when a name is not
// allowed (empty names are skipped; control bytes or a cut double-byte
// character are refused) or the file cannot be written.
bool CreateKey(HKEY root, std::string_view path);
// Writes a value into an existing key; false when the key does not exist or
// the file cannot be written.
bool WriteValue(HKEY root, std::string_view path, std::string_view name, const RegValue &value);
// False when the value or key was not there or the file cannot be written.
bool DeleteValue(HKEY root, std::string_view path, std::string_view name);
// Deletes a key with all its subkeys; the root itself cannot be deleted.
bool DeleteKey(HKEY root, std::string_view path);

} // namespace store

// A direct subkey with its values, for lists kept one entry per subkey.
struct RegSubKey {
  std::string Name;
  std::vector<std::pair<std::string, RegValue>> Values;
};

namespace store {

// The key's direct subkeys with their values, from one reading of the
// file; empty when the key is missing.
std::vector<RegSubKey> ReadSubKeys(HKEY root, std::string_view path);
// One change of a whole list: under the lock, reads the key's direct
// subkeys afresh, lets `change` edit them and makes the result the key's
// subkeys and their values, in one write (the key is made when missing). A
// subkey kept by name keeps its own subkeys. False when `change` answers
// false, a name cannot be stored or the file cannot be written: then
// nothing changed.
bool RewriteSubKeys(HKEY root, std::string_view path,
                    const std::function<bool(std::vector<RegSubKey> &)> &change);

} // namespace store

} // namespace win
