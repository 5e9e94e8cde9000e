// Running helper programs (python and perl peers) from tests.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The python interpreter the peers run under: the system one when present.
std::string PythonPath();

// Runs a shell command line and returns what it wrote to standard output
// ("popen failed" when it could not be started).
std::string RunCommandOutput(const std::string &commandLine);

// What tests/platform/xbase/dbf_peer.py prints for a table read by one of
// its readers ("dbf", "dbfread", ...), standard error included: one record
// a line, fields joined by '|', numbers with four decimals, texts
// right-trimmed, deleted records marked '*'.
std::string DbfPeerOutput(const std::string &reader, const std::string &path);
// The same split into records of fields, deleted records left out.
std::vector<std::vector<std::string>> DbfPeerRecords(const std::string &reader,
                                                     const std::string &path);

} // namespace testsupport
