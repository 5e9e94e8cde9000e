// Files and folders as the desktop gives them: listings, unique folder
// names, silent deletes, printing a text, pictures beside a folder, the
// desktop folder, and strings of the settings store. They keep no state;
// what reaches the desktop goes through the common library's system
// helpers and the platform layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/system/program_runs.h"
#include "common/system/registry_values.h"
#include "common/system/system_info.h"
#include "common/text/text_routines.h"
#include "platform/rtl/number_text.h"

namespace rtl {
class TStringList;
}

namespace taskmodel {

// (folder with a trailing backslash, entry name) -> whether to list it.
using TDirFilter = std::function<bool(const std::string &folder, const std::string &name)>;
// Adds every entry of the folder the filter takes (folder + name with
// fullPath, else the name); with recurse, every sub folder is listed the
// same way whatever the filter said of it. A folder reached twice through
// links is listed once.
void ListDirectoryFiles(std::string_view folder, rtl::TStringList &list, bool fullPath,
                        const TDirFilter &filter, bool recurse);
// The folder (with a trailing backslash) when it does not exist, else the
// first of folder + prefix + "1", + "2", ... that does not.
std::string UniqueFolderName(std::string_view folder, std::string_view prefix);
// Deletes a file or a folder tree for good, asking nothing.
void DeletePathSilently(std::string_view path);
void DeleteFolderSilently(std::string_view folder);

// Prints the lines through the desktop's print command ("lp"): they go to a
// new file in the private temporary folder, which is removed once the
// printing system has taken it. Nothing for no lines; false when the file
// could not be handed over.
bool PrintLinesAsText(const rtl::TStringList &lines);
bool ShellPrintFile(std::string_view path);

// Folder + name + the first picture extension ("".jpg", ".jpeg", ".gif",
// ".bmp", ".emf") of an existing file; empty when none. The ExeDir form
// looks beside the program.
std::string ImagePathInFolder(std::string_view folder, std::string_view name);
std::string ImagePathInExeDir(std::string_view name);
// The user's desktop folder, without a trailing backslash.
inline std::string DesktopFolderPath() {
  return common::system::GetDesktopDirNoSlash();
}

// --- Registry (the settings store) ---------------------------------------------

// Creates the key when missing and writes the string; failures are silent.
inline void WriteRegString(win::HKEY root, std::string_view key, std::string_view name,
                           std::string_view value) {
  common::system::SetRegString(root, key, name, value);
}
// Creates the key when missing; empty when the value is missing.
inline std::string ReadRegString(win::HKEY root, std::string_view key, std::string_view name) {
  return common::system::QueryRegString(root, key, name, "");
}

} // namespace taskmodel
