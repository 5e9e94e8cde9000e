// Folder trees: listing and masks, creating, copying, moving and deleting
// trees, and their sizes.
//
// Paths are system paths (GBK, '\' between names, any letter case; see
// platform/fs/path.h); a folder may be given with or without a trailing
// backslash unless said otherwise. Nothing here keeps state. Tree walks remember the folders they
// entered, so a link back up the tree is never followed twice.
#pragma once

#include <cstdint>
#include <string_view>

namespace rtl {
class TStringList;
}

namespace common {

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

// A file's size or the sum of the sizes of all files below a folder; 0 for
// what cannot be read.
std::int64_t GetPathSize(std::string_view path);
std::int64_t FolderSize(std::string_view folder);

} // namespace common
