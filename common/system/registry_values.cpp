/*
 * Reads and writes string values in the settings store by root, key and value name. Both queries
 * pass what they read through one helper, which falls back to the caller's default. Writing, the
 * plain query and listing create the key first, so even a read can leave a new key behind.
 */
#include "common/system/registry_values.h"

namespace common::system {

namespace {

std::string StringValueOf(const std::optional<win::RegValue> &value, std::string_view def) {
  if (!value || value->type != win::RegDataType::String)
    return std::string(def);
  const std::size_t zero = value->data.find('\0');
  return zero == std::string::npos ? value->data : value->data.substr(0, zero);
}

} // namespace

void SetRegString(win::HKEY root, std::string_view key, std::string_view name,
                  std::string_view value) {
  if (!win::store::CreateKey(root, key))
    return;
  win::RegValue v;
  v.type = win::RegDataType::String;
  v.data = std::string(value);
  win::store::WriteValue(root, key, name, v);
}

std::string QueryRegString(win::HKEY root, std::string_view key, std::string_view name,
                           std::string_view def) {
  if (!win::store::CreateKey(root, key))
    return std::string(def);
  return StringValueOf(win::store::ReadValue(root, key, name), def);
}

// The access argument is ignored. The default comes before the name here, the reverse of
// QueryRegString; both are string views, so swapped arguments still compile.
std::string QueryRegStringEx(win::HKEY root, unsigned, std::string_view key, std::string_view def,
                             std::string_view name) {
  return StringValueOf(win::store::ReadValue(root, key, name), def);
}

std::vector<std::string> ListRegSubKeys(win::HKEY root, std::string_view key) {
  if (!win::store::CreateKey(root, key))
    return {};
  return win::store::SubKeyNames(root, key);
}

bool DeleteRegKey(win::HKEY root, std::string_view key) {
  return win::store::DeleteKey(root, key);
}

} // namespace common::system
