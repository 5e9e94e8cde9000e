// The variable-length tables' records as python3-dbf reads them, for the
// grid's tests: one list of field texts per live record, in record order
// (numbers with four decimals, NULL for an empty number). A reader that
// fails gives one record holding its output.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace sheettest {

inline std::vector<std::vector<std::string>> VarGridPeerRecords(const std::string &nativePath) {
  const std::string out = testsupport::DbfPeerOutput("dbf", nativePath);
  std::vector<std::vector<std::string>> records;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '*')
      continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '|');)
      fields.push_back(field);
    records.push_back(fields);
  }
  return records;
}

} // namespace sheettest
