/*
 * Thin routines over the common library and the platform layer, each working from its arguments
 * alone. Reading another task's header raises an exception when the file is missing, while
 * messaging reports a missing answer as empty text. Printing runs from lines to a temporary file
 * to the print command, and the search for running copies sends one request to each channel in
 * turn.
 */
#include "taskmodel/desktop/desktop_files.h"

#include "common/files/folder_tree.h"
#include "common/text/name_value_text.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "platform/win/local_channel.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task_files/task_prj.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

std::string StripControlChars(std::string_view text, bool keepBlanks) {
  if (keepBlanks)
    return common::RemoveControlChars(text);
  std::string out;
  out.reserve(text.size());
  // Without the cast, the bytes of double-byte characters could be negative and would be dropped
  // as if they were control characters. "A", tab, blank, "B" becomes "AB".
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ')
      out += c;
  return out;
}

std::string StripOuterChars(std::string_view text) {
  // The size test also keeps size() - 2 from wrapping round on texts of 0 or 1 byte. Bytes are
  // cut, not characters, so both outer characters must be single-byte: "[ab]" gives "ab".
  return text.size() < 3 ? std::string() : std::string(text.substr(1, text.size() - 2));
}

bool IsIdentStart(std::string_view text) {
  if (text.empty())
    return false;
  const char c = gbk::AsciiUpper(text[0]);
  return c == '_' || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

bool IsDataTypeLetter(char c) {
  return std::string_view("CDEILMN").find(c) != std::string_view::npos && c != '\0';
}

std::string BaseNameUpper(std::string_view path) {
  const std::string name = common::ExtractFileName(path);
  // Four bytes go whatever they are, so the extension has to be a dot and three letters: "a.jpeg"
  // would give "A.". Names of up to four bytes give an empty text.
  return gbk::UpperCase(name.substr(0, name.size() < 4 ? 0 : name.size() - 4));
}

void SplitTaskId(std::string_view id, std::string &guid, std::string &mainVersion,
                 std::string &secondVersion) {
  auto part = [id](std::size_t i) {
    // The parts start at bytes 0, 38 and 76. A start at or past the end gives an empty part, where
    // substr could throw, and a short id shortens its last part: 80 bytes split into 38, 38 and 4.
    const std::size_t from = i * TaskIdPartLength;
    return from < id.size() ? std::string(id.substr(from, TaskIdPartLength)) : std::string();
  };
  guid = part(0);
  mainVersion = part(1);
  secondVersion = part(2);
}

std::string MakeTaskId(std::string_view guid, std::string_view mainVersion,
                       std::string_view secondVersion) {
  // Nothing is padded or checked, so SplitTaskId recovers the parts only if the first two are
  // exactly 38 bytes long.
  return std::string(guid) + std::string(mainVersion) + std::string(secondVersion);
}

std::string TaskFilePath(std::string_view folder) {
  return common::IncludeTrailingBackslash(folder) + TaskFileName;
}

int TaskPeriodKindOfFile(std::string_view taskFile) {
  // Only the parameters are read: the file names of this program's task
  // stay as they are, and nothing of the other task is opened.
  const std::optional<std::string> bytes = fs::ReadFile(taskFile);
  if (!bytes)
    throw rtl::EFOpenError("找不到任务文件:" + std::string(taskFile) +
                           ",可能任务已被移走或者网络未连通!");
  rtl::TMemoryStream stream;
  stream.Write(bytes->data(), static_cast<std::int64_t>(bytes->size()));
  // Writing leaves the position at the end of the stream, and the header has to be read from the
  // start.
  stream.Seek(0, rtl::soBeginning);
  TTaskHeader header;
  ReadTaskHeader(stream, header, nullptr);
  return header.BbqKind;
}

void ListDirectoryFiles(std::string_view folder, rtl::TStringList &list, bool fullPath,
                        const TDirFilter &filter, bool recurse) {
  // Every entry, each folder followed by what it holds; the common walk
  // already refuses to enter a folder twice.
  rtl::TStringList entries;
  common::CollectDirEntries(folder, entries, "", true, true, recurse);
  for (const std::string &full : entries) {
    const std::string dir = common::ExtractFilePath(full);
    const std::string name = common::ExtractFileName(full);
    // The filter runs after the walk has finished, so refusing a folder drops that one entry and
    // not those below it. An empty filter takes everything.
    if (filter && !filter(dir, name))
      continue;
    list.Add(fullPath ? full : name);
  }
}

std::string UniqueFolderName(std::string_view folder, std::string_view prefix) {
  const std::string base = common::IncludeTrailingBackslash(folder);
  if (!fs::DirectoryExists(base))
    return base;
  // Nothing is created here, so a caller that wants several names must create each folder before
  // asking again. With "D:\T\N1" present, folder "D:\T" and prefix "N" give "D:\T\N2", without a
  // trailing backslash.
  for (long long i = 1;; ++i) {
    std::string candidate = base + std::string(prefix) + std::to_string(i);
    if (!fs::DirectoryExists(candidate))
      return candidate;
  }
}

void DeletePathSilently(std::string_view path) {
  common::ShellDeletePath(path);
}

void DeleteFolderSilently(std::string_view folder) {
  DeletePathSilently(common::StripTrailingChar(folder, '\\'));
}

bool PrintLinesAsText(const rtl::TStringList &lines) {
  if (lines.Count() == 0)
    return false;
  // A fresh file of our own in the private folder: nobody can put a file or
  // link of theirs under the name first.
  const std::string file = fs::MakeTempFile("print", ".Txt");
  // Stays false when writing the file raises, and control still reaches the delete below, so a
  // failed write leaves no temporary file behind.
  bool printed = false;
  try {
    fs::ReplaceFile(file, lines.Text());
    printed = ShellPrintFile(file);
  } catch (const rtl::Exception &) {
  }
  fs::DeleteFile(file);
  return printed;
}

// The "--" ends the options of lp, so a path starting with a dash is still taken as a file. Only
// exit code 0 counts as handed over.
bool ShellPrintFile(std::string_view path) {
  if (!fs::FileExists(path))
    return false;
  // The print system copies the file when it takes the job, so the file
  // may go once the command has ended.
  return common::system::RunProgram("lp", {"--", fs::ToNative(path)}) == 0;
}

std::string ImagePathInFolder(std::string_view folder, std::string_view name) {
  const std::string base = common::IncludeTrailingBackslash(folder) + std::string(name);
  // The name comes without its extension, and when several pictures match, the one whose extension
  // stands earlier in PictureFileExts wins.
  for (const char *ext : PictureFileExts)
    if (fs::FileExists(base + ext))
      return base + ext;
  return std::string();
}

std::string ImagePathInExeDir(std::string_view name) {
  return ImagePathInFolder(common::system::GetProgramDir(), name);
}

std::string InstanceRequest(std::string_view command, std::string_view param) {
  std::string text;
  SetKeyValue(text, "cmd", command);
  SetKeyValue(text, "param", param);
  return text;
}

std::string SendCopyDataText(const std::string &copy, std::string_view text) {
  // An empty answer and no answer look the same to the caller.
  return win::SendLocalText(copy, text, CopyAnswerTimeout).value_or(std::string());
}

void FindRunningCopies(std::vector<std::string> &copies, std::string_view kind) {
  copies.clear();
  const std::string who = InstanceRequest("who", "");
  // Channels are asked one after another, so silent ones add up: three of them can hold the caller
  // for about 6 seconds. A missing answer never equals the program word.
  for (const std::string &name : win::ListLocalChannels(kind))
    if (win::SendLocalText(name, who, CopyAnswerTimeout) == RuntimeProgramWord)
      copies.push_back(name);
}

} // namespace taskmodel
