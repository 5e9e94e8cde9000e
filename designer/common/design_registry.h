// The values the design program publishes in the settings store under
// HKEY_LOCAL_MACHINE for outside tools: its program path ("ExeName",
// "ExePath"), its running copy ("ExeHandle", the process id, which stands
// for the main window's handle) and the work folder at close ("Taskdir").
// A key that cannot be written is skipped without a message.
#pragma once

#include <string>
#include <string_view>

namespace designer::common {

inline constexpr const char *ExeNameKey = "Software\\Corvane\\Quillmark\\Lomvex\\ExeFileName2004\\";
inline constexpr const char *QuillmarkKey = "Software\\Corvane\\Quillmark\\";

// Product 0 the design program, 1 the runtime, 2 the communication program.
std::string ProductKey(int product);

void WriteExeNameKey(std::string_view programPath);
std::string ReadExeNameKey();
void WriteExePathKey(int product, std::string_view programPath);
void WriteExeHandleKey(int product, long long handle);
void WriteTaskdirKey(std::string_view folder);

} // namespace designer::common

namespace designer::common {

// The registry key of the design program's task list: system.cfg's
// "TaskList.Dsn.RegPath" when it is not empty and holds a "\", else
// "SOFTWARE\Corvane\Quillmark\TaskLists".
inline constexpr const char *DefaultTaskListKey = "SOFTWARE\\Corvane\\Quillmark\\TaskLists";
void SetTaskListRegistryKey(std::string_view key);
const std::string &TaskListRegistryKey();

} // namespace designer::common
