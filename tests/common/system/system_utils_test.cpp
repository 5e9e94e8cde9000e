/*
 * Checks registry-style settings, captured program runs and facts about the running program. The
 * registry calls work on a settings store whose folder is process-wide state, so StoreFolder
 * redirects it for the length of a test. The keys written early in that test are listed and
 * deleted later, which makes its order matter.
 */
#include "common/system/program_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/files/folder_tree.h"
#include "platform/fs/path.h"
#include "tests/support/temp_dir.h"

namespace {

// Points the settings store at a private folder for one test.
struct StoreFolder {
  testsupport::TempDir dir;
  StoreFolder() { win::SetSettingsFolder(dir.path().string()); }
  // This body runs before dir is destroyed, so the store is pointed elsewhere while the temporary
  // folder still exists.
  ~StoreFolder() { win::SetSettingsFolder(""); }
};

TEST(SystemUtils, RegistryStringsOverTheSettingsStore) {
  StoreFolder store;
  const auto root = win::HKEY_CURRENT_USER;
  // This query creates the missing key as a side effect, unlike the read-only one below, which
  // leaves the store as it was.
  EXPECT_EQ(common::system::QueryRegString(root, "Software\\Corvane\\Test", "missing", "def"),
            "def");
  EXPECT_TRUE(win::store::KeyExists(root, "Software\\Corvane\\Test"));

  EXPECT_EQ(
      common::system::QueryRegStringEx(root, common::system::KEY_READ, "Software\\Other", "d", "v"),
      "d");
  EXPECT_FALSE(win::store::KeyExists(root, "Software\\Other"));

  common::system::SetRegString(root, "Software\\Corvane\\路径", "Dir", "C:\\报表\\");
  common::system::SetRegString(root, "Software\\Corvane\\路径", "", "default");
  // Holds five bytes, but the value ends at its first zero byte and reads back as "ab".
  common::system::SetRegString(root, "Software\\Corvane\\路径", "Cut", std::string("ab\0cd", 5));
  common::system::SetRegString(root, "Software\\Corvane\\路径", "Empty", "");
  EXPECT_EQ(common::system::QueryRegStringAt(root, "Software\\Corvane\\路径", "dir", ""),
            "C:\\报表\\");
  EXPECT_EQ(common::system::QueryRegString(root, "Software\\Corvane\\路径", "", ""), "default");
  EXPECT_EQ(common::system::QueryRegString(root, "Software\\Corvane\\路径", "Cut", ""), "ab");
  // A value that exists but is empty is returned as it is; the default stands in for missing
  // values.
  EXPECT_EQ(common::system::QueryRegString(root, "Software\\Corvane\\路径", "Empty", "x"), "");

  // "Test" appears although nothing was stored in it, because the first query created it.
  EXPECT_EQ(common::system::ListRegSubKeys(root, "Software\\Corvane"),
            (std::vector<std::string>{"Test", "路径"}));
  EXPECT_TRUE(common::system::ListRegSubKeys(root, "Software\\New").empty());
  EXPECT_TRUE(win::store::KeyExists(root, "Software\\New"));
  // Deleting a key takes its subkeys with it.
  EXPECT_TRUE(common::system::DeleteRegKey(root, "Software\\Corvane"));
  EXPECT_FALSE(win::store::KeyExists(root, "Software\\Corvane\\Test"));

  common::system::SetRegString(
      root, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop",
      "C:\\home\\桌面");
  // Read from the value just stored, with a trailing backslash added in one form and left off in
  // the other.
  EXPECT_EQ(common::system::GetDesktopDir(), "C:\\home\\桌面\\");
  EXPECT_EQ(common::system::GetDesktopDirNoSlash(), "C:\\home\\桌面");
}

TEST(SystemUtils, RunAndCaptureTakesAnArgumentListAndEndsItsInput) {
  // Arguments reach the program as they are, shell characters included.
  EXPECT_EQ(common::system::RunAndCapture("printf", {"%s|", "a b", "c;d", "$(echo x)", "\"q\""}),
            "a b|c;d|$(echo x)|\"q\"|");
  // Error output is joined and zero bytes are dropped.
  EXPECT_EQ(common::system::RunAndCapture("/bin/sh", {"-c", "printf 'a\\000b'; echo err >&2"}),
            "aberr\n");
  // A program that reads its input sees the end of it at once.
  const auto started = std::chrono::steady_clock::now();
  // cat ends when its input ends; with an open input this call would wait.
  EXPECT_EQ(common::system::RunAndCapture("cat", {}), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // A program that cannot be started gives an empty text, the same as one that prints nothing.
  EXPECT_EQ(common::system::RunAndCapture("/no/such/program", {}), "");
}

TEST(SystemUtils, ProgramPlaceAndSystem) {
  EXPECT_TRUE(common::system::GetProgramDir().ends_with("\\"));
  // Tied to the name of the built test program, so renaming that target breaks this check.
  EXPECT_EQ(common::ExtractFileName(common::system::ModulePath()), "common_system_tests");
  EXPECT_EQ(common::ExtractFilePath(common::system::ModulePath()), common::system::GetProgramDir());
  EXPECT_EQ(common::system::FileVersionText(common::system::ModulePath()), "");

  EXPECT_LE(common::system::GetComputerNameShort().size(), 15u);
  EXPECT_FALSE(common::system::IsComServerRegistered("Excel.Application"));
}

} // namespace
