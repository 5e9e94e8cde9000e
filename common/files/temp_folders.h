// Temporary folders and file names. Temporary files live in the user's
// private temporary folder under unique names; nothing is probed or
// created under a fixed name in a shared folder.
#pragma once

#include <string>
#include <string_view>

namespace common {

// The user's private temporary folder, with a trailing backslash.
std::string GetTempDir();
// GetTempDir + "corvane\" / + "corvane\temp\", created and checked; raises
// "不能创建临时文件!" when that fails.
std::string GetAppTempDir();
std::string GetAppWorkTempDir();
// Whether entries can be made in the folder (created when missing); probed
// with a uniquely named entry that is removed again.
bool CanCreateInFolder(std::string_view folder);
// A full path with the extension that no file has yet, unique in the
// private temporary folder.
std::string NewTempFileName(std::string_view ext);

} // namespace common
