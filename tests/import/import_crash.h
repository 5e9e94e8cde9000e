// An import killed at any point while another process holds the task's
// tables open: every table opens clean (the engine, python3-dbf and the
// holder agree on it), and every record is as it was or as the whole run
// leaves it, never part of each. A run that is not killed lands, and the
// holder reads the imported values through the handles it had before.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "platform/xbase/file_io.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"

namespace importtest {

// Runs `import` on copies of the task folder `before`, once whole and then
// killed at a spread of points.
inline void ExpectKilledImportsLeaveOldOrNew(
    const std::filesystem::path &before,
    const std::function<void(const std::filesystem::path &folder)> &import) {
  const xbasetest::TaskRecords old = xbasetest::ExpectWholeTables(before, "as built");
  const std::filesystem::path target = before.parent_path() / "killed" / before.filename();

  xbasetest::CopyTaskFolder(before, target);
  xbase::io::killBeforeChange = LONG_MAX;
  import(target);
  const long total = LONG_MAX - xbase::io::killBeforeChange;
  xbase::io::killBeforeChange = 0;
  const xbasetest::TaskRecords landed = xbasetest::ExpectWholeTables(target, "whole run");
  ASSERT_NE(landed, old) << "the import changed nothing";
  ASSERT_GT(total, 4);

  xbasetest::ExpectKilledRunsLeaveOldOrNew(before, target, old, landed, total,
                                           [&] { import(target); });
}

} // namespace importtest
