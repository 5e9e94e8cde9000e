/*
 * Checks the .xlsx writer from sheet names and shared formats to how a save treats the files
 * around its target. Written books are judged from two sides: PeerFacts has a Python script list
 * what it finds in the file, and the project's own reader loads the same file, so an error shared
 * by writer and reader can still show. The tests that save work in a temporary folder of their
 * own, and several compare what is left in it afterwards. The library test changes which library
 * names are used and puts them back, because later tests in the same process depend on them.
 */
#include "platform/xls/xlsx_book.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "platform/xls/workbook_reader.h"
#include "platform/xls/xlsxwriter_library.h"
#include "platform/xls/zip_library.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using xls::UniqueSheetName;

// The limit is 31 bytes, and a cut steps back rather than split a two-byte character: 30 letters
// and "表" make 32 bytes, byte 31 would be half of it, so 30 remain. For a taken name the base is
// cut to at most 26 bytes before the number is added, which leaves room for "_" and four digits.
TEST(XlsxSheetNames, AreValidAndUniqueInAnyCase) {
  const std::string thirty(30, 'A');
  struct Case {
    const char *what;
    std::string name;
    // The names already in the book; a match in another case counts as taken.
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

// Gives the script's report on a workbook, one fact per line with its fields parted by '|'. The
// output is UTF-8 and is turned into GBK because the literals it is searched for are GBK. The path
// goes to the shell in single quotes, so it must not contain one.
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
  // The same name is accepted twice; the second sheet becomes 表_2, which the facts below confirm.
  EXPECT_EQ(book.AddSheet("表"), 1);
  xls::TXlsFormat f;
  f.NumberFormat = "#,##0.00_ ";
  f.Font.Bold = true;
  // Side 0 is the left one: it comes back as the first of the four borders in the fact line, with
  // the other three None.
  f.Borders[0] = {xls::lsMedium, 0xFF0000};
  const int a = book.FormatIndex(f);
  // Asking again with an equal format must return the same index, while g, which differs in bold
  // alone, must get another.
  EXPECT_EQ(book.FormatIndex(f), a);
  xls::TXlsFormat g = f;
  g.Font.Bold = false;
  EXPECT_NE(book.FormatIndex(g), a);
  book.WriteNumber(0, 0, 0, 1234.5, a);
  book.WriteText(1, 1, 1, "甲乙", book.FormatIndex(g));
  // A text written again, and a long one, read back as written.
  std::string longText;
  // Forty characters are 80 bytes in GBK. The variant with "丁" added agrees with this text over
  // its whole length, so texts told apart by their beginning alone would be mixed up.
  for (int i = 0; i < 40; ++i)
    longText += "丙";
  book.WriteText(0, 2, 0, "甲乙", a);
  book.WriteText(0, 3, 0, longText, a);
  book.WriteText(1, 3, 0, longText + "丁", a);
  book.Save(fs::FromNative(native));
  const std::string facts = PeerFacts(native);
  EXPECT_NE(facts.find("sheet|表\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("sheet|表_2\n"), std::string::npos) << facts;
  // The search text stops before the alignment fields, so those are not checked. 宋体 at size 9 is
  // the default font, as f sets neither name nor size.
  EXPECT_NE(facts.find("cell|表|A1|n|1234.5|#,##0.00_ |宋体|9|B|medium,None,None,None|"),
            std::string::npos)
      << facts;
  // The writer counts from zero and the report uses cell names, so row 1, column 1 of sheet 1 is
  // B2 of 表_2.
  EXPECT_NE(facts.find("cell|表_2|B2|s|甲乙|"), std::string::npos) << facts;
  EXPECT_NE(facts.find("cell|表|A3|s|甲乙|"), std::string::npos) << facts;
  EXPECT_NE(facts.find("cell|表|A4|s|" + longText + "|"), std::string::npos) << facts;
  EXPECT_NE(facts.find("cell|表_2|A4|s|" + longText + "丁|"), std::string::npos) << facts;
}

TEST(XlsxBook, WritesLayoutsThatOpenpyxlAndTheLayoutReaderReadBack) {
  testsupport::TempDir dir;
  xls::TXlsxBook out;
  const int sheet = out.AddSheet("表样");
  xls::TXlsFormat block;
  block.Font = {"黑体", 16, true, false, true, false, 0xFF0000};
  block.Horizontal = xls::THorzAlign::Centre;
  block.Vertical = xls::TVertAlign::Centre;
  for (xls::TXlsBorder &b : block.Borders)
    b = {xls::lsMedium, 0x0000FF};
  const int blockFormat = out.FormatIndex(block);
  // The merged block first, then its text.
  out.Merge(sheet, 0, 0, 1, 2, blockFormat);
  out.WriteText(sheet, 0, 0, "标题", blockFormat);
  std::vector<xls::TXlsFormat> lines;
  // The styles run from 1 to 13. Each goes into column style - 1 with its own number as the value,
  // so A4 holds 1 with a thin line and M4 holds 13 with a slanted dash-dot line; lines[i]
  // therefore belongs to column i.
  for (int style = xls::lsThin; style <= xls::lsSlantDashDot; ++style) {
    xls::TXlsFormat f;
    f.Font.Size = 10;
    f.Borders[xls::SideBottom] = {static_cast<std::uint8_t>(style), 0x00FF00};
    // A fixed second side shows that the sides are kept apart while the bottom one changes.
    f.Borders[xls::SideLeft] = {xls::lsDouble, 0};
    lines.push_back(f);
    out.WriteNumber(sheet, 3, style - 1, style, out.FormatIndex(f));
  }
  xls::TXlsFormat turned;
  turned.Font.Size = 10;
  turned.Rotation = -30;
  turned.Filled = true;
  turned.FillColor = 0xFFCC00;
  turned.Horizontal = xls::THorzAlign::Right;
  turned.Vertical = xls::TVertAlign::Top;
  turned.WrapText = true;
  out.WriteText(sheet, 4, 0, "转", out.FormatIndex(turned));
  // The file has one rotation attribute, which holds either an angle or the mark for stacked text,
  // so the angle is set to 0 here; otherwise the format could not come back equal.
  xls::TXlsFormat stacked = turned;
  stacked.Stacked = true;
  stacked.Rotation = 0;
  out.WriteText(sheet, 4, 1, "竖", out.FormatIndex(stacked));
  out.SetRowHeight(sheet, 0, 40);
  out.SetRowHeight(sheet, 3, 21.75);
  // Widths are given in visible characters, while the file stores them with 5 pixels of padding at
  // 7 pixels a digit: 20 becomes 145 / 7 = 20.71 and 8.43 becomes 64 / 7 = 9.14. The reader takes
  // the padding off again, so the last checks expect 20 and 8.43.
  out.SetColumnWidth(sheet, 0, 20);
  out.SetColumnWidth(sheet, 1, 8.43);
  out.Save(fs::FromNative(dir.file("ours.xlsx")));

  const std::string facts = PeerFacts(dir.file("ours.xlsx"));
  for (const char *fact : {
           "merge|表样|A1:C2\n",
           "row|表样|1|40\n",
           "row|表样|4|21.75\n",
           "col|表样|A|20.71|0\n",
           "col|表样|B|9.14|0\n",
           "cell|表样|A1|s|标题|General|黑体|16|BU|medium,medium,medium,medium|center,center|\n",
           // The block's other cells carry its format, so its far edges
           // show (openpyxl keeps only the borders of a merged block's
           // other cells).
           "cell|表样|C2|n||General|Calibri|11||None,None,medium,medium|None,None|\n",
           "cell|表样|A4|n|1|General|宋体|10||double,None,None,thin|None,None|\n",
           "cell|表样|M4|n|13|General|宋体|10||double,None,None,slantDashDot|None,None|\n",
           "cell|表样|A5|s|转|General|宋体|10||None,None,None,None|right,top|\n",
       })
    EXPECT_NE(facts.find(fact), std::string::npos) << fact << facts;

  // Our reader gives back every format as it was written.
  const xls::TReadBook back = xls::TReadBook::ReadWithLayout(fs::FromNative(dir.file("ours.xlsx")));
  const xls::TSheetLayout &l = back.Sheet(0).Layout();
  ASSERT_EQ(l.Merges.size(), 1u);
  EXPECT_EQ(l.Merges[0], (xls::TMergedArea{0, 0, 1, 2}));
  EXPECT_EQ(l.StyleAt(0, 0), block);
  // C2 is the far corner of the block and was given no text, so its format can only come from
  // Merge.
  EXPECT_EQ(l.StyleAt(1, 2), block);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(l.StyleAt(3, static_cast<int>(i)), lines[i]) << i;
  EXPECT_EQ(l.StyleAt(4, 0), turned);
  EXPECT_EQ(l.StyleAt(4, 1), stacked);
  EXPECT_EQ(l.RowHeight(0), 40);
  EXPECT_EQ(l.ColumnWidth(0), 20);
  EXPECT_EQ(l.ColumnWidth(1), 8.43);
}

// The names directly in a folder, hidden ones included. Their order is unspecified, which does not
// matter to the callers here because they expect a single entry.
std::vector<std::string> EntriesOf(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// The writer's and the reader's libraries are loaded on first use: without
// either, writing or reading a workbook says in Chinese which is missing,
// and works once it is there again.
TEST(XlsxBook, WithoutItsLibrariesAWorkbookSaysWhichIsMissing) {
  testsupport::TempDir dir;
  const std::string native = dir.file("book.xlsx");
  {
    // Saved while both libraries are in place, so the read case has a sound workbook to fail on
    // and later to read.
    xls::TXlsxBook book;
    book.WriteNumber(book.AddSheet("a"), 0, 0, 7, -1);
    book.Save(fs::FromNative(native));
  }
  // The book is created inside the call, so the error is caught whether it comes from making the
  // book or from saving it.
  const auto write = [&] {
    xls::TXlsxBook book;
    book.AddSheet("b");
    book.Save(fs::FromNative(dir.file("other.xlsx")));
  };
  const auto read = [&] { xls::TReadBook::Read(fs::FromNative(native)); };
  const struct {
    void (*use)(const std::string &);
    const char *absent, *installed, *told;
    std::function<void()> work;
  } cases[] = {
      {xls::UseXlsxWriterLibrary, "libxlsxwriter-absent.so.4", xls::XlsxWriterLibraryFile,
       "没有找到Excel写入组件libxlsxwriter-absent.so.4，无法写出Excel文件。请安装libxlsxwriter。",
       write},
      {xls::UseZipLibrary, "libzip-absent.so.4", xls::ZipLibraryFile,
       "没有找到压缩文件组件libzip-absent.so.4，无法读取Excel文件和压缩包。请安装libzip。", read},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.absent);
    c.use(c.absent);
    // Stays empty if nothing is thrown, and the comparison below then fails.
    std::string told;
    try {
      c.work();
    } catch (const rtl::Exception &e) {
      told = e.Message;
    }
    // The real name goes back before anything is checked, so a failed expectation does not leave
    // the rest of the run without the library.
    c.use(c.installed);
    // Just the beginning is compared, so more text may follow in the message.
    EXPECT_EQ(told.substr(0, std::string(c.told).size()), c.told);
    // The same work succeeds now, which shows that the failed load was not remembered.
    EXPECT_NO_THROW(c.work());
  }
}

TEST(XlsxBook, AFailedSaveLeavesWhatWasThere) {
  testsupport::TempDir dir;
  // A folder in the target's place cannot be replaced (whoever runs the
  // test); a target in a missing folder cannot be made.
  const std::filesystem::path folderInPlace = dir.path() / "old.xlsx";
  // The file inside gives the test something to find unharmed after the failed save.
  testsupport::WriteFileBytes(folderInPlace / "inside", "old");
  for (const std::filesystem::path &target : {folderInPlace, dir.path() / "gone" / "new.xlsx"}) {
    xls::TXlsxBook book;
    book.AddSheet("a");
    try {
      book.Save(fs::FromNative(target.string()));
      ADD_FAILURE() << "saved " << target;
    } catch (const rtl::Exception &e) {
      // Both failures give the same message, naming the target itself and not a temporary file.
      EXPECT_EQ(e.Message,
                "文件\"" + fs::FromNative(target.string()) + "\"\r\n可能正在被其他程序访问！");
    }
  }
  EXPECT_EQ(testsupport::ReadFileBytes(folderInPlace / "inside"), "old");
  // Nothing else is left: no temporary file, no new folder.
  EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"old.xlsx"});
}

// The book is written beside the old file and takes its place whole,
// with the old file's permissions.
TEST(XlsxBook, ASaveReplacesTheOldFileWithNothingLeftBeside) {
  testsupport::TempDir dir;
  const std::filesystem::path target = dir.path() / "book.xlsx";
  testsupport::WriteFileBytes(target, "old");
  // Mode 0640 differs from the 0600 of a file made by mkstemp and from the 0644 usual under umask
  // 022, so a match means the old mode was carried over.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  xls::TXlsxBook book;
  book.WriteText(book.AddSheet("资产表"), 0, 0, "新", -1);
  book.Save(fs::FromNative(target.string()));

  const xls::TReadBook back = xls::TReadBook::Read(fs::FromNative(target.string()));
  ASSERT_EQ(back.SheetCount(), 1);
  EXPECT_EQ(back.Sheet(0).Name(), "资产表");
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"book.xlsx"});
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
  // A leftover is a dot, the target's file name, ".tmp" and eight lowercase letters or digits. It
  // is removed only when it is also old enough; an hour is, just written is not. Each of the other
  // rows breaks one of these conditions.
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
    // The time is set after the write, since writing would make the file new again.
    if (e.stale)
      std::filesystem::last_write_time(dir.path() / e.name, old);
  }
  // A folder of that pattern is never touched, nor a link.
  std::filesystem::create_directory(dir.path() / ".book.xlsx.tmp00000000");
  // Aged like the stale files, so that being a folder is what spares it and not its time.
  std::filesystem::last_write_time(dir.path() / ".book.xlsx.tmp00000000", old);
  // The link's name fits the pattern and it points to an hour-old regular file, so a check that
  // followed links would take it for a leftover.
  std::filesystem::create_symlink(dir.path() / ".book.xlsx.tmpab12cd34x",
                                  dir.path() / ".book.xlsx.tmplink0000");

  xls::TXlsxBook book;
  book.AddSheet("a");
  book.Save(fs::FromNative(target.string()));

  EXPECT_TRUE(std::filesystem::is_regular_file(target));
  for (const TEntry &e : entries)
    EXPECT_EQ(std::filesystem::exists(dir.path() / e.name), !e.removed) << e.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / ".book.xlsx.tmp00000000"));
  // is_symlink looks at the link itself, not at the file it points to, whose survival the loop has
  // already checked.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / ".book.xlsx.tmplink0000"));
}

} // namespace
