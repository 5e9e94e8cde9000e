#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

#include "designer/surface/fill_pattern.h"

namespace designer::surface {
namespace {

constexpr QRgb Back = 0xFFFFFFFF;
constexpr QRgb Ink = 0xFF000000;
constexpr QRgb Outside = 0xFF00FF00;

// A canvas of green filled with the pattern over the rectangles in turn.
QImage Filled(int pattern, std::initializer_list<taskmodel::TRect> rects, int size = 40) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Outside);
  QPainter painter(&image);
  for (const taskmodel::TRect &rect : rects)
    FillPattern(painter, rect, pattern, QColor::fromRgba(Back), QColor::fromRgba(Ink));
  EXPECT_EQ(painter.brush().color().rgba(), Back);
  EXPECT_EQ(painter.pen().color().rgba(), Ink);
  return image;
}

using Rule = std::function<bool(int x, int y)>;

TEST(FillPattern, PixelsFollowTheCanvasCoordinates) {
  // Rules written out independently, checked inside the rectangle.
  struct {
    int pattern;
    Rule rule;
  } cases[] = {
      {0, [](int, int) { return false; }},
      {1, [](int x, int y) { return !(x % 2 == 1 && y % 2 == 0); }},
      {2, [](int x, int y) { return (x + y) % 2 == 0; }},
      {3, [](int x, int y) { return x % 2 == 0 && y % 2 == 0; }},
      {4, [](int x, int y) { return x % 2 == 0 && y % 4 == x % 4; }},
      {5, [](int x, int y) { return x % 3 == 0 && y % 5 == x % 6; }},
      {7, [](int, int y) { return y % 4 == 1; }},
      {9, [](int x, int) { return x % 4 == 1; }},
      {11, [](int x, int y) { return (x - y) % 4 == 0; }},
      {13, [](int x, int y) { return (x + y) % 4 == 2; }},
      {15, [](int x, int y) { return (x - y) % 4 == 0 || (x + y) % 4 == 2; }},
      {16, [](int x, int y) { return (x + y) % 5 == 2 || x % 5 == y % 5; }},
      {17, [](int x, int y) { return x % 4 == 1 || y % 4 == 1; }},
      {18, [](int, int) { return false; }},
      {-1, [](int, int) { return false; }},
  };
  // A small rectangle, and one wider and higher than the rules' period.
  for (const auto &[rect, size] : {std::pair{taskmodel::TRect{3, 5, 31, 29}, 40},
                                   std::pair{taskmodel::TRect{7, 3, 141, 66}, 150}})
    for (const auto &c : cases) {
      const QImage image = Filled(c.pattern, {rect}, size);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const bool in = x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
          const QRgb want = !in ? Outside : c.rule(x, y) ? Ink : Back;
          ASSERT_EQ(image.pixel(x, y), want) << "pattern " << c.pattern << " at " << x << "," << y;
        }
    }
}

TEST(FillPattern, DoubledLinesAtTheRectanglesEdges) {
  // Pattern 6 on rows 0..5: row 5 has y mod 4 = 1, so row 6 below is set too.
  const QImage thickRows = Filled(6, {{0, 0, 8, 6}});
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(thickRows.pixel(2, y), y == 1 || y == 2 || y == 5 || y == 6 ? Ink
                                     : y < 6                              ? Back
                                                                          : Outside)
        << y;
  // Pattern 8 likewise one column right.
  const QImage thickColumns = Filled(8, {{0, 0, 6, 4}});
  EXPECT_EQ(thickColumns.pixel(6, 0), Ink);
  EXPECT_EQ(thickColumns.pixel(7, 0), Outside);
  // Pattern 10 stops a row early: its last row only gets the pixel under
  // the row before; the first row gets none from above.
  const QImage falling = Filled(10, {{0, 0, 8, 3}});
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(falling.pixel(x, 0), x % 4 == 0 ? Ink : Back) << x;
    EXPECT_EQ(falling.pixel(x, 2), x % 4 == 1 ? Ink : Back) << x;
    EXPECT_EQ(falling.pixel(x, 3), Outside);
  }
  // Pattern 12 stops a column early.
  const QImage rising = Filled(12, {{0, 0, 3, 8}});
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(rising.pixel(0, y), y % 4 == 2 ? Ink : Back) << y;
    EXPECT_EQ(rising.pixel(2, y), (1 + y) % 4 == 2 ? Ink : Back) << y;
  }
}

TEST(FillPattern, NeighboursContinueAndEmptyRectanglesStayUntouched) {
  const QImage whole = Filled(13, {{0, 0, 24, 16}});
  const QImage halves = Filled(13, {{0, 0, 11, 16}, {11, 0, 24, 16}});
  EXPECT_EQ(whole, halves) << "diagonals run on across the common edge";
  for (const taskmodel::TRect &empty :
       {taskmodel::TRect{5, 5, 5, 20}, taskmodel::TRect{5, 5, 20, 5},
        taskmodel::TRect{20, 5, 5, 20}}) {
    const QImage image = Filled(6, {empty});
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(image.pixel(x, y), Outside);
  }
  // Left of the origin: the same rules, pixel by pixel.
  QImage shifted(40, 40, QImage::Format_ARGB32);
  shifted.fill(Outside);
  {
    QPainter painter(&shifted);
    painter.translate(20, 20);
    FillPattern(painter, {-20, -20, 20, 20}, 13, QColor::fromRgba(Back), QColor::fromRgba(Ink));
  }
  for (int y = -20; y < 20; ++y)
    for (int x = -20; x < 20; ++x)
      ASSERT_EQ(shifted.pixel(x + 20, y + 20),
                PatternPixel(13, x, y, {-20, -20, 20, 20}) ? Ink : Back);
  // Negative coordinates keep the dividend's sign: pattern 1 sets every
  // pixel of a column with x mod 2 = -1.
  EXPECT_TRUE(PatternPixel(1, -1, 0, {-4, -4, 4, 4}));
  EXPECT_FALSE(PatternPixel(1, 1, 0, {-4, -4, 4, 4}));
}

} // namespace
} // namespace designer::surface
