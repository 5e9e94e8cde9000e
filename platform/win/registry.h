// TRegistry: the key-at-a-time view of the settings store that the system's
// code uses where the original used the registry class of its library.
// Open a key (relative to the open key, or from the root when the path
// starts with '\'), read and write its values, close it. Reading never
// creates anything; OpenKey creates only when asked.
#pragma once

#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"

#include <string>
#include <vector>

namespace win {

class ERegistryException : public rtl::Exception {
public:
  using rtl::Exception::Exception;
};

class TRegistry {
public:
  TRegistry() = default; // HKEY_CURRENT_USER
  explicit TRegistry(HKEY root) : root_(root) {}

  HKEY RootKey() const { return root_; }
  // Closes the open key, as changing the root always does.
  void SetRootKey(HKEY root);

  // True when the key exists (or was created with canCreate). On success it
  // becomes the open key.
  bool OpenKey(const std::string &key, bool canCreate);
  bool OpenKeyReadOnly(const std::string &key) { return OpenKey(key, false); }
  void CloseKey();
  // The open key's path from the root ("" when none is open).
  const std::string &CurrentPath() const { return path_; }

  // Relative to the open key unless the path starts with '\'.
  bool KeyExists(const std::string &key) const;
  // Deletes the key with all its subkeys.
  bool DeleteKey(const std::string &key);

  bool ValueExists(const std::string &name) const;
  std::optional<RegDataType> GetDataType(const std::string &name) const;
  bool DeleteValue(const std::string &name);
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;
  bool HasSubKeys() const { return !GetKeyNames().empty(); }

  // A missing value reads as ""; a value of another type raises
  // ERegistryException "Invalid data type for '<name>'".
  std::string ReadString(const std::string &name) const;
  // Integers (and booleans, kept as integers) must exist: a missing one
  // raises "Failed to get data for '<name>'".
  int ReadInteger(const std::string &name) const;
  bool ReadBool(const std::string &name) const { return ReadInteger(name) != 0; }
  // A missing value reads as no bytes.
  std::string ReadBinaryData(const std::string &name) const;

  // Writers raise "Failed to set data for '<name>'" when the open key is gone
  // or the settings cannot be written.
  void WriteString(const std::string &name, const std::string &value);
  void WriteInteger(const std::string &name, int value);
  void WriteBool(const std::string &name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteBinaryData(const std::string &name, const std::string &bytes);

private:
  std::string FullPath(const std::string &key) const;
  std::optional<RegValue> Read(const std::string &name, RegDataType type) const;
  void Write(const std::string &name, const RegValue &value);

  HKEY root_ = HKEY_CURRENT_USER;
  std::string path_;
};

} // namespace win
