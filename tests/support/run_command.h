// Running helper programs (python and perl peers) from tests.
#pragma once

#include <string>

namespace testsupport {

// The python interpreter the peers run under: the system one when present.
std::string PythonPath();

// Runs a shell command line and returns what it wrote to standard output
// ("popen failed" when it could not be started).
std::string RunCommandOutput(const std::string &commandLine);

} // namespace testsupport
