/*
 * Checks the translation between stored paths (GBK, backslashes, drive letters, any letter case)
 * and native ones (UTF-8, slashes, exact case). The fixture builds a small tree with mixed
 * spellings, and the tests look its files up through altered ones. Others cover names that do not
 * exist, relative paths, command-line arguments and conversions that need no tree.
 */
#include "platform/fs/path.h"
#include "platform/rtl/file_io.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// Native names are written as u8 literals, since a plain literal in these sources holds GBK; this
// only changes the pointer type, not the bytes.
std::string U8(const char8_t *s) {
  return reinterpret_cast<const char *>(s);
}
} // namespace

// The on-disk tree a task folder copied from Windows might have.
class PathTree : public ::testing::Test {
protected:
  void SetUp() override {
    // The two files in "twice" differ only in case, so the tree needs a file system that keeps
    // case apart.
    for (const std::string &name :
         {std::string("_Reports/A.RPF"), std::string("data/Default/report1.dbf"),
          U8(u8"数据/报表一.Dbf"), U8(u8"怽/b.txt"), std::string("twice/x.txt"),
          std::string("twice/X.TXT")})
      testsupport::WriteFileBytes(dir.path().string() + "/" + name, "x");
    root = fs::FromNative(dir.path().string());
  }
  std::string Native(const std::string &name) const { return dir.path().string() + "/" + name; }

  testsupport::TempDir dir;
  std::string root; // system form of the folder
};

TEST_F(PathTree, ResolvesBackslashPathsInAnyCase) {
  struct Case {
    std::string stored;
    std::string onDisk;
  };
  // An exact spelling wins, so x.txt finds x.txt although X.TXT lies beside it. x.TXT equals
  // neither and must settle on X.TXT.
  const Case cases[] = {
      {"\\_REPORTS\\a.rpf", "_Reports/A.RPF"},
      {"\\DATA\\default\\REPORT1.DBF", "data/Default/report1.dbf"},
      {"/data\\\\Default/report1.dbf", "data/Default/report1.dbf"},
      {"\\数据\\报表一.DBF", U8(u8"数据/报表一.Dbf")},
      {"\\怽\\B.TXT", U8(u8"怽/b.txt")}, // the name's second byte is '\'
      {"\\TWICE\\x.txt", "twice/x.txt"},
      {"\\twice\\x.TXT", "twice/X.TXT"},
      {"\\_reports\\", "_Reports"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(fs::ToNative(root + c.stored), Native(c.onDisk));
    EXPECT_EQ(fs::FindExisting(root + c.stored), Native(c.onDisk));
  }
}

TEST_F(PathTree, MissingNamesAreKeptAsGiven) {
  EXPECT_EQ(fs::FindExisting(root + "\\_REPORTS\\missing.rpf"), std::nullopt);
  EXPECT_EQ(fs::FindExisting(root + "\\NoSuch\\A.RPF"), std::nullopt);
  EXPECT_EQ(fs::FindExisting(""), std::nullopt);
  // Parts that exist take their spelling from disk, and from the first missing one on the text
  // stays as given: _REPORTS becomes _Reports, New stays. ToNativeAsGiven also leaves the last
  // name alone, even though A.RPF exists.
  EXPECT_EQ(fs::ToNative(root + "\\_REPORTS\\New\\报表.rpf"),
            Native(U8(u8"_Reports/New/报表.rpf")));
  EXPECT_EQ(fs::ToNativeAsGiven(root + "\\_REPORTS\\a.RPF"), Native("_Reports/a.RPF"));
}

TEST_F(PathTree, RelativePathsStartAtTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is put back for later tests. getcwd
  // allocates the buffer here, hence the free.
  char *old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(fs::ToNative("DATA\\Default\\Report1.DBF"), "data/Default/report1.dbf");
  EXPECT_EQ(fs::ToNative("..\\" + dir.path().filename().string() + "\\_reports"),
            "../" + dir.path().filename().string() + "/_Reports");
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

TEST_F(PathTree, CommandLinePathsReachTheirFiles) {
  const std::string arg = Native(U8(u8"数据/报表一.Dbf"));
  std::string bytes;
  // Handed on raw, the UTF-8 bytes are read as GBK and miss the file.
  EXPECT_FALSE(rtl::ReadWholeFile(arg, bytes));

  const std::string stored = root + "\\数据\\报表一.Dbf";
  EXPECT_EQ(fs::FromCommandLine(arg), stored);
  ASSERT_TRUE(rtl::ReadWholeFile(stored, bytes));
  EXPECT_EQ(bytes, "x");

  char *old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir((dir.path() / "data").c_str()), 0);
  // Relative arguments are made absolute against the folder they were typed in.
  EXPECT_EQ(fs::FromCommandLine(U8(u8"./../数据//报表一.Dbf")), stored);
  // The file need not exist: the argument is only joined to the current folder and converted.
  EXPECT_EQ(fs::FromCommandLine("Default/new.dbf"), root + "\\data\\Default\\new.dbf");
  ASSERT_EQ(chdir(old), 0);
  free(old);

  EXPECT_EQ(fs::FromCommandLine(""), std::nullopt);
  EXPECT_EQ(fs::FromCommandLine(U8(u8"/tmp/설정/a.dbf")), std::nullopt); // GBK lacks Hangul
  EXPECT_EQ(fs::FromCommandLine("/tmp/\xB1\xED.dbf"), std::nullopt);     // not UTF-8
}

TEST(Path, DrivesAndNativeForms) {
  // The drive letter is dropped, so C: and d: both start at the root, and the way back gives C:.
  EXPECT_EQ(fs::ToNative("C:\\"), "/");
  EXPECT_EQ(fs::ToNative("d:\\no-such-folder\\x"), "/no-such-folder/x");
  EXPECT_EQ(fs::ToNative("\\\\server\\share\\x"), "/server/share/x");
  EXPECT_EQ(fs::FromNative("/"), "C:\\");
  EXPECT_EQ(fs::FromNative(U8(u8"/home//u/数据/")), "C:\\home\\u\\数据");
  EXPECT_EQ(fs::FromNative("data/Default/r.dbf"), "data\\Default\\r.dbf");
  EXPECT_EQ(fs::ToNative(fs::FromNative(U8(u8"/no-such/怽/x"))), U8(u8"/no-such/怽/x"));
}
