/*
 * Tests free functions that treat Qt widgets as plain windows: text and selection, bounds and
 * placement, staying on top, class names, focus and the message queue. They take a widget pointer
 * and choose their way by the kind of widget, so the same calls are tried on line edits, text
 * edits, buttons and the library's own window. The application is made in SetUp, before a test
 * body builds its widgets.
 */
#include "controls/window/raw_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "controls/window/window.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

class RawWindow : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

// Selections count GBK bytes, as the system's texts do: a Chinese character
// is two.
TEST_F(RawWindow, EditSelectionInGbkBytes) {
  QLineEdit line;
  QPlainTextEdit plain;
  for (QWidget *edit : {static_cast<QWidget *>(&line), static_cast<QWidget *>(&plain)}) {
    SetWindowTextOf(edit, "代码A名称");
    EXPECT_EQ(GetWindowTextOf(edit), "代码A名称");
    // The characters begin at bytes 0, 2, 4, 5 and 7, so the caret stands before A and three more
    // bytes reach 7. One byte less ends at 6, inside a character, and falls back to 5. Replacing A
    // by a two-byte character puts the caret at 4 + 2 = 6.
    SetEditCaret(edit, 4);
    EXPECT_EQ(GetEditSelStart(edit), 4);
    EXPECT_EQ(GetEditSelLength(edit), 0);
    ExtendEditSel(edit, 3);
    EXPECT_EQ(GetEditSelText(edit), "A名");
    EXPECT_EQ(GetEditSelLength(edit), 3);
    ExtendEditSel(edit, -1); // inside a character: back to its start
    EXPECT_EQ(GetEditSelText(edit), "A");
    ReplaceEditSel(edit, "值");
    EXPECT_EQ(GetWindowTextOf(edit), "代码值名称");
    EXPECT_EQ(GetEditSelStart(edit), 6);
  }
  EXPECT_FALSE(line.isUndoAvailable()); // the replacement cannot be undone
  QPushButton button;
  // A widget that is no edit has no selection: the answers are 0 and an empty text.
  EXPECT_EQ(GetEditSelStart(&button), 0);
  EXPECT_EQ(GetEditSelText(&button), "");
}

TEST_F(RawWindow, BoundsAndPlacement) {
  QWidget parent;
  parent.resize(400, 300);
  QWidget child(&parent);
  SetWindowBounds(&child, 10, 20, 100, 60);
  EXPECT_EQ(GetWindowRectInParent(&child), QRect(10, 20, 100, 60));
  // A value of -1 leaves that measure as it is, so only the top moves.
  SetWindowBounds(&child, -1, 30, -1, -1);
  EXPECT_EQ(GetWindowRectInParent(&child), QRect(10, 30, 100, 60));
  EXPECT_EQ(GetWindowMetric(&child, 'x'), 10);
  EXPECT_EQ(GetWindowMetric(&child, 'y'), 30);
  EXPECT_EQ(GetWindowMetric(&child, 'w'), 100);
  EXPECT_EQ(GetWindowMetric(&child, 'h'), 60);
  EXPECT_EQ(GetWindowMetric(&child, 'q'), 0);
  SetClientWidth(&child, 80);
  EXPECT_EQ(GetClientWidth(&child), 80);

  struct TCase {
    int mode;
    QPoint to;
  };
  // An 80 x 60 window at 10, 30 over the rectangle 100, 50, 201 x 101.
  const TCase cases[] = {{0, {160, 70}}, {1, {160, -20}}, {2, {-90, 70}}, {7, {0, 0}}};
  // Mode 0 centres: 100 + (201 - 80) / 2 = 160 and 50 + (101 - 60) / 2 = 70, halves dropped. Mode
  // 1 puts the window above with a gap of 10, 50 - 60 - 10 = -20, and mode 2 to the left in the
  // same way, 100 - 80 - 10 = -90. The unknown mode 7 gives 0, 0.
  for (const TCase &c : cases) {
    SetWindowRect(&child, QRect(10, 30, 80, 60));
    PlaceWindowInRect(&child, QRect(100, 50, 201, 101), c.mode);
    EXPECT_EQ(child.pos(), c.to) << c.mode;
    EXPECT_EQ(child.size(), QSize(80, 60));
  }

  QWidget top;
  top.resize(200, 100);
  // Without a window to stand over, the screen is the rectangle to centre in.
  PlaceWindowOver(&top, nullptr, 0);
  EXPECT_EQ(top.frameGeometry().center(), top.screen()->geometry().center());
}

TEST_F(RawWindow, TopMostKeepsTheWindowShown) {
  QWidget top;
  top.show();
  SetWindowTopmost(&top, true);
  EXPECT_TRUE(top.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Qt hides a widget when its window flags change, so the function has to show it again.
  EXPECT_TRUE(top.isVisible());
  SetWindowTopmost(&top, false);
  EXPECT_FALSE(top.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(top.isVisible());
}

TEST_F(RawWindow, TextOfTheWrappedControlAndClassName) {
  QPushButton button;
  SetWindowTextOf(&button, "确定");
  EXPECT_EQ(button.text(), QString::fromUtf8(u8"确定"));
  EXPECT_EQ(GetClassNameText(&button), "QPushButton");
  TWindow own;
  SetWindowTextOf(&own, "标题");
  EXPECT_EQ(GetWindowTextOf(&own), "标题");
  // The name is the full C++ class name, with its namespace.
  EXPECT_EQ(GetClassNameText(&own), "controls::TWindow");
}

TEST_F(RawWindow, FocusGoesToTheWindowOnTheForm) {
  QWidget form;
  auto *edit = new QLineEdit(&form);
  auto *other = new QLineEdit(&form);
  other->move(0, 40);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  other->setFocus();
  // Without a target the focus must stay where it was.
  FocusWindowOnForm(nullptr, other); // nothing to focus
  EXPECT_TRUE(other->hasFocus());
  FocusWindowOnForm(edit, other);
  EXPECT_TRUE(edit->hasFocus());
}

TEST_F(RawWindow, PumpOneMessageHandlesWhatIsWaiting) {
  struct TCounter : QObject {
    int events = 0;
    bool event(QEvent *) override {
      ++events;
      return true;
    }
  } counter;
  // Empties the queue first, so that the event posted below is the one the next call handles.
  while (PumpOneMessage()) {
  }
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  EXPECT_TRUE(PumpOneMessage());
  EXPECT_EQ(counter.events, 1);
}

} // namespace
