// Task ids and the task file of a folder, and another task's period kind
// read from its task file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace taskmodel {

// A task id: the registration's GUID, main version and second version, 38
// characters each.
constexpr std::size_t TaskIdPartLength = 38;
void SplitTaskId(std::string_view id, std::string &guid, std::string &mainVersion,
                 std::string &secondVersion);
std::string MakeTaskId(std::string_view guid, std::string_view mainVersion,
                       std::string_view secondVersion);

// The folder with a trailing backslash and the task file name.
std::string TaskFilePath(std::string_view folder);

// The period kind of another task, read from its task file; raises the
// task file's messages when it cannot be read, and the opening's "找不到任务
// 文件:" message when there is none.
int TaskPeriodKindOfFile(std::string_view taskFile);

} // namespace taskmodel
