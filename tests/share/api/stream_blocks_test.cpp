/*
 * Checks three small parts of reading and writing report files: the codes for report kinds, the
 * print block and the list of code file names. The print block tests build the bytes by hand, read
 * them into a TPrintOption and write them back, so they fix the layout itself and not just that
 * reader and writer agree. The block has a fixed part, and for some kinds a paging part follows,
 * which is why the kind is passed to both functions.
 */
#include "taskmodel/report_files/stream_blocks.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/support/stream_bytes.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::ByteStream;

TEST(ReportTypeCodes, WrittenAndReadByTheTables) {
  // The index is the kind and the value its code. The step from 2 to 5 leaves out 3 and 4, and
  // both of these read back as kind 0.
  const int written[] = {0, 1, 2, 5, 6, 7, 8, 10};
  for (int kind = 0; kind < 8; ++kind) {
    EXPECT_EQ(ReportTypeCode(kind, false), written[kind]) << kind;
    EXPECT_EQ(ReportKindOfCode(ReportTypeCode(kind, false)), kind) << kind;
    // The unit-list code reads back as a fixed table: only that kind takes it.
    EXPECT_EQ(ReportTypeCode(kind, true), kind == 0 ? 4 : written[kind]) << kind;
  }
  // Older codes still read; codes no writer produces have no kind.
  EXPECT_EQ(ReportKindOfCode(3), 0);
  EXPECT_EQ(ReportKindOfCode(4), 0);
  for (int code : {9, 11, 200, 255})
    EXPECT_EQ(ReportKindOfCode(static_cast<std::uint8_t>(code)), -1) << code;
}

// A block laid out field by field: every flag bit set, bit 7 spare.
std::string HandMadePrintBlock(bool paging) {
  testsupport::StreamBytes b;
  // One flag byte and six integers make 25 bytes: four margins, the print rate and the preview
  // rate. The paging part adds an integer and a byte, which gives 30.
  b.Byte(0x80 | 0x3F).Int(10).Int(20).Int(-30).Int(40).Int(90).Int(75);
  if (paging)
    b.Int(33).Byte(2);
  return b.bytes;
}

TEST(PrintBlock, HandMadeBlocksReadAndWriteBackTheSameBytes) {
  for (int kind : {0, 1, 2, 3, 5}) {
    // Kinds 1 and 3 carry the paging part; for the others RowsPerPage has to stay 0 after reading.
    bool paging = kind == 1 || kind == 3;
    std::string bytes = HandMadePrintBlock(paging);
    EXPECT_EQ(bytes.size(), paging ? 30u : 25u);
    ByteStream in(bytes);
    TPrintOption options;
    ReadPrintBlock(in, kind, options);
    EXPECT_EQ(in.Position(), in.Size()) << kind;
    EXPECT_TRUE(options.VCenter && options.HCenter && options.AutoFit && options.FillScreen &&
                options.AlwaysHead && options.Landscape);
    EXPECT_EQ(options.Margins, (TRect{10, 20, -30, 40}));
    EXPECT_EQ(options.PrintRate, 90);
    EXPECT_EQ(options.PreViewRate, 75);
    EXPECT_EQ(options.RowsPerPage, paging ? 33 : 0);
    ByteStream out;
    WritePrintBlock(out, kind, options);
    EXPECT_EQ(out.DataString(), bytes) << kind;
    if (paging) {
      // A changed option is written as a plain boolean byte.
      options.SumOnPerPage = false;
      ByteStream changed;
      WritePrintBlock(changed, kind, options);
      EXPECT_EQ(changed.DataString().back(), '\0');
    }
  }
}

TEST(PrintBlock, EachFlagHasItsBit) {
  struct Case {
    void (*set)(TPrintOption &);
    std::uint8_t bit;
  } cases[] = {
      {[](TPrintOption &o) { o.VCenter = true; }, 1},
      {[](TPrintOption &o) { o.HCenter = true; }, 2},
      {[](TPrintOption &o) { o.Landscape = true; }, 4},
      {[](TPrintOption &o) { o.AutoFit = true; }, 8},
      {[](TPrintOption &o) { o.FillScreen = true; }, 16},
      {[](TPrintOption &o) { o.AlwaysHead = true; }, 32},
  };
  for (const Case &c : cases) {
    TPrintOption options;
    // The whole first byte is compared, so options that may start as true are cleared first.
    // Landscape is not cleared and has to start as false, and bit 7 must be clear for options that
    // were not read from a block.
    options.VCenter = options.HCenter = options.AutoFit = options.FillScreen = false;
    options.AlwaysHead = false;
    c.set(options);
    ByteStream out;
    WritePrintBlock(out, 0, options);
    EXPECT_EQ(static_cast<std::uint8_t>(out.DataString()[0]), c.bit);
  }
}

TEST(PrintBlock, ShortBlockRaisesAndLeavesTheOptions) {
  std::string bytes = HandMadePrintBlock(true);
  // The cuts give an empty stream, the flag byte alone, a preview rate one byte short and a block
  // without its last byte. Even in the last case nothing may be changed, so the reader has to take
  // in the whole block before it sets any option.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{24}, std::size_t{29}}) {
    ByteStream in(bytes.substr(0, cut));
    TPrintOption options;
    options.PrintRate = 55;
    options.VCenter = false;
    EXPECT_THROW(ReadPrintBlock(in, 1, options), rtl::EReadError) << cut;
    EXPECT_EQ(options.PrintRate, 55);
    EXPECT_FALSE(options.VCenter);
  }
}

TEST(CodeFileNames, OnlyTheFolderOwnCodFilesWithoutExtension) {
  testsupport::TempDir dir;
  // The extension is matched in either case and left out of the result, and files in subfolders do
  // not count.
  for (const char *name : {"HY.COD", "dq.cod", "notes.txt", "sub/DEEP.COD"})
    testsupport::WriteFileBytes(dir.path() / name, "x");
  // A folder whose name ends in .COD must not be taken for a code file.
  std::filesystem::create_directory(dir.path() / "FOLDER.COD");
  rtl::TStringList list;
  list.Add("kept");
  ListCodeFileNames(fs::FromNative(dir.path().string()), list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "kept");
  // The names are added after what the list already holds and are ordered without regard to case;
  // in plain byte order HY would come before dq.
  EXPECT_EQ(list[1], "dq");
  EXPECT_EQ(list[2], "HY");
}

} // namespace
} // namespace taskmodel
