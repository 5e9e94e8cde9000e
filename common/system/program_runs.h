// Running a program to collect its output or its exit code. Programs are
// started with an argument list, never through a shell command line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace common::system {

// Runs the program (a system path, or a name found on the search path) with
// the arguments as the program is to see them, each one argument whatever it
// holds (UTF-8 texts; a path argument is given in its native form), at idle
// priority, with an empty standard input and its output and error joined;
// waits for it and returns the bytes it wrote, zero bytes dropped. Errors
// give what was read.
std::string RunAndCapture(std::string_view program, const std::vector<std::string> &arguments);

// How a captured run ended.
struct TCapturedRun {
  std::string Output;      // as RunAndCapture gives it
  bool Started = false;    // false: the program could not be started
  bool Stopped = false;    // `keepWaiting` said no: the program was killed
  bool NormalExit = false; // ended by itself (not by a signal)
  int ExitCode = -1;
};
// RunAndCapture that asks `keepWaiting` about every 100 ms while the
// program runs (a caller pumps its window's events there); false kills the
// program.
TCapturedRun RunAndCaptureWhile(std::string_view program, const std::vector<std::string> &arguments,
                                const std::function<bool()> &keepWaiting);
// Runs the program the same way with its output left to ours and returns
// its exit code; -1 when it could not be started or did not end normally.
int RunProgram(std::string_view program, const std::vector<std::string> &arguments);
// Starts the program (a system path) with the arguments, each one argument
// (UTF-8), and leaves it running on its own at normal priority, without
// waiting; false when it could not be started.
bool StartProgram(std::string_view program, const std::vector<std::string> &arguments);
// Whether an automation server of that identifier is installed: there is no
// such thing here, so always false.
bool IsComServerRegistered(std::string_view identifier);

} // namespace common::system
