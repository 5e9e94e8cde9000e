// The text exchange of temporary indicator tables: escaping, file names,
// the export's files and the import's rows.
#include "totals/indicators/tempzb_text.h"

#include <gtest/gtest.h>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(TempzbTextTest, ValuesSurviveTheRoundTripAndAStrayBackslashCutsNothing) {
  struct Case {
    std::string value;
    std::string escaped;
  };
  const Case cases[] = {
      {"a\tb", "a\\tb"},  {"1\r\n2", "1\\r\\n2"}, {"C:\\x", "C:\\\\x"},
      {"表\\", "表\\\\"}, // a second byte is no backslash
      {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(totals::EscapeTempzbValue(c.value), c.escaped) << c.value;
    EXPECT_EQ(totals::UnescapeTempzbValue(c.escaped), c.value) << c.escaped;
  }
  // Written by hand: the stray backslash stays, as does one at the end.
  EXPECT_EQ(totals::UnescapeTempzbValue("A\\B C\\"), "A\\B C\\");
  EXPECT_EQ(totals::UnescapeTempzbValue("D:\\data\\n1"), "D:\\data\n1");
}

TEST(TempzbTextTest, FileNamesTakeTheCodePrefixAndASanitisedSuffix) {
  EXPECT_EQ(totals::TempzbFileName("D:\\out", "3301060001", 6, ""), "D:\\out\\330106.TXT");
  EXPECT_EQ(totals::TempzbFileName("D:\\out\\", "3301060001", 6, "a/b"), "D:\\out\\330106_a_b.TXT");
  EXPECT_EQ(totals::TempzbFileName("D:\\out", "3301060001", 0, ""), "D:\\out\\3301060001.TXT");
  EXPECT_EQ(totals::TempzbFileName("D:\\out", "33..", 6, "x\ty\x1b:*?\"<>|"),
            "D:\\out\\33.._x_y________.TXT");
}

TEST(TempzbTextTest, ExportWritesEachFileWithItsCaptionsAndImportReadsTheRowsBack) {
  testsupport::TempDir dir;
  const std::string folder = fs::FromNative(dir.path().string());
  totals::TTempzbTextExport out({"代码", "名称", "金额"});
  const std::string a = totals::TempzbFileName(folder, "3301060001", 6, "");
  const std::string b = totals::TempzbFileName(folder, "3302000001", 6, "");
  // A file left by an earlier export is made afresh.
  fs::ReplaceFile(a, "old");
  out.AddRow(a, {"3301060001", " 甲\t乙 ", "1.5"});
  out.AddRow(b, {"3302000001", "丙", "2"});
  out.AddRow(a, {"3301060002", "丁", "3"});
  EXPECT_EQ(out.Files(), (std::vector<std::string>{a, b}));
  const std::string text = *fs::ReadFile(a);
  EXPECT_EQ(text, "代码\t名称\t金额\r\n3301060001\t甲\\t乙\t1.5\r\n3301060002\t丁\t3\r\n");

  const auto rows = totals::ParseTempzbImport(text + "\r\n9\t9\t9\r\n", 3, a);
  ASSERT_EQ(rows.size(), 2u); // the empty line ends the import
  EXPECT_EQ(rows[0], (std::vector<std::string>{"3301060001", "甲\t乙", "1.5"}));
  EXPECT_TRUE(totals::ParseTempzbImport("", 3, a).empty());
  try {
    totals::ParseTempzbImport(text, 4, "x.TXT");
    ADD_FAILURE() << "read";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "导入数据失败！\r\nx.TXT\r\n文件结构不合法！");
  }
}

} // namespace
