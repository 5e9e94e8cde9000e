/*
 * Loads the cover picture once at construction, sizes and centres the window from it, and paints
 * either the picture or a plain caption.
 */
#include "designer/shell/cover_form.h"

#include "common/system/system_info.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace designer::shell {

namespace {

QImage LoadCoverPicture() {
  const std::string base = ::common::system::GetProgramDir() + "cover";
  // The first file that exists decides. If it cannot be decoded the image is null and the plain
  // face is shown; later extensions are not tried.
  for (const char *ext : {".jpg", ".jpeg", ".gif", ".bmp", ".emf"}) {
    const std::string path = base + ext;
    if (fs::FileExists(path))
      return QImage(QString::fromStdString(fs::ToNative(path)));
  }
  return {};
}

} // namespace

TCoverForm::TCoverForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(LoadCoverPicture()) {
  setObjectName(QStringLiteral("TCoverForm"));
  // Closing only hides the window, so its owner must still delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(picture_.isNull() ? QSize(420, 240) : picture_.size());
  // Subtracting the window's own centre gives its top left corner: 420 by 240 on a 1920 by 1080
  // screen at the origin lands at (750, 420).
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TCoverForm::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (!picture_.isNull()) {
    painter.drawImage(0, 0, picture_);
    return;
  }
  painter.fillRect(rect(), QColor(0x1F, 0x4E, 0x79));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(28);
  painter.setFont(font);
  painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(u8"Quillmark 设计系统"));
}

void TCoverForm::mousePressEvent(QMouseEvent *) {
  close();
}

} // namespace designer::shell
