// The start-up splash: the cover picture at its own size, closed by its
// timer or a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/fs/path.h"
#include "runtime/splash_window.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

TEST(SplashWindow, ShowsTheCoverAndClosesWhenClicked) {
  testsupport::EnsureApplication("runtime_tests");
  testsupport::TempDir dir;
  QImage cover(320, 200, QImage::Format_RGB32);
  cover.fill(QColor(40, 90, 160));
  {
    QPainter painter(&cover);
    painter.setPen(Qt::white);
    painter.drawRect(10, 10, 299, 179);
  }
  ASSERT_TRUE(cover.save(QString::fromStdString(dir.file("cover.bmp"))));

  QPointer<TFmabout> splash = new TFmabout(fs::FromNative(dir.file("cover.bmp")));
  ASSERT_TRUE(splash->HasPicture());
  EXPECT_EQ(splash->size(), QSize(320, 200));
  EXPECT_FALSE(splash->Timer().isActive());
  EXPECT_EQ(splash->Timer().interval(), SplashMs);
  splash->show();
  splash->StartTimer();
  EXPECT_TRUE(splash->Timer().isActive());
  EXPECT_TRUE(testsupport::SavePicture(*splash, "ostrel_splash"));

  QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(splash, &click);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull()) << "closing frees it";

  // No cover: nothing to show.
  TFmabout empty(fs::FromNative(dir.file("none.bmp")));
  EXPECT_FALSE(empty.HasPicture());
}

} // namespace
} // namespace runtime
