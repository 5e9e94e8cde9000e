// The workbook reader on workbooks other programs wrote (openpyxl, xlwt, a
// hand-made file in the forms other writers use) and our own writer, and
// on damaged files, which are refused with a message naming them.
#include "platform/xls/workbook_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/xls/xlsx_book.h"
#include "tests/platform/xls/written_workbooks.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

// One expected cell. Row and column count from zero, and the text is what Text gives for the cell
// whatever its kind, so a number or a boolean is written here as a string too.
struct TExpect {
  const char *sheet;
  int row, col;
  const char *text;
};

// Each test gets its own folder of freshly written workbooks, so it may add, copy or cut files in
// dir without disturbing another test.
class WorkbookReaderTest : public TWrittenWorkbooks {
protected:
  // ASSERT_TRUE returns from this function alone: when a sheet is not found, the remaining cells
  // of the list go unchecked but the calling test runs on. The label in what leads each failure
  // message, since one list is checked against several files.
  static void ExpectTexts(const xls::TReadBook &book, const std::vector<TExpect> &cells,
                          const std::string &what) {
    for (const TExpect &e : cells) {
      // The lookup has to ignore case: the common list asks for sheet2, while the .xls workbook
      // calls that sheet Sheet2.
      const xls::TReadSheet *sheet = book.SheetNamed(e.sheet);
      ASSERT_TRUE(sheet) << what << ": " << e.sheet;
      EXPECT_EQ(sheet->Text(e.row, e.col), e.text)
          << what << ": " << e.sheet << " " << e.row << "," << e.col;
    }
  }
};

TEST_F(WorkbookReaderTest, ReadsWhatOtherProgramsWrote) {
  // The same cells in both forms; a date is its serial number.
  const std::vector<TExpect> common = {
      {"资产表", 0, 0, "企业名称"},
      {"资产表", 1, 1, "12.346"},
      {"资产表", 2, 2, "440300123456789"},
      {"资产表", 4, 4, "38113"},
      {"资产表", 5, 5, "  两端空格 "},
      {"资产表", 9, 0, "-0.5"},
      {"资产表", 0, 1, ""},
      {"sheet2", 0, 1, "乙"},
  };
  const xls::TReadBook xlsx = xls::TReadBook::Read(Path("openpyxl.xlsx"));
  ASSERT_EQ(xlsx.SheetCount(), 3);
  EXPECT_EQ(xlsx.Sheet(0).Name(), "资产表");
  EXPECT_EQ(xlsx.Sheet(2).Name(), "空表");
  EXPECT_EQ(xlsx.Sheet(2).RowCount(), 0);
  ExpectTexts(xlsx, common, "openpyxl");
  // These two cells are checked in the .xlsx alone, so they stand apart from the common list,
  // which the .xls workbook must satisfy as well.
  ExpectTexts(xlsx, {{"资产表", 3, 3, "TRUE"}, {"资产表", 6, 6, "#DIV/0!"}}, "openpyxl");
  // The counts are one past the last used position: row 9 holds -0.5 and gives 10, column 6 holds
  // the error and gives 7.
  EXPECT_EQ(xlsx.Sheet(0).RowCount(), 10);
  EXPECT_EQ(xlsx.Sheet(0).ColumnCount(), 7);
  // A string cell could hold the text TRUE as well, so the kind is checked too.
  EXPECT_EQ(xlsx.Sheet(0).Cell(3, 3)->Kind, xls::TReadKind::Boolean);

  const xls::TReadBook xlsBook = xls::TReadBook::Read(Path("xlwt.xls"));
  ASSERT_EQ(xlsBook.SheetCount(), 2);
  EXPECT_EQ(xlsBook.Sheet(1).Name(), "Sheet2");
  ExpectTexts(xlsBook, common, "xlwt");
  EXPECT_EQ(xlsBook.Sheet(0).RowCount(), 10);
  // The date cell counts as a plain number: 38113 is 6 May 2004 in the 1900 system.
  EXPECT_EQ(xlsBook.Sheet(0).Cell(4, 4)->Kind, xls::TReadKind::Number);

  // An .xls workbook under the other extension reads all the same.
  std::filesystem::copy_file(dir.file("xlwt.xls"), dir.file("renamed.xlsx"));
  // This passes only if the form is told from the content, since the name says .xlsx while the
  // bytes are those of an .xls.
  ExpectTexts(xls::TReadBook::Read(Path("renamed.xlsx")), common, "renamed");
}

TEST_F(WorkbookReaderTest, ReadsTheFormsOtherWritersUse) {
  const xls::TReadBook book = xls::TReadBook::Read(Path("hand.xlsx"));
  ASSERT_EQ(book.SheetCount(), 2);
  ExpectTexts(book,
              {
                  {"数据", 1, 1, "红 字"},   // runs joined, the phonetic run left out
                  {"数据", 1, 2, "行\r尾"},  // an inline string, no reference, escape
                  {"数据", 1, 3, "7"},       // a number without a reference
                  {"数据", 1, 5, ""},        // formatted, no value
                  {"数据", 2, 0, "FALSE"},   // a row without a number
                  {"数据", 2, 1, "公式"},    // a formula's text
                  {"数据", 4, 0, "2"},       // written twice: the last
                  {"数据", 4, 1, "38113.5"}, // an ISO date and time
                  {"DATA", 0, 0, "甲"},      // through an absolute target
              },
              "hand");
  // The formatted cell in column 5 has no value and does not widen the sheet; the last value
  // stands in column 3, so the count is 4.
  EXPECT_EQ(book.Sheet(0).ColumnCount(), 4);
  // A workbook of the 1904 system: its date cells move into the 1900
  // system, other numbers stay (a format of quoted text and colour only is
  // no date).
  for (const bool layout : {false, true})
    ExpectTexts(layout ? xls::TReadBook::ReadWithLayout(Path("d1904.xlsx"))
                       : xls::TReadBook::Read(Path("d1904.xlsx")),
                {{"S", 0, 0, "38113"}, {"S", 0, 1, "38113"}, {"S", 0, 2, "5"}, {"S", 0, 3, "5"}},
                layout ? "1904 with layout" : "1904");
}

TEST_F(WorkbookReaderTest, ReadsWhatOurWriterWrote) {
  xls::TXlsxBook out;
  const int sheet = out.AddSheet("报表");
  // The two cells are A1 and D3 with nothing between them, so positions have to survive the round
  // trip as well as values.
  out.WriteText(sheet, 0, 0, "甲乙", out.FormatIndex({}));
  out.WriteNumber(sheet, 2, 3, 1234.5, out.FormatIndex({}));
  out.Save(Path("ours.xlsx"));
  const xls::TReadBook book = xls::TReadBook::Read(Path("ours.xlsx"));
  ExpectTexts(book, {{"报表", 0, 0, "甲乙"}, {"报表", 2, 3, "1234.5"}}, "ours");
}

TEST_F(WorkbookReaderTest, RefusesDamagedFilesNamingThem) {
  const std::string good = testsupport::ReadFileBytes(dir.path() / "openpyxl.xlsx");
  const std::string goodXls = testsupport::ReadFileBytes(dir.path() / "xlwt.xls");
  // Builds a small zip with Python and returns its name, so that a call can stand inside the table
  // below. The script travels in double quotes on a shell command line, so a double quote of the
  // XML must reach the shell with a backslash before it, hence the three backslashes in the C++
  // literals. Python's own strings use single quotes.
  const auto zipOf = [&](const std::string &name, const std::string &script) {
    testsupport::RunCommandOutput(
        testsupport::PythonPath() + " -c \"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w'," +
        "zipfile.ZIP_DEFLATED)\n" + script + "\nz.close()\" '" + dir.file(name) + "'");
    return name;
  };
  const std::string rels = "z.writestr('_rels/.rels','<Relationships/>')\n";
  // A workbook with one sheet S, whose id leads through the relationships to s.xml, taken relative
  // to the xl folder. The cases built on it add just xl/s.xml, so the content of that part decides
  // the refusal.
  const std::string wb = "z.writestr('xl/workbook.xml','<workbook><sheets><sheet name=\\\"S\\\" "
                         "r:id=\\\"a\\\"/></sheets></workbook>')\n"
                         "z.writestr('xl/_rels/workbook.xml.rels','<Relationships><Relationship "
                         "Id=\\\"a\\\" Type=\\\"x/worksheet\\\" Target=\\\"s.xml\\\"/>"
                         "</Relationships>')\n";
  struct Case {
    const char *what;
    // Empty for the three cases whose files are written after the table; their names are filled in
    // by index.
    std::string file;
    const char *reason;
  } cases[] = {
      {"missing", "none.xlsx", "文件不存在或不能打开。"},
      {"text", "", "不是Excel文件。"},
      {"cut xlsx", "", "文件已损坏。"},
      {"cut xls", "", "文件已损坏。"},
      {"zip without workbook", zipOf("nowb.xlsx", "z.writestr('a.txt','x')"), "不是Excel文件。"},
      {"sheet not XML", zipOf("badxml.xlsx", rels + wb + "z.writestr('xl/s.xml','<worksheet>')"),
       "文件已损坏。"},
      {"string index past the table",
       zipOf("sst.xlsx",
             rels + wb +
                 "z.writestr('xl/s.xml','<worksheet><sheetData><row r=\\\"1\\\"><c "
                 "r=\\\"A1\\\" t=\\\"s\\\"><v>5</v></c></row></sheetData></worksheet>')"),
       "文件已损坏。"},
      {"row beyond the sheet",
       zipOf("far.xlsx", rels + wb +
                             "z.writestr('xl/s.xml','<worksheet><sheetData><row "
                             "r=\\\"9999999\\\"><c><v>1</v></c></row></sheetData></worksheet>')"),
       "单元格位置超出范围，文件已损坏。"},
      {"number no number",
       zipOf("nan.xlsx", rels + wb +
                             "z.writestr('xl/s.xml','<worksheet><sheetData><row r=\\\"1\\\"><c "
                             "r=\\\"A1\\\"><v>1x</v></c></row></sheetData></worksheet>')"),
       "文件已损坏。"},
      {"part that unpacks too large",
       zipOf("bomb.xlsx", rels + wb + "z.writestr('xl/s.xml',' '*(64<<20))"), "文件解开后过大。"},
  };
  testsupport::WriteFileBytes(dir.path() / "text.xls", "企业名称,金额\r\n");
  // The index is the case's place in the table. Cases 1 to 3 have the empty names, so a row
  // inserted above them would shift these assignments.
  cases[1].file = "text.xls";
  // A zip keeps its central directory at the end, so the first half still begins like a zip but
  // has lost the list of its entries.
  testsupport::WriteFileBytes(dir.path() / "cut.xlsx", good.substr(0, good.size() / 2));
  cases[2].file = "cut.xlsx";
  // What remains is the 512-byte header of a compound file and 512 bytes more: enough to recognise
  // the form, so the file is called damaged rather than no Excel file.
  std::string cutXls = goodXls.substr(0, 1024);
  testsupport::WriteFileBytes(dir.path() / "cut.xls", cutXls);
  cases[3].file = "cut.xls";
  for (const Case &c : cases) {
    try {
      xls::TReadBook::Read(Path(c.file));
      ADD_FAILURE() << c.what << ": read";
    } catch (const rtl::Exception &e) {
      // The whole message is compared, so the path must appear just as it was handed to Read,
      // followed by the reason of this case.
      EXPECT_EQ(e.Message, "不能读取Excel文件" + Path(c.file) + "：" + c.reason) << c.what;
    }
  }
}

TEST_F(WorkbookReaderTest, ReadsXlsRecordsOfEveryKindItKeeps) {
  for (const char *name : {"hand.xls", "mini.xls"}) {
    const xls::TReadBook hand = xls::TReadBook::Read(Path(name));
    ASSERT_EQ(hand.SheetCount(), 1) << name;
    ExpectTexts(hand,
                {{"数据", 0, 0, "plain"},
                 {"数据", 1, 0, "公式结果"},
                 {"数据", 1, 1, "2.5"},
                 {"数据", 1, 2, "TRUE"},
                 {"数据", 1, 3, "#DIV/0!"},
                 {"数据", 2, 0, "7"},
                 {"数据", 2, 1, "12.34"},
                 {"数据", 2, 2, "0.5"},
                 {"数据", 3, 0, "#N/A"},
                 {"数据", 3, 1, "FALSE"}},
                name);
    EXPECT_EQ(hand.Sheet(0).Cell(1, 2)->Kind, xls::TReadKind::Boolean) << name;
    EXPECT_EQ(hand.Sheet(0).Cell(3, 0)->Kind, xls::TReadKind::Error) << name;
  }

  // The 1904 system's dates move into the 1900 system, other numbers stay;
  // texts that run over several records read whole; a hidden sheet counts.
  const xls::TReadBook xlwt = xls::TReadBook::Read(Path("xlwt1904.xls"));
  ASSERT_EQ(xlwt.SheetCount(), 3);
  // The 1904 system starts 1462 days later, so a stored 36651 comes out as 38113. The 100 is no
  // date; moved by mistake it would read 1562.
  ExpectTexts(xlwt,
              {{"日期", 0, 0, "38113"},
               {"日期", 0, 1, "100"},
               {"日期", 0, 2, "TRUE"},
               {"隐藏", 0, 0, "1.5"}},
              "xlwt1904");
  const xls::TReadSheet *texts = xlwt.SheetNamed("字串");
  ASSERT_TRUE(texts);
  ASSERT_EQ(texts->RowCount(), 3000);
  // Even rows hold plain Latin text and odd rows Chinese, so narrow and wide strings alternate
  // through the whole table: "row 0", then "第1行文字".
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(texts->Text(i, 0),
              i % 2 ? "第" + std::to_string(i) + "行文字" : "row " + std::to_string(i));
}

TEST_F(WorkbookReaderTest, DamagedXlsFilesAreRefusedWithoutReadingPastThem) {
  // Found by fuzzing: lengths far past the bytes that hold them.
  for (const char *name : {"direntry_name_length.xls", "label_length.xls"}) {
    // The fixtures live in the source tree and are copied because Path looks in the test's own
    // folder.
    std::filesystem::copy_file(std::string(SYS_SOURCE_DIR "/tests/platform/xls/fixtures/") + name,
                               dir.path() / name);
    try {
      xls::TReadBook::Read(Path(name));
      ADD_FAILURE() << name << ": read";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, "不能读取Excel文件" + Path(name) + "：文件已损坏。") << name;
    }
  }
  // A text longer than its record, in a workbook sound otherwise.
  std::string longText = testsupport::ReadFileBytes(dir.path() / "hand.xls");
  // The pattern is the text's length, 5, as a 16-bit little-endian number, a zero flag byte and
  // the five letters. The size 8 is given because a string built from the literal alone would stop
  // at the first zero.
  const std::size_t label = longText.find(std::string("\x05\x00\x00plain", 8));
  // Without this stop, npos + 1 would wrap to 0 and the next line would spoil the file's first
  // byte, so the file could be refused for another reason than its text length.
  ASSERT_NE(label, std::string::npos);
  // This is the high byte of the length: 0x0005 becomes 0xB005, so the record claims 45061
  // characters.
  longText[label + 1] = '\xB0';
  testsupport::WriteFileBytes(dir.path() / "long_text.xls", longText);
  try {
    xls::TReadBook::Read(Path("long_text.xls"));
    ADD_FAILURE() << "long_text.xls: read";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "不能读取Excel文件" + Path("long_text.xls") + "：文件已损坏。");
  }

  // Bytes changed at random read as a workbook or are refused, with or
  // without the layout; the sanitizer build sees any read outside them.
  std::mt19937 random(20261217);
  // The generator's seed is fixed, so a failing round comes back with the same bytes. Changing the
  // list or the round counts shifts the sequence for the files after it.
  for (const auto &[name, rounds] : {std::pair{"hand.xls", 150},
                                     {"mini.xls", 150},
                                     {"xlwt.xls", 150},
                                     {"xlwt1904.xls", 30},
                                     {"layout.xls", 150},
                                     {"lay_good.xls", 150}}) {
    const std::string good = testsupport::ReadFileBytes(dir.path() / name);
    for (int round = 0; round < rounds; ++round) {
      std::string bad = good;
      // Every tenth round, the first included, also cuts the file to between 0 and size - 1 bytes.
      // A cut to 0 is why the next loop tests for empty: the remainder by a size of zero is
      // undefined.
      if (round % 10 == 0)
        bad.resize(random() % bad.size());
      // One to four bytes are overwritten; two may fall on the same place, and a new byte may
      // equal the old one.
      for (int n = 1 + int(random() % 4); n > 0 && !bad.empty(); --n)
        bad[random() % bad.size()] = static_cast<char>(random());
      testsupport::WriteFileBytes(dir.path() / "bad.xls", bad);
      for (const auto read : {&xls::TReadBook::Read, &xls::TReadBook::ReadWithLayout})
        try {
          // Returning normally is accepted here. An exception of another type passes the handler
          // below and fails the test.
          read(Path("bad.xls"));
        } catch (const rtl::Exception &e) {
          // Only the start of the message is fixed, since the reason depends on what was hit.
          EXPECT_EQ(e.Message.find("不能读取Excel文件"), 0u) << e.Message;
        }
    }
  }
}

} // namespace
