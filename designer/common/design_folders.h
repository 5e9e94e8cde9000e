// Folders and files of the design program: where it is installed, its
// template and model folders, the auto-save setting in "sysytem.ini", the
// default work folder, the runtime program beside it, and the walks that
// copy and delete task folders. Paths are system paths (GBK, '\' between
// names, see platform/fs/path.h); a folder text always ends in "\". The
// program's own folder is read-only, so what the designer writes for itself
// ("sysytem.ini", the fallback work folder) lives in the user's folders.
// The only state kept is the auto-save index read at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace designer::common {

// File names and extensions of a task.
inline constexpr const char *TaskFileName = "Task.Prj";
inline constexpr const char *TaskFolderExt = ".QRP";
inline constexpr const char *SheetFileExt = ".RPF";

// The value "installpath" under HKEY_LOCAL_MACHINE "Software\Corvane\Quillmark\"
// when it names an existing folder, else the program's folder.
std::string InstallDir();
// InstallDir() + "template\" (and its "xxb\"), "Model\", "Template\txttemplate\",
// each created when missing.
std::string TemplateDir();
// The user's own sheet templates (the installed library is read-only):
// "template\" (and its "xxb\") in the user's settings folder, created.
std::string UserTemplateDir();
std::string ModelDir();
std::string TxtTemplateDir();

// "sysytem.ini" in the user's settings folder.
std::string SystemIniPath();
// The auto-save interval index, 0 (off) to 7.
int AutoSaveTimeType();
// Reads the index from section "system" of SystemIniPath(); a missing or
// damaged file, or a value outside 0 to 7, reads as 0.
void LoadAutoSaveSetting();
// Keeps the index and writes it to SystemIniPath(); raises rtl::Exception
// when the file cannot be written.
void SaveAutoSaveSetting(int index);
// Minutes of each index (index 0 is off and its entry never used).
inline constexpr int AutoSaveMinutes[8] = {-1, 1, 3, 5, 8, 10, 30, 60};
// The timer interval of an index in milliseconds, 0 for off.
int AutoSaveIntervalMs(int index);

// The runtime program "Ostrel" beside the design program.
std::string RuntimeProgramPath();
// system.cfg's "Taskdir" when that folder exists, else "任务目录" in the
// user's data folder, created when missing.
std::string DefaultTaskFolder();

// Names up to their first "." of the folder's entries whose extension (from
// the last ".") equals ext ignoring case; names starting with "." are left
// out. In listing order.
std::vector<std::string> ListFileNamesByExt(std::string_view folder, std::string_view ext);
// folder + name + ext when no such file exists, else the first free of
// name + "1", "2", ...
std::string UniqueFileName(std::string_view folder, std::string_view name, std::string_view ext);
// A share path with fewer than five "\" (after one is appended), or a text
// shorter than four characters.
bool IsRootPath(std::string_view path);
// Removes a folder with all it holds; links inside are removed, never
// followed. False for an empty path, a path that is no folder, or a folder
// that holds the current directory (compared by whole names).
bool DeleteFolderTree(std::string_view path);
// When the current directory lies in the folder, leaves it for the root
// first; then DeleteFolderTree.
bool DeleteFolderSafe(std::string_view path);
// Copies a folder tree; false at the first failure. Mode 1 (a task copied
// as a template) copies nothing inside a "_LOG" folder, and ".CDX", ".DBF"
// and ".FPT" files only inside a "_RESOURCE" folder. Linked folders are not
// entered.
bool CopyFolderTree(std::string_view source, std::string_view target, int mode);
// The size of an existing file, else 0.
std::int64_t FileSizeOf(std::string_view path);
// The folder part of the path equals the folder, letter case ignored.
bool IsInFolder(std::string_view path, std::string_view folder);
// The file name without its last four characters, in upper case.
std::string SheetCodeOfFile(std::string_view path);
// Copies the file to path + suffix, overwriting.
bool CopyFileWithSuffix(std::string_view path, std::string_view suffix);
// The computer's host name, whole.
std::string ComputerName();

} // namespace designer::common
