// File operations of the desktop shell: the trash and the volume labels of
// the drive list. They keep no state.
#pragma once

#include <string_view>

namespace rtl {
class TStringList;
}

namespace common::system {

// Moves a file or folder to the desktop's trash; true on success.
bool RecycleFile(std::string_view path);
// The drives as "X:" ("C:", the root file system); labels receive
// "[" + volume label + "]" in upper case.
void ListDrives(rtl::TStringList &drives, rtl::TStringList *labels);

} // namespace common::system
