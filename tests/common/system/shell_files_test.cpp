/*
 * Moves a file to the trash of a temporary data home and checks the drive list, which here holds
 * the single drive C: with a label in brackets.
 */
#include "common/system/shell_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/string_list.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ShellFiles, RecycleMovesToTheTrash) {
  testsupport::TempDir dir;
  const std::string base = fs::FromNative(dir.path().string());
  const std::string file = base + "\\说明.txt";
  common::SaveFileText("hello world", file);
  // The trash of a data home on the same file system.
  const char *oldHome = std::getenv("XDG_DATA_HOME");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::string keep = oldHome ? oldHome : "";
  std::filesystem::create_directory(dir.path() / "share");
  setenv("XDG_DATA_HOME", (dir.path() / "share").c_str(), 1);
  EXPECT_TRUE(common::system::RecycleFile(file));
  EXPECT_FALSE(fs::FileExists(file));
  EXPECT_EQ(common::LoadFileText(base + "\\share\\Trash\\files\\说明.txt"), "hello world");
  // The file has already been moved, so a second attempt reports failure.
  EXPECT_FALSE(common::system::RecycleFile(file));
  // The environment belongs to the whole process; a variable that was unset before must be unset
  // again, not left empty.
  if (oldHome)
    setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(ShellFiles, DrivesWithLabels) {
  rtl::TStringList drives, labels;
  common::system::ListDrives(drives, &labels);
  ASSERT_EQ(drives.Count(), 1);
  EXPECT_EQ(drives[0], "C:");
  ASSERT_EQ(labels.Count(), 1);
  EXPECT_TRUE(labels[0].starts_with("[") && labels[0].ends_with("]"));
}

} // namespace
