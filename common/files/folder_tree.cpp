/*
 * Lists, copies, moves, deletes and measures folder trees. A path is carried in two forms: the
 * system path in GBK, which goes into results and targets, and the native path, which is used to
 * open and stat what is on disk. The public functions resolve the starting path once with
 * fs::FindExisting, and the recursive helpers then build child native paths from the names listed.
 * Each walk, copy or measurement owns one FuVisited set, passed by reference through the
 * recursion. The starting folder has to be in that set before its sub folders are entered.
 */
#include "common/files/folder_tree.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "common/files/file_info.h"
#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"

namespace common {

namespace {

// One listed entry in both forms: `name` is matched against masks and joined to system paths,
// `native` is handed to stat and to the next listing.
struct FuEntry {
  std::string name;   // GBK
  std::string native; // full native path
  bool isDir = false;
};

// The entries of a native folder in the order fs::ListDir gives them.
std::optional<std::vector<FuEntry>> FuList(const std::string &nativeDir) {
  const auto entries = fs::ListDir(fs::FromNative(nativeDir));
  // A folder that cannot be listed gives nullopt, which callers can tell from an empty folder.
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
  // stat follows links, so a link and the folder it points to share one device and inode pair and
  // count as the same folder. When stat fails the answer is false, and callers do not enter the
  // folder.
  struct stat st;
  return stat(native.c_str(), &st) == 0 && visited.emplace(st.st_dev, st.st_ino).second;
}

bool FuIsNativeDir(const std::string &native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Strips the folder's trailing backslash first, so "D:\data\" and "D:\data" both give
// "D:\data\a.txt" for "a.txt".
std::string FuJoin(std::string_view folder, std::string_view name) {
  return ExcludeTrailingBackslash(folder) + "\\" + std::string(name);
}

// Appends the folder's entries in listing order: sub folders when asked,
// each followed by its own entries when recursing; files the filter takes.
void FuWalk(const std::string &systemDir, const std::string &nativeDir, rtl::TStringList &list,
            const std::function<bool(const std::string &)> &takeFile, bool includeFolders,
            bool recurse, FuVisited &visited) {
  const auto entries = FuList(nativeDir);
  // An unreadable sub folder adds nothing and does not stop the walk of its siblings.
  if (!entries)
    return;
  for (const FuEntry &e : *entries) {
    const std::string full = FuJoin(systemDir, e.name);
    if (e.isDir) {
      if (includeFolders)
        list.Add(full);
      // Only the descent depends on the visited set: a second link to the same folder is still
      // listed by name above, but its content appears once.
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
  // Marks the start itself, or a link back to it would list its whole content a second time.
  FuFirstVisit(*native, visited);
  // Results begin with the folder as the caller spelled it, not as it was found on disk.
  FuWalk(ExcludeTrailingBackslash(folder), *native, list, takeFile, includeFolders, recurse,
         visited);
}

// Needs no marking by the caller, since every folder, the first included, enters itself in the
// set. Files are not tracked, so one reached under two names is counted twice.
std::int64_t FuTreeSize(const std::string &native, FuVisited &visited) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0)
    return 0;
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
  if (!fs::ForceDirectories(dstSystem))
    return false;
  const auto dstNative = fs::FindExisting(dstSystem);
  if (!dstNative)
    return false;
  FuFirstVisit(*dstNative, visited);
  // Listed after the target was made, so a target inside the source shows up here; the visited
  // check below skips it.
  const auto entries = FuList(srcNative);
  if (!entries)
    return false;
  bool ok = true;
  for (const FuEntry &e : *entries) {
    const std::string target = FuJoin(dstSystem, e.name);
    if (e.isDir) {
      // The recursive call stands left of `&& ok` so that it still runs after an earlier failure:
      // one bad file does not stop the rest from being copied.
      if (FuFirstVisit(e.native, visited))
        ok = FuCopyTree(e.native, target, overwrite, visited) && ok;
    } else if (!fs::CopyFile(fs::FromNative(e.native), target, !overwrite)) {
      // Without overwrite, a failed copy is accepted when the target file exists, since keeping it
      // is what was asked. With overwrite, any failed copy makes the result false.
      ok = ok && !overwrite && fs::FileExists(target);
    }
  }
  return ok;
}

// True when `inner` is `outer` or lies below it (native paths).
bool FuIsInside(const std::string &inner, const std::string &outer) {
  std::error_code ec;
  // weakly_canonical resolves links and accepts a tail that does not exist yet, as with a copy
  // target still to be made.
  const auto a = std::filesystem::weakly_canonical(inner, ec);
  if (ec)
    return false;
  const auto b = std::filesystem::weakly_canonical(outer, ec);
  if (ec)
    return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty())
      continue; // a trailing separator
    // Compares whole path elements, not characters: "/a/bc" is not inside "/a/b", because "bc"
    // differs from "b". Equal paths run through the loop and count as inside.
    if (ai == a.end() || *ai != *bi)
      return false;
  }
  return true;
}

} // namespace

void CollectDirEntries(std::string_view folder, rtl::TStringList &list, std::string_view mask,
                       bool includeFiles, bool includeFolders, bool recurse) {
  FuWalkFrom(
      folder, list,
      [&](const std::string &name) {
        // The mask applies to files only; sub folders are listed and entered whatever their names.
        return includeFiles && (mask.empty() || MatchFileMask(name, mask));
      },
      includeFolders, recurse);
}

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
  // ".dbf\.txt" becomes ".DBF" and ".TXT". Empty pieces are dropped, so a text of backslashes
  // alone leaves no extensions and takes every file.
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

bool ForceDirectoryPath(std::string_view path) {
  if (path.empty())
    throw rtl::Exception("Unable to create null directory");
  // '/' is never part of a double-byte character: each one separates names.
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '/', '\\');
  const std::string dir = ExcludeTrailingBackslash(slashed);
  if (dir.size() == 2 && dir[1] == ':')
    return DriveExists(dir);
  // A root cannot be created, only checked for: "\" is empty once its backslash is stripped, and
  // is put back for the test.
  if (dir.empty() || ExtractFilePath(dir) == dir)
    return fs::DirectoryExists(dir.empty() ? std::string_view("\\") : std::string_view(dir));
  return fs::ForceDirectories(dir);
}

void CopyFolderTree(std::string_view source, std::string_view target, int overwrite) {
  const auto src = fs::FindExisting(source);
  // With a missing source, or one that is a file, the target folder is still created but nothing
  // is copied.
  if (!src || !FuIsNativeDir(*src)) {
    ForceDirectoryPath(target);
    return;
  }
  FuVisited visited;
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
  // The name added is the source's name on disk, converted to GBK: "x.dbf" copied to the existing
  // folder "D:\b" goes to "D:\b\x.dbf". This must come before the checks below, which need the
  // final target.
  if (fs::DirectoryExists(dest))
    dest = FuJoin(dest, gbk::FromUtf8(std::filesystem::path(*src).filename().string()));
  const std::string destNative = fs::ToNative(dest);
  if (FuIsNativeDir(*src) && FuIsInside(destNative, *src))
    return; // a folder cannot go into itself
  if (!FuIsNativeDir(*src)) {
    // Must be caught before the move below, which could otherwise copy the file onto itself and
    // then delete it.
    if (FuIsInside(destNative, *src))
      return; // the same file
    fs::ForceDirectories(ExcludeTrailingBackslash(ExtractFilePath(dest)));
    // A rename is tried only when no file has the target name. If it fails, the copy below takes
    // over, and the source is deleted only after that copy succeeded.
    if (move && !fs::FileExists(dest) && fs::RenameFile(fs::FromNative(*src), dest))
      return;
    if (fs::CopyFile(fs::FromNative(*src), dest) && move)
      fs::DeleteFile(fs::FromNative(*src));
    return;
  }
  // A whole tree can be renamed only to a free name; an existing target folder is merged into by
  // the copy below.
  if (move && !fs::DirectoryExists(dest) && !fs::FileExists(dest)) {
    fs::ForceDirectories(ExcludeTrailingBackslash(ExtractFilePath(dest)));
    if (fs::RenameFile(fs::FromNative(*src), dest))
      return;
  }
  FuVisited visited;
  FuFirstVisit(*src, visited);
  // The source tree is deleted only when the copy reported success; otherwise it stays, next to
  // whatever was already copied.
  if (FuCopyTree(*src, dest, true, visited) && move)
    fs::DeleteTree(fs::FromNative(*src));
}

void ShellDeletePath(std::string_view path) {
  fs::DeleteTree(ExcludeTrailingBackslash(path));
}

void DeleteFolder(std::string_view path) {
  ShellDeletePath(path);
}

bool TryDeleteFolder(std::string_view path) {
  // Same deletion as ShellDeletePath, but the outcome is passed on to the caller.
  return fs::DeleteTree(ExcludeTrailingBackslash(path));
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

} // namespace common
