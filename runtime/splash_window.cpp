/*
 * Gives the application its icon and shows a picture in a frameless window centred on the primary
 * screen. The constructor loads and sizes the picture and prepares a closing timer without
 * starting it; a mouse press or the timer's end closes the window. ShowAboutBox uses the same
 * window and falls back to a message box when no picture could be loaded.
 */
#include "runtime/window/splash_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include "common/system/program_runs.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/desktop/desktop_files.h"

namespace runtime {

namespace {

QString SplashNativeQString(const std::string &path) {
  const std::string native = fs::ToNative(path);
  return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

} // namespace

void ApplyProgramIcon() {
  const std::string icon = common::system::GetProgramDir() + ProgramIconName;
  if (fs::FileExists(icon))
    QApplication::setWindowIcon(QIcon(SplashNativeQString(icon)));
}

TFmabout::TFmabout(const std::string &picture, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      picture_(new QLabel(this)) {
  // Closing frees the object, so it must be created with new, and no pointer to it may be used
  // after close().
  setAttribute(Qt::WA_DeleteOnClose);
  // The main window knows the about box by this name: it holds no command.
  setObjectName(QStringLiteral("TFmabout"));
  setWindowTitle(gbk::ToQString(AboutCaption));
  const std::string path =
      picture.empty() ? taskmodel::ImagePathInExeDir(CoverPictureName) : picture;
  QPixmap pixmap;
  if (!path.empty())
    pixmap.load(SplashNativeQString(path));
  hasPicture_ = !pixmap.isNull();
  picture_->setPixmap(pixmap);
  picture_->move(0, 0);
  picture_->resize(pixmap.size());
  resize(pixmap.size());
  // Needs the resize above, since it reads width() and height(): a 600x400 picture on a 1920x1080
  // screen at 0,0 goes to 660,340.
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  timer_.setInterval(SplashMs);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QWidget::close);
}

void ShowAboutBox(const std::string &programCaption, QWidget *owner) {
  auto *about = new TFmabout;
  if (!about->HasPicture()) {
    // The window was not shown or closed, so closing cannot free it and it is deleted here.
    delete about;
    common::widgets::ShowMessageBox(programCaption, AboutCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION, owner);
    return;
  }
  // Qt applies a change of modality only to a hidden window, so this goes before show().
  about->setWindowModality(Qt::ApplicationModal);
  about->show();
}

void TFmabout::mousePressEvent(QMouseEvent *event) {
  QWidget::mousePressEvent(event);
  close();
}

} // namespace runtime
