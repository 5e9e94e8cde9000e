/*
 * Checks the bitmap helpers by painting on small canvases, or loading files written for the
 * purpose, and then reading single pixels. Colours tell the parts apart: the 2 by 2 picture has a
 * different one in each corner, so a shifted, mirrored or wrongly scaled result shows up at once.
 * Pictures and icon files are built in memory, written below a temporary folder and passed on
 * under their system path.
 */
#include "controls/bitmaps/bitmaps.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPixmap>

#include <string>

#include "platform/fs/path.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace controls;
using gui::RGB;
using testsupport::ExpectPixels;
using testsupport::Painted;

constexpr gui::TColor kRed = RGB(255, 0, 0);
constexpr gui::TColor kGreen = RGB(0, 255, 0);
constexpr gui::TColor kBlue = RGB(0, 0, 255);
constexpr gui::TColor kWhite = RGB(255, 255, 255);
constexpr gui::TColor kGrey = RGB(128, 128, 128);

// Makes sure of the application object, which pixmaps and icons need. The test framework builds a
// new fixture for every test, so dir_ is not shared between them.
class Bitmaps : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }

  // A 2 by 2 bitmap: red green / blue white.
  static QImage Quad() {
    QImage bitmap(2, 2, QImage::Format_RGB32);
    bitmap.setPixelColor(0, 0, gui::ToQColor(kRed));
    bitmap.setPixelColor(1, 0, gui::ToQColor(kGreen));
    bitmap.setPixelColor(0, 1, gui::ToQColor(kBlue));
    bitmap.setPixelColor(1, 1, gui::ToQColor(kWhite));
    return bitmap;
  }
  // Names are GBK, as the system spells them.
  std::string SystemPath(const std::string &name) const {
    return fs::FromNative(dir_.path().string()) + "\\" + name;
  }
  // Writes through the native path but returns the system one, which is the form the functions
  // under test are given.
  std::string Write(const std::string &name, const std::string &bytes) const {
    testsupport::WriteFileBytes(fs::ToNative(SystemPath(name)), bytes);
    return SystemPath(name);
  }
  static std::string Encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes and has to be open for writing before the image is
    // saved to it.
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
  }

  testsupport::TempDir dir_;
};

TEST_F(Bitmaps, PixelsAndSizesReadAsStoredColours) {
  const QImage quad = Quad();
  // The value holds red in its lowest byte and blue in its third, so red reads as 0x000000FF and
  // blue as 0x00FF0000.
  EXPECT_EQ(GetBitmapPixel(quad, 0, 0), 0x000000FFu);
  EXPECT_EQ(GetBitmapPixel(quad, 0, 1), 0x00FF0000u);
  // The two misses differ: a point outside the picture gives CLR_INVALID, a missing picture gives
  // 0.
  EXPECT_EQ(GetBitmapPixel(quad, 2, 0), CLR_INVALID);
  EXPECT_EQ(GetBitmapPixel(QImage(), 0, 0), 0u);
  EXPECT_EQ(GetBitmapSize(quad), QSize(2, 2));
  EXPECT_EQ(GetBitmapSize(QImage()), QSize(0, 0));
}

TEST_F(Bitmaps, StretchCopiesEveryPixelIntoItsBlockAndMarksAMissingPicture) {
  QImage canvas = Painted(12, 12, kWhite, [](QPainter &painter) {
    StretchDrawBitmap(painter, Quad(), QRect(2, 2, 8, 8));
  });
  // Each source pixel fills a block of 4 by 4, from 2 to 5 and from 6 to 9. The points are corners
  // of these blocks, where smoothing between colours would show, and 1, 1 and 10, 5 lie just
  // outside.
  ExpectPixels(canvas, {{1, 1, kWhite},
                        {2, 2, kRed},
                        {5, 5, kRed},
                        {6, 2, kGreen},
                        {9, 5, kGreen},
                        {2, 6, kBlue},
                        {5, 9, kBlue},
                        {6, 6, kWhite},
                        {10, 5, kWhite}});

  // No bitmap: a grey frame with its diagonals, the rest untouched.
  canvas = Painted(12, 12, kWhite, [](QPainter &painter) {
    StretchDrawBitmap(painter, QImage(), QRect(1, 1, 10, 10));
  });
  // The rectangle covers 1 to 10: the first two points are on its left and right edges, the next
  // two on a diagonal, and 5, 3 lies inside but off the lines.
  ExpectPixels(canvas, {{1, 5, kGrey},
                        {10, 5, kGrey},
                        {4, 4, kGrey},
                        {7, 7, kGrey},
                        {5, 3, kWhite},
                        {0, 0, kWhite}});
}

TEST_F(Bitmaps, TransparentDrawingLeavesTheKeyColourAndTheBitmapAlone) {
  const QImage quad = Quad();
  // A deep copy with its own pixels, so a change made to quad while drawing could not reach it and
  // go unseen.
  const QImage before = quad.copy();
  const struct {
    gui::TColor key;
    gui::TColor atKey; // the canvas at the red pixel
  } cases[] = {{kRed, kGrey}, {RGB(1, 2, 3), kRed}};
  // With red as the key the canvas shows through at the red pixel; the second key occurs nowhere
  // in the picture, so all four pixels are drawn.
  for (const auto &c : cases) {
    const QImage canvas = Painted(
        6, 6, kGrey, [&](QPainter &painter) { DrawTransparentBitmap(painter, quad, 3, 2, c.key); });
    ExpectPixels(canvas,
                 {{3, 2, c.atKey}, {4, 2, kGreen}, {3, 3, kBlue}, {4, 3, kWhite}, {5, 3, kGrey}});
  }
  EXPECT_EQ(quad, before);

  // At its own pixel size on a scaled painter; no bitmap draws nothing.
  const QImage canvas = Painted(8, 8, kGrey, [&](QPainter &painter) {
    // The scale moves the position 1, 1 to 2, 2 but does not enlarge the picture, which covers 2
    // to 3 in each direction; the point 4, 3 therefore stays grey.
    painter.scale(2, 2);
    DrawTransparentBitmap(painter, quad, 1, 1, kRed);
    DrawTransparentBitmap(painter, QImage(), 0, 0, kRed);
  });
  ExpectPixels(canvas,
               {{2, 2, kGrey}, {3, 2, kGreen}, {3, 3, kWhite}, {4, 3, kGrey}, {0, 0, kGrey}});
}

TEST_F(Bitmaps, IconBecomesABitmapOnTheBackColour) {
  QImage face(16, 16, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it is cleared before the single blue one is set.
  face.fill(Qt::transparent);
  face.setPixelColor(5, 5, gui::ToQColor(kBlue));
  const QImage bitmap = IconToBitmap(QIcon(QPixmap::fromImage(face)), kRed);
  EXPECT_EQ(GetBitmapSize(bitmap), QSize(16, 16));
  EXPECT_EQ(GetBitmapPixel(bitmap, 5, 5), kBlue);
  EXPECT_EQ(GetBitmapPixel(bitmap, 0, 0), kRed);
  EXPECT_TRUE(IconToBitmap(QIcon(), kRed).isNull());
}

TEST_F(Bitmaps, FileIconsComeInTheAskedSize) {
  const std::string file = Write("报表.txt", "text");
  // The empty name leaves the path of the temporary folder itself, so a folder is asked for as
  // well as a file.
  for (const std::string &name : {file, SystemPath("")}) {
    for (const bool large : {true, false}) {
      const QIcon icon = GetFileIcon(name, large, false);
      ASSERT_FALSE(icon.isNull()) << name;
      const int side = large ? kLargeIconSize : kSmallIconSize;
      EXPECT_EQ(IconToBitmap(icon, kWhite).size(), QSize(side, side));
    }
  }
  EXPECT_FALSE(GetFileIcon(SystemPath(""), false, true).isNull());
}

// An icon file of PNG pictures, in the given sizes and colours.
std::string IconFile(const std::vector<std::pair<int, QColor>> &faces) {
  std::string head, body;
  // Low byte first, whatever the byte order of the machine: 0x1234 is written as 34 12.
  auto put16 = [](std::string &out, int v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::string &out, int v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
  };
  put16(head, 0);
  put16(head, 1);
  put16(head, static_cast<int>(faces.size()));
  // The pictures start after the head: three 16-bit numbers make 6 bytes and each entry takes 16,
  // so with two faces the first lies at 38.
  int offset = 6 + 16 * static_cast<int>(faces.size());
  for (const auto &[side, color] : faces) {
    QImage face(side, side, QImage::Format_ARGB32);
    face.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    face.save(&buffer, "PNG");
    // Width and height get one byte each, so a side has to stay below 256.
    head += char(side);
    head += char(side);
    head += '\0';
    head += '\0';
    put16(head, 1);
    put16(head, 32);
    put32(head, static_cast<int>(png.size()));
    put32(head, offset);
    // Moves on by the length just added to body; the two have to stay in step, or later entries
    // point at the wrong bytes.
    offset += static_cast<int>(png.size());
    body += png.toStdString();
  }
  return head + body;
}

TEST_F(Bitmaps, IconFilesGiveThePictureNearestTheAskedSize) {
  // Each size has its own colour, so the pixel shows which picture was taken and not merely scaled
  // to fit.
  const std::string ico =
      Write("two.ico", IconFile({{16, QColor(255, 0, 0)}, {32, QColor(0, 0, 255)}}));
  const QImage large = IconToBitmap(ExtractFileIcon(ico, true, 0), kWhite);
  const QImage small = IconToBitmap(ExtractFileIcon(ico, false, 0), kWhite);
  EXPECT_EQ(large.size(), QSize(32, 32));
  EXPECT_EQ(GetBitmapPixel(large, 3, 3), kBlue);
  EXPECT_EQ(small.size(), QSize(16, 16));
  EXPECT_EQ(GetBitmapPixel(small, 3, 3), kRed);
  // The file holds two pictures of one icon, and the index counts icons, so index 1 finds nothing.
  EXPECT_TRUE(ExtractFileIcon(ico, true, 1).isNull());
  EXPECT_TRUE(ExtractFileIcon(Write("a.png", Encoded(Quad(), "PNG")), true, 0).isNull());
  EXPECT_TRUE(ExtractFileIcon(SystemPath("missing.ico"), true, 0).isNull());
}

TEST_F(Bitmaps, PicturesLoadByContentAndWhatCannotBeReadGivesNone) {
  const std::string png = Encoded(Quad(), "PNG");
  // A BMP head declaring 60000 by 60000 pixels of 24 bits, with no pixels.
  std::string huge = Encoded(Quad(), "BMP").substr(0, 54);
  // Width and height are four-byte numbers at 18 and 22, low byte first: 60 EA is 0xEA60, or
  // 60000. The explicit length is needed because the literal contains zero bytes. Pixels of that
  // size would take 10.8 billion bytes.
  for (int at : {18, 22})
    huge.replace(at, 4, std::string("\x60\xEA\x00\x00", 4));

  const struct {
    const char *name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"图片.png", png, true},
      {"named.bmp", png, true}, // the bytes decide, not the name
      {"b.bmp", Encoded(Quad(), "BMP"), true},
      {"empty.png", "", false},
      {"text.png", "not a picture", false},
      {"cut.png", png.substr(0, 40), false},
      {"huge.bmp", huge, false},
  };
  for (const auto &c : cases) {
    const QImage bitmap = LoadPictureBitmap(Write(c.name, c.bytes));
    EXPECT_EQ(!bitmap.isNull(), c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(GetBitmapSize(bitmap), QSize(2, 2)) << c.name;
      // Green is only at the top right, so a picture loaded upside down would give white here and
      // a mirrored one red.
      EXPECT_EQ(GetBitmapPixel(bitmap, 1, 0), kGreen) << c.name;
    }
  }
  EXPECT_TRUE(LoadPictureBitmap(SystemPath("missing.png")).isNull());
  EXPECT_TRUE(LoadPictureBitmap(SystemPath("")).isNull()); // a folder
}

} // namespace
