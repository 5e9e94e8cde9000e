// The drawing helpers painted into pictures: border lines, diagonals, cell
// text, and the hit test of object handles.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <set>

#include "designer/common/drawing.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report_labels.h"

namespace designer::common {
namespace {

void EnsureGuiApplication() {
  // Qt keeps references to argc and argv for the life of the application object, so they must be
  // static. The object is made once per process, and later tests reuse it.
  static int argc = 1;
  static char name[] = "designer_common_tests";
  static char *argv[] = {name, nullptr};
  if (!QGuiApplication::instance())
    new QGuiApplication(argc, argv);
}

QImage WhiteImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The pictures are for looking at; no check reads them back.
void SavePicture(const QImage &image, const char *name) {
  const QString folder = QString::fromUtf8(SYS_BINARY_DIR) + QStringLiteral("/pictures");
  QDir().mkpath(folder);
  image.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

bool Inked(const QImage &image, int x, int y) {
  // An RGB32 pixel reads back with full alpha, as does the colour's rgb(), so the two values can
  // be compared whole.
  return image.pixel(x, y) != QColor(Qt::white).rgb();
}

// Inked rows of column x between top and bottom.
int InkedRows(const QImage &image, int x, int top, int bottom) {
  int count = 0;
  for (int y = top; y <= bottom; ++y)
    count += Inked(image, x, y);
  return count;
}

TBorderLine Line(std::uint8_t width, std::uint8_t style, std::uint8_t doubled = 0) {
  TBorderLine line;
  line.Color = 0x000000;
  line.Width = width;
  line.Style = style;
  line.Double = doubled;
  return line;
}

TEST(DesignerDrawing, BorderLinesDrawDoubleAndScaleOnlySolidLinesForPrinting) {
  EnsureGuiApplication();
  QImage image = WhiteImage(200, 120);
  {
    QPainter painter(&image);
    // The line scale of 3 holds until the block ends. The block also ends the painter before the
    // image is saved and read.
    const TPrintDrawingScope printing(3, true);
    DrawBorderLine(false, painter, 4, 1.5, 1.5, Line(1, 0, 1), {190, 20}, {10, 20});
    DrawBorderLine(false, painter, 4, 0, 0, Line(1, 0), {190, 50}, {10, 50});
    DrawBorderLine(false, painter, 4, 0, 0, Line(1, 2), {190, 80}, {10, 80});
    DrawBorderLine(false, painter, 1, 1.5, 2.5, Line(1, 0, 1), {100, 110}, {100, 90});
    DrawBorderLine(false, painter, 4, 0, 0, Line(1, 0, 2), {190, 115}, {10, 115});
  }
  SavePicture(image, "designer_borders");
  EXPECT_EQ(PrintLineScale(), 1) << "the scope puts the switch back";
  // Double: two 1-pixel strokes two pixels above and below, nothing between.
  EXPECT_TRUE(Inked(image, 50, 18));
  EXPECT_TRUE(Inked(image, 50, 22));
  EXPECT_FALSE(Inked(image, 50, 20));
  // The scale of 3 is in force here as well, yet each stroke stays one pixel wide; scaled strokes
  // would ink six rows.
  EXPECT_EQ(InkedRows(image, 50, 10, 30), 2);
  // Solid, width 1, printed three times wider; dotted stays one pixel.
  EXPECT_EQ(InkedRows(image, 50, 40, 60), 3);
  // A dotted line has gaps, so a single column could miss the ink. The largest count over ten
  // columns finds a dot and would also show one that is too thick.
  int dotted = 0;
  for (int x = 20; x < 30; ++x)
    dotted = std::max(dotted, InkedRows(image, x, 70, 90));
  EXPECT_EQ(dotted, 1);
  // A vertical double line is split sideways.
  EXPECT_TRUE(Inked(image, 98, 100) || Inked(image, 97, 100));
  EXPECT_FALSE(Inked(image, 100, 100));
  // Other double values draw nothing.
  EXPECT_EQ(InkedRows(image, 50, 112, 119), 0);
}

TEST(DesignerDrawing, DiagonalsRunBetweenTheCornersTheirCodesName) {
  EnsureGuiApplication();
  const TRect cell{20, 10, 170, 100};
  // The first number picks the edge: 0 left, 1 top, 2 right, 3 bottom. The second says how far to
  // go clockwise from the edge's starting corner: 0 not at all, 1 a third, 2 half, 3 two thirds.
  // The bottom edge starts at the right, so (3, 1) gives x = 170 - 150 / 3 = 120. The left edge
  // starts at the bottom, so (0, 3) gives y = 100 - 60 = 40.
  EXPECT_EQ(BiasEndPoint(0, 0, cell), (TPoint{20, 100}));
  EXPECT_EQ(BiasEndPoint(2, 0, cell), (TPoint{170, 10}));
  EXPECT_EQ(BiasEndPoint(1, 2, cell), (TPoint{95, 10}));
  EXPECT_EQ(BiasEndPoint(3, 1, cell), (TPoint{120, 100}));
  EXPECT_EQ(BiasEndPoint(0, 3, cell), (TPoint{20, 40}));
  // An unknown position leaves the coordinate along the edge at 0 and keeps the edge's own, here
  // the top at 10. An unknown edge, in the next line, gives 0 for both.
  EXPECT_EQ(BiasEndPoint(1, 9, cell), (TPoint{0, 10}));
  EXPECT_EQ(BiasEndPoint(5, 0, cell), (TPoint{0, 0}));
  QImage rising = WhiteImage(190, 110);
  QImage both = WhiteImage(190, 110);
  {
    QPainter painter(&rising);
    // The code packs both ends, each as edge and position: from the bottom-left corner to the
    // top-right one.
    DrawBiasLine(painter, cell, BiasCode(0, 0, 2, 0), Line(1, 0));
  }
  {
    QPainter painter(&both);
    DrawBiasLine(painter, cell, BiasCode(0, 0, 2, 0), Line(1, 0));
    DrawBiasLine(painter, cell, BiasCode(1, 0, 3, 0), Line(2, 0));
  }
  SavePicture(both, "designer_diagonals");
  // The rising line passes the bottom-left quarter's middle, the falling one
  // the top-left's.
  auto nearInk = [](const QImage &image, int x, int y) {
    // Two rows either way allow for the rounding of a sloping line.
    for (int dy = -2; dy <= 2; ++dy)
      if (Inked(image, x, y + dy))
        return true;
    return false;
  };
  // Column 57 lies 37 pixels into a width of 150, where a diagonal has climbed 37 * 90 / 150,
  // about 22 rows. The rising line is then at 100 - 22 = 78 and the falling one at 10 + 22 = 32.
  EXPECT_TRUE(nearInk(rising, 57, 78));
  EXPECT_FALSE(nearInk(rising, 57, 32));
  EXPECT_TRUE(nearInk(both, 57, 32));
  // The middle of the cell, where the two diagonals cross.
  EXPECT_TRUE(nearInk(both, 95, 55));
}

TEST(DesignerDrawing, VerticalTextPutsEachLineInAColumnLeftToRight) {
  EnsureGuiApplication();
  const TRect cell{10, 10, 190, 150};
  auto draw = [&](const char *text, bool vertical) {
    QImage image = WhiteImage(200, 160);
    QPainter painter(&image);
    QFont font = painter.font();
    // A size in pixels does not depend on the screen's resolution, which the height check below
    // relies on.
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::blue);
    DrawCellText(painter, text, cell, true, vertical, 4, 0);
    return image;
  };
  const QImage lines = draw("AB\r\nCD", true);
  // The first line drawn alone shows which pixels belong to its column; each of them must be inked
  // in the two-line picture too.
  const QImage first = draw("AB", true);
  SavePicture(lines, "designer_vertical_text");
  std::set<QRgb> colours;
  int firstRight = -1;
  int linesRight = -1;
  int firstBottom = -1;
  for (int y = 0; y < lines.height(); ++y)
    for (int x = 0; x < lines.width(); ++x) {
      colours.insert(lines.pixel(x, y));
      if (Inked(first, x, y)) {
        EXPECT_TRUE(Inked(lines, x, y)) << "the first line stays the left column";
        firstRight = std::max(firstRight, x);
        firstBottom = std::max(firstBottom, y);
      }
      if (Inked(lines, x, y))
        linesRight = std::max(linesRight, x);
    }
  EXPECT_GT(colours.size(), 1u) << "the picture must not be one colour";
  // With nothing drawn firstRight is still -1, and the comparisons after it would mean nothing, so
  // the test stops here.
  ASSERT_GT(firstRight, 0);
  EXPECT_GT(linesRight, firstRight) << "the second line is a column to the right";
  // Two characters one below the other: the column is taller than wide.
  EXPECT_GT(firstBottom - 10, 30);
  const QImage empty = draw("", true);
  EXPECT_EQ(empty, WhiteImage(200, 160));
}

TEST(DesignerDrawing, HandleZonesFavourCornersOverTheBorderBand) {
  const TRect object{10, 10, 110, 60};
  // Each case is x, y and the expected zone. A handle reaches three pixels to either side of its
  // point, but its right and bottom edges are outside: at corner (10, 10) it covers 7 to 12, so
  // (12, 12) is still zone 1 and (13, 13) is already the inside, 9. For the same reason (113, 10)
  // misses the handle at 110.
  const std::tuple<int, int, int> cases[] = {{10, 10, 1},   {110, 60, 2}, {110, 10, 3}, {10, 60, 4},
                                             {10, 35, 5},   {60, 10, 7},  {110, 35, 6}, {60, 60, 8},
                                             {12, 20, 10},  {60, 35, 9},  {7, 7, 1},    {13, 13, 9},
                                             {200, 200, 0}, {113, 10, 0}, {12, 12, 1}};
  for (const auto &[x, y, zone] : cases)
    EXPECT_EQ(HandleZoneAt(x, y, object), zone) << x << "," << y;
  EXPECT_EQ(HandleRect(5, 6), (TRect{2, 3, 8, 9}));
  EXPECT_TRUE(RectsIntersect({0, 0, 10, 10}, {10, 0, 20, 10}))
      << "a corner on the other's left edge";
  EXPECT_TRUE(RectsIntersect({0, 4, 20, 6}, {8, 0, 12, 10})) << "crossing without a corner inside";
  // One pixel of distance is enough to separate them, while touching edges, as above, count as
  // meeting.
  EXPECT_FALSE(RectsIntersect({0, 0, 10, 10}, {11, 0, 20, 10}));
  EXPECT_TRUE(PointInRectInclusive(110, 60, object));
}

TEST(DesignerDrawing, ScalingAndLineCodes) {
  EnsureGuiApplication();
  QFont font;
  font.setPixelSize(16);
  // The size is scaled by 96 / 120: 16 becomes 12.8 and ends as 12.
  EXPECT_EQ(AssignFontScaled(font, 120).pixelSize(), 12);
  EXPECT_EQ(AssignFontScaled(font, 96).pixelSize(), 16);
  {
    // The second argument switches font scaling off inside the scope, so 16 stays 16; the check
    // after the block shows it is switched on again.
    const TPrintDrawingScope printing(1, true);
    EXPECT_EQ(AssignFontScaled(font, 120).pixelSize(), 16);
  }
  EXPECT_FALSE(FontRescaleOff());
  EXPECT_EQ(ScaleRect({1, 1, 3, 3}, 1.5, 1.5), (TRect{2, 2, 4, 4}));
  EXPECT_EQ(ScalePoint({3, 5}, 0.5, 0.5), (TPoint{2, 2}));
  // Doubling decides before the width: the same line of width 3 gives 8 when doubled and 7 when
  // not.
  EXPECT_EQ(BorderLineStyleCode(Line(3, 0, 1)), 8);
  EXPECT_EQ(BorderLineStyleCode(Line(3, 0)), 7);
  EXPECT_EQ(BorderLineStyleCode(Line(2, 1)), 6);
  EXPECT_EQ(BorderLineStyleCode(Line(1, 2)), 2);
  // The comparison leaves out the Double value, so lines that differ only in it count as the same.
  EXPECT_TRUE(SameBorderLine(Line(1, 0, 1), Line(1, 0, 0)));
  EXPECT_FALSE(SameBorderLine(Line(1, 0), Line(2, 0)));
  EXPECT_EQ(InitBorderLine().Style, 5);
  EXPECT_EQ(CharCount("税A额"), 3);
}

// A label or data item gets the height of its sample text and at least the
// width of its text with the reserve; other objects keep their rectangle.
TEST(DesignerDrawing, HeadObjectsTakeTheRectangleTheirTextNeeds) {
  // Fixed measures, 7 pixels a byte and 12 pixels high, keep the expected rectangles independent
  // of the installed fonts.
  struct FixedMeasure : taskmodel::ITextMeasure {
    int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
      return 7 * static_cast<int>(text.size());
    }
    int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 12; }
  } measure;
  struct Case {
    const char *what;
    std::uint8_t kind;
    const char *text;
    TRect rect, fitted;
  };
  // "但是" is 4 bytes: 28 pixels; "合计" as much again.
  const Case cases[] = {
      {"a label widened", taskmodel::ckText, "合计", {10, 20, 30, 90}, {10, 20, 66, 36}},
      {"a wide label kept wide", taskmodel::ckText, "合计", {10, 20, 200, 25}, {10, 20, 200, 36}},
      {"a data item: the reserve alone",
       taskmodel::ckData,
       "x",
       {10, 20, 12, 22},
       {10, 20, 38, 36}},
      {"a picture", taskmodel::ckPicture, "", {10, 20, 12, 22}, {10, 20, 12, 22}},
  };
  for (const Case &c : cases) {
    taskmodel::THeadMainCell object(nullptr);
    object.Kind = c.kind;
    object.Text = c.text;
    object.Rect = c.rect;
    // For the first label the text takes 28 pixels and the reserve 28, so Right is 10 + 56 = 66.
    // The height becomes 12 + 4 = 16, so Bottom is 36 whether it was 90 or 25: the width only
    // grows, but the height is always set. The data item ignores its own text "x" and gets 10 + 28
    // = 38.
    EXPECT_EQ(HeadObjectRect(object, measure), c.fitted) << c.what;
  }
}

} // namespace
} // namespace designer::common
