/*
 * Checks how a cell address is parsed and how a cell's text, borders, frame and background are
 * placed and painted. The text tests call the layout functions directly and compare pieces of text
 * with exact positions, which fixed font metrics make repeatable. The painting tests draw into a
 * small QImage and probe single pixels at points where a missing or misplaced stroke would show
 * another colour. Colours are written with red in the low byte, so 0x0000FF is red and 0xFF0000 is
 * blue.
 */
#include "sheet/model/sheet/cell_paint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/gui/font_service.h"
#include "taskmodel/cells/sheet_cell.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

using taskmodel::TLayout;
using taskmodel::TRect;

class CellPaint : public ::testing::Test {
protected:
  // Fonts and painting need a Qt application object, so it is ensured before each test body runs.
  void SetUp() override { testsupport::EnsureApplication("sheet_tests"); }
  // Fixed metrics: a 12-pixel font gives 6-pixel single-byte characters,
  // 12-pixel double-byte ones and 12-pixel lines.
  gui::TScopedFixedMetrics metrics_;
  // The size is set in pixels, not points, so the screen's resolution has no part in the expected
  // numbers.
  QFont Font(int pixels = 12) {
    QFont font;
    font.setPixelSize(pixels);
    return font;
  }
};

// Letters count in base 26 with A as 1, then row and column both drop by one: "ab12" gives column
// 1 * 26 + 2 - 1 = 27 and row 11, and ZZ gives 26 * 26 + 26 - 1 = 701. A third letter, a missing
// row and row 0 are refused.
TEST(CellAddress, ParsesLettersAndRowsAfterAnyReportName) {
  struct Case {
    const char *text;
    bool valid;
    int row, col;
  } cases[] = {
      {"ab12", true, 11, 27},      {"RPT->C3", true, 2, 2}, {"A1", true, 0, 0},
      {"ZZ9999", true, 9998, 701}, {"A", false, -1, -1},    {"ABC1", false, -1, -1},
      {"A0", false, -1, -1},       {"1A", false, -1, -1},   {"表->B2", true, 1, 1},
  };
  for (const Case &c : cases) {
    // No valid case expects 7, so an output left unwritten on success fails the test.
    int row = 7, col = 7;
    EXPECT_EQ(sheet::model::ParseCellAddress(c.text, row, col), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(row, c.row) << c.text;
      EXPECT_EQ(col, c.col) << c.text;
    }
  }
}

TEST_F(CellPaint, HorizontalLinesLandWhereTheLayoutPutsThem) {
  // Rectangle 0..100 wide, 0..60 high; "abc" is 18 pixels, lines 12 high.
  const TRect rect{0, 0, 100, 60};
  struct Case {
    std::uint8_t h, v;
    const char *text;
    // A piece is its left edge, its top and its text. Text keeps 1 pixel from the sides and 2 from
    // the top, but none from the bottom: two lines are 24 high, so they start at 60 - 24 = 36 at
    // the bottom and at (60 - 24) / 2 = 18 in the centre.
    std::vector<sheet::model::TTextPiece> pieces;
  } cases[] = {
      {TLayout::haLeft, TLayout::vaTop, "abc", {{1, 2, "abc"}}},
      {TLayout::haRight, TLayout::vaTop, "abc", {{99 - 18, 2, "abc"}}},
      {TLayout::haCenter, TLayout::vaTop, "abc", {{41, 2, "abc"}}},
      {TLayout::haLeft, TLayout::vaCenter, "ab\r\ncd", {{1, 18, "ab"}, {1, 30, "cd"}}},
      {TLayout::haLeft, TLayout::vaBottom, "ab\r\ncd", {{1, 36, "ab"}, {1, 48, "cd"}}},
      // Empty lines take their place but draw nothing.
      {TLayout::haLeft, TLayout::vaTop, "\r\nab", {{1, 14, "ab"}}},
  };
  for (const Case &c : cases) {
    TLayout layout;
    layout.HAlign = c.h;
    layout.VAlign = c.v;
    layout.SetWordWrap(true);
    EXPECT_EQ(sheet::model::LayoutCellText(rect, c.text, layout, Font()).Pieces, c.pieces)
        << c.text;
  }
}

TEST_F(CellPaint, WrappingKeepsDoubleByteCharactersWhole) {
  EXPECT_EQ(sheet::model::WrapLineByWidth(Font(), "abcdef", 24),
            (std::vector<std::string>{"abcd", "ef"}));
  // Empty text stays one empty line here, while the split by characters below gives no line for
  // it.
  EXPECT_EQ(sheet::model::WrapLineByWidth(Font(), "", 24), (std::vector<std::string>{""}));
  // The first two characters take 18 of the 24 pixels and a third would need 30, so the line
  // breaks early; the last two fill exactly 24 and still fit.
  EXPECT_EQ(sheet::model::WrapLineByWidth(Font(), "a增值税", 24),
            (std::vector<std::string>{"a增", "值税"}));
  EXPECT_EQ(sheet::model::WrapLineByChars("a增值税b", 2),
            (std::vector<std::string>{"a增", "值税", "b"}));
  EXPECT_TRUE(sheet::model::WrapLineByChars("", 2).empty());
  EXPECT_TRUE(sheet::model::WrapLineByChars("abc", 0).empty());
  EXPECT_EQ(sheet::model::CharCount("a增值"), 3);
}

TEST_F(CellPaint, VerticalTextStandsInCentredColumns) {
  // Column width: the width of "啊a" = 18; characters 12 high.
  TLayout layout;
  layout.HorizontalText = false;
  layout.HAlign = TLayout::haCenter;
  layout.VAlign = TLayout::vaTop;
  layout.SetWordWrap(true);
  // The box is 36 wide, so its middle lies 18 from its left edge. The first character starts at 0,
  // without the 2 pixels that horizontal text keeps from the top.
  const auto pieces = sheet::model::LayoutCellText({10, 0, 46, 100}, "税a", layout, Font()).Pieces;
  // The column starts at 10 + round(18 - 9) = 19; "税" is centred in it.
  EXPECT_EQ(pieces, (std::vector<sheet::model::TTextPiece>{{19 + 3, 0, "税"}, {19 + 6, 12, "a"}}));
}

TEST_F(CellPaint, TextThatCannotFitEndsAtTheSmallestFont) {
  TLayout layout; // no wrap: shrink to fit
  const sheet::model::TTextLayout placed =
      sheet::model::LayoutCellText({0, 0, 3, 3}, "很长的文字", layout, Font(20));
  // Shrinking stops at 1 pixel although five characters of that size still need more than the 3
  // pixels there are.
  EXPECT_EQ(placed.Font.pixelSize(), 1);
  const sheet::model::TTextLayout fits =
      sheet::model::LayoutCellText({0, 0, 200, 40}, "ab", layout, Font(20));
  EXPECT_EQ(fits.Font.pixelSize(), 20);
}

TEST_F(CellPaint, BordersDrawOnlyRealLinesAndAWideLeftOneReachesHigher) {
  // A record holds colour, width and style. The right border is left at its defaults, which must
  // draw nothing.
  std::array<taskmodel::TLineRecord, 4> borders{};
  borders[taskmodel::bdLeft] = {0x0000FF, 2, 0};
  borders[taskmodel::bdBottom] = {0x000000, 1, 0};
  // Top has width but style 5: no line.
  borders[taskmodel::bdTop] = {0x000000, 1, 5};
  const QImage image = testsupport::Painted(40, 40, 0xFFFFFF, [&](QPainter &p) {
    sheet::model::DrawCellBorders(p, {10, 10, 30, 30}, borders, false);
  });
  testsupport::ExpectPixels(image, {
                                       {10, 20, 0x0000FF}, // left
                                       {10, 9, 0x0000FF},  // one pixel above the top
                                       {20, 10, 0xFFFFFF}, // no top line
                                       {20, 30, 0x000000}, // bottom
                                       {30, 20, 0xFFFFFF}, // no right line
                                   });
}

TEST_F(CellPaint, XorFramesVanishWhenDrawnTwice) {
  QImage image = testsupport::Painted(
      40, 40, 0xFFFFFF, [](QPainter &p) { p.fillRect(QRect(0, 0, 20, 40), Qt::yellow); });
  // QImage shares its pixels until one copy is painted on, so this copy keeps the picture from
  // before the frame.
  const QImage before = image;
  {
    // The painter has its own block so that painting has ended before the pixels are read.
    QPainter p(&image);
    sheet::model::DrawXorFrame(p, {5, 5, 35, 35}, 0x000000, 2);
  }
  // Not-xor of black inverts: yellow turns blue, white turns black.
  testsupport::ExpectPixels(image, {{5, 20, 0xFF0000}, {34, 20, 0x000000}, {20, 20, 0xFFFFFF}});
  {
    QPainter p(&image);
    sheet::model::DrawXorFrame(p, {5, 5, 35, 35}, 0x000000, 2);
  }
  EXPECT_EQ(image, before);
}

TEST_F(CellPaint, BackgroundFillsOnlyWithABrush) {
  const QImage image = testsupport::Painted(20, 20, 0xFFFFFF, [](QPainter &p) {
    sheet::model::FillCellBackground(p, {0, 0, 10, 20}, 0x00FF00, Qt::SolidPattern, 0x00FF00);
    // Without a brush the right half keeps its white, although a colour is given.
    sheet::model::FillCellBackground(p, {10, 0, 20, 20}, 0x00FF00, Qt::NoBrush, 0x00FF00);
  });
  testsupport::ExpectPixels(image, {{5, 5, 0x00FF00}, {15, 5, 0xFFFFFF}});
}

// A stored system colour (the designer gives labels the button face,
// 0x8000000F) paints as that colour, not as the dark red its low byte
// would read as; "no colour" stays white.
TEST_F(CellPaint, SystemColoursPaintAsTheDesktopsStandardColours) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0x8000000Fu, 0xF0F0F0}, {0x80000005u, 0xFFFFFF}, {0x80000018u, 0xE1FFFF},
      {0x80000008u, 0x000000}, {0xFFFFFFFFu, 0xFFFFFF}, {0x00123456u, 0x123456}};
  for (const auto &[stored, shown] : cases) {
    // The picture starts red, which no case expects, so a fill that paints nothing fails even
    // where white is the answer.
    const QImage image = testsupport::Painted(4, 4, 0x0000FF, [stored](QPainter &p) {
      sheet::model::FillCellBackground(p, {0, 0, 4, 4}, stored, Qt::SolidPattern, stored);
    });
    testsupport::ExpectPixels(image, {{2, 2, shown}});
  }
}

} // namespace
} // namespace sheet
