// The pieces of system paths and the paths a clerk types: folder and name,
// extensions, masks, valid names, absolute and relative paths, the current
// folder.
//
// Paths are system paths (GBK, '\' between names, any letter case; see
// platform/fs/path.h); a folder may be given with or without a trailing
// backslash unless said otherwise. Nothing here keeps state.
#pragma once

#include <string>
#include <string_view>

namespace common {

// A backslash inside a double-byte character is no separator.
std::string IncludeTrailingBackslash(std::string_view path);
std::string ExcludeTrailingBackslash(std::string_view path);
// Up to and including the last backslash or drive colon.
std::string ExtractFilePath(std::string_view path);
// After the last backslash or drive colon.
std::string ExtractFileName(std::string_view path);
// From the last dot of the name on ("" when the name has none).
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view ext);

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

} // namespace common
