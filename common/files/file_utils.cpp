/*
 * Walks, copies, moves, deletes and measures folder trees, and handles file attributes, dates and
 * temporary names on Linux behind GBK system paths. A lookup turns the system path into a native
 * one, POSIX calls work on that, and results are spelt as system paths again. The recursive walks
 * hand down one set of device and inode pairs, so a folder reached twice, for instance through a
 * symbolic link, is entered once. That set lives for a single call. Failures are mostly reported
 * as false, zero or an empty result; an empty folder path or an unusable temporary folder raises
 * rtl::Exception.
 */
#include "common/files/folder_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/text/text_pieces.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"

namespace common {

namespace {

// Where H and S live: Linux keeps no such flags of its own.
const char *const kFuAttrXattr = "user.corvane.attributes";

// The index must lie inside s, so the callers rule out an empty path before they pass size() - 1.
bool FuIsSeparatorAt(std::string_view s, std::size_t i) {
  return s[i] == '\\' && gbk::IsCharStart(s, i);
}

// Position of the last '\' or ':' that separates the name; npos when none.
std::size_t FuNameStart(std::string_view path) {
  const std::size_t slash = gbk::FindLast(path, '\\');
  const std::size_t colon = gbk::FindLast(path, ':');
  if (slash == std::string_view::npos)
    return colon;
  if (colon == std::string_view::npos)
    return slash;
  // With both present the later one wins: in "c:\a" the backslash at 2 beats the colon at 1.
  return std::max(slash, colon);
}

// One folder entry in both spellings: the GBK name serves masks and result paths, the native path
// goes to the POSIX calls.
struct FuEntry {
  std::string name;   // GBK
  std::string native; // full native path
  bool isDir = false;
};

// The entries of a native folder in the order fs::ListDir gives them.
std::optional<std::vector<FuEntry>> FuList(const std::string &nativeDir) {
  // A folder that cannot be listed gives nullopt, an empty one an empty vector. FuCopyTree relies
  // on the difference: the first is a failure, the second a finished copy.
  const auto entries = fs::ListDir(fs::FromNative(nativeDir));
  if (!entries)
    return std::nullopt;
  std::vector<FuEntry> out;
  out.reserve(entries->size());
  for (const auto &e : *entries)
    out.push_back({e.name, nativeDir + "/" + gbk::ToUtf8(e.name), e.isDirectory});
  return out;
}

using FuVisited = std::set<std::pair<dev_t, ino_t>>;

// True the first time a folder is entered in one walk.
bool FuFirstVisit(const std::string &native, FuVisited &visited) {
  // stat follows symbolic links, so a link and its target give the same pair and count as one
  // folder. A failed stat also returns false, and nothing is recorded for it.
  struct stat st;
  return stat(native.c_str(), &st) == 0 && visited.emplace(st.st_dev, st.st_ino).second;
}

bool FuIsNativeDir(const std::string &native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The trailing backslash goes first so that the separator is not doubled: "c:\" and "a" give
// "c:\a".
std::string FuJoin(std::string_view folder, std::string_view name) {
  return ExcludeTrailingBackslash(folder) + "\\" + std::string(name);
}

// Appends the folder's entries in listing order: sub folders when asked,
// each followed by its own entries when recursing; files the filter takes.
void FuWalk(const std::string &systemDir, const std::string &nativeDir, rtl::TStringList &list,
            const std::function<bool(const std::string &)> &takeFile, bool includeFolders,
            bool recurse, FuVisited &visited) {
  const auto entries = FuList(nativeDir);
  if (!entries)
    return;
  for (const FuEntry &e : *entries) {
    const std::string full = FuJoin(systemDir, e.name);
    if (e.isDir) {
      // The folder's path is listed even when it was visited before; only going down into it is
      // guarded.
      if (includeFolders)
        list.Add(full);
      // recurse is tested first, so a flat listing neither calls stat on sub folders nor marks
      // them.
      if (recurse && FuFirstVisit(e.native, visited))
        FuWalk(full, e.native, list, takeFile, includeFolders, recurse, visited);
    } else if (takeFile(e.name)) {
      list.Add(full);
    }
  }
}

void FuWalkFrom(std::string_view folder, rtl::TStringList &list,
                const std::function<bool(const std::string &)> &takeFile, bool includeFolders,
                bool recurse) {
  const auto native = fs::FindExisting(folder);
  if (!native)
    return;
  FuVisited visited;
  // The start folder is marked too, otherwise a link below it that points back would list its
  // content a second time.
  FuFirstVisit(*native, visited);
  FuWalk(ExcludeTrailingBackslash(folder), *native, list, takeFile, includeFolders, recurse,
         visited);
}

std::int64_t FuTreeSize(const std::string &native, FuVisited &visited) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0)
    return 0;
  // Only regular files count, by their length; devices, sockets and the folders' own entries add
  // nothing. Files are not entered in the visited set, so one with two hard links is counted under
  // each name.
  if (!S_ISDIR(st.st_mode))
    return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
  if (!visited.emplace(st.st_dev, st.st_ino).second)
    return 0;
  std::int64_t total = 0;
  if (const auto entries = FuList(native))
    for (const FuEntry &e : *entries)
      total += FuTreeSize(e.native, visited);
  return total;
}

// Copies the source folder's content into the target folder (made when
// missing). The target is marked visited first, so a target inside the
// source is never copied into itself.
bool FuCopyTree(const std::string &srcNative, const std::string &dstSystem, bool overwrite,
                FuVisited &visited) {
  // The order matters: the target must exist before its native path can be looked up, and only
  // then can it be marked visited ahead of listing the source.
  if (!fs::ForceDirectories(dstSystem))
    return false;
  const auto dstNative = fs::FindExisting(dstSystem);
  if (!dstNative)
    return false;
  FuFirstVisit(*dstNative, visited);
  const auto entries = FuList(srcNative);
  if (!entries)
    return false;
  bool ok = true;
  for (const FuEntry &e : *entries) {
    const std::string target = FuJoin(dstSystem, e.name);
    if (e.isDir) {
      // The recursive call stands left of && so that it still runs after an earlier failure: the
      // rest of the tree is copied, and the result stays false.
      if (FuFirstVisit(e.native, visited))
        ok = FuCopyTree(e.native, target, overwrite, visited) && ok;
    } else if (!fs::CopyFile(fs::FromNative(e.native), target, !overwrite)) {
      // With overwrite off, a failed copy is forgiven when the target file is already there. With
      // overwrite on, any failed copy makes the result false.
      ok = ok && !overwrite && fs::FileExists(target);
    }
  }
  return ok;
}

// True when `inner` is `outer` or lies below it (native paths).
bool FuIsInside(const std::string &inner, const std::string &outer) {
  std::error_code ec;
  // weakly_canonical resolves links and dots but accepts a tail that does not exist yet, which a
  // copy target often has.
  const auto a = std::filesystem::weakly_canonical(inner, ec);
  if (ec)
    return false;
  const auto b = std::filesystem::weakly_canonical(outer, ec);
  if (ec)
    return false;
  auto ai = a.begin();
  // Compares whole path elements, not characters: "/a/b/c" is inside "/a/b", while "/a/bc" is not,
  // because "bc" differs from "b".
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty())
      continue; // a trailing separator
    if (ai == a.end() || *ai != *bi)
      return false;
  }
  return true;
}

rtl::TDateTime FuLocalDateTime(std::time_t seconds, long nanoseconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local))
    return 0;
  // tm_gmtoff is the zone offset in force at that very moment, daylight saving included. For
  // second 0 in a zone eight hours ahead, shifted is 28800 and the result 25569 + 0.333.
  const double shifted = static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff) +
                         static_cast<double>(nanoseconds) / 1e9;
  return 25569.0 + shifted / 86400.0;
}

// The writer stores at most the two letters H and S, so 16 bytes are ample. A missing attribute
// makes getxattr return -1 and reads as no letters.
std::string FuReadAttrLetters(const std::string &native) {
  char buf[16];
  const ssize_t n = getxattr(native.c_str(), kFuAttrXattr, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

// --- Path pieces ---------------------------------------------------------------

std::string IncludeTrailingBackslash(std::string_view path) {
  if (!path.empty() && FuIsSeparatorAt(path, path.size() - 1))
    return std::string(path);
  return std::string(path) + "\\";
}

std::string ExcludeTrailingBackslash(std::string_view path) {
  if (!path.empty() && FuIsSeparatorAt(path, path.size() - 1))
    path.remove_suffix(1);
  return std::string(path);
}

std::string ExtractFilePath(std::string_view path) {
  const std::size_t at = FuNameStart(path);
  // The separator stays with the folder part, so this and ExtractFileName add up to the whole path
  // again.
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractFileName(std::string_view path) {
  const std::size_t at = FuNameStart(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string ExtractFileExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const std::size_t dot = gbk::FindLast(name, '.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  // The name is the tail of path, so the difference in length is its start. A dot before that
  // belongs to a folder and is left alone.
  const std::size_t nameStart = path.size() - ExtractFileName(path).size();
  const std::size_t dot = gbk::FindLast(path, '.');
  const std::size_t cut = (dot == std::string_view::npos || dot < nameStart) ? path.size() : dot;
  return std::string(path.substr(0, cut)) + std::string(ext);
}

// --- Listing and matching ---------------------------------------------------

void CollectDirEntries(std::string_view folder, rtl::TStringList &list, std::string_view mask,
                       bool includeFiles, bool includeFolders, bool recurse) {
  FuWalkFrom(
      folder, list,
      [&](const std::string &name) {
        // The filter is asked about files only. Folders are therefore listed by includeFolders
        // alone, whatever the mask says.
        return includeFiles && (mask.empty() || MatchFileMask(name, mask));
      },
      includeFolders, recurse);
}

// Looks at one level only, and here the mask applies to sub folders as well as files.
bool ListFolder(std::string_view folder, std::string_view mask, rtl::TStringList &list) {
  const auto entries = fs::ListDir(folder);
  if (!entries)
    return false;
  for (const auto &e : *entries)
    if (mask.empty() || MatchFileMask(e.name, mask))
      list.Add(FuJoin(folder, e.name));
  // Listed is not found: a folder with no match was still read.
  return true;
}

void FindFilesByExt(std::string_view folder, rtl::TStringList &list, std::string_view extensions,
                    bool recurse) {
  // The list is split at backslashes: ".txt\.bak" becomes ".TXT" and ".BAK". Each piece needs its
  // dot, since ExtractFileExt returns one. Empty pieces are dropped, so a trailing backslash does
  // not also take files without extension; an empty list takes every file.
  std::vector<std::string> exts;
  for (const std::string &piece : SplitToArray(extensions, "\\"))
    if (!piece.empty())
      exts.push_back(gbk::UpperCase(piece));
  FuWalkFrom(
      folder, list,
      [&](const std::string &name) {
        const std::string ext = gbk::UpperCase(ExtractFileExt(name));
        return exts.empty() || std::find(exts.begin(), exts.end(), ext) != exts.end();
      },
      false, recurse);
}

bool MatchFileMask(std::string_view fileName, std::string_view mask) {
  return MatchWildcard(gbk::UpperCase(mask), gbk::UpperCase(fileName));
}

// ext is given with its dot: "txt" matches nothing, and "" matches names without a dot.
bool HasFileExt(std::string_view fileName, std::string_view ext) {
  return gbk::SameText(ExtractFileExt(fileName), ext);
}

namespace {
bool FuIsRefusedNameChar(char c) {
  return std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
}
} // namespace

bool IsValidFileName(std::string_view name) {
  if (name.empty())
    return false;
  // Moves from character to character, so a second byte that happens to equal a refused sign is
  // passed over.
  for (std::size_t i = 0; i < name.size(); i += gbk::CharLen(name, i))
    if (gbk::CharLen(name, i) == 1 && FuIsRefusedNameChar(name[i]))
      return false;
  return true;
}

std::string RemoveInvalidFileNameChars(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t len = gbk::CharLen(name, i);
    if (len == 2 || !FuIsRefusedNameChar(name[i]))
      out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

// Stricter than the test in TypedPath: "c:name" and "\name" are not absolute here.
bool IsAbsolutePath(std::string_view path) {
  return path.find(":\\") != std::string_view::npos || path.find("\\\\") != std::string_view::npos;
}

namespace {
// '/' is never part of a double-byte character: each one separates names.
std::string FuWithBackslashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}
} // namespace

std::string TypedPath(std::string_view typed) {
  std::string path = FuWithBackslashes(rtl::Trim(typed));
  if (path.empty() || path.starts_with("\\\\"))
    return path;
  // A leading backslash or a colon in second place is enough, so a path without a drive, such as
  // "/tmp/x", is respelt too.
  const bool absolute = path.starts_with('\\') || (path.size() >= 2 && path[1] == ':');
  if (!absolute)
    return path;
  const bool folder = path.back() == '\\' && gbk::IsCharStart(path, path.size() - 1);
  const std::string spelt = fs::FromNative(fs::ToNative(path));
  return folder ? IncludeTrailingBackslash(spelt) : spelt;
}

// --- Creating, copying, deleting -------------------------------------------

bool ForceDirectoryPath(std::string_view path) {
  if (path.empty())
    throw rtl::Exception("Unable to create null directory");
  const std::string dir = ExcludeTrailingBackslash(FuWithBackslashes(path));
  // A drive cannot be made, only be there: "c:\" arrives here as "c:" after losing its backslash.
  if (dir.size() == 2 && dir[1] == ':')
    return DriveExists(dir);
  // Nothing is left to create when no name remains: "\" has become empty, and "c:\\" has become
  // "c:\", which is its own folder part. Such a path is only tested for existence.
  if (dir.empty() || ExtractFilePath(dir) == dir)
    return fs::DirectoryExists(dir.empty() ? std::string_view("\\") : std::string_view(dir));
  return fs::ForceDirectories(dir);
}

void CopyFolderTree(std::string_view source, std::string_view target, int overwrite) {
  const auto src = fs::FindExisting(source);
  // Without a source folder the target is still made, just empty.
  if (!src || !FuIsNativeDir(*src)) {
    ForceDirectoryPath(target);
    return;
  }
  FuVisited visited;
  // Marks the source itself, so a link inside it that leads back is not copied as a sub folder.
  FuFirstVisit(*src, visited);
  FuCopyTree(*src, ExcludeTrailingBackslash(target), overwrite == 1, visited);
}

void ShellCopyPath(std::string_view source, std::string_view target, bool move) {
  const auto src = fs::FindExisting(ExcludeTrailingBackslash(source));
  if (!src)
    return;
  std::string dest = ExcludeTrailingBackslash(target);
  if (dest.empty())
    return;
  // An existing folder as target means "put it in there": copying "c:\a\x" to an existing "c:\b"
  // goes to "c:\b\x". The name comes from the native path and so keeps its spelling on disk.
  if (fs::DirectoryExists(dest))
    dest = FuJoin(dest, gbk::FromUtf8(std::filesystem::path(*src).filename().string()));
  const std::string destNative = fs::ToNative(dest);
  // Must come before anything is created: a move that falls back on copying ends by deleting the
  // source tree, and would take a copy lying inside it along.
  if (FuIsNativeDir(*src) && FuIsInside(destNative, *src))
    return; // a folder cannot go into itself
  if (!FuIsNativeDir(*src)) {
    // Without this, moving a file onto itself could reach the copy and delete below and lose the
    // only file.
    if (FuIsInside(destNative, *src))
      return; // the same file
    fs::ForceDirectories(ExcludeTrailingBackslash(ExtractFilePath(dest)));
    // A rename is tried only when the target name is free. Otherwise, or when it fails, the copy
    // below takes over, and the source is deleted only after the copy succeeded.
    if (move && !fs::FileExists(dest) && fs::RenameFile(fs::FromNative(*src), dest))
      return;
    if (fs::CopyFile(fs::FromNative(*src), dest) && move)
      fs::DeleteFile(fs::FromNative(*src));
    return;
  }
  // An existing target skips the rename, and the source is merged into it by the copy below,
  // overwriting files of the same name.
  if (move && !fs::DirectoryExists(dest) && !fs::FileExists(dest)) {
    fs::ForceDirectories(ExcludeTrailingBackslash(ExtractFilePath(dest)));
    if (fs::RenameFile(fs::FromNative(*src), dest))
      return;
  }
  FuVisited visited;
  FuFirstVisit(*src, visited);
  // && keeps the order: the source tree goes only after FuCopyTree returned true.
  if (FuCopyTree(*src, dest, true, visited) && move)
    fs::DeleteTree(fs::FromNative(*src));
}

void ShellDeletePath(std::string_view path) {
  fs::DeleteTree(ExcludeTrailingBackslash(path));
}

void DeleteFolder(std::string_view path) {
  ShellDeletePath(path);
}

// Same deletion as ShellDeletePath, but the caller learns the outcome.
bool TryDeleteFolder(std::string_view path) {
  return fs::DeleteTree(ExcludeTrailingBackslash(path));
}

std::string BackupFile(std::string_view fileName, std::string_view backupName) {
  const std::string backup =
      backupName.empty() ? std::string(fileName) + "~.bak" : std::string(backupName);
  if (fs::FileExists(fileName))
    fs::CopyFile(fileName, backup); // replaces an older backup in one step
  // The name is returned even when there was no file to back up, so it does not prove that a
  // backup exists.
  return backup;
}

// --- Whole-file texts --------------------------------------------------------

std::string LoadFileText(std::string_view path) {
  // An unreadable file and an empty one look the same to the caller.
  return fs::ReadFile(path).value_or(std::string());
}

void SaveFileText(std::string_view text, std::string_view path) {
  fs::ReplaceFile(path, text);
}

void ReplaceFileText(std::string_view text, std::string_view path) {
  // The rename replaces the old file in one step; deleting it first would
  // only open a moment with no file at all.
  SaveFileText(text, path);
}

std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view def,
                         std::string_view iniFile) {
  rtl::TIniFile ini{std::string(iniFile)};
  const std::string value =
      ini.ReadString(std::string(section), std::string(key), std::string(def));
  // The cut comes after the default was filled in, so a long def is limited as well.
  return std::string(gbk::Cut(value, 2047));
}

// --- Paths, folders and temporary files --------------------------------------

bool IsDirectory(std::string_view path) {
  return fs::DirectoryExists(path);
}

// Compares spelling only and asks nothing of the disk: a link and its target, or a path with "..",
// count as different.
bool SamePath(std::string_view a, std::string_view b) {
  return gbk::SameText(ExcludeTrailingBackslash(a), ExcludeTrailingBackslash(b));
}

std::string ResolveRelativePath(std::string_view base, std::string_view path) {
  if (IsAbsolutePath(path))
    return std::string(path);
  std::string dir = ExcludeTrailingBackslash(base.empty() ? GetCurrentDir() : std::string(base));
  // From "c:\a\b", the path "..\..\x" takes dir to "c:\a", then to "c:", and gives "c:\x". Only
  // leading "..\" pieces are resolved; later ones stay in the text.
  while (path.starts_with("..\\")) {
    path.remove_prefix(3);
    const std::size_t at = gbk::FindLast(dir, '\\');
    if (at != std::string::npos)
      dir.resize(at);
  }
  if (path.starts_with('\\'))
    path.remove_prefix(1);
  return dir + "\\" + std::string(path);
}

std::string GetCurrentDir() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  // When the current folder cannot be read, the answer is "C:\".
  return IncludeTrailingBackslash(ec ? std::string("C:") : fs::FromNative(cwd.string()));
}

std::string GetWindowsDir() {
  return "c:\\windows\\"; // what the system answers when it has no such folder
}

std::string GetTempDir() {
  return IncludeTrailingBackslash(fs::PrivateTempDir());
}

namespace {
std::string FuCheckedTempDir(const std::string &dir) {
  if (!ForceDirectoryPath(dir) || !CanCreateInFolder(dir))
    throw rtl::Exception("不能创建临时文件!");
  return dir;
}
} // namespace

std::string GetAppTempDir() {
  return FuCheckedTempDir(GetTempDir() + "corvane\\");
}

std::string GetAppWorkTempDir() {
  // Going through GetAppTempDir makes and checks the parent first. Both results end in a
  // backslash, so a file name can be appended directly.
  return FuCheckedTempDir(GetAppTempDir() + "temp\\");
}

// The answer comes from trying, not from reading permission bits, and a missing folder is created
// on the way.
bool CanCreateInFolder(std::string_view folder) {
  try {
    if (!ForceDirectoryPath(folder))
      return false;
    const auto native = fs::FindExisting(ExcludeTrailingBackslash(folder));
    if (!native)
      return false;
    // mkdtemp writes the unique name over the six X in place, so the string must be a modifiable
    // local one.
    std::string probe = *native + "/testcancreate-XXXXXX";
    if (!mkdtemp(probe.data()))
      return false;
    return rmdir(probe.c_str()) == 0;
  } catch (const rtl::Exception &) {
    // ForceDirectoryPath raises on an empty path; here that simply means no.
    return false;
  }
}

std::string NewTempFileName(std::string_view ext) {
  // The unique name is taken with O_EXCL in the private folder; the empty
  // file is removed again because callers expect a name no file has yet.
  const std::string name = fs::MakeTempFile("", ext);
  fs::DeleteFile(name);
  return name;
}

// --- Drives, attributes, sizes and dates -----------------------------------

void ListDrives(rtl::TStringList &drives) {
  // Every drive letter maps to the one root file system.
  drives.Add("C:");
}

// Takes the form ListDrives uses, in any letter case: "c:" is found, "c" and "c:\" are not.
bool DriveExists(std::string_view drive) {
  rtl::TStringList drives;
  ListDrives(drives);
  for (const std::string &d : drives)
    if (gbk::SameText(d, drive))
      return true;
  return false;
}

// The letters are the complete new set, not an addition: "R" makes a file read-only and also
// clears H and S.
void SetFileAttributesText(std::string_view path, std::string_view letters) {
  const auto native = fs::FindExisting(ExcludeTrailingBackslash(path));
  if (!native)
    return;
  const std::string upper = gbk::UpperCase(letters);
  struct stat st;
  if (stat(native->c_str(), &st) != 0)
    return;
  // Read-only is a file's; a folder without write permission would refuse
  // new entries, which the flag never meant.
  if (!S_ISDIR(st.st_mode)) {
    // The mask drops the file type bits, which chmod does not take. Read-only turns 0644 into
    // 0444; lifting it gives write permission back to the owner alone, so 0666 ends as 0644 after
    // both steps.
    mode_t mode = st.st_mode & 07777;
    if (upper.find('R') != std::string::npos)
      mode &= ~static_cast<mode_t>(0222);
    else
      mode |= S_IWUSR;
    chmod(native->c_str(), mode);
  }
  std::string flags;
  for (char c : std::string_view("HS"))
    if (upper.find(c) != std::string::npos)
      flags.push_back(c);
  // No letters means removing the attribute, which FuReadAttrLetters then reads as an empty text.
  if (flags.empty())
    removexattr(native->c_str(), kFuAttrXattr);
  else
    setxattr(native->c_str(), kFuAttrXattr, flags.data(), flags.size(), 0);
}

std::string FileAttributesText(std::string_view path) {
  const auto native = fs::FindExisting(ExcludeTrailingBackslash(path));
  struct stat st;
  if (!native || stat(native->c_str(), &st) != 0)
    return {};
  const std::string flags = FuReadAttrLetters(*native);
  const std::string name = std::filesystem::path(*native).filename().string();
  std::string out;
  // A leading dot hides a file by Linux custom, so such a name reports H even if the letter was
  // never set.
  if (flags.find('H') != std::string::npos || name.starts_with('.'))
    out += 'H';
  // Folders never report R, in line with SetFileAttributesText, which leaves their mode alone.
  if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    out += 'R';
  if (flags.find('S') != std::string::npos)
    out += 'S';
  return out;
}

std::int64_t GetPathSize(std::string_view path) {
  const auto native = fs::FindExisting(ExcludeTrailingBackslash(path));
  if (!native)
    return 0;
  FuVisited visited;
  return FuTreeSize(*native, visited);
}

std::int64_t FolderSize(std::string_view folder) {
  return GetPathSize(folder);
}

bool IsSymbolicLink(std::string_view path) {
  struct stat st {};
  // lstat must see the link itself, and a path ending in a separator would make the system follow
  // it; hence the trailing backslash is dropped.
  const std::string native = fs::ToNative(ExcludeTrailingBackslash(path));
  return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

double DiskFreeBytes(std::string_view root) {
  const auto native = fs::FindExisting(root.empty() ? std::string_view("\\") : root);
  struct statvfs vfs;
  if (!native || statvfs(native->c_str(), &vfs) != 0)
    return 0;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. An empty root means
  // the root folder, and a failed query gives 0.
  return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
}

std::string SizeText(std::int64_t bytes) {
  constexpr double kGiB = 1073741824.0;
  constexpr double kMiB = 1048576.0;
  const auto value = static_cast<double>(bytes);
  // The larger unit is tested first. 1572864 bytes miss the GB limit and give 1.5, shown as
  // "1.50MB"; below 1048576 the fixed text is returned.
  if (value >= kGiB)
    return rtl::FloatToFixedText(value / kGiB, 2) + "GB";
  if (value >= kMiB)
    return rtl::FloatToFixedText(value / kMiB, 2) + "MB";
  return "小于1M";
}

rtl::TDateTime FileDateOf(std::string_view path) {
  const auto native = fs::FindExisting(path);
  struct stat st;
  if (!native || stat(native->c_str(), &st) != 0)
    return 0;
  return FuLocalDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

namespace {

std::optional<struct statx_timestamp> FuCreationStamp(std::string_view path) {
  const auto native = fs::FindExisting(path);
  if (!native)
    return std::nullopt;
  struct statx sx;
  if (statx(AT_FDCWD, native->c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
    return std::nullopt;
  // Not every file system records a creation time. The kernel sets STATX_BTIME in stx_mask only
  // when it filled the field; otherwise the modification time stands in.
  return (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
}

} // namespace

rtl::TDateTime FileCreationTime(std::string_view path) {
  const auto stamp = FuCreationStamp(path);
  return stamp ? FuLocalDateTime(stamp->tv_sec, stamp->tv_nsec) : 0;
}

// Whole seconds since the Unix epoch, independent of the time zone, whereas FileCreationTime gives
// local time with fractions.
std::int64_t FileCreationSeconds(std::string_view path) {
  const auto stamp = FuCreationStamp(path);
  return stamp ? static_cast<std::int64_t>(stamp->tv_sec) : 0;
}

} // namespace common
