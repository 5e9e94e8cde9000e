// A worksheet's layout read from workbooks other programs wrote (openpyxl,
// xlwt, hand-made BIFF8) and from damaged ones. What our writer wrote is
// read back in xlsx_book_test.cpp.
#include "platform/xls/sheet_layout.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/xls/workbook_reader.h"
#include "tests/platform/xls/written_workbooks.h"

namespace {

using xls::SideBottom;
using xls::SideLeft;
using xls::SideTop;
using xls::THorzAlign;
using xls::TVertAlign;

class SheetLayoutTest : public TWrittenWorkbooks {
protected:
  std::string Refusal(const std::string &name) const {
    try {
      xls::TReadBook::ReadWithLayout(Path(name));
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return "read";
  }
};

TEST_F(SheetLayoutTest, ReadsTheLayoutOpenpyxlAndXlwtWrote) {
  struct Form {
    const char *file;
    std::uint32_t secondFont, lighter; // B1's and C1's font colours
  };
  // B1: the theme's first accent in .xlsx, a colour of the file's own
  // palette in .xls; C1 the accent lightened by 40%.
  for (const Form form :
       {Form{"layout.xlsx", 0x4F81BD, 0x95B3D7}, Form{"layout.xls", 0x123456, 0x000000}}) {
    SCOPED_TRACE(form.file);
    const xls::TReadBook book = xls::TReadBook::ReadWithLayout(Path(form.file));
    const xls::TReadSheet &sheet = book.Sheet(0);
    const xls::TSheetLayout &l = sheet.Layout();
    EXPECT_EQ(sheet.Text(0, 0), "标题");
    EXPECT_EQ((std::array{l.FirstRow, l.FirstCol, l.LastRow, l.LastCol}),
              (std::array{0, 0, 5, 12}));
    ASSERT_EQ(l.Merges.size(), 2u);
    ASSERT_TRUE(l.MergeAt(3, 2));
    EXPECT_EQ(*l.MergeAt(3, 2), (xls::TMergedArea{1, 1, 3, 3}));
    ASSERT_TRUE(l.MergeAt(0, 6));
    EXPECT_EQ(*l.MergeAt(0, 6), (xls::TMergedArea{0, 5, 0, 6}));
    EXPECT_EQ(l.MergeAt(4, 2), nullptr);

    // Every line style in its own cell; the first red.
    for (int i = 0; i < 13; ++i) {
      const xls::TXlsBorder &b = l.StyleAt(5, i).Borders[SideBottom];
      EXPECT_EQ(b.Style, i + 1) << i;
      EXPECT_EQ(b.Color, i == 0 ? 0xFF0000u : 0u) << i;
      EXPECT_EQ(l.StyleAt(5, i).Borders[SideLeft].Style, xls::lsNone) << i;
    }
    EXPECT_EQ(l.StyleAt(1, 1).Borders[SideLeft].Style, xls::lsThick);
    EXPECT_EQ(l.StyleAt(1, 1).Borders[SideTop].Style, xls::lsDouble);

    const xls::TXlsFont &title = l.StyleAt(0, 0).Font;
    EXPECT_EQ(title, (xls::TXlsFont{"黑体", 16, true, true, true, true, 0x0000FF}));
    EXPECT_EQ(l.StyleAt(0, 1).Font.Color, form.secondFont);
    EXPECT_EQ(l.StyleAt(0, 1).Font.Size, 9);

    const xls::TXlsFormat &c1 = l.StyleAt(0, 2);
    EXPECT_EQ(c1.Horizontal, THorzAlign::Centre);
    EXPECT_EQ(c1.Vertical, TVertAlign::Top);
    EXPECT_TRUE(c1.WrapText);
    EXPECT_EQ(c1.Font.Color, form.lighter);
    const xls::TXlsFormat &d1 = l.StyleAt(0, 3);
    EXPECT_EQ(d1.Horizontal, THorzAlign::Right);
    EXPECT_EQ(d1.Vertical, TVertAlign::Bottom);
    EXPECT_EQ(d1.Rotation, 45);
    const xls::TXlsFormat &e1 = l.StyleAt(0, 4);
    EXPECT_EQ(e1.Horizontal, THorzAlign::CentreAcross);
    EXPECT_EQ(e1.Rotation, -45);
    const xls::TXlsFormat &h1 = l.StyleAt(0, 7);
    EXPECT_EQ(h1.Horizontal, THorzAlign::Justify);
    EXPECT_EQ(h1.Vertical, TVertAlign::Centre);
    EXPECT_TRUE(h1.Stacked);
    EXPECT_TRUE(l.StyleAt(1, 0).Filled);
    EXPECT_EQ(l.StyleAt(1, 0).FillColor, 0xFFFF00u);
    EXPECT_FALSE(l.StyleAt(0, 0).Filled);
    EXPECT_FALSE(l.StyleAt(3, 0).Filled); // a pattern is no colour of the cell

    EXPECT_EQ(l.RowHeight(0), 30);
    ASSERT_TRUE(l.RowRecord(2));
    EXPECT_TRUE(l.RowRecord(2)->Hidden);
    EXPECT_EQ(l.StoredColumnWidth(0), 20);
    EXPECT_EQ(l.StoredColumnWidth(1), 5.5);
    EXPECT_EQ(l.StoredColumnWidth(2), 5.5);
    // A column of the default width shows 8.43 characters.
    EXPECT_EQ(l.ColumnWidth(20), 8.43);
  }

  // A font of openpyxl's without name or size; a palette number in .xlsx.
  const xls::TReadBook book = xls::TReadBook::ReadWithLayout(Path("layout.xlsx"));
  const xls::TSheetLayout &l = book.Sheet(0).Layout();
  EXPECT_EQ(l.StyleAt(2, 0).Font.Name, "宋体");
  EXPECT_EQ(l.StyleAt(2, 0).Font.Size, 10);
  EXPECT_EQ(l.StyleAt(1, 0).Font.Color, 0xFF0000u);
  // The values alone keep no layout.
  EXPECT_TRUE(xls::TReadBook::Read(Path("layout.xlsx")).Sheet(0).Layout().Empty());
}

// An older workbook (BIFF5, the "Book" stream, GBK byte strings): names,
// texts, numbers, the used area, fonts, alignments and lines as in BIFF8.
TEST_F(SheetLayoutTest, ReadsAnOlderBiff5Workbook) {
  const xls::TReadBook book = xls::TReadBook::ReadWithLayout(Path("biff5.xls"));
  ASSERT_EQ(book.SheetCount(), 1);
  const xls::TReadSheet &sheet = book.Sheet(0);
  EXPECT_EQ(sheet.Name(), "旧表");
  EXPECT_EQ(sheet.Text(0, 0), "项目");
  EXPECT_EQ(sheet.Text(1, 1), "2.5");
  const xls::TSheetLayout &l = sheet.Layout();
  EXPECT_EQ((std::array{l.UsedRows(), l.UsedColumns()}), (std::array{2, 2}));
  const auto &a1 = l.StyleAt(0, 0);
  EXPECT_EQ(a1.Font.Name, "楷体");
  EXPECT_EQ(a1.Font.Size, 12);
  EXPECT_EQ(a1.Horizontal, THorzAlign::Centre);
  EXPECT_EQ(a1.Vertical, TVertAlign::Centre);
  EXPECT_EQ(a1.Borders[SideLeft].Style, xls::lsThin);
  EXPECT_EQ(a1.Borders[SideLeft].Color, 0xFF0000u);
  EXPECT_EQ(a1.Borders[SideTop].Style, xls::lsThin);
  EXPECT_EQ(a1.Borders[xls::SideRight].Style, xls::lsMedium);
  EXPECT_EQ(a1.Borders[SideBottom].Style, xls::lsThick);
  EXPECT_EQ(l.StyleAt(1, 1).Font.Name, "Arial");
  EXPECT_EQ(l.StyleAt(1, 1).Borders[SideLeft].Style, xls::lsNone);
}

TEST_F(SheetLayoutTest, DamagedLayoutsAreRefusedAndMissingFontsTakeDefaults) {
  const xls::TReadBook good = xls::TReadBook::ReadWithLayout(Path("lay_good.xls"));
  const xls::TSheetLayout &l = good.Sheet(0).Layout();
  EXPECT_EQ(l.StyleAt(0, 0).Font.Name, "楷体");
  EXPECT_EQ(l.StyleAt(0, 0).Font.Size, 12);
  EXPECT_EQ(l.StyleAt(0, 0).Borders[SideLeft].Color, 0xFF0000u);
  EXPECT_EQ(l.StyleAt(3, 2).Font.Name, "楷体");  // a blank cell's format
  EXPECT_EQ(l.StyleAt(2, 2).Font.Name, "Arial"); // the default format
  EXPECT_EQ(l.Merges.size(), 1u);
  EXPECT_EQ((std::array{l.UsedRows(), l.UsedColumns()}), (std::array{4, 3}));

  // A font without a name or a size.
  const xls::TReadBook nameless = xls::TReadBook::ReadWithLayout(Path("lay_default_font.xls"));
  EXPECT_EQ(nameless.Sheet(0).Layout().StyleAt(0, 0).Font.Name, "宋体");
  EXPECT_EQ(nameless.Sheet(0).Layout().StyleAt(0, 0).Font.Size, 10);

  // The largest area each form allows reads: its caller decides whether
  // to take it.
  const xls::TReadBook big = xls::TReadBook::ReadWithLayout(Path("lay_big.xls"));
  EXPECT_EQ(big.Sheet(0).Layout().UsedRows(), 65536);
  EXPECT_EQ(big.Sheet(0).Layout().UsedColumns(), 256);
  const xls::TReadBook bigX = xls::TReadBook::ReadWithLayout(Path("lay_big.xlsx"));
  EXPECT_EQ(bigX.Sheet(0).Layout().UsedRows(), 1048576);
  EXPECT_EQ(bigX.Sheet(0).Layout().UsedColumns(), 16384);

  const char *damaged[] = {
      "lay_font_past.xls",       // a format's font past the font table
      "lay_font_four.xls",       // font number 4, which no file holds
      "lay_xf_past.xls",         // a cell's format past the format table
      "lay_merge_past.xls",      // a merged area below the used area
      "lay_dimensions_past.xls", // more rows than the form has
      "lay_palette_count.xls",   // more colours than the palette has
      "lay_loop.xls",            // a stream whose chain comes back to itself
      "lay_short_row.xls",       // a ROW record cut short
      "lay_colinfo.xls",         // columns beyond the sheet
      "lay_s_past.xlsx",         // a cell's format past cellXfs
      "lay_font_past.xlsx",      // a format's font past the fonts
      "lay_merge_past.xlsx",     // a merged area past the used area
      "lay_dimension_bad.xlsx",  // an area that is none
  };
  for (const char *name : damaged)
    EXPECT_EQ(Refusal(name), "不能读取Excel文件" + Path(name) + "：文件已损坏。") << name;
  // Values alone do not look at formats.
  EXPECT_EQ(xls::TReadBook::Read(Path("lay_font_past.xls")).Sheet(0).Text(0, 0), "x");
}

} // namespace
