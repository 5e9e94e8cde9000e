#include "platform/win/registry.h"

namespace win {

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_ = root;
}

std::string TRegistry::FullPath(const std::string &key) const {
  if (!key.empty() && key[0] == '\\')
    return store::NormalizeKeyPath(key);
  return store::NormalizeKeyPath(path_ + "\\" + key);
}

bool TRegistry::OpenKey(const std::string &key, bool canCreate) {
  const std::string full = FullPath(key);
  const bool ok = canCreate ? store::CreateKey(root_, full) : store::KeyExists(root_, full);
  if (ok)
    path_ = full;
  return ok;
}

void TRegistry::CloseKey() {
  path_.clear();
}

bool TRegistry::KeyExists(const std::string &key) const {
  return store::KeyExists(root_, FullPath(key));
}

bool TRegistry::DeleteKey(const std::string &key) {
  return store::DeleteKey(root_, FullPath(key));
}

bool TRegistry::ValueExists(const std::string &name) const {
  return store::ReadValue(root_, path_, name).has_value();
}

std::optional<RegDataType> TRegistry::GetDataType(const std::string &name) const {
  const auto value = store::ReadValue(root_, path_, name);
  if (!value)
    return std::nullopt;
  return value->type;
}

bool TRegistry::DeleteValue(const std::string &name) {
  return store::DeleteValue(root_, path_, name);
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  return store::SubKeyNames(root_, path_);
}

std::vector<std::string> TRegistry::GetValueNames() const {
  return store::ValueNames(root_, path_);
}

std::optional<RegValue> TRegistry::Read(const std::string &name, RegDataType type) const {
  auto value = store::ReadValue(root_, path_, name);
  if (value && value->type != type)
    throw ERegistryException("Invalid data type for '" + name + "'");
  return value;
}

std::string TRegistry::ReadString(const std::string &name) const {
  const auto value = Read(name, RegDataType::String);
  return value ? value->data : std::string();
}

int TRegistry::ReadInteger(const std::string &name) const {
  const auto value = Read(name, RegDataType::Integer);
  if (!value)
    throw ERegistryException("Failed to get data for '" + name + "'");
  return static_cast<int>(value->number);
}

std::string TRegistry::ReadBinaryData(const std::string &name) const {
  const auto value = Read(name, RegDataType::Binary);
  return value ? value->data : std::string();
}

void TRegistry::Write(const std::string &name, const RegValue &value) {
  if (!store::WriteValue(root_, path_, name, value))
    throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string &name, const std::string &value) {
  Write(name, RegValue{RegDataType::String, value, 0});
}

void TRegistry::WriteInteger(const std::string &name, int value) {
  Write(name, RegValue{RegDataType::Integer, {}, static_cast<std::uint32_t>(value)});
}

void TRegistry::WriteBinaryData(const std::string &name, const std::string &bytes) {
  Write(name, RegValue{RegDataType::Binary, bytes, 0});
}

} // namespace win
