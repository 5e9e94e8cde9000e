// Files and folders as the system's code sees them: listing and masks,
// creating, copying, moving and deleting trees, whole-file texts, relative
// paths, temporary files, drives, attributes, sizes and dates.
//
// Paths are system paths (GBK, '\' between names, any letter case; see
// platform/fs/path.h); a folder may be given with or without a trailing
// backslash unless said otherwise. Nothing here keeps state. Tree walks
// remember the folders they entered, so a link back up the tree is never
// followed twice. Temporary files live in the user's private temporary
// folder under unique names; nothing is probed or created under a fixed
// name in a shared folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"

namespace rtl {
class TStringList;
}

namespace common {

// --- Path pieces (a backslash inside a double-byte character is no
// separator) ---------------------------------------------------------------

std::string IncludeTrailingBackslash(std::string_view path);
std::string ExcludeTrailingBackslash(std::string_view path);
// Up to and including the last backslash or drive colon.
std::string ExtractFilePath(std::string_view path);
// After the last backslash or drive colon.
std::string ExtractFileName(std::string_view path);
// From the last dot of the name on ("" when the name has none).
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// --- Listing and matching ---------------------------------------------------

// Appends "folder\name" for the folder's entries in listing order: sub
// folders when includeFolders, each followed by its own entries when
// recursing (recursion happens either way); files matching the mask (an
// empty mask takes every file) when includeFiles.
void CollectDirEntries(std::string_view folder, rtl::TStringList &list, std::string_view mask,
                       bool includeFiles, bool includeFolders, bool recurse);
// Appends the full paths of the folder's files and sub folders matching the
// mask (all when empty). True when the folder could be listed, matches or
// none.
bool ListFolder(std::string_view folder, std::string_view mask, rtl::TStringList &list);
// Appends the files whose upper-cased extension (".DBF") is among the
// backslash-separated extensions (every file when none is given).
void FindFilesByExt(std::string_view folder, rtl::TStringList &list, std::string_view extensions,
                    bool recurse);
// Both upper-cased, then the wildcard match of the mask against the name.
bool MatchFileMask(std::string_view fileName, std::string_view mask);
bool HasFileExt(std::string_view fileName, std::string_view ext);
// Not empty and free of / \ : * ? " < > |.
bool IsValidFileName(std::string_view name);
std::string RemoveInvalidFileNameChars(std::string_view name);
// Holds ":\" or "\\".
bool IsAbsolutePath(std::string_view path);
// The system path of a path a clerk typed or pasted, as the browse buttons
// give it: blanks around it dropped, '/' or '\' between names, and an
// absolute path ("/tmp/x/demob.pak", "c:\TMP\x\DemoB.PAK") spelt
// "C:\tmp\x\DemoB.PAK" with every existing name as it is on disk (a
// trailing separator kept). A relative path and a network path keep their
// names; an empty text stays empty.
std::string TypedPath(std::string_view typed);

// --- Creating, copying, deleting -------------------------------------------

// Creates the folder and its missing parents; true when it exists at the
// end; '/' separates names as '\' does. Raises "Unable to create null
// directory" for an empty path. A bare drive ("C:") succeeds only when the
// drive exists.
bool ForceDirectoryPath(std::string_view path);
// Forces the target and copies every file and sub folder of the source into
// it; an existing target file is overwritten only when overwrite is 1.
void CopyFolderTree(std::string_view source, std::string_view target, int overwrite);
// Copies (or moves) a file or a folder tree silently, overwriting and
// creating folders as needed; into the target when it is an existing
// folder, else to the target's name. Nothing happens when the source does
// not exist or the target lies inside the source folder.
void ShellCopyPath(std::string_view source, std::string_view target, bool move);
// Deletes a file or a folder tree for good (no recycle bin).
void ShellDeletePath(std::string_view path);
void DeleteFolder(std::string_view path);
bool TryDeleteFolder(std::string_view path);
// When the file exists, copies it to the backup name (default: the file
// name + "~.bak"); returns the backup name.
std::string BackupFile(std::string_view fileName, std::string_view backupName = {});

// --- Whole-file texts --------------------------------------------------------

// The whole file; empty when it cannot be read.
std::string LoadFileText(std::string_view path);
inline std::string ReadFileText(std::string_view path) {
  return LoadFileText(path);
}
// Replaces the file with the text (temporary file, then rename). Raises
// "can not create file :" + path.
void SaveFileText(std::string_view text, std::string_view path);
void ReplaceFileText(std::string_view text, std::string_view path);
// An INI value, at most 2,047 bytes (the profile buffer keeps its zero byte).
std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view def,
                         std::string_view iniFile);

// --- Paths, folders and temporary files --------------------------------------

bool IsDirectory(std::string_view path);
// Equal ignoring ASCII case and trailing backslashes.
bool SamePath(std::string_view a, std::string_view b);
// An absolute path is returned as it is; otherwise each leading "..\" takes
// the base (the current folder when empty) one level up, one leading "\" is
// dropped, and the result is base + "\" + path.
std::string ResolveRelativePath(std::string_view base, std::string_view path);
// With a trailing backslash.
std::string GetCurrentDir();
std::string GetWindowsDir();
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

// --- Drives, attributes, sizes and dates -----------------------------------

// The drives as "X:" ("C:", the root file system).
void ListDrives(rtl::TStringList &drives);
bool DriveExists(std::string_view drive);
// Letters H (hidden), R (read-only), S (system) in either case; the others
// are cleared. Read-only takes the write permission away.
void SetFileAttributesText(std::string_view path, std::string_view letters);
// "H", "R", "S" for the attributes set, in this order; empty when none or
// when the path does not exist.
std::string FileAttributesText(std::string_view path);
// Whether the path (a trailing backslash ignored) is a symbolic link itself:
// what is written through it lands wherever it leads.
bool IsSymbolicLink(std::string_view path);
// A file's size or the sum of the sizes of all files below a folder; 0 for
// what cannot be read.
std::int64_t GetPathSize(std::string_view path);
std::int64_t FolderSize(std::string_view folder);
double DiskFreeBytes(std::string_view root);
// "1.50GB", "1.50MB" or "小于1M".
std::string SizeText(std::int64_t bytes);
// Local date-times; 0 when they cannot be read. The creation time is the
// file system's birth time, or the last-write time where none is recorded.
rtl::TDateTime FileDateOf(std::string_view path);
rtl::TDateTime FileCreationTime(std::string_view path);
// The same creation time in seconds since 1970 (UTC); 0 when unreadable.
std::int64_t FileCreationSeconds(std::string_view path);

} // namespace common
