#include "platform/xls/xlsx_book.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using xls::UniqueSheetName;

TEST(XlsxSheetNames, AreValidAndUniqueInAnyCase) {
  const std::string thirty(30, 'A');
  struct Case {
    const char *what;
    std::string name;
    std::vector<std::string> taken;
    std::string want;
  } cases[] = {
      {"kept", "资产表", {}, "资产表"},
      {"forbidden characters", "a[b]c:d*e?f/g\\h", {}, "a_b_c_d_e_f_g_h"},
      {"a second byte '\\' is no backslash", "\xD5\x5C", {}, "\xD5\x5C"},
      {"cut to 31 bytes", std::string(40, 'x'), {}, std::string(31, 'x')},
      {"never half a character", std::string(30, 'x') + "表", {}, std::string(30, 'x')},
      {"empty", "", {}, "Sheet"},
      {"apostrophes at the ends", "'ab'", {}, "_ab_"},
      {"taken in another case", "Report", {"REPORT"}, "Report_2"},
      {"the 26-byte base", thirty, {thirty}, std::string(26, 'A') + "_2"},
      {"next free number", "表", {"表", "表_2"}, "表_3"},
      {"base never splits a character",
       std::string(25, 'x') + "表表",
       {std::string(25, 'x') + "表表"},
       std::string(25, 'x') + "_2"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(UniqueSheetName(c.name, c.taken), c.want) << c.what;
}

std::string PeerFacts(const std::string &native) {
  return gbk::FromUtf8(
      testsupport::RunCommandOutput(testsupport::PythonPath() + " " +
                                    SYS_SOURCE_DIR "/tests/reports/xlsx_peer.py '" + native + "'"));
}

TEST(XlsxBook, WritesValuesAndSharesEqualFormats) {
  testsupport::TempDir dir;
  const std::string native = dir.file("book.xlsx");
  xls::TXlsxBook book;
  EXPECT_EQ(book.AddSheet("表"), 0);
  EXPECT_EQ(book.AddSheet("表"), 1);
  xls::TXlsFormat f;
  f.NumberFormat = "#,##0.00_ ";
  f.Font.Bold = true;
  f.Borders[0] = {xls::lsMedium, 0xFF0000};
  const int a = book.FormatIndex(f);
  EXPECT_EQ(book.FormatIndex(f), a);
  xls::TXlsFormat g = f;
  g.Font.Bold = false;
  EXPECT_NE(book.FormatIndex(g), a);
  book.WriteNumber(0, 0, 0, 1234.5, a);
  book.WriteText(1, 1, 1, "甲乙", book.FormatIndex(g));
  book.Save(fs::FromNative(native));
  const std::string facts = PeerFacts(native);
  EXPECT_NE(facts.find("sheet|表\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("sheet|表_2\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("cell|表|A1|n|1234.5|#,##0.00_ |宋体|9|B|medium,None,None,None|"),
            std::string::npos)
      << facts;
  EXPECT_NE(facts.find("cell|表_2|B2|s|甲乙|"), std::string::npos) << facts;
}

TEST(XlsxBook, AFailedSaveLeavesWhatWasThere) {
  testsupport::TempDir dir;
  // A folder in the target's place cannot be replaced (whoever runs the
  // test).
  const std::filesystem::path target = dir.path() / "old.xlsx";
  testsupport::WriteFileBytes(target / "inside", "old");
  xls::TXlsxBook book;
  book.AddSheet("a");
  try {
    book.Save(fs::FromNative(target.string()));
    ADD_FAILURE() << "saved over a folder";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message,
              "文件\"" + fs::FromNative(target.string()) + "\"\r\n可能正在被其他程序访问！");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(target / "inside"), "old");
}

TEST(XlsxBook, ASaveRemovesWhatAKilledSaveOfTheSameTargetLeft) {
  testsupport::TempDir dir;
  const std::filesystem::path target = dir.path() / "book.xlsx";
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  struct TEntry {
    const char *name;
    bool stale; // written an hour ago
    bool removed;
  };
  const TEntry entries[] = {
      {".book.xlsx.tmpab12cd34", true, true},   // left by a killed save
      {".book.xlsx.tmpzz99yy88", false, false}, // a save running right now
      {".other.xlsx.tmpab12cd34", true, false}, // another target's
      {".book.xlsx.tmpAB12CD34", true, false},  // not our pattern
      {".book.xlsx.tmpab12cd3", true, false},   // too short
      {"book.xlsx.tmpab12cd34", true, false},   // not hidden
      {".book.xlsx.tmpab12cd34x", true, false}, // too long
  };
  for (const TEntry &e : entries) {
    testsupport::WriteFileBytes(dir.path() / e.name, "x");
    if (e.stale)
      std::filesystem::last_write_time(dir.path() / e.name, old);
  }
  // A folder of that pattern is never touched.
  std::filesystem::create_directory(dir.path() / ".book.xlsx.tmp00000000");
  std::filesystem::last_write_time(dir.path() / ".book.xlsx.tmp00000000", old);

  xls::TXlsxBook book;
  book.AddSheet("a");
  book.Save(fs::FromNative(target.string()));

  EXPECT_TRUE(std::filesystem::is_regular_file(target));
  for (const TEntry &e : entries)
    EXPECT_EQ(std::filesystem::exists(dir.path() / e.name), !e.removed) << e.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / ".book.xlsx.tmp00000000"));
}

} // namespace
