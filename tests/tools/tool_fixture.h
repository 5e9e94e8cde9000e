// Test helpers shared by the tools' tests: tables written by python3-dbf
// and programs run as processes.
#pragma once

#include "tests/support/numbered.h"
#include "tests/support/run_command.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/wait.h>

namespace toolfixture {

// Writes the table at path with python3-dbf from the JSON description (see
// dbf_fixture.py), given as UTF-8 (a u8 literal: narrow literals are GBK);
// true when the script succeeded.
inline bool WritePythonTable(const std::string &path, std::u8string_view json) {
  std::string cmd = testsupport::PythonPath() + " " + SYS_SOURCE_DIR +
                    "/tests/tools/dbf_fixture.py '" + path + "'";
  FILE *p = popen(cmd.c_str(), "w");
  if (!p)
    return false;
  std::fwrite(reinterpret_cast<const char *>(json.data()), 1, json.size(), p);
  return pclose(p) == 0;
}

// Every record of the table as python3-dbf reads it, one line each.
inline std::string ReadPythonTable(const std::string &path) {
  return testsupport::DbfPeerOutput("dbf", path);
}

using testsupport::Numbered;

// Runs a shell command line and returns its exit status (-1 when it did not
// exit normally).
inline int RunCommand(const std::string &commandLine) {
  int rc = std::system(commandLine.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

} // namespace toolfixture
