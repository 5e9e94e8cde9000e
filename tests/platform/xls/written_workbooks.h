// The workbooks write_workbooks.py writes, made afresh in a folder of
// their own for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/path.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

class TWrittenWorkbooks : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::RunCommandOutput(testsupport::PythonPath() +
                                  " " SYS_SOURCE_DIR "/tests/platform/xls/write_workbooks.py '" +
                                  dir.path().string() + "'");
  }
  std::string Path(const std::string &name) const { return fs::FromNative(dir.file(name)); }

  testsupport::TempDir dir;
};
