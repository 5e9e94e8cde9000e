#include "designer/surface/fill_pattern.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace designer::surface {

namespace {

// C++'s % keeps the sign of the dividend, as the rules ask.
bool Dense(int x, int y) {
  return x % 2 < (y % 2) + 1;
}
bool Falling(int x, int y) {
  return x % 4 == y % 4;
}
bool Rising(int x, int y) {
  return ((x % 4) + y) % 4 == 2;
}

// Pattern 6 (thick horizontal lines): rows with y mod 4 = 1 and the row
// under each of them, even below the rectangle.
bool ThickRows(int y, const taskmodel::TRect &r) {
  return (y < r.Bottom && y % 4 == 1) || (y - 1 >= r.Top && y - 1 < r.Bottom && (y - 1) % 4 == 1);
}
bool ThickColumns(int x, const taskmodel::TRect &r) {
  return (x < r.Right && x % 4 == 1) || (x - 1 >= r.Left && x - 1 < r.Right && (x - 1) % 4 == 1);
}
// Pattern 10: a falling diagonal doubled downward, its first pixels taken
// only up to the row before the last so the second stays inside.
bool ThickFalling(int x, int y, const taskmodel::TRect &r) {
  if (y >= r.Bottom)
    return false;
  return (y <= r.Bottom - 2 && Falling(x, y)) ||
         (y - 1 >= r.Top && y - 1 <= r.Bottom - 2 && Falling(x, y - 1));
}
bool ThickRising(int x, int y, const taskmodel::TRect &r) {
  if (x >= r.Right)
    return false;
  return (x <= r.Right - 2 && Rising(x, y)) ||
         (x - 1 >= r.Left && x - 1 <= r.Right - 2 && Rising(x - 1, y));
}

} // namespace

bool PatternPixel(int pattern, int x, int y, const taskmodel::TRect &r) {
  if (r.Right <= r.Left || r.Bottom <= r.Top || x < r.Left || y < r.Top)
    return false;
  const bool inside = x < r.Right && y < r.Bottom;
  if (!inside) {
    // Only the doubled lines of 6 and 8 reach one past the rectangle.
    if (pattern == 6)
      return x < r.Right && y == r.Bottom && ThickRows(y, r);
    if (pattern == 8)
      return y < r.Bottom && x == r.Right && ThickColumns(x, r);
    return false;
  }
  switch (pattern) {
  case 1:
    return Dense(x, y);
  case 2:
    return x % 2 == y % 2;
  case 3:
    return x % 2 == 0 && y % 2 == 0;
  case 4:
    return x % 2 == 0 && y % 4 == x % 4;
  case 5:
    return x % 3 == 0 && y % 5 == x % 6;
  case 6:
    return ThickRows(y, r);
  case 7:
    return y % 4 == 1;
  case 8:
    return ThickColumns(x, r);
  case 9:
    return x % 4 == 1;
  case 10:
    return ThickFalling(x, y, r);
  case 11:
    return Falling(x, y);
  case 12:
    return ThickRising(x, y, r);
  case 13:
    return Rising(x, y);
  case 14:
    return Falling(x, y) || ThickRising(x, y, r);
  case 15:
    return Falling(x, y) || Rising(x, y);
  case 16:
    return ((x % 5) + y) % 5 == 2 || x % 5 == y % 5;
  case 17:
    return x % 4 == 1 || y % 4 == 1;
  default:
    return false;
  }
}

namespace {

// Every rule repeats every 60 columns and 20 rows on non-negative
// coordinates, away from a rectangle's edges.
constexpr int TileWidth = 60;
constexpr int TileHeight = 20;

// The rule as it runs inside a rectangle, far from its edges.
bool InteriorPixel(int pattern, int x, int y) {
  const taskmodel::TRect far{x - 2, y - 2, x + 3, y + 3};
  return PatternPixel(pattern, x, y, far);
}

// One period of the rule, for a texture brush whose origin is the
// canvas's.
QImage Tile(int pattern, QRgb back, QRgb ink) {
  QImage tile(TileWidth, TileHeight, QImage::Format_RGB32);
  for (int ty = 0; ty < TileHeight; ++ty) {
    auto *line = reinterpret_cast<QRgb *>(tile.scanLine(ty));
    for (int tx = 0; tx < TileWidth; ++tx)
      line[tx] = InteriorPixel(pattern, tx + TileWidth, ty + TileHeight) ? ink : back;
  }
  return tile;
}

// The part of the rectangle from (x, y) of the given size, each pixel by
// the exact rule (where doubled lines start or stop at the edges).
void ExactPart(QPainter &canvas, int pattern, const taskmodel::TRect &rect, int x, int y, int width,
               int height, QRgb back, QRgb ink) {
  if (width <= 0 || height <= 0)
    return;
  QImage part(width, height, QImage::Format_RGB32);
  for (int line = 0; line < height; ++line) {
    auto *out = reinterpret_cast<QRgb *>(part.scanLine(line));
    for (int column = 0; column < width; ++column)
      out[column] = PatternPixel(pattern, x + column, y + line, rect) ? ink : back;
  }
  canvas.drawImage(x, y, part);
}

} // namespace

void FillPattern(QPainter &canvas, const taskmodel::TRect &rect, int pattern,
                 const QColor &background, const QColor &patternColor) {
  canvas.setBrush(background);
  canvas.setPen(patternColor);
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top)
    return;
  const QRect area(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
  if (pattern < 1 || pattern >= PatternCount) {
    canvas.fillRect(area, background);
    return;
  }
  const QRgb back = background.rgba();
  const QRgb ink = patternColor.rgba();
  if (rect.Left >= 0 && rect.Top >= 0 && background.alpha() == 255 && patternColor.alpha() == 255) {
    // The bulk by a texture brush anchored at the canvas origin, so
    // neighbouring rectangles continue one another; then the two rows and
    // columns along each edge exactly.
    const QPoint origin = canvas.brushOrigin();
    canvas.setBrushOrigin(0, 0);
    canvas.fillRect(area, QBrush(Tile(pattern, back, ink)));
    canvas.setBrushOrigin(origin);
    const int edge = 2;
    const int w = area.width();
    const int h = area.height();
    ExactPart(canvas, pattern, rect, rect.Left, rect.Top, w, std::min(edge, h), back, ink);
    ExactPart(canvas, pattern, rect, rect.Left, std::max(rect.Top, rect.Bottom - edge), w,
              std::min(edge, h), back, ink);
    ExactPart(canvas, pattern, rect, rect.Left, rect.Top, std::min(edge, w), h, back, ink);
    ExactPart(canvas, pattern, rect, std::max(rect.Left, rect.Right - edge), rect.Top,
              std::min(edge, w), h, back, ink);
  } else {
    QImage pixels(area.width(), area.height(), QImage::Format_ARGB32);
    // Left of or above the origin the rules lose their period (the
    // remainder keeps the sign): pixel by pixel over the plain fill.
    canvas.fillRect(area, background);
    pixels.fill(Qt::transparent);
    for (int line = 0; line < area.height(); ++line) {
      auto *out = reinterpret_cast<QRgb *>(pixels.scanLine(line));
      for (int column = 0; column < area.width(); ++column)
        if (PatternPixel(pattern, rect.Left + column, rect.Top + line, rect))
          out[column] = ink;
    }
    canvas.drawImage(rect.Left, rect.Top, pixels);
  }
  // The doubled lines of 6 and 8 reach one row below or one column right.
  if (pattern == 6)
    for (int x = rect.Left; x < rect.Right; ++x)
      if (PatternPixel(pattern, x, rect.Bottom, rect))
        canvas.drawPoint(x, rect.Bottom);
  if (pattern == 8)
    for (int y = rect.Top; y < rect.Bottom; ++y)
      if (PatternPixel(pattern, rect.Right, y, rect))
        canvas.drawPoint(rect.Right, y);
}

} // namespace designer::surface
