#include "platform/rtl/system_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/rtl/file_io.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/streams.h"
#include "tests/support/temp_dir.h"

namespace {

std::string U8(const char8_t *s) {
  return reinterpret_cast<const char *>(s);
}

// The stored form of a native folder: backslashes, as task files hold it.
std::string Stored(std::string native) {
  std::replace(native.begin(), native.end(), '/', '\\');
  return native;
}

std::string Mapped(std::string_view name) {
  return std::string(name) + ".mapped";
}

// No program set-up: the run-time library's own file routines find what is
// stored in another case, with backslashes and GBK names.
TEST(SystemPath, FileRoutinesMapStoredPathsByDefault) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("Data") + "/" + U8(u8"报表.Dbf"), "rows");
  testsupport::WriteFileBytes(dir.file("Data") + "/Option.INI", "[s]\r\nk=v\r\n");
  const std::string stored = Stored(dir.path().string()) + "\\DATA\\";

  std::string bytes;
  ASSERT_TRUE(rtl::ReadWholeFile(stored + "报表.dbf", bytes));
  EXPECT_EQ(bytes, "rows");
  {
    rtl::TFileStream stream(stored + "报表.DBF", rtl::fmOpenRead);
    EXPECT_EQ(stream.Size(), 4);
  }
  EXPECT_EQ(rtl::TIniFile(stored + "option.ini").ReadString("S", "K", ""), "v");
  // A new file lands in the folder that exists, under the name given.
  rtl::SaveFileAtomic(stored + "新.txt", "n");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("Data") + "/" + U8(u8"新.txt")), "n");

  const std::string onDisk = dir.file("Data") + "/" + U8(u8"报表.Dbf");
  std::string native;
  EXPECT_TRUE(rtl::ResolveSystemPath(stored + "报表.dbf", native));
  EXPECT_EQ(native, onDisk);
  EXPECT_EQ(rtl::NativeFileName(stored + "报表.dbf"), onDisk);
  EXPECT_FALSE(rtl::ResolveSystemPath(stored + "none\\x", native));
  EXPECT_EQ(native, dir.file("Data") + "/none/x");

  // A test's own mapping takes its place until it is taken away.
  rtl::SetFileNameMapper(&Mapped);
  EXPECT_EQ(rtl::NativeFileName("a"), "a.mapped");
  rtl::SetFileNameMapper(nullptr);
  EXPECT_EQ(rtl::NativeFileName(stored + "报表.dbf"), onDisk);
}

// Inside a resolution scope paths map as outside it, and what changes on
// disk meanwhile is seen: a file made after a lookup missed it, in the
// case asked and in another, and a folder listed long ago (the root)
// still gives the spelling on disk.
TEST(SystemPath, ResolutionScopeMapsAsWithoutOne) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("Data") + "/Task.PRJ", "x");
  const std::string stored = Stored(dir.path().string());
  const std::vector<std::string> paths = {stored + "\\DATA\\task.prj",
                                          stored + "\\data\\Task.PRJ",
                                          stored + "\\Data\\none.ini",
                                          stored + "\\NONE\\x.ini",
                                          "C:\\TMP",
                                          "\\Usr\\BIN"};
  std::vector<std::pair<bool, std::string>> outside;
  for (const std::string &path : paths) {
    std::string native;
    const bool found = rtl::ResolveSystemPath(path, native);
    outside.emplace_back(found, native);
  }
  rtl::TPathResolutionScope scope;
  for (int round = 0; round < 2; ++round) {
    rtl::TPathResolutionScope nested;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::string native;
      const bool found = rtl::ResolveSystemPath(paths[i], native);
      EXPECT_EQ(std::make_pair(found, native), outside[i]) << paths[i];
    }
  }
  std::string native;
  EXPECT_FALSE(rtl::ResolveSystemPath(stored + "\\Data\\Late.ini", native));
  EXPECT_FALSE(rtl::ResolveSystemPath(stored + "\\Data\\OTHER.ini", native));
  testsupport::WriteFileBytes(dir.file("Data") + "/Late.ini", "1");
  testsupport::WriteFileBytes(dir.file("Data") + "/Other.ini", "2");
  EXPECT_TRUE(rtl::ResolveSystemPath(stored + "\\Data\\Late.ini", native));
  EXPECT_TRUE(rtl::ResolveSystemPath(stored + "\\Data\\OTHER.ini", native));
  EXPECT_EQ(native, dir.file("Data") + "/Other.ini");
}

// A folder whose last change has settled is listed once per scope and then
// answers for names that are there and names that are not; a change made
// meanwhile (a file added in another case, one removed) is seen by the
// resolution and by the listing, and nothing is kept once the scope ends.
TEST(SystemPath, KeptListingsFollowChangesToTheFolder) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("Data") + "/Task.PRJ", "x");
  const std::string stored = Stored(dir.path().string());
  const std::string data = dir.file("Data");
  auto names = [](const std::string &folder) {
    std::vector<rtl::TFolderEntry> entries;
    std::vector<std::string> out;
    if (rtl::ListNativeFolder(folder, entries))
      for (const rtl::TFolderEntry &entry : entries)
        out.push_back(entry.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> listed = {".", "..", "Task.PRJ"};
  rtl::SetSettleClockSkewForTesting(60);
  {
    rtl::TPathResolutionScope scope;
    std::string native;
    EXPECT_EQ(names(data), listed);
    EXPECT_EQ(names(data + "/"), listed);
    EXPECT_FALSE(rtl::ResolveSystemPath(stored + "\\DATA\\late.ini", native));
    EXPECT_TRUE(rtl::ResolveSystemPath(stored + "\\DATA\\TASK.prj", native));
    EXPECT_EQ(native, data + "/Task.PRJ");

    testsupport::WriteFileBytes(data + "/Late.INI", "1");
    EXPECT_TRUE(rtl::ResolveSystemPath(stored + "\\DATA\\late.ini", native));
    EXPECT_EQ(native, data + "/Late.INI");
    EXPECT_EQ(names(data), (std::vector<std::string>{".", "..", "Late.INI", "Task.PRJ"}));
    ASSERT_EQ(std::remove((data + "/Late.INI").c_str()), 0);
    EXPECT_FALSE(rtl::ResolveSystemPath(stored + "\\DATA\\late.ini", native));
    EXPECT_EQ(names(data), listed);
  }
  rtl::SetSettleClockSkewForTesting(0);
  // Between two scopes: a file made after the first is found by the second.
  {
    rtl::TPathResolutionScope scope;
    std::string native;
    EXPECT_FALSE(rtl::ResolveSystemPath(stored + "\\DATA\\new.ini", native));
  }
  testsupport::WriteFileBytes(data + "/NEW.ini", "1");
  {
    rtl::TPathResolutionScope scope;
    std::string native;
    EXPECT_TRUE(rtl::ResolveSystemPath(stored + "\\DATA\\new.ini", native));
    EXPECT_EQ(native, data + "/NEW.ini");
  }
  std::vector<rtl::TFolderEntry> entries;
  EXPECT_FALSE(rtl::ListNativeFolder(data + "/none", entries));
}

} // namespace
