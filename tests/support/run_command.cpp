#include "tests/support/run_command.h"

#include <cstdio>
#include <filesystem>

namespace testsupport {

std::string PythonPath() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

std::string DbfPeerOutput(const std::string &reader, const std::string &path) {
  return RunCommandOutput(PythonPath() + " " + SYS_SOURCE_DIR +
                          "/tests/platform/xbase/dbf_peer.py " + reader + " '" + path + "' 2>&1");
}

std::string RunCommandOutput(const std::string &commandLine) {
  FILE *p = popen(commandLine.c_str(), "r");
  if (!p)
    return "popen failed";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

} // namespace testsupport
