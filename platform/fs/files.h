// The file and folder basics the system's file helpers sit on. Every path
// is a system path (see path.h): GBK, '\' between names, any letter case.
// Nothing here keeps state; failures are answered with false, -1 or an empty
// result, except where an exception is said.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs {

// A file (anything that is not a folder) / a folder exists at the path.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);

// Size in bytes of a file; -1 when there is none.
std::int64_t FileSize(std::string_view path);

// Last-write time in seconds since 1970-01-01 UTC (with fractions); nullopt
// when the path does not exist.
std::optional<double> FileModifiedTime(std::string_view path);

// Deletes a file (not a folder); false when it is missing or stays.
bool DeleteFile(std::string_view path);

// Renames or moves a file or folder. Fails when the target exists, except
// when it is the same entry spelt in another case (then the case changes).
bool RenameFile(std::string_view from, std::string_view to);

// Copies a file's bytes and permission bits; the target is replaced
// atomically. With failIfExists an existing target is left alone (false).
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists = false);

// Creates one folder / a folder and every missing parent. True when the
// folder exists at the end.
bool CreateDir(std::string_view path);
bool ForceDirectories(std::string_view path);

// Deletes a file, or a folder with everything below it (links are removed,
// never followed). True when the path existed and is gone.
bool DeleteTree(std::string_view path);

struct DirEntry {
  std::string name; // GBK
  bool isDirectory = false;
};

// The entries of a folder ("." and ".." left out) whose names match the mask
// (MatchMask; an empty mask takes all), sorted by name without regard to
// ASCII case. nullopt when the folder cannot be listed.
std::optional<std::vector<DirEntry>> ListDir(std::string_view path, std::string_view mask = {});

// File-name mask match: '*' any run of characters, '?' one character (one
// or two bytes), ASCII letters in either case; "*.*" also takes names
// without a dot. This is the file system's own rule for folder listings;
// the system's wildcard texts (case-sensitive, with [sets] and '\'
// escapes) have their own matcher in the common library, so the two stay
// apart.
bool MatchMask(std::string_view name, std::string_view mask);

// The whole file; nullopt when it cannot be read.
std::optional<std::string> ReadFile(std::string_view path);
// The same into `bytes`, whose memory is used again; false when it cannot
// be read (`bytes` is then empty).
bool ReadFileInto(std::string_view path, std::string &bytes);

} // namespace fs
