// The start-up splash: the cover picture at its own size, closed by its
// timer or a click; F1 for the help.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/fs/path.h"
#include "runtime/session/help_key.h"
#include "runtime/window/splash_window.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// Drives the splash window and the help-key filter by handing them events directly, with no
// waiting for real input or for the timer to run out. The splash is built from a picture saved
// moments before, shown, started and clicked away; the filter gets a row of key events while a
// counter records its callback.
TEST(SplashWindow, ShowsTheCoverAndClosesWhenClicked) {
  testsupport::EnsureApplication("runtime_tests");
  testsupport::TempDir dir;
  QImage cover(320, 200, QImage::Format_RGB32);
  cover.fill(QColor(40, 90, 160));
  {
    // The painter lives in its own block so that it has finished with the image before the image
    // is saved.
    QPainter painter(&cover);
    painter.setPen(Qt::white);
    painter.drawRect(10, 10, 299, 179);
  }
  ASSERT_TRUE(cover.save(QString::fromStdString(dir.file("cover.bmp"))));

  // Made with new because the window frees itself on closing; the QPointer turns null when that
  // happens.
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
  // A deferred deletion waits for an event loop, and none runs here, so it is delivered by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull()) << "closing frees it";

  // No cover: nothing to show.
  TFmabout empty(fs::FromNative(dir.file("none.bmp")));
  EXPECT_FALSE(empty.HasPicture());
}

TEST(HelpKey, ReleasingF1OpensTheHelpOnce) {
  testsupport::EnsureApplication("runtime_tests");
  int opened = 0;
  THelpKeyFilter filter([&opened] { ++opened; });
  QWidget window;
  window.installEventFilter(&filter);
  struct Case {
    QEvent::Type type;
    int key;
    bool repeat;
    bool swallowed;
  };
  // A held key sends releases marked as repeats; only the last case, a true release of F1, may be
  // swallowed and counted.
  const Case cases[] = {
      {QEvent::KeyPress, Qt::Key_F1, false, false},
      {QEvent::KeyRelease, Qt::Key_F1, true, false},
      {QEvent::KeyRelease, Qt::Key_F2, false, false},
      {QEvent::KeyRelease, Qt::Key_F1, false, true},
  };
  for (const Case &c : cases) {
    QKeyEvent event(c.type, c.key, Qt::NoModifier, QString(), c.repeat);
    EXPECT_EQ(filter.eventFilter(&window, &event), c.swallowed) << c.key;
  }
  EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace runtime
