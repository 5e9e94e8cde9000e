/*
 * Finds a report's pictures by name and turns their stored bytes into drawings, digests and bitmap
 * files. Drawing and saving share one decoding step whose null image marks failure; the digest
 * needs no decoding.
 */
#include "sheet/model/sheet/picture_cell.h"

#include <QSaveFile>
#include <QString>

#include "common/crypto/md5.h"
#include "platform/fs/path.h"
#include "platform/gui/color_values.h"
#include "sheet/model/sheet/cell_paint.h"

namespace sheet::model {

namespace {

constexpr gui::TColor kPlaceholderColor = 0xC0C0C0;

} // namespace

const taskmodel::TRPpicture *FindPicture(const taskmodel::TReport &report,
                                          const std::string &name) {
  // With duplicate names the first in the list wins. The result points into the report's own list.
  for (const taskmodel::TRPpicture &picture : report.Pictures)
    if (picture.Name == name)
      return &picture;
  return nullptr;
}

std::vector<std::string> PictureNames(const taskmodel::TReport &report) {
  std::vector<std::string> names;
  for (const taskmodel::TRPpicture &picture : report.Pictures)
    names.push_back(picture.Name);
  return names;
}

QImage DecodePicture(const taskmodel::TRPpicture &picture) {
  QImage image;
  // Qt recognizes the format from the bytes themselves. The return value can be ignored because a
  // failed load leaves the image null.
  image.loadFromData(reinterpret_cast<const uchar *>(picture.Data.data()),
                     static_cast<int>(picture.Data.size()));
  return image;
}

void DrawPicture(QPainter &painter, const taskmodel::TRPpicture *picture,
                 const taskmodel::TRect &rect) {
  const QRect area = ToQRect(rect);
  const QImage image = picture ? DecodePicture(*picture) : QImage();
  painter.save();
  // Intersecting keeps a clip the caller has already set, so the picture cannot spill outside it.
  painter.setClipRect(area, Qt::IntersectClip);
  if (!image.isNull()) {
    painter.drawImage(area, image);
  } else {
    painter.setPen(QPen(gui::ToQColor(kPlaceholderColor)));
    painter.drawLine(area.topLeft(), area.bottomRight());
    painter.drawLine(area.topRight(), area.bottomLeft());
  }
  painter.restore();
}

std::string PictureDigest(const taskmodel::TRPpicture &picture) {
  // The file a picture saves to holds exactly its stored bytes, so they
  // are digested as they are, with no file in between.
  return common::DigestToHex(common::Md5OfText(picture.Data));
}

bool SavePictureAsBitmap(const taskmodel::TRPpicture &picture, const std::string &path) {
  const QImage image = DecodePicture(picture);
  if (image.isNull())
    return false;
  QImage bitmap(image.size(), QImage::Format_RGB32);
  // RGB32 carries no transparency, so the transparent parts of a picture come out white.
  bitmap.fill(Qt::white);
  {
    // The inner scope ends the painter before the bitmap is saved.
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, image);
  }
  // Written whole or not at all.
  QSaveFile file(QString::fromUtf8(fs::ToNative(path)));
  // The target is replaced at the commit; if an earlier step fails, the temporary file is dropped.
  return file.open(QIODevice::WriteOnly) && bitmap.save(&file, "BMP") && file.commit();
}

} // namespace sheet::model
