// What the file system tells of a file: drives, attributes, links, free
// space, size texts and dates.
//
// Paths are system paths (GBK, '\' between names, any letter case; see
// platform/fs/path.h); a folder may be given with or without a trailing
// backslash unless said otherwise. Nothing here keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"

namespace rtl {
class TStringList;
}

namespace common {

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
