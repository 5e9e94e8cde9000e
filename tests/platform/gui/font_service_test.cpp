#include "platform/gui/font_service.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "tests/support/qt_application.h"

namespace {

using gui::TFontSpec;
using gui::TTextSize;

TEST(FontService, PointsToPixelsRoundsAsWindows) {
  const std::pair<int, int> cases[] = {{9, 12},  {10, 13}, {11, 15}, {12, 16},
                                       {15, 20}, {3, 4},   {0, 1}};
  for (const auto &[points, pixels] : cases)
    EXPECT_EQ(gui::PointsToPixels(points), pixels) << points;
}

TEST(FontService, SplitsLinesAtCrLfOnly) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(gui::SplitCrLfLines(""), (Lines{""}));
  EXPECT_EQ(gui::SplitCrLfLines("a\r\nb\nc\r\n"), (Lines{"a", "b\nc", ""}));
}

TEST(FontService, FixedMetricsCountBytes) {
  gui::TScopedFixedMetrics fixed;
  QFont nine;
  nine.setPixelSize(12);
  QFont ten;
  ten.setPointSize(10); // 13 pixels at 96 dpi
  const struct {
    const QFont &font;
    const char *text;
    int width;
    int height;
  } cases[] = {
      {nine, "", 0, 12},     {nine, "ab", 12, 12}, {nine, "宋体", 24, 12},
      {nine, "A啊", 18, 12}, {ten, "ab", 12, 13},  {ten, "啊", 12, 13},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(gui::TextWidth(c.font, c.text), c.width) << c.text;
    EXPECT_EQ(gui::LineHeight(c.font), c.height) << c.text;
  }
}

TEST(FontService, TextExtentTakesTheLineWithMostBytes) {
  gui::TScopedFixedMetrics fixed;
  QFont font;
  font.setPixelSize(12);
  const struct {
    const char *text;
    TTextSize size;
  } cases[] = {
      {"", {0, 12}},
      {"abc\r\n", {18, 24}},
      {"ab\r\n啊啊啊\r\nabcd", {36, 36}},
      // Only CR LF separates lines.
      {"ab\ncd", {30, 12}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(gui::TextExtent(font, c.text), c.size) << c.text;
}

TEST(FontService, WrappedTextExtentCountsWrappedLines) {
  gui::TScopedFixedMetrics fixed;
  QFont font;
  font.setPixelSize(12); // 6 pixels a byte, lines 12 + 2 high
  const struct {
    const char *text;
    int limit;
    TTextSize size;
  } cases[] = {
      {"abc", 30, {18, 14}},
      {"abcdefghij", 30, {30, 42}},        // 60 / 30 + 1 lines
      {"abcde", 30, {30, 14}},             // exactly the limit does not wrap
      {"abcdef\r\nab", 30, {30, 28 + 14}}, // 36: two lines, then one
      {"abcdefghij", 0, {60, 14}},         // no limit, no wrapping
  };
  for (const auto &c : cases)
    EXPECT_EQ(gui::WrappedTextExtent(font, c.text, c.limit), c.size) << c.text << " at " << c.limit;
}

TEST(FontService, ScopedFixedMetricsRestoresTheInstalledFonts) {
  const gui::TFontMetricsService *installed = &gui::FontMetrics();
  {
    gui::TScopedFixedMetrics fixed;
    EXPECT_NE(&gui::FontMetrics(), installed);
    { gui::TScopedFixedMetrics nested; }
    EXPECT_NE(&gui::FontMetrics(), installed);
  }
  EXPECT_EQ(&gui::FontMetrics(), installed);
}

TEST(FontService, RecordsBecomeInstalledFontsSizedAt96Dpi) {
  testsupport::EnsureApplication("gui_tests");
  ASSERT_TRUE(QFontDatabase::hasFamily("Noto Serif CJK SC")) << "fonts-noto-cjk is not installed";
  ASSERT_TRUE(QFontDatabase::hasFamily("Noto Sans CJK SC"));

  const QFont song = gui::MakeFont({"宋体", 9, gui::kFontBold | gui::kFontUnderline});
  EXPECT_EQ(QFontInfo(song).family(), "Noto Serif CJK SC");
  EXPECT_EQ(song.pixelSize(), 12);
  EXPECT_TRUE(song.bold());
  EXPECT_TRUE(song.underline());
  EXPECT_FALSE(song.italic());
  EXPECT_FALSE(song.strikeOut());
  EXPECT_EQ(QFontInfo(gui::MakeFont({"黑体", 12, gui::kFontItalic})).family(), "Noto Sans CJK SC");
  EXPECT_TRUE(gui::MakeFont({"黑体", 12, gui::kFontItalic | gui::kFontStrikeOut}).strikeOut());

  // Chinese characters of Noto CJK are one em wide, so four of them in 9
  // points are 4 x 12 pixels, on any screen, whether the font is sized in
  // points or in pixels.
  EXPECT_EQ(gui::TextWidth(song, "宋体宋体"), 48);
  QFont inPoints = song;
  inPoints.setPointSize(9);
  EXPECT_EQ(gui::TextWidth(inPoints, "宋体宋体"), 48);
  EXPECT_GE(gui::LineHeight(song), 12);

  // A Latin face still draws Chinese characters with a CJK face.
  EXPECT_EQ(gui::TextWidth(gui::MakeFont({"Arial", 9, 0}), "宋体"), 24);
  EXPECT_EQ(gui::DefaultGuiFont().families(), gui::MakeFont({"宋体", 9, 0}).families());
}

} // namespace
