#include "common/system/system_utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/files/file_utils.h"
#include "platform/fs/path.h"
#include "tests/support/temp_dir.h"

namespace {

// Points the settings store at a private folder for one test.
struct StoreFolder {
  testsupport::TempDir dir;
  StoreFolder() { win::SetSettingsFolder(dir.path().string()); }
  ~StoreFolder() { win::SetSettingsFolder(""); }
};

TEST(SystemUtils, RegistryStringsOverTheSettingsStore) {
  StoreFolder store;
  const auto root = win::HKEY_CURRENT_USER;
  EXPECT_EQ(QueryRegString(root, "Software\\Corvane\\Test", "missing", "def"), "def");
  EXPECT_TRUE(win::store::KeyExists(root, "Software\\Corvane\\Test"));

  EXPECT_EQ(QueryRegStringEx(root, KEY_READ, "Software\\Other", "d", "v"), "d");
  EXPECT_FALSE(win::store::KeyExists(root, "Software\\Other"));

  SetRegString(root, "Software\\Corvane\\路径", "Dir", "C:\\报表\\");
  SetRegString(root, "Software\\Corvane\\路径", "", "default");
  SetRegString(root, "Software\\Corvane\\路径", "Cut", std::string("ab\0cd", 5));
  SetRegString(root, "Software\\Corvane\\路径", "Empty", "");
  EXPECT_EQ(QueryRegStringAt(root, "Software\\Corvane\\路径", "dir", ""), "C:\\报表\\");
  EXPECT_EQ(QueryRegString(root, "Software\\Corvane\\路径", "", ""), "default");
  EXPECT_EQ(QueryRegString(root, "Software\\Corvane\\路径", "Cut", ""), "ab");
  EXPECT_EQ(QueryRegString(root, "Software\\Corvane\\路径", "Empty", "x"), "");

  EXPECT_EQ(ListRegSubKeys(root, "Software\\Corvane"), (std::vector<std::string>{"Test", "路径"}));
  EXPECT_TRUE(ListRegSubKeys(root, "Software\\New").empty());
  EXPECT_TRUE(win::store::KeyExists(root, "Software\\New"));
  EXPECT_TRUE(DeleteRegKey(root, "Software\\Corvane"));
  EXPECT_FALSE(win::store::KeyExists(root, "Software\\Corvane\\Test"));

  SetRegString(root, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
               "Desktop", "C:\\home\\桌面");
  EXPECT_EQ(GetDesktopDir(), "C:\\home\\桌面\\");
  EXPECT_EQ(GetDesktopDirNoSlash(), "C:\\home\\桌面");
}

TEST(SystemUtils, RunAndCaptureTakesAnArgumentListAndEndsItsInput) {
  // Arguments reach the program as they are, shell characters included.
  EXPECT_EQ(RunAndCapture("printf", {"%s|", "a b", "c;d", "$(echo x)", "\"q\""}),
            "a b|c;d|$(echo x)|\"q\"|");
  // Error output is joined and zero bytes are dropped.
  EXPECT_EQ(RunAndCapture("/bin/sh", {"-c", "printf 'a\\000b'; echo err >&2"}), "aberr\n");
  // A program that reads its input sees the end of it at once.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunAndCapture("cat", {}), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(RunAndCapture("/no/such/program", {}), "");
}

TEST(SystemUtils, ProgramPlaceAndSystem) {
  EXPECT_TRUE(GetProgramDir().ends_with("\\"));
  EXPECT_EQ(ExtractFileName(ModulePath()), "common_system_tests");
  EXPECT_EQ(ExtractFilePath(ModulePath()), GetProgramDir());
  EXPECT_EQ(FileVersionText(ModulePath()), "");

  EXPECT_LE(GetComputerNameShort().size(), 15u);
  EXPECT_FALSE(IsComServerRegistered("Excel.Application"));
}

} // namespace
