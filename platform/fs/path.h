// Paths as the system stores them and as the file system wants them. The
// mapping itself is the run-time library's (platform/rtl/system_path.h), so
// the file routines of both layers open the same files; going back, an
// absolute native path gets the drive "C:", so the system's own path
// routines (which know absolute paths by ":\") keep working.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fs {

// The native path of a system path. Names that exist are spelt as on disk;
// from the first name that does not exist on, the rest is kept as given
// (converted to UTF-8), so the result also serves to create new files.
std::string ToNative(std::string_view path);

// The same, except that the last name is kept as given even when it exists
// in another case: the name a renamed or new entry is to get.
std::string ToNativeAsGiven(std::string_view path);

// The native path of an existing file or folder; nullopt when some name of
// the path does not exist.
std::optional<std::string> FindExisting(std::string_view path);

// The system path of a native path: '\' between names, GBK names, "C:" in
// front of an absolute path.
std::string FromNative(std::string_view native);

// A system path as the clerk is shown it: the native form ("/tmp/x/报表.xlsx",
// not "C:\tmp\x\..."), existing names spelt as on disk, in GBK like every
// other text of a message. A relative path keeps its names.
std::string ShownPath(std::string_view path);

// The system path of a path typed on a program's command line. Arguments
// arrive as native UTF-8 and relative to the current folder; handed on as
// they are, the mapping above would read their bytes as GBK and miss the
// file. The result is absolute ("C:\home\u\任务"), so it keeps its meaning
// whatever the current folder becomes later. nullopt for an empty argument
// and for one holding a character GBK cannot spell: no system path reaches
// such a file.
std::optional<std::string> FromCommandLine(std::string_view arg);

} // namespace fs
