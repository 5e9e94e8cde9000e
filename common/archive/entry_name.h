// The one rule for names that arrive from outside and are turned into
// paths: archive entries of every reader (task packages, backups, data-set
// archives, the tools' packages), data-set names read from files and the
// table names a re-code journal holds. A name that passes never leaves the
// folder it is put below: no "..", no separator where a plain name is
// meant, no root, no drive, no device, no control character, no name
// longer than a file system takes. Readers refuse duplicates too: on a
// case-insensitive file system the second entry would replace the first.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The longest single name and the longest path below a target folder.
inline constexpr std::size_t kMaxEntryNameBytes = 255;
inline constexpr std::size_t kMaxEntryPathBytes = 1024;

// The names of a path between "\" or "/" (GBK-aware: a second byte may be
// "\"); an empty name where two separators meet or at either end.
std::vector<std::string> EntryPathNames(std::string_view path);

// A name the Windows file systems give to a device (CON, NUL, COM1, ...),
// with or without an extension.
bool IsDeviceName(std::string_view name);

// One name of a folder: not empty, not "." or "..", no separator, no ':',
// no control character, no device, at most kMaxEntryNameBytes.
bool IsPlainName(std::string_view name);

// A path relative to a folder: plain names joined by "\" or "/", at most
// kMaxEntryPathBytes in all.
bool IsContainedPath(std::string_view path);

// The entry names an archive reader met, to refuse a second entry of the
// same name (ASCII case and the separator's form ignored).
class TEntryNameSet {
public:
  // False when the path was met before.
  bool Add(std::string_view path);
  bool Contains(std::string_view path) const;

private:
  static std::string Key(std::string_view path);

  std::set<std::string> seen_;
};

} // namespace common
