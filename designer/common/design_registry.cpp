/*
 * Writes and reads the values that the program publishes in the settings store, and holds the key
 * of the task list. The write functions look at no result, so a caller does not learn whether a
 * value was stored. The task list key is kept only in memory and starts as the default.
 */
#include "designer/common/design_registry.h"

#include "common/system/registry_values.h"

namespace designer::common {

std::string ProductKey(int product) {
  switch (product) {
  case 1:
    return "\\Software\\Corvane\\TabrixRun";
  case 2:
    return "\\Software\\Corvane\\TabrixComm";
  // Any number other than 1 or 2 gets the design program's key.
  default:
    return "\\Software\\Corvane\\TabrixDsn";
  }
}

void WriteExeNameKey(std::string_view programPath) {
  ::common::system::SetRegString(win::HKEY_LOCAL_MACHINE, ExeNameKey, "ExeName", programPath);
}

std::string ReadExeNameKey() {
  return ::common::system::QueryRegString(win::HKEY_LOCAL_MACHINE, ExeNameKey, "ExeName", "");
}

void WriteExePathKey(int product, std::string_view programPath) {
  ::common::system::SetRegString(win::HKEY_LOCAL_MACHINE, ProductKey(product), "ExePath",
                                 programPath);
}

void WriteExeHandleKey(int product, long long handle) {
  ::common::system::SetRegString(win::HKEY_LOCAL_MACHINE, ProductKey(product), "ExeHandle",
                                 std::to_string(handle));
}

void WriteTaskdirKey(std::string_view folder) {
  ::common::system::SetRegString(win::HKEY_LOCAL_MACHINE, QuillmarkKey, "Taskdir", folder);
}

} // namespace designer::common

namespace designer::common {

namespace {

std::string &TaskListKey() {
  static std::string key = DefaultTaskListKey;
  return key;
}

} // namespace

// An empty text or one without "\" leaves the present key in place; it does not bring back the
// default.
void SetTaskListRegistryKey(std::string_view key) {
  if (!key.empty() && key.find('\\') != std::string_view::npos)
    TaskListKey() = std::string(key);
}

// The reference is to the stored key itself, so a later SetTaskListRegistryKey changes what its
// holder sees.
const std::string &TaskListRegistryKey() {
  return TaskListKey();
}

} // namespace designer::common
