#include "tools/vintrel/vintrel_core.h"

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// A table made by our engine at a native path, with a production index
// when tags are given; a value starting with '*' is stored without the star
// in a record that is then deleted. Unit codes fall as records go on, so in
// a tag on BBQ+USERID the later records of a period come first.
void MakeTable(const std::string &path, const std::vector<std::string> &periods,
               const std::string &field = "BBQ", const std::vector<xbase::TagDef> &tags = {}) {
  xbase::Code4 code;
  const std::vector<xbase::FieldDef> fields{{field, 'C', 10}, {"USERID", 'C', 8}};
  const std::string stored = fs::FromNative(path);
  xbase::Data4 *d = tags.empty() ? xbase::d4create(&code, stored, fields)
                                 : xbase::d4createIndexed(&code, stored, fields, tags);
  ASSERT_NE(d, nullptr);
  int unit = 1000;
  for (const std::string &p : periods) {
    xbase::d4appendStart(d, 0);
    xbase::d4blank(d);
    bool deleted = !p.empty() && p[0] == '*';
    xbase::f4assign(xbase::d4fieldJ(d, 1), deleted ? p.substr(1) : p);
    xbase::f4assign(xbase::d4fieldJ(d, 2), "U" + std::to_string(--unit));
    ASSERT_EQ(xbase::d4append(d), 0);
    if (deleted)
      xbase::d4delete(d);
  }
  xbase::d4close(d);
}

std::vector<std::string> Items(const rtl::TStringList &list) {
  return std::vector<std::string>(list.begin(), list.end());
}

std::string Vintrel() {
  return std::string(SYS_BINARY_DIR) + "/bin/Vintrel";
}

int RunVintrel(const std::string &table, const std::string &output) {
  return toolfixture::RunCommand("'" + Vintrel() + "' '" + table + "' '" + output +
                                 "' 2>/dev/null");
}

TEST(VintrelTest, ListsDistinctTrimmedValuesInFirstMetOrder) {
  TempDir dir;
  const std::string table = dir.file("report1.dbf");
  MakeTable(table, {"2024M01", " 2024M02 ", "*2024M09", "2024m01", "", "2024M02", "\t", "2024M03",
                    "2024M01"});
  EXPECT_EQ(Items(vintrel::ListPeriods(table)),
            (std::vector<std::string>{"2024M01", "2024M02", "", "2024M03"}));
}

// A tag led by BBQ that holds every live record gives the list from the
// index; it is the list the scan gives: first-met order (not key order),
// the first-met spelling of values equal but for case and blanks, periods
// of deleted records only left out, a period whose first record is deleted
// placed by its next one.
TEST(VintrelTest, IndexedTablesListAsTheScanDoes) {
  TempDir dir;
  const std::vector<std::string> periods{"*2024M03", "2024M02",  "2024m03",  " 2024M01",
                                         "2024M03",  "*2024M09", "2024M01 ", "",
                                         "2024M02",  "*2024M05", "2024M05",  "2024M04"};
  const std::vector<std::string> want{"2024M02", "2024m03", "2024M01", "", "2024M05", "2024M04"};
  MakeTable(dir.file("plain.dbf"), periods);
  EXPECT_EQ(Items(vintrel::ListPeriods(dir.file("plain.dbf"))), want);
  const xbase::TagDef tags[] = {
      {"TREEINDEX", "BBQ+USERID", ".NOT. DELETED()", 0, false},
      {"BYPERIOD", "bbq", "", 0, true},
  };
  for (const xbase::TagDef &tag : tags) {
    const std::string table = dir.file(tag.name + ".dbf");
    MakeTable(table, periods, "BBQ", {tag});
    EXPECT_EQ(Items(vintrel::ListPeriods(table)), want) << tag.expression;
  }
}

// Tags that may lack live records are not trusted: a unique tag (here it
// lost period A when record 1 moved to C, as record 3 repeated record 1's
// key and was never indexed) and a tag filtered on data.
TEST(VintrelTest, TagsThatMissRecordsLeaveTheListToTheScan) {
  TempDir dir;
  const std::string unique = dir.file("unique.dbf");
  MakeTable(unique, {"A", "B", "A"}, "BBQ",
            {{"MAININDEX", "BBQ", ".NOT. DELETED()", xbase::r4uniqueContinue, false}});
  {
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4open(&code, unique);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(xbase::d4go(d, 1), 0);
    xbase::f4assign(xbase::d4field(d, "BBQ"), "C");
    ASSERT_EQ(xbase::d4close(d), 0);
  }
  EXPECT_EQ(Items(vintrel::ListPeriods(unique)), (std::vector<std::string>{"C", "B", "A"}));

  const std::string filtered = dir.file("filtered.dbf");
  MakeTable(filtered, {"A", "B", "C"}, "BBQ",
            {{"SOME", "BBQ+USERID", "USERID <> 'U998'", 0, false}});
  EXPECT_EQ(Items(vintrel::ListPeriods(filtered)), (std::vector<std::string>{"A", "B", "C"}));
}

// The list is only read, but an index that a stopped writer left
// unfinished (its changing mark still set) needs a writer to rebuild it.
TEST(VintrelTest, ListsATableWhoseIndexAWriterLeftUnfinished) {
  TempDir dir;
  const std::string table = dir.file("left.dbf");
  MakeTable(table, {"B", "A", "B"}, "BBQ", {{"TREEINDEX", "BBQ+USERID", "", 0, false}});
  std::string cdx = ReadFileBytes(dir.file("left.cdx"));
  ASSERT_GT(cdx.size(), 16u);
  cdx[16] = '\1';
  WriteFileBytes(dir.file("left.cdx"), cdx);
  EXPECT_EQ(Items(vintrel::ListPeriods(table)), (std::vector<std::string>{"B", "A"}));
}

TEST(VintrelTest, ReadsTablesOfAnotherProgram) {
  TempDir dir;
  const std::string table = dir.file("py.dbf");
  const std::u8string_view json = u8R"j({"fields": "USERID C(8); BBQ C(12)", "type": "db3",
      "records": [["a", "2023年"], ["b", " 2024Q1"], ["c", "2023年"], ["d", "gone"],
                  ["e", "2024q1 "]], "deleted": [3]})j";
  ASSERT_TRUE(toolfixture::WritePythonTable(table, json));
  EXPECT_EQ(Items(vintrel::ListPeriods(table)), (std::vector<std::string>{"2023年", "2024Q1"}));

  const std::string output = dir.file("periods.txt");
  ASSERT_EQ(RunVintrel(table, output), 0);
  EXPECT_EQ(ReadFileBytes(output), "2023年\r\n2024Q1\r\n");
}

TEST(VintrelTest, ProgramWritesTheListAndReplacesAnOlderFile) {
  TempDir dir;
  const std::string table = dir.file("t.dbf"), output = dir.file("out.txt");
  MakeTable(table, {"B", "A", "B", "C"});
  WriteFileBytes(output, "old line one\r\nold line two\r\nold line three\r\n");
  // Names are found without regard to case, as the stored paths spell them.
  ASSERT_EQ(RunVintrel(dir.file("T.DBF"), output), 0);
  EXPECT_EQ(ReadFileBytes(output), "B\r\nA\r\nC\r\n");

  const std::string empty = dir.file("empty.dbf");
  MakeTable(empty, {});
  ASSERT_EQ(RunVintrel(empty, output), 0);
  EXPECT_TRUE(std::filesystem::exists(output));
  EXPECT_EQ(std::filesystem::file_size(output), 0u);
}

// A native (UTF-8) name from a u8 literal: narrow literals are GBK.
std::string Native(std::u8string_view name) {
  return std::string(reinterpret_cast<const char *>(name.data()), name.size());
}

TEST(VintrelTest, ProgramTakesArgumentsAsNativePaths) {
  TempDir dir;
  const std::string sub = Native(u8"任务");
  std::filesystem::create_directories(dir.file(sub));
  MakeTable(dir.file(sub + "/" + Native(u8"报表一.dbf")), {"A", "B"});
  // Relative to the program's current folder, with Chinese names.
  const std::string cd = "cd '" + dir.file("") + "' && '" + Vintrel() + "' ";
  ASSERT_EQ(toolfixture::RunCommand(cd + "'" + sub + "/" + Native(u8"报表一.dbf") + "' './" + sub +
                                    "/../" + Native(u8"期间.txt") + "' 2>/dev/null"),
            0);
  EXPECT_EQ(ReadFileBytes(dir.file(Native(u8"期间.txt"))), "A\r\nB\r\n");

  // A name GBK cannot spell reaches no file: a clear failure, no list left.
  const std::string hangul = dir.file(Native(u8"설정.dbf"));
  std::filesystem::copy_file(dir.file(sub + "/" + Native(u8"报表一.dbf")), hangul);
  const std::string output = dir.file("out.txt");
  WriteFileBytes(output, "stale\r\n");
  EXPECT_EQ(RunVintrel(hangul, output), 2);
  EXPECT_FALSE(std::filesystem::exists(output));
  const std::string hangulOutput = dir.file(Native(u8"설정.txt"));
  EXPECT_EQ(RunVintrel(dir.file(sub + "/" + Native(u8"报表一.dbf")), hangulOutput), 2);
  // Nor is a file of another name written in its place.
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir.file("")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{Native(u8"任务"), Native(u8"期间.txt"),
                                             Native(u8"설정.dbf")}));
}

TEST(VintrelTest, FailuresEndWithAStatusAndNoOutputFile) {
  TempDir dir;
  const std::string good = dir.file("good.dbf"), noBbq = dir.file("nobbq.dbf");
  MakeTable(good, {"A"});
  MakeTable(noBbq, {"A"}, "PERIOD");
  WriteFileBytes(dir.file("junk.dbf"), "not a table at all");
  struct Case {
    std::string table, output;
    bool olderOutput;
  } cases[] = {
      {dir.file("missing.dbf"), dir.file("o1.txt"), true},
      {dir.file("junk.dbf"), dir.file("o2.txt"), true},
      {noBbq, dir.file("o3.txt"), true},
      {good, dir.file("no/such/folder/o4.txt"), false},
  };
  for (const Case &c : cases) {
    if (c.olderOutput)
      WriteFileBytes(c.output, "stale\r\n");
    EXPECT_NE(RunVintrel(c.table, c.output), 0) << c.table;
    EXPECT_FALSE(std::filesystem::exists(c.output)) << c.output;
  }
  EXPECT_THROW(vintrel::ListPeriods(noBbq), rtl::Exception);
  // The folder of the output is left as it was: no temporary file remains.
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
  EXPECT_NE(toolfixture::RunCommand("'" + Vintrel() + "' '" + good + "' 2>/dev/null"), 0);
}

} // namespace
