#include "controls/bitmaps/bitmaps.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/path.h"

namespace controls {

namespace {

// Pictures are held whole in memory: a file or a decoded picture beyond
// these is refused before anything is taken for it.
constexpr std::int64_t kMaxPictureFileBytes = 256LL << 20;
constexpr std::int64_t kMaxPictureImageBytes = 256LL << 20;

QString NativeName(std::string_view fileName) {
  return QString::fromUtf8(fs::ToNative(fileName));
}

bool FitsInMemory(QSize size) {
  return size.isValid() &&
         static_cast<std::int64_t>(size.width()) * size.height() * 4 <= kMaxPictureImageBytes;
}

// A reader on an existing file of a size worth reading; the format comes
// from the bytes, not the name, as the picture loader did.
std::optional<QString> ReadableFile(std::string_view fileName) {
  const std::int64_t bytes = fs::FileSize(fileName);
  if (bytes <= 0 || bytes > kMaxPictureFileBytes)
    return std::nullopt;
  return NativeName(fileName);
}

// The next picture of the reader, its declared size checked first where
// the format declares one.
QImage ReadChecked(QImageReader &reader) {
  if (reader.supportsOption(QImageIOHandler::Size) && !FitsInMemory(reader.size()))
    return {};
  QImage image;
  if (!reader.read(&image) || !FitsInMemory(image.size()))
    return {};
  return image;
}

// The size of the bitmap in the painter's logical units: drawn at that size
// it covers its own count of device pixels.
QSizeF LogicalSize(const QPainter &painter, QSize size) {
  const QTransform toLogical = painter.deviceTransform().inverted();
  const QRectF mapped = toLogical.mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
  return mapped.size();
}

} // namespace

void DrawMissingPicture(QPainter &painter, const QRect &rect) {
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(gui::ToQColor(gui::RGB(128, 128, 128)), 0));
  painter.setBrush(Qt::NoBrush);
  const QRect frame = rect.adjusted(0, 0, -1, -1);
  painter.drawRect(frame);
  painter.drawLine(frame.topLeft(), frame.bottomRight());
  painter.drawLine(frame.bottomLeft(), frame.topRight());
  painter.restore();
}

void StretchDrawBitmap(QPainter &painter, const QImage &bitmap, const QRect &rect) {
  if (bitmap.isNull()) {
    DrawMissingPicture(painter, rect);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect, bitmap);
  painter.restore();
}

void DrawTransparentBitmap(QPainter &painter, const QImage &bitmap, int x, int y,
                           gui::TColor transparentColor) {
  if (bitmap.isNull())
    return;
  // A masked copy: the caller's bitmap stays as it was.
  QImage masked = bitmap.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = gui::ToQColor(transparentColor).rgb() & RGB_MASK;
  for (int row = 0; row < masked.height(); ++row) {
    auto *line = reinterpret_cast<QRgb *>(masked.scanLine(row));
    for (int col = 0; col < masked.width(); ++col)
      if ((line[col] & RGB_MASK) == key)
        line[col] = 0;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRectF(QPointF(x, y), LogicalSize(painter, masked.size())), masked);
  painter.restore();
}

gui::TColor GetBitmapPixel(const QImage &bitmap, int x, int y) {
  if (bitmap.isNull())
    return 0;
  if (!bitmap.valid(x, y))
    return CLR_INVALID;
  return gui::ToColorValue(bitmap.pixelColor(x, y));
}

QSize GetBitmapSize(const QImage &bitmap) {
  return bitmap.size();
}

QImage IconToBitmap(const QIcon &icon, gui::TColor backColor) {
  if (icon.isNull())
    return {};
  const QList<QSize> sizes = icon.availableSizes();
  const QSize size = sizes.isEmpty() ? QSize(kLargeIconSize, kLargeIconSize) : sizes.first();
  const QPixmap picture = icon.pixmap(size, 1.0);
  if (picture.isNull())
    return {};
  QImage bitmap(size, QImage::Format_RGB32);
  bitmap.fill(gui::ToQColor(backColor));
  QPainter painter(&bitmap);
  painter.drawPixmap(QRect(QPoint(0, 0), size), picture);
  return bitmap;
}

QIcon GetFileIcon(std::string_view fileName, bool large, bool open) {
  const QFileIconProvider provider;
  const QIcon icon = provider.icon(QFileInfo(NativeName(fileName)));
  const int side = large ? kLargeIconSize : kSmallIconSize;
  const QPixmap picture =
      icon.pixmap(QSize(side, side), 1.0, QIcon::Normal, open ? QIcon::On : QIcon::Off);
  if (picture.isNull())
    return {};
  QIcon result;
  result.addPixmap(picture);
  return result;
}

QIcon ExtractFileIcon(std::string_view fileName, bool large, int index) {
  if (index != 0)
    return {};
  const std::optional<QString> native = ReadableFile(fileName);
  if (!native)
    return {};
  QImageReader reader(*native);
  reader.setDecideFormatFromContent(true);
  if (reader.format() != "ico")
    return {};
  // Of the file's pictures the one nearest the wanted size; the first of
  // equals, which is the deepest in colour in the files the shell writes.
  const int side = large ? kLargeIconSize : kSmallIconSize;
  QImage nearest;
  const int count = std::max(reader.imageCount(), 1);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !reader.jumpToImage(i))
      break;
    const QImage image = ReadChecked(reader);
    if (image.isNull())
      continue;
    if (nearest.isNull() || std::abs(image.width() - side) < std::abs(nearest.width() - side))
      nearest = image;
  }
  if (nearest.isNull())
    return {};
  return QIcon(QPixmap::fromImage(nearest));
}

QImage LoadPictureBitmap(std::string_view fileName) {
  const std::optional<QString> native = ReadableFile(fileName);
  if (!native)
    return {};
  QImageReader reader(*native);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  return ReadChecked(reader);
}

} // namespace controls
