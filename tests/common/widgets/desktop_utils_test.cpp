/*
 * Checks which addresses the web opener refuses and how the modifier keys are reported. The key
 * test sends events to one window and asks for the state in between, so its presses and releases
 * build on one another and their order matters.
 */
#include "common/widgets/web_browser.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include "tests/support/qt_application.h"

namespace {

TEST(DesktopUtils, RefusedAddresses) {
  for (const char *url :
       {"file:///etc/passwd", "javascript:alert(1)", "", "ftp://x/y", "/usr/bin/xterm"})
    EXPECT_FALSE(common::widgets::OpenHttpAddress(url)) << url;
}

TEST(DesktopUtils, KeysFollowTheKeyboard) {
  // Qt needs the application object before a window can be made.
  testsupport::EnsureApplication("desktop_utils_test");
  QWindow window;
  window.show();
  QTest::keyPress(&window, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_TRUE(common::widgets::KeyIsDown(common::widgets::VK_SHIFT));
  EXPECT_FALSE(common::widgets::KeyIsDown(common::widgets::VK_CONTROL));
  QTest::keyPress(&window, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
  // Shift goes up while Control stays held: one key has to clear without the other.
  QTest::keyRelease(&window, Qt::Key_Shift, Qt::ControlModifier);
  EXPECT_FALSE(common::widgets::KeyIsDown(common::widgets::VK_SHIFT));
  EXPECT_TRUE(common::widgets::KeyIsDown(common::widgets::VK_CONTROL));
  EXPECT_FALSE(common::widgets::KeyIsDown(common::widgets::VK_MENU));
  QTest::keyPress(&window, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(common::widgets::KeyIsDown(common::widgets::VK_MENU));
  EXPECT_FALSE(common::widgets::KeyIsDown(0x41)); // only the three modifier keys can be asked
}

} // namespace
