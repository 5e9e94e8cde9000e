#include "designer/surface/fill_pattern.h"

#include <QImage>
#include <QPainter>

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

void FillPattern(QPainter &canvas, const taskmodel::TRect &rect, int pattern,
                 const QColor &background, const QColor &patternColor) {
  canvas.setBrush(background);
  canvas.setPen(patternColor);
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top)
    return;
  canvas.fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                  background);
  if (pattern < 1 || pattern >= PatternCount)
    return;
  // One row and one column more for the doubled lines of 6 and 8; the
  // pixels go into one image drawn once rather than point by point.
  const int width = rect.Right - rect.Left + 1;
  const int height = rect.Bottom - rect.Top + 1;
  QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::transparent);
  const QRgb ink = patternColor.rgba();
  for (int row = 0; row < height; ++row) {
    auto *line = reinterpret_cast<QRgb *>(pixels.scanLine(row));
    const int y = rect.Top + row;
    for (int column = 0; column < width; ++column)
      if (PatternPixel(pattern, rect.Left + column, y, rect))
        line[column] = ink;
  }
  canvas.drawImage(rect.Left, rect.Top, pixels);
}

} // namespace designer::surface
