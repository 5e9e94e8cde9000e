#include "common/widgets/desktop_utils.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include "tests/support/qt_application.h"

namespace {

TEST(DesktopUtils, RefusedAddresses) {
  for (const char *url :
       {"file:///etc/passwd", "javascript:alert(1)", "", "ftp://x/y", "/usr/bin/xterm"})
    EXPECT_FALSE(OpenHttpAddress(url)) << url;
}

TEST(DesktopUtils, KeysFollowTheKeyboard) {
  testsupport::EnsureApplication("desktop_utils_test");
  QWindow window;
  window.show();
  QTest::keyPress(&window, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_TRUE(KeyIsDown(VK_SHIFT));
  EXPECT_FALSE(KeyIsDown(VK_CONTROL));
  QTest::keyPress(&window, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
  QTest::keyRelease(&window, Qt::Key_Shift, Qt::ControlModifier);
  EXPECT_FALSE(KeyIsDown(VK_SHIFT));
  EXPECT_TRUE(KeyIsDown(VK_CONTROL));
  EXPECT_FALSE(KeyIsDown(VK_MENU));
  QTest::keyPress(&window, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(KeyIsDown(VK_MENU));
  EXPECT_FALSE(KeyIsDown(0x41)); // only the three modifier keys can be asked
}

} // namespace
