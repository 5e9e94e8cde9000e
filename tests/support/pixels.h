// Pixel checks of painted pictures: a table of points and the colours
// (stored values 0x00BBGGRR) each must have.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <initializer_list>

namespace testsupport {

struct TPixel {
  int x, y;
  std::uint32_t color;
};

inline std::uint32_t PixelValue(const QImage &image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return static_cast<std::uint32_t>(c.red() | c.green() << 8 | c.blue() << 16);
}

inline void ExpectPixels(const QImage &image, std::initializer_list<TPixel> pixels) {
  for (const TPixel &p : pixels)
    EXPECT_EQ(PixelValue(image, p.x, p.y), p.color) << "at " << p.x << "," << p.y;
}

// A canvas of one colour with something painted on it.
template <class Paint> QImage Painted(int width, int height, std::uint32_t back, Paint paint) {
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(QColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF));
  QPainter painter(&canvas);
  paint(painter);
  painter.end();
  return canvas;
}

} // namespace testsupport
