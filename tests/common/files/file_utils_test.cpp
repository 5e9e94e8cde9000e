/*
 * Runs the file helpers against real temporary folders: walking, measuring, copying, deleting and
 * backing up trees, then path texts, attributes and whole-file reads and writes. Paths are written
 * with drive letters and backslashes, and fs::FromNative and fs::ToNative convert between that
 * form and the native one where std::filesystem is involved. Many cases use names in a different
 * letter case, or characters whose second byte equals a backslash, because lookups ignore case and
 * separators must be found by character, not by byte. Most tests that need files start from a
 * fresh Tree, so they do not depend on one another.
 */
#include "common/files/folder_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> Items(const rtl::TStringList &l) {
  return std::vector<std::string>(l.begin(), l.end());
}

// A small tree with Chinese names:
//   root\报表\a.DBF (3 bytes), root\报表\数据\b.dbf (5), root\报表\数据\c.txt (7),
//   root\说明.txt (11)
struct Tree {
  // Must stay declared before root, whose initializer reads dir.path(); members are initialized in
  // declaration order.
  testsupport::TempDir dir;
  std::string root = fs::FromNative(dir.path().string()) + "\\root";
  Tree() {
    // Makes the missing parents as well. It has to come first, since SaveFileText raises when the
    // folder does not exist.
    EXPECT_TRUE(common::ForceDirectoryPath(root + "\\报表\\数据"));
    common::SaveFileText("abc", root + "\\报表\\a.DBF");
    common::SaveFileText("bbbbb", root + "\\报表\\数据\\b.dbf");
    common::SaveFileText("ccccccc", root + "\\报表\\数据\\c.txt");
    common::SaveFileText("hello world", root + "\\说明.txt");
  }
};

TEST(FileUtils, CollectingAndFindingWalkTheTreeInListingOrder) {
  Tree t;
  const std::string r = t.root;
  rtl::TStringList all;
  // The empty mask matches everything, and the trailing backslash on the root does not end up
  // doubled in the results. Each folder comes directly before its own content; the root itself is
  // not listed.
  common::CollectDirEntries(r + "\\", all, "", true, true, true);
  EXPECT_EQ(Items(all), (std::vector<std::string>{r + "\\报表", r + "\\报表\\a.DBF",
                                                  r + "\\报表\\数据", r + "\\报表\\数据\\b.dbf",
                                                  r + "\\报表\\数据\\c.txt", r + "\\说明.txt"}));

  rtl::TStringList filesOnly;
  // With the fifth argument false, folders are left out. They are still searched, as b.dbf two
  // levels down shows, and the mask ignores case.
  common::CollectDirEntries(r, filesOnly, "*.dbf", true, false, true);
  EXPECT_EQ(Items(filesOnly),
            (std::vector<std::string>{r + "\\报表\\a.DBF", r + "\\报表\\数据\\b.dbf"}));

  rtl::TStringList byExt;
  // Several extensions go in one string, separated by a backslash, and match in any case.
  common::FindFilesByExt(r, byExt, ".txt\\.DBF", true);
  EXPECT_EQ(Items(byExt), (std::vector<std::string>{r + "\\报表\\a.DBF", r + "\\报表\\数据\\b.dbf",
                                                    r + "\\报表\\数据\\c.txt", r + "\\说明.txt"}));
  rtl::TStringList top;
  // An empty extension list accepts every file, and false keeps the search out of subfolders, so
  // only the file directly under the root remains.
  common::FindFilesByExt(r, top, "", false);
  EXPECT_EQ(Items(top), (std::vector<std::string>{r + "\\说明.txt"}));

  // ListFolder appends without clearing. The final list therefore holds one name from the first
  // call and two from the third; the call without matches and the one that fails add nothing.
  rtl::TStringList listed;
  EXPECT_TRUE(common::ListFolder(r, "说明.*", listed));
  // A folder that lists fine is listed even when nothing matches.
  EXPECT_TRUE(common::ListFolder(r, "*.zip", listed));
  EXPECT_TRUE(common::ListFolder(r, "", listed));
  EXPECT_FALSE(common::ListFolder(r + "\\missing", "", listed));
  EXPECT_EQ(Items(listed),
            (std::vector<std::string>{r + "\\说明.txt", r + "\\报表", r + "\\说明.txt"}));
}

TEST(FileUtils, SizesAreSixtyFourBitSums) {
  Tree t;
  // 3 + 5 + 7 + 11 bytes; folders themselves count as nothing. Below, the subfolder gives 3 + 5 +
  // 7 = 15, a file path gives the file's own size, and a missing path gives 0 without raising.
  EXPECT_EQ(common::GetPathSize(t.root), 26);
  EXPECT_EQ(common::FolderSize(t.root + "\\报表\\"), 15);
  EXPECT_EQ(common::GetPathSize(t.root + "\\说明.TXT"), 11);
  EXPECT_EQ(common::GetPathSize(t.root + "\\missing"), 0);

  // A sparse file of 5 GiB takes no disk space but must count in full.
  const std::string big = t.root + "\\big.bin";
  common::SaveFileText("", big);
  // 5 GiB does not fit in 32 bits: a truncated sum would count this file as only 1 GiB.
  std::filesystem::resize_file(fs::ToNative(big), 5LL << 30);
  EXPECT_EQ(common::GetPathSize(t.root), 26 + (5LL << 30));
  EXPECT_EQ(common::SizeText(common::GetPathSize(big)), "5.00GB");

  // A link back up the tree is walked once only.
  std::filesystem::create_directory_symlink(fs::ToNative(t.root),
                                            fs::ToNative(t.root + "\\报表\\loop"));
  EXPECT_EQ(common::GetPathSize(t.root), 26 + (5LL << 30));
}

TEST(FileUtils, CopyMoveAndDeleteTrees) {
  Tree t;
  const std::string base = fs::FromNative(t.dir.path().string());
  // Copy into a new folder; an existing file is kept unless overwriting.
  common::ForceDirectoryPath(base + "\\copy\\报表");
  common::SaveFileText("old", base + "\\copy\\报表\\a.DBF");
  // The content of the source lands directly in the target, without a folder named root between.
  // The last argument 0 keeps the existing "old" file but still adds the missing ones; 1
  // overwrites it.
  common::CopyFolderTree(t.root, base + "\\copy", 0);
  EXPECT_EQ(common::LoadFileText(base + "\\copy\\报表\\a.DBF"), "old");
  EXPECT_EQ(common::LoadFileText(base + "\\copy\\报表\\数据\\c.txt"), "ccccccc");
  common::CopyFolderTree(t.root, base + "\\copy", 1);
  EXPECT_EQ(common::LoadFileText(base + "\\copy\\报表\\a.DBF"), "abc");
  EXPECT_EQ(common::GetPathSize(base + "\\copy"), common::GetPathSize(t.root));

  // A target inside the source is not copied into itself.
  common::CopyFolderTree(t.root, t.root + "\\副本", 1);
  // Only the original 26 bytes are copied, although the target lies in the tree being walked.
  // Entering it would add to the size and create the nested folder checked next.
  EXPECT_EQ(common::GetPathSize(t.root + "\\副本"), 26);
  EXPECT_FALSE(common::IsDirectory(t.root + "\\副本\\副本"));
  common::TryDeleteFolder(t.root + "\\副本\\");

  // Into an existing folder the source keeps its name; elsewhere it takes
  // the target's name.
  common::ForceDirectoryPath(base + "\\into");
  // The last argument chooses between copying (false) and moving (true). As the target exists, the
  // folder arrives as into\报表.
  common::ShellCopyPath(t.root + "\\报表", base + "\\into\\", false);
  EXPECT_EQ(common::LoadFileText(base + "\\into\\报表\\数据\\b.dbf"), "bbbbb");
  // Neither new nor deep exists yet; the missing parents are made and the file takes the name
  // x.txt.
  common::ShellCopyPath(t.root + "\\说明.txt", base + "\\new\\deep\\x.txt", false);
  EXPECT_EQ(common::LoadFileText(base + "\\new\\deep\\x.txt"), "hello world");
  common::ShellCopyPath(t.root + "\\报表", base + "\\moved", true);
  EXPECT_FALSE(common::IsDirectory(t.root + "\\报表"));
  EXPECT_EQ(common::GetPathSize(base + "\\moved"), 15);
  // Copying a folder into itself does nothing, and a missing source below likewise leaves no
  // target behind. Neither raises.
  common::ShellCopyPath(base + "\\moved", base + "\\moved\\inner", false);
  EXPECT_FALSE(common::IsDirectory(base + "\\moved\\inner"));
  common::ShellCopyPath(base + "\\nothing", base + "\\x", false);
  EXPECT_FALSE(fs::FileExists(base + "\\x") || common::IsDirectory(base + "\\x"));

  EXPECT_TRUE(common::TryDeleteFolder(base + "\\moved\\"));
  EXPECT_FALSE(common::IsDirectory(base + "\\moved"));
  // The folder is already gone, so the second attempt returns false instead of raising.
  EXPECT_FALSE(common::TryDeleteFolder(base + "\\moved"));
  common::DeleteFolder(base + "\\into");
  EXPECT_FALSE(common::IsDirectory(base + "\\into"));
}

TEST(FileUtils, Backup) {
  Tree t;
  const std::string base = fs::FromNative(t.dir.path().string());

  const std::string a = t.root + "\\报表\\a.DBF";
  // Without a second argument the backup name is the full file name plus "~.bak". A later backup
  // replaces the earlier one, so only the latest content is kept.
  EXPECT_EQ(common::BackupFile(a), a + "~.bak");
  common::SaveFileText("new", a);
  EXPECT_EQ(common::BackupFile(a), a + "~.bak");
  EXPECT_EQ(common::LoadFileText(a + "~.bak"), "new");
  // The backup name is returned even when there is no source file, so the result alone does not
  // prove that a backup exists.
  EXPECT_EQ(common::BackupFile(base + "\\none", base + "\\none.old"), base + "\\none.old");
  EXPECT_FALSE(fs::FileExists(base + "\\none.old"));
}

TEST(FileUtils, PathTexts) {
  struct Case {
    std::string base, path, expected;
  };
  // Two ".." steps from C:\a\b reach the drive root. A single leading backslash is still joined to
  // the base, while a drive letter or a double backslash makes the path stand alone. An empty path
  // gives the base with a trailing backslash.
  const std::vector<Case> cases = {
      {"C:\\a\\b", "..\\..\\x.txt", "C:\\x.txt"},
      {"C:\\a\\b\\", "\\x.txt", "C:\\a\\b\\x.txt"},
      {"C:\\a\\b", "D:\\y", "D:\\y"},
      {"C:\\a\\b", "\\\\srv\\s", "\\\\srv\\s"},
      {"C:\\a\\b", "", "C:\\a\\b\\"},
      {"C:\\表\\b", "..\\c", "C:\\表\\c"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(common::ResolveRelativePath(c.base, c.path), c.expected) << c.base << " + " << c.path;
  EXPECT_EQ(common::ResolveRelativePath("", "x"), common::GetCurrentDir() + "x");

  // "表" ends in the byte '\'; it is no separator.
  EXPECT_EQ(common::ExcludeTrailingBackslash("C:\\表"), "C:\\表");
  EXPECT_EQ(common::IncludeTrailingBackslash("C:\\表"), "C:\\表\\");
  EXPECT_EQ(common::ExtractFileName("C:\\d\\表"), "表");
  EXPECT_EQ(common::ExtractFilePath("C:\\d\\表.x"), "C:\\d\\");
  // The dot belongs to the folder d.e, so the name has no extension; ChangeFileExt must likewise
  // append here and not cut the path at that dot.
  EXPECT_EQ(common::ExtractFileExt("C:\\d.e\\name"), "");
  EXPECT_EQ(common::ChangeFileExt("C:\\d.e\\n.tmp", ".TXT"), "C:\\d.e\\n.TXT");
  EXPECT_EQ(common::ChangeFileExt("C:\\d.e\\n", ".TXT"), "C:\\d.e\\n.TXT");
  EXPECT_TRUE(common::SamePath("c:\\A\\b\\", "C:\\a\\B"));
  EXPECT_FALSE(common::SamePath("c:\\A\\b", "C:\\a\\B\\c"));
  EXPECT_TRUE(common::HasFileExt("x.Dbf", ".DBF"));
  EXPECT_TRUE(common::MatchFileMask("report1.dbf", "REP*.DBF"));
  // The star has to take exactly one letter. A matcher that stops at the first "aa" would be left
  // with an unmatched third letter and fail.
  EXPECT_TRUE(common::MatchFileMask("aaa", "*AA"));
  EXPECT_FALSE(common::MatchFileMask("a.txt", "*.dbf"));

  EXPECT_FALSE(common::IsValidFileName("a?b"));
  EXPECT_FALSE(common::IsValidFileName(""));
  EXPECT_TRUE(common::IsValidFileName("报表")); // second byte '\' is part of the character
  EXPECT_FALSE(common::IsValidFileName("a\\b"));
  EXPECT_EQ(common::RemoveInvalidFileNameChars("a/b\\c:d*e?f\"g<h>i|j表"), "abcdefghij表");

  // 1572864 is 1.5 times 1048576. Sizes below one megabyte give a fixed text instead of a number.
  EXPECT_EQ(common::SizeText(1572864), "1.50MB");
  EXPECT_EQ(common::SizeText(1000), "小于1M");
}

TEST(FileUtils, FoldersDrivesAndTemporaryNames) {
  testsupport::TempDir dir;
  const std::string base = fs::FromNative(dir.path().string());
  EXPECT_TRUE(common::ForceDirectoryPath(base + "\\a\\b\\c"));
  EXPECT_TRUE(common::IsDirectory(base + "\\a\\b\\c"));
  try {
    common::ForceDirectoryPath("");
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "Unable to create null directory");
  }
  // A drive that does not exist gives false, unlike the empty path, which raises. An existing
  // drive root counts as success.
  EXPECT_FALSE(common::ForceDirectoryPath("Q:"));
  EXPECT_TRUE(common::ForceDirectoryPath("c:\\"));
  EXPECT_TRUE(common::DriveExists("c:"));
  EXPECT_FALSE(common::DriveExists("Q:"));

  EXPECT_TRUE(common::CanCreateInFolder(base + "\\new"));
  EXPECT_TRUE(common::IsDirectory(base + "\\new"));
  // CanCreateInFolder has just made the missing folder; the empty listing shows that it left no
  // trial file in it.
  rtl::TStringList left;
  common::CollectDirEntries(base + "\\new", left, "", true, true, true);
  EXPECT_EQ(left.Count(), 0);

  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const std::string name = common::NewTempFileName(".zip");
    EXPECT_TRUE(name.ends_with(".zip"));
    EXPECT_FALSE(fs::FileExists(name));
    EXPECT_TRUE(common::SamePath(common::ExtractFilePath(name), common::GetTempDir()));
    // The returned name is only a proposal and no file exists yet. Creating it here makes the
    // following calls avoid a name that is taken.
    common::SaveFileText("x", name);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  // These files lie in the common temporary folder, outside this test's TempDir, so they are
  // deleted one by one.
  for (const auto &n : names)
    fs::DeleteFile(n);

  const std::string work = common::GetAppWorkTempDir();
  EXPECT_TRUE(work.ends_with("\\corvane\\temp\\"));
  EXPECT_TRUE(common::IsDirectory(work));

  // Attributes: read-only through the permission bits, H and S kept apart.
  const std::string f = base + "\\attr.txt";
  common::SaveFileText("x", f);
  EXPECT_EQ(common::FileAttributesText(f), "");
  // Letters are accepted in lower case and reported in upper case. The text replaces the whole
  // set, so the empty text below clears read-only again.
  common::SetFileAttributesText(f, "r");
  EXPECT_EQ(common::FileAttributesText(f), "R");
  common::SetFileAttributesText(f, "");
  EXPECT_EQ(common::FileAttributesText(f), "");
  EXPECT_EQ(common::FileAttributesText(base + "\\missing"), "");

  EXPECT_GT(common::FileDateOf(f), 40000.0);
  EXPECT_GT(common::FileCreationTime(f), 40000.0);
  // A missing file gives 0 instead of raising, so callers have to treat 0 as "no date".
  EXPECT_EQ(common::FileDateOf(base + "\\missing"), 0.0);
  EXPECT_GT(common::DiskFreeBytes(base), 0.0);
}

TEST(FileUtils, WholeFileTexts) {
  testsupport::TempDir dir;
  const std::string base = fs::FromNative(dir.path().string());
  // A missing file reads as empty text, so the result cannot tell it from an empty file.
  EXPECT_EQ(common::LoadFileText(base + "\\missing"), "");
  common::SaveFileText(std::string("a\0b", 3), base + "\\t.bin");
  EXPECT_EQ(common::ReadFileText(base + "\\T.BIN"), std::string("a\0b", 3));
  common::ReplaceFileText("new", base + "\\t.bin");
  EXPECT_EQ(common::LoadFileText(base + "\\t.bin"), "new");
  try {
    // Saving does not create missing folders; it raises with the full path in the message.
    common::SaveFileText("x", base + "\\no\\such.txt");
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "can not create file :" + base + "\\no\\such.txt");
  }

  common::SaveFileText("[s]\r\nk=" + std::string(3000, 'v') + "\r\n", base + "\\a.ini");
  // Section and key are found in any case, but the 3000-character value is cut to 2047. A missing
  // key returns the given default.
  EXPECT_EQ(common::ReadIniValue("S", "K", "d", base + "\\a.ini").size(), 2047u);
  EXPECT_EQ(common::ReadIniValue("s", "x", "d", base + "\\a.ini"), "d");
}

} // namespace

// What a clerk types names the file the browse button names: either
// separator, any case of existing names, blanks around, a new name kept.
TEST(FileUtils, TypedPathsNameWhatTheBrowseButtonNames) {
  Tree t;
  const std::string native = fs::ToNative(t.root);
  // The cases below build typed paths by joining to this native root, so they make sense only if
  // it starts with a slash; ASSERT stops the test otherwise.
  ASSERT_EQ(native.front(), '/');
  const std::string root = t.root; // "C:\...\root", as a browse button gives it
  // Existing names take the case they have on disk, so A.dbf becomes a.DBF, while the new x.PAT
  // stays as typed. A trailing separator is kept, a drive letter before a native path is accepted,
  // and a relative path stays relative.
  const struct {
    std::string typed, path;
  } cases[] = {
      {native + "/报表/a.DBF", root + "\\报表\\a.DBF"},
      {"  " + native + "/报表/A.dbf ", root + "\\报表\\a.DBF"},
      {"c:" + native + "\\报表\\数据/B.DBF", root + "\\报表\\数据\\b.dbf"},
      {native + "/报表/", root + "\\报表\\"},
      {native + "/新/x.PAT", root + "\\新\\x.PAT"},
      {"报表/a.DBF", "报表\\a.DBF"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(common::TypedPath(c.typed), c.path) << c.typed;
  // A folder typed in native form is made where the browse button would.
  EXPECT_TRUE(common::ForceDirectoryPath(native + "/新/目录/"));
  // Made through the native spelling and looked up through the drive-letter spelling: both must
  // name the same folder.
  EXPECT_TRUE(fs::DirectoryExists(root + "\\新\\目录"));
}
