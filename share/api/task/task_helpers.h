// Small routines the task model, the sheets and the main window share: text
// pieces, task ids and paths, folder listings, silent deletes, printing a
// text through the desktop, the registry (settings store), and finding the
// other running copies of the runtime. They keep no state; those that reach
// the desktop go through the common library's system helpers and the
// platform layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/program_runs.h"
#include "common/text/text_pieces.h"
#include "platform/rtl/number_text.h"

namespace rtl {
class TStringList;
}

namespace taskmodel {

// --- Texts -------------------------------------------------------------------

// The text before the first separator, removed with the separator from
// `text`; without the separator the whole text, and `text` becomes empty.
inline std::string TakeToken(std::string &text, std::string_view separator) {
  return common::CutFirstToken(text, separator);
}
// The part before / after the first separator; empty when it is absent.
inline std::string TextBeforeSep(std::string_view text, std::string_view separator) {
  return common::TextBeforeFirst(text, separator);
}
inline std::string TextAfterSep(std::string_view text, std::string_view separator) {
  return common::TextAfterFirst(text, separator);
}
inline int StrToIntOr(std::string_view text, int def) {
  return rtl::StrToIntDef(text, def);
}
// Keeps the bytes above 32, and blanks when asked.
std::string StripControlChars(std::string_view text, bool keepBlanks);
inline std::string RemoveBlanks(std::string_view text) {
  return StripControlChars(text, false);
}
// Without its first and last byte; empty for texts shorter than 3.
std::string StripOuterChars(std::string_view text);
// The first character is "_", an ASCII letter or a double-byte character.
bool IsIdentStart(std::string_view text);
// One of the stored field types C, D, E, I, L, M, N.
bool IsDataTypeLetter(char c);
// The file name of the path without its last four characters, upper-cased
// ("D:\T\abc.rpf" -> "ABC").
std::string BaseNameUpper(std::string_view path);

// A task id: the registration's GUID, main version and second version, 38
// characters each.
constexpr std::size_t TaskIdPartLength = 38;
void SplitTaskId(std::string_view id, std::string &guid, std::string &mainVersion,
                 std::string &secondVersion);
std::string MakeTaskId(std::string_view guid, std::string_view mainVersion,
                       std::string_view secondVersion);

// --- Files and folders --------------------------------------------------------

// The folder with a trailing backslash and the task file name.
std::string TaskFilePath(std::string_view folder);

// The period kind of another task, read from its task file; raises the
// task file's messages when it cannot be read, and the opening's "找不到任务
// 文件:" message when there is none.
int TaskPeriodKindOfFile(std::string_view taskFile);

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

// --- Other running copies -----------------------------------------------------

// The runtime's channel kind, and the program word it answers to "who".
inline constexpr const char *RuntimeChannelKind = "ostrel";
inline constexpr const char *RuntimeProgramWord = "ostrel";
// Milliseconds a copy has to answer before it is passed over.
constexpr int CopyAnswerTimeout = 2000;

// The instance protocol's request text: cmd and param as a key=value text.
std::string InstanceRequest(std::string_view command, std::string_view param);
// Sends a protocol text to another copy and returns its answer; empty when
// it does not answer in time.
std::string SendCopyDataText(const std::string &copy, std::string_view text);
// The channels of the other running copies of that kind that answer "who"
// with "ostrel"; a channel that answers anything else, or nothing in time,
// is passed over.
void FindRunningCopies(std::vector<std::string> &copies,
                       std::string_view kind = RuntimeChannelKind);

} // namespace taskmodel
