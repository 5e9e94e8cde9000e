// A task folder's "taskuseinf.ini": name=value lines of what the task's use
// has noted (the survey introduction read, ...), read and written here for
// every program.
#pragma once

#include <string>
#include <string_view>

namespace common {
class TStringMap;
}

namespace taskmodel {

inline constexpr const char *TaskUseInfoFileName = "taskuseinf.ini";

// Reads the file into the map; a missing or unreadable file leaves it empty.
void LoadTaskUseInfo(const std::string &path, common::TStringMap &map);
// Sets one key in the folder's file (the folder ends in "\"), its other
// lines kept; a failed write raises.
void SetTaskUseInfoValue(const std::string &folder, std::string_view key, std::string_view value);

} // namespace taskmodel
