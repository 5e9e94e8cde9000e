// What the system tells of itself: the desktop's folder, the running
// program's location and version, the computer name, the system's version
// and themes. Nothing here keeps state.
#pragma once

#include <string>
#include <string_view>

namespace common::system {

// The user's desktop folder: the value "Desktop" of the user's shell folders
// key when one is stored, else the desktop's own; with / without a trailing
// backslash.
std::string GetDesktopDir();
std::string GetDesktopDirNoSlash();
// The running program's folder with a trailing backslash / its full path.
std::string GetProgramDir();
std::string ModulePath();
// "major,minor,release,build" of a file's version information; empty when
// the file carries none (programs on this platform carry none).
std::string FileVersionText(std::string_view path);

// The computer name, at most 15 characters; empty on failure.
std::string GetComputerNameShort();
bool IsWinXPOrLater();
bool ThemesActive();

} // namespace common::system
