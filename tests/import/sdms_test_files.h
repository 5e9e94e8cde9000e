// SDMS data files for the tests, packed by tests/import/write_sources.py
// with struct as the other system lays them out.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "tests/support/run_command.h"

namespace importtest {

// Fields as JSON [[name, "C", width] or [name, "N", decimals], ...];
// returns the file's system path.
inline std::string WriteSdmsFile(const std::filesystem::path &folder, const std::string &name,
                                 int version, const std::string &fields,
                                 const std::string &records) {
  const std::filesystem::path path = folder / name;
  const std::string output = testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/import/write_sources.py sdms '" +
      path.string() + "' " + std::to_string(version) + " '" + fields + "' '" + records + "' 2>&1");
  EXPECT_EQ(output, "") << name;
  return fs::FromNative(path.string());
}

} // namespace importtest
