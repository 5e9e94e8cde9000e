#include "platform/rtl/ini_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace rtl;

std::vector<std::string> IniItems(const TStringList &list) {
  return std::vector<std::string>(list.begin(), list.end());
}

TEST(IniFile, ReadsTheWindowsForm) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.path() / "a.ini", "; comment\r\n"
                                                    "top=ignored\r\n"
                                                    "[任务注册信息]\r\n"
                                                    "  单位名称 = 某某税务局  \r\n"
                                                    "Quoted=\"  padded  \"\r\n"
                                                    "Single='x'\r\n"
                                                    "Half=\"x\r\n"
                                                    "NoEquals\r\n"
                                                    ";Hidden=1\r\n"
                                                    "Num=0x1F\r\n"
                                                    "Dup=first\r\n"
                                                    "dup=second\r\n"
                                                    "[Other]\n"
                                                    "Flag=1\n"
                                                    "Word=true\n"
                                                    "F=2.5\n"
                                                    "BadF=2,5\n"
                                                    "[task注册信息]\r\n"
                                                    "Later=1\r\n"
                                                    "[empty]\r\n");
  TIniFile ini(dir.file("a.ini"));
  EXPECT_EQ(ini.ReadString("任务注册信息", "单位名称", ""), "某某税务局");
  EXPECT_EQ(ini.ReadString("任务注册信息", "quoted", ""), "  padded  ");
  EXPECT_EQ(ini.ReadString("任务注册信息", "Single", ""), "x");
  EXPECT_EQ(ini.ReadString("任务注册信息", "Half", ""), "\"x");
  EXPECT_EQ(ini.ReadString("任务注册信息", "Hidden", "def"), "def");
  EXPECT_EQ(ini.ReadString("任务注册信息", "NoEquals", "def"), "def");
  EXPECT_EQ(ini.ReadString("任务注册信息", "DUP", ""), "first");
  EXPECT_EQ(ini.ReadString("", "top", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("任务注册信息", "Num", 0), 31);
  EXPECT_EQ(ini.ReadInteger("任务注册信息", "单位名称", -1), -1);
  EXPECT_TRUE(ini.ReadBool("OTHER", "flag", false));
  EXPECT_TRUE(ini.ReadBool("Other", "Word", true)); // not a number: the default
  EXPECT_FALSE(ini.ReadBool("Other", "Word", false));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Other", "F", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Other", "BadF", -1), -1);
  // Sections whose names differ only beyond ASCII are different sections.
  EXPECT_EQ(ini.ReadString("task注册信息", "Later", ""), "1");
  EXPECT_EQ(ini.ReadString("任务注册信息", "Later", "no"), "no");

  TStringList list;
  list.Add("stale");
  ini.ReadSections(list);
  EXPECT_EQ(IniItems(list),
            (std::vector<std::string>{"任务注册信息", "Other", "task注册信息", "empty"}));
  ini.ReadSection("other", list);
  EXPECT_EQ(IniItems(list), (std::vector<std::string>{"Flag", "Word", "F", "BadF"}));
  ini.ReadSectionValues("Other", list);
  EXPECT_EQ(list[0], "Flag=1");
  EXPECT_EQ(list.Values("F"), "2.5");
  EXPECT_TRUE(ini.SectionExists("OTHER"));
  EXPECT_FALSE(ini.SectionExists("empty")); // a section without keys
  EXPECT_FALSE(ini.SectionExists("none"));
  EXPECT_TRUE(ini.ValueExists("other", "WORD"));
  EXPECT_FALSE(ini.ValueExists("other", "nothing"));
}

TEST(IniFile, MissingFileIsEmptyAndNeverCreated) {
  testsupport::TempDir dir;
  const std::string name = dir.file("none.ini");
  TIniFile ini(name);
  EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.Count(), 0);
  ini.DeleteKey("s", "k");
  ini.EraseSection("s");
  ini.UpdateFile();
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(IniFile, AFileThatCannotBeReadRefusesChanges) {
  // A folder in the file's place cannot be read, whoever runs the test
  // (permissions do not stop root).
  testsupport::TempDir dir;
  const std::string name = dir.file("private.ini");
  std::filesystem::create_directory(name);
  testsupport::WriteFileBytes(name + "/keep", "x");
  TIniFile ini(name);
  EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
  EXPECT_THROW(ini.WriteString("s", "new", "2"), EIniFileException);
  EXPECT_THROW(ini.DeleteKey("s", "k"), EIniFileException);
  EXPECT_THROW(ini.EraseSection("s"), EIniFileException);
  EXPECT_TRUE(std::filesystem::is_directory(name));
  EXPECT_EQ(testsupport::ReadFileBytes(name + "/keep"), "x");
}

TEST(IniFile, WritesKeepTheRestOfTheFile) {
  testsupport::TempDir dir;
  const std::string name = dir.file("w.ini");
  testsupport::WriteFileBytes(name, "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  TIniFile ini(name);
  ini.WriteString("a", "X", "10");     // existing key, other case
  ini.WriteString("A", "z", "中文值"); // new key after the last key line
  ini.WriteInteger("C", "n", -5);      // new section at the end
  ini.WriteBool("C", "b", true);
  ini.WriteFloat("C", "f", 0.1);
  EXPECT_EQ(testsupport::ReadFileBytes(name), "; keep me\r\n[A]\r\nX=10\r\nz=中文值\r\n\r\n[B]\r\n"
                                              "y=2\r\n[C]\r\nn=-5\r\nb=1\r\nf=0.1\r\n");
  ini.DeleteKey("A", "x");
  ini.EraseSection("b");
  EXPECT_EQ(testsupport::ReadFileBytes(name),
            "; keep me\r\n[A]\r\nz=中文值\r\n\r\n[C]\r\nn=-5\r\nb=1\r\nf=0.1\r\n");
  EXPECT_EQ(ini.ReadString("A", "z", ""), "中文值");
  EXPECT_EQ(ini.ReadInteger("C", "n", 0), -5);

  TDateTime when = EncodeDateTime(2024, 3, 5, 13, 4, 5, 0);
  ini.WriteDateTime("D", "when", when);
  ini.WriteDate("D", "day", when);
  EXPECT_EQ(ini.ReadString("D", "when", ""), "2024-03-05 13:04:05");
  EXPECT_DOUBLE_EQ(ini.ReadDateTime("D", "when", 0), when);
  EXPECT_DOUBLE_EQ(ini.ReadDate("D", "day", 0), EncodeDate(2024, 3, 5));

  // AB 5D is one character whose second byte is ']'.
  const std::string section = "\xAB\x5D\xAB\x5D";
  ini.WriteString(section, "k", "v");
  TIniFile again(name);
  EXPECT_EQ(again.ReadString(section, "k", ""), "v");
  TStringList names;
  again.ReadSections(names);
  EXPECT_EQ(names[names.Count() - 1], section);
}

TEST(IniFile, RefusesTextsThatWouldBreakLines) {
  testsupport::TempDir dir;
  const std::string name = dir.file("bad.ini");
  TIniFile ini(name);
  EXPECT_THROW(ini.WriteString("s", "k", "a\r\n[evil]\r\nx=1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("s", "a=b", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("s", " ", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("s]x", "k", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("", "k", "v"), EIniFileException);
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(IniFile, TwoObjectsOnOneFileKeepEachOthersWrites) {
  testsupport::TempDir dir;
  const std::string name = dir.file("shared.ini");
  TIniFile first(name);
  TIniFile second(name);
  EXPECT_EQ(first.ReadString("s", "a", ""), ""); // both have read the empty file
  EXPECT_EQ(second.ReadString("s", "b", ""), "");
  first.WriteString("s", "a", "1");
  second.WriteString("s", "b", "2");
  EXPECT_EQ(first.ReadString("s", "b", ""), "2");
  TIniFile third(name);
  EXPECT_EQ(third.ReadString("s", "a", ""), "1");
  EXPECT_EQ(third.ReadString("s", "b", ""), "2");
}

TEST(IniFile, AReaderKeepingItsFirstReadingStillWritesOverTheFileOnDisk) {
  testsupport::TempDir dir;
  const std::string name = dir.file("kept.ini");
  TIniFile kept(name);
  kept.KeepFirstReading();
  EXPECT_EQ(kept.ReadString("s", "a", "none"), "none"); // read while missing
  TIniFile other(name);
  other.WriteString("s", "a", "1");
  EXPECT_EQ(kept.ReadString("s", "a", "none"), "none");
  kept.WriteString("s", "b", "2");
  EXPECT_EQ(kept.ReadString("s", "a", "none"), "1");
  TIniFile third(name);
  EXPECT_EQ(third.ReadString("s", "a", ""), "1");
  EXPECT_EQ(third.ReadString("s", "b", ""), "2");
}

TEST(IniFile, SavesAtomically) {
  testsupport::TempDir dir;
  const std::string name = dir.file("atomic.ini");
  testsupport::WriteFileBytes(name, "[s]\r\nold=1\r\n");
  ::chmod(name.c_str(), 0640);
  TIniFile ini(name);
  ini.WriteString("s", "new", "2");
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u); // the replaced file keeps its permissions
  // No temporary file is left beside it.
  int entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);

  // A write that fails half-way (here: the file size limit is hit) leaves
  // the old file as it was and no temporary file behind.
  {
    testsupport::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.ok());
    EXPECT_THROW(ini.WriteString("s", "more", "a value long enough to pass the limit"),
                 EIniFileException);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(name), "[s]\r\nold=1\r\nnew=2\r\n");
  EXPECT_EQ(ini.ReadString("s", "more", "none"), "none");
  entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

} // namespace
