/*
 * Loads and updates the key and value file of a task folder; setting a key loads first, so an
 * unreadable file is replaced by one that holds just the new key.
 */
#include "taskmodel/task/task_use_info.h"

#include <exception>

#include "common/text/string_map.h"
#include "platform/fs/files.h"

namespace taskmodel {

void LoadTaskUseInfo(const std::string &path, common::TStringMap &map) {
  if (!fs::FileExists(path))
    return;
  try {
    map.LoadFromFile(path);
  } catch (const std::exception &) {
    map.Clear(); // unreadable: counts as empty
  }
}

void SetTaskUseInfoValue(const std::string &folder, std::string_view key, std::string_view value) {
  const std::string path = folder + TaskUseInfoFileName;
  common::TStringMap info;
  LoadTaskUseInfo(path, info);
  info.SetValue(std::string(key), std::string(value));
  info.SaveToFile(path);
}

} // namespace taskmodel
