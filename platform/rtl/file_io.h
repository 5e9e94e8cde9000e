// How the run-time library reaches files: the mapping from the system's file
// names to names the operating system opens, whole-file reads and the
// atomic replacement of a file.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Maps a file name as the system holds it (GBK, possibly with backslashes)
// to the name handed to the operating system. The default passes names on
// unchanged; a program installs the file-system layer's mapping at start-up
// (rtl::SetFileNameMapper(&fs::ToNative)).
using TFileNameMapper = std::string (*)(std::string_view name);
void SetFileNameMapper(TFileNameMapper mapper);
std::string NativeFileName(const std::string &name);

// A short GBK reason for an errno value, for messages.
std::string OsErrorText(int err);

// Reads the whole file; false when it cannot be opened or read (errno kept).
bool ReadWholeFile(const std::string &fileName, std::string &bytes);

// Replaces the file with the bytes: they go to a temporary file in the same
// folder which is flushed and then renamed over the old one, so a failed
// write leaves the old file as it was. Raises EFCreateError on failure.
void SaveFileAtomic(const std::string &fileName, std::string_view bytes);

} // namespace rtl
