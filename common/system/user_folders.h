// Where a program keeps what it writes for itself. The program folder is
// shared by every user and read-only once installed, so the settings files
// live in the user's configuration folder (the settings store's folder,
// $XDG_CONFIG_HOME/corvane or ~/.config/corvane) and the program's own
// data (the audit notes definition, the fallback working folder) in the
// user's data folder ($XDG_DATA_HOME/corvane or ~/.local/share/corvane).
// A file that an older installation left beside the program is copied into
// the user's folder the first time it is wanted there; from then on only the
// user's copy is read and written, and the one beside the program stays as
// it is.
#pragma once

#include <string>

namespace common::system {

// The folders in the system's path form, with a trailing backslash.
std::string UserConfigDir();
std::string UserDataDir();

// The user's file `userPath`: when it is missing and `programPath` exists,
// the latter is copied there (the folders made as needed). Best effort: a
// copy that fails leaves the user's file missing. Returns `userPath`.
std::string AdoptProgramFile(const std::string &programPath, const std::string &userPath);
// The user's settings file of that name in UserConfigDir(), adopting the
// one an older installation left beside the program.
std::string UserSettingsFile(const std::string &name);

} // namespace common::system
