// Picture cells: pictures found by name, drawn stretched into their cell
// (a placeholder when they cannot be decoded), digested and saved as
// bitmaps.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <filesystem>

#include "platform/fs/path.h"
#include "sheet/model/sheet/picture_cell.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

// Encodes a solid 8 by 4 image in memory. The result is binary and may hold zero bytes, so its
// length must travel with it in the std::string.
std::string ImageBytes(QColor color, const char *format) {
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

class PictureCells : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("sheet_tests");
    // Two pictures that decode and one that does not. The explicit length on the last keeps its
    // zero bytes, where a plain C string would end.
    sheet.report.Pictures = {
        {"红", 7, taskmodel::pkBitmap, ImageBytes(Qt::red, "BMP")},
        {"蓝", 0, taskmodel::pkJpeg, ImageBytes(Qt::blue, "JPG")},
        {"图元", 0, taskmodel::pkMetafile, std::string("\x01\x00\x00\x00EMF?", 8)}};
  }
  sheettest::SheetReport sheet;
};

TEST_F(PictureCells, DrawnStretchedOrAsAPlaceholder) {
  // The fourth name is not in the report, so a lookup that finds nothing must lead to the same
  // grey placeholder as data that cannot be decoded.
  const struct {
    const char *name;
    QRgb centre; // the placeholder's cross passes through the centre
  } cases[] = {{"红", qRgb(255, 0, 0)},
               {"蓝", qRgb(0, 0, 255)},
               {"图元", qRgb(0xC0, 0xC0, 0xC0)},
               {"没有", qRgb(0xC0, 0xC0, 0xC0)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QImage canvas(100, 60, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The cell spans 10 to 51 across and 10 to 31 down, so (30, 20) is its centre and (55, 35)
    // lies just outside.
    sheet::model::DrawPicture(painter, sheet::model::FindPicture(sheet.report, c.name),
                              {10, 10, 51, 31});
    painter.end();
    const QRgb centre = canvas.pixel(30, 20);
    // The tolerance of 8 is there for the JPEG, whose lossy coding need not return the exact
    // colour.
    EXPECT_NEAR(qRed(centre), qRed(c.centre), 8);
    EXPECT_NEAR(qGreen(centre), qGreen(c.centre), 8);
    EXPECT_NEAR(qBlue(centre), qBlue(c.centre), 8);
    // Nothing is drawn outside the cell.
    EXPECT_EQ(canvas.pixel(55, 35), qRgb(255, 255, 255));
  }
  // The names come in stored order and include the picture that cannot be drawn.
  EXPECT_EQ(sheet::model::PictureNames(sheet.report),
            (std::vector<std::string>{"红", "蓝", "图元"}));
}

TEST_F(PictureCells, DigestedAndSavedAsBitmaps) {
  // The expected text is the well-known MD5 of the bytes "abc" in lowercase hex. They are no real
  // JPEG, so the digest must work without decoding.
  taskmodel::TRPpicture picture{"abc", 0, taskmodel::pkJpeg, "abc"};
  EXPECT_EQ(sheet::model::PictureDigest(picture), "900150983cd24fb0d6963f7d28e17f72");

  testsupport::TempDir dir;
  const std::string saved = fs::FromNative(dir.file("pic.bmp"));
  ASSERT_TRUE(
      sheet::model::SavePictureAsBitmap(*sheet::model::FindPicture(sheet.report, "蓝"), saved));
  // Read back from disk to show that the JPEG was saved at its own size of 8 by 4, not stretched
  // as in a cell.
  const QImage back(QString::fromUtf8(dir.file("pic.bmp")));
  ASSERT_EQ(back.size(), QSize(8, 4));
  EXPECT_NEAR(qBlue(back.pixel(3, 2)), 255, 8);
  // A picture that cannot be decoded leaves no file.
  const std::string broken = fs::FromNative(dir.file("broken.bmp"));
  EXPECT_FALSE(
      sheet::model::SavePictureAsBitmap(*sheet::model::FindPicture(sheet.report, "图元"), broken));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "broken.bmp"));
}

} // namespace
} // namespace sheet
