// Folders, the auto-save setting and the published registry values of the
// design program.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "designer/common/design_folders.h"
#include "designer/common/design_registry.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/win/registry.h"
#include "platform/win/settings_store.h"
#include "tests/support/temp_dir.h"

namespace designer::common {
namespace {

namespace stdfs = std::filesystem;
using testsupport::WriteFileBytes;

// Gives a test path in the form the folder functions take. It has no closing backslash; callers
// add one where the test wants it.
std::string Sys(const stdfs::path &native) {
  return fs::FromNative(native.string());
}

// The settings store and the user's settings folder inside the test.
class SettingsScope {
public:
  SettingsScope() { win::SetSettingsFolder(dir_.file("corvane")); }
  // The destructor body runs before the members are destroyed, so the store stops pointing at the
  // temporary folder before that folder goes.
  ~SettingsScope() { win::SetSettingsFolder(""); }
  // The file name must match the one the program reads, odd spelling included: the 7 written to
  // this path has to come back through LoadAutoSaveSetting.
  std::string Ini() const { return dir_.file("corvane/sysytem.ini"); }

private:
  testsupport::TempDir dir_;
};

// Runs with the current folder elsewhere and puts it back.
class CurrentDirScope {
public:
  // The old folder is read in the initializer, before the body changes it; the other way round the
  // destructor would return to the wrong place.
  explicit CurrentDirScope(const stdfs::path &dir) : old_(stdfs::current_path()) {
    stdfs::current_path(dir);
  }
  ~CurrentDirScope() { stdfs::current_path(old_); }

private:
  stdfs::path old_;
};

TEST(DesignerFolders, UniqueNamesAndListsByExtension) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.path() / "txt.TXT", "");
  WriteFileBytes(dir.path() / "txt1.TXT", "");
  WriteFileBytes(dir.path() / "a.b.txt", "");
  WriteFileBytes(dir.path() / ".txt", "");
  WriteFileBytes(dir.path() / "c.COD", "");
  const std::string folder = Sys(dir.path()) + "\\";
  // Both txt and txt1 are taken, so the number goes up to 2. A free name, as in the next check,
  // gets no number.
  EXPECT_EQ(UniqueFileName(folder, "txt", ".TXT"), folder + "txt2.TXT");
  EXPECT_EQ(UniqueFileName(folder, "new", ".TXT"), folder + "new.TXT");
  // The extension matches in any letter case. A name is cut at its first dot, so a.b.txt is listed
  // as "a", and .txt, which would leave nothing, is not listed.
  EXPECT_EQ(ListFileNamesByExt(folder, ".TXT"), std::vector<std::string>({"a", "txt", "txt1"}));
  EXPECT_EQ(SheetCodeOfFile(folder + "r01.rpf"), "R01");
  // The folder is passed in capitals to show that letter case does not matter in the comparison.
  EXPECT_TRUE(IsInFolder(folder + "x.rpf", gbk::UpperCase(folder)));
  EXPECT_EQ(FileSizeOf(folder + "missing"), 0);
}

TEST(DesignerFolders, DeletingATreeRemovesLinksWithoutFollowingThem) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.path() / "keep" / "data.dbf", "data");
  WriteFileBytes(dir.path() / "a.QRP" / "_Reports" / "r01.RPF", "sheet");
  // The link inside the tree leads to a folder outside it. If deletion followed the link, data.dbf
  // would be lost, which the check on "keep" would show.
  stdfs::create_directory_symlink(dir.path() / "keep", dir.path() / "a.QRP" / "link");
  EXPECT_TRUE(DeleteFolderTree(Sys(dir.path() / "a.QRP") + "\\"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "a.QRP"));
  EXPECT_TRUE(stdfs::exists(dir.path() / "keep" / "data.dbf"));
  EXPECT_FALSE(DeleteFolderTree(""));
  EXPECT_FALSE(DeleteFolderTree(Sys(dir.path() / "missing")));
}

TEST(DesignerFolders, TheCurrentFolderGuardComparesWholeNames) {
  testsupport::TempDir dir;
  stdfs::create_directories(dir.path() / "x" / "ab");
  stdfs::create_directories(dir.path() / "x" / "a");
  {
    // The inner block ends this scope, and so leaves the test folder, before TempDir is destroyed.
    const CurrentDirScope inside(dir.path() / "x" / "ab");
    // A tree that holds the current folder is refused. The next line deletes x/a although its path
    // is a plain text prefix of x/ab, so comparing by prefix alone would fail here.
    EXPECT_FALSE(DeleteFolderTree(Sys(dir.path() / "x" / "ab")));
    EXPECT_TRUE(DeleteFolderTree(Sys(dir.path() / "x" / "a"))) << "\"ab\" does not hold \"a\"";
    // Unlike DeleteFolderTree, this call succeeds on the current folder: the process ends up in
    // the root, and the folder is gone.
    EXPECT_TRUE(DeleteFolderSafe(Sys(dir.path() / "x" / "ab")));
    EXPECT_EQ(stdfs::current_path(), stdfs::path("/"));
  }
  EXPECT_FALSE(stdfs::exists(dir.path() / "x" / "ab"));
}

TEST(DesignerFolders, CopyingATaskAsATemplateLeavesDataAndLogsOut) {
  testsupport::TempDir dir;
  const stdfs::path task = dir.path() / "a.QRP";
  WriteFileBytes(task / "Task.Prj", "prj");
  WriteFileBytes(task / "Data" / "Main" / "R01.DBF", "rows");
  WriteFileBytes(task / "_Resource" / "codes.DBF", "codes");
  WriteFileBytes(task / "_Log" / "run.txt", "log");
  // With 1 as the last argument the copy is a template: the task file and the resource table come
  // along, the table under Data/Main does not. With 0, further down, that table is copied too.
  EXPECT_TRUE(CopyFolderTree(Sys(task), Sys(dir.path() / "t1"), 1));
  EXPECT_TRUE(stdfs::exists(dir.path() / "t1" / "Task.Prj"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "t1" / "Data" / "Main" / "R01.DBF"));
  EXPECT_TRUE(stdfs::exists(dir.path() / "t1" / "_Resource" / "codes.DBF"));
  // The log folder itself is still created, only without its contents.
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "t1" / "_Log"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "t1" / "_Log" / "run.txt"));
  EXPECT_TRUE(CopyFolderTree(Sys(task), Sys(dir.path() / "t0"), 0));
  EXPECT_TRUE(stdfs::exists(dir.path() / "t0" / "Data" / "Main" / "R01.DBF"));
  EXPECT_FALSE(CopyFolderTree(Sys(dir.path() / "none"), Sys(dir.path() / "t2"), 0));
}

TEST(DesignerAutoSave, TheSettingReadsAsOffUnlessItIsAnIndexOfTheList) {
  const SettingsScope settings;
  const std::pair<const char *, int> cases[] = {
      {nullptr, 0},
      {"[system]\r\nAutoSaveTimeType=7\r\n", 7},
      {"[system]\r\nAutoSaveTimeType=9\r\n", 0},
      {"[system]\r\nAutoSaveTimeType=-2\r\n", 0},
      {"[system]\r\nAutoSaveTimeType=abc\r\n", 0},
      {"\xff\xfe\x00\x01[sys", 0},
  };
  for (const auto &[content, index] : cases) {
    SCOPED_TRACE(content ? content : "(no file)");
    // Each case starts without the file of the case before it, and the nullptr case needs it
    // absent. Removing a file that does not exist is no error.
    std::filesystem::remove(settings.Ini());
    if (content)
      WriteFileBytes(settings.Ini(), content);
    LoadAutoSaveSetting();
    EXPECT_EQ(AutoSaveTimeType(), index);
  }
  // The last table case left the index at 0, so the 3 below comes from this save and the load
  // after it.
  SaveAutoSaveSetting(3);
  LoadAutoSaveSetting();
  EXPECT_EQ(AutoSaveTimeType(), 3);
  // The index picks an interval from a list: 7 is one hour, 60 * 60 * 1000 ms, and 1 is one
  // minute. Index 0 means off and gives 0.
  EXPECT_EQ(AutoSaveIntervalMs(7), 3600000);
  EXPECT_EQ(AutoSaveIntervalMs(1), 60000);
  EXPECT_EQ(AutoSaveIntervalMs(0), 0);
}

TEST(DesignerRegistry, PublishedValuesReadBackFromTheSettingsStore) {
  const SettingsScope settings;
  WriteExeNameKey("C:\\opt\\q\\Brannick");
  WriteExePathKey(0, "C:\\opt\\q\\Brannick");
  WriteExeHandleKey(0, 4321);
  WriteTaskdirKey("C:\\任务\\");
  win::TRegistry reg(win::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Corvane\\Quillmark\\Lomvex\\ExeFileName2004"));
  EXPECT_EQ(reg.ReadString("ExeName"), "C:\\opt\\q\\Brannick");
  // Product 0 has its values under TabrixDsn, while product 1, at the end of this test, has the
  // key TabrixRun. Key names open with or without a leading backslash.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Corvane\\TabrixDsn"));
  EXPECT_EQ(reg.ReadString("ExePath"), "C:\\opt\\q\\Brannick");
  // The handle is stored as text, so it is read back as a string.
  EXPECT_EQ(reg.ReadString("ExeHandle"), "4321");
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Corvane\\Quillmark"));
  EXPECT_EQ(reg.ReadString("Taskdir"), "C:\\任务\\");
  EXPECT_EQ(ReadExeNameKey(), "C:\\opt\\q\\Brannick");
  EXPECT_EQ(ProductKey(1), "\\Software\\Corvane\\TabrixRun");
}

TEST(DesignerRegistry, TheTaskListKeyTakesOnlyAPathWithABackslash) {
  // The refused texts run first, while the default key is still in force; the accepted path below
  // then replaces it.
  for (const char *ignored : {"", "TaskLists"}) {
    SetTaskListRegistryKey(ignored);
    EXPECT_EQ(TaskListRegistryKey(), DefaultTaskListKey);
  }
  SetTaskListRegistryKey("SOFTWARE\\Other\\Lists");
  EXPECT_EQ(TaskListRegistryKey(), "SOFTWARE\\Other\\Lists");
}

} // namespace
} // namespace designer::common
