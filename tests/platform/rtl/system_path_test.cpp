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

} // namespace
