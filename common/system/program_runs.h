// Registry, shell and system helpers over this platform: the settings store
// in place of the registry, the desktop's folders, the running
// program's location, and running a program to collect its output. None of
// them keeps state. Programs are started with an argument list, never
// through a shell command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/settings_store.h"

namespace common::system {

// Access rights of QueryRegStringEx.
constexpr unsigned KEY_READ = 0x20019;
constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

// --- Registry (the settings store) -------------------------------------------

// Creates the key (and its parents) when missing and writes a string value;
// failures are silent.
void SetRegString(win::HKEY root, std::string_view key, std::string_view name,
                  std::string_view value);
// Creates the key when missing and reads a string value, up to its first
// zero byte; the default when the value is missing or not a string. An empty
// name reads the key's default value.
std::string QueryRegString(win::HKEY root, std::string_view key, std::string_view name,
                           std::string_view def);
inline std::string QueryRegStringAt(win::HKEY root, std::string_view key, std::string_view name,
                                    std::string_view def) {
  return QueryRegString(root, key, name, def);
}
// The same with the caller's access rights: the key is opened, never made.
std::string QueryRegStringEx(win::HKEY root, unsigned access, std::string_view key,
                             std::string_view def, std::string_view name);
// Names of the direct sub keys; the key is created when missing.
std::vector<std::string> ListRegSubKeys(win::HKEY root, std::string_view key);
bool DeleteRegKey(win::HKEY root, std::string_view key);

// --- Shell folders, programs and processes -----------------------------------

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
// Runs the program (a system path, or a name found on the search path) with
// the arguments as the program is to see them, each one argument whatever it
// holds (UTF-8 texts; a path argument is given in its native form), at idle
// priority, with an empty standard input and its output and error joined;
// waits for it and returns the bytes it wrote, zero bytes dropped. Errors
// give what was read.
std::string RunAndCapture(std::string_view program, const std::vector<std::string> &arguments);
// Runs the program the same way with its output left to ours and returns
// its exit code; -1 when it could not be started or did not end normally.
int RunProgram(std::string_view program, const std::vector<std::string> &arguments);
// Whether an automation server of that identifier is installed: there is no
// such thing here, so always false.
bool IsComServerRegistered(std::string_view identifier);

// --- System ---------------------------------------------------------------

// The computer name, at most 15 characters; empty on failure.
std::string GetComputerNameShort();
bool IsWinXPOrLater();
bool ThemesActive();

} // namespace common::system
