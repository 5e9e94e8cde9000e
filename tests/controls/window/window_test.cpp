/*
 * Checks the TWindow base class in its two uses: windows that handle events and paint themselves,
 * and windows that wrap an attached Qt control. TLoggingWindow writes down each handler and event
 * it sees, so the expected lists fix the order of the calls, and it can raise at a chosen entry to
 * show where a failure ends up. TEditWindow stands for the wrapping kind and serves the tests on
 * key filtering, focus, cursors and text. Events are mostly sent straight to the widgets, so their
 * effects can be checked on the next line.
 */
#include "controls/window/window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

#include "controls/window/virtual_keys.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using namespace controls;

// Logs what its handlers and events see; a handler may be told to raise.
class TLoggingWindow : public TWindow {
public:
  // The On... events go through Log like the overridden handlers, so a test can make either kind
  // raise.
  explicit TLoggingWindow(QWidget *parent = nullptr) : TWindow(parent) {
    OnMouseDown = [this](TWindow *, std::uint32_t keys, int x, int y) {
      Log("OnMouseDown " + std::to_string(keys) + " " + std::to_string(x) + "," +
          std::to_string(y));
    };
    OnMouseUp = [this](TWindow *, std::uint32_t keys, int, int) {
      Log("OnMouseUp " + std::to_string(keys));
    };
    OnDblClick = [this](TWindow *) { Log("OnDblClick"); };
    OnResize = [this](TWindow *) { Log("OnResize"); };
  }

  std::vector<std::string> log;
  std::vector<std::string> handled; // messages given to HandleException
  std::string raiseIn;              // handler that raises
  std::string raiseText = "坏了";
  bool takeMenu = false;

protected:
  // The entry is stored before anything is thrown, so a failing handler still shows in the log.
  // raiseIn must equal the whole entry, numbers included, as in "OnMouseUp 0".
  void Log(const std::string &what) {
    log.push_back(what);
    if (what == raiseIn) {
      if (raiseText == "std")
        throw std::runtime_error("std failure");
      throw rtl::Exception(raiseText);
    }
  }
  // None of the mouse and key handlers calls its base class, so the On... entries that follow them
  // in the log must come from TWindow's own event road.
  void mousePressEvent(QMouseEvent *) override { Log("press handler"); }
  void mouseReleaseEvent(QMouseEvent *) override { Log("release handler"); }
  void mouseDoubleClickEvent(QMouseEvent *) override { Log("dblclick handler"); }
  void keyPressEvent(QKeyEvent *event) override {
    Log("key handler " + std::to_string(VirtualKeyOf(*event)));
  }
  void DblClick() override {
    Log("DblClick");
    TWindow::DblClick();
  }
  bool ContextMenu(QWidget *, int, int) override {
    Log("ContextMenu");
    return takeMenu;
  }
  // The base call is kept because it shows the message box that the scripted dialogs answer.
  void HandleException(const rtl::Exception &e) override {
    handled.push_back(e.Message);
    TWindow::HandleException(e);
  }
  void Paint(TWinCanvas &canvas) override {
    QPainter &painter = canvas.Painter();
    painter.setPen(Qt::darkBlue);
    // drawRect paints one pixel beyond the rectangle's width and height. At a width of 120 the
    // rectangle covers 2 to 116 and the line lands on 117, which leaves two pixels free on both
    // sides.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
    canvas.TextOut(8, 8, "窗口");
  }
};

// Wraps a line edit, as the edit windows do.
class TEditWindow : public TWindow {
public:
  TEditWindow() {
    // The control is told its window when it is made. Through that link its keys reach the
    // window's filter, and AttachControl makes it the window's control.
    edit = new TControlOf<QLineEdit>(this);
    AttachControl(edit);
  }
  std::vector<std::string> handled;
  QLineEdit *edit;

protected:
  // Leaves out the base call, so no message box opens in tests that have no script to close it.
  void HandleException(const rtl::Exception &e) override { handled.push_back(e.Message); }
};

class Window : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

TEST_F(Window, HandlersRunBeforeTheWindowsEvents) {
  TLoggingWindow window;
  window.resize(120, 80);
  window.log.clear();
  QTest::mousePress(&window, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
  // Built by hand because QTest::mouseDClick would also send presses and releases and add their
  // entries to the log.
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 6), QPointF(5, 6), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &twice);
  QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(5, 6)); // only the left button fires
  // The key numbers are the Windows mouse flags: 5 is left button 1 plus Shift 4, and on release
  // the button is already up, so 4 remains. The right click ends the list with its two handlers
  // and no On... event.
  const std::vector<std::string> expected{"press handler", "OnMouseDown 5 5,6", "release handler",
                                          "OnMouseUp 4",   "dblclick handler",  "DblClick",
                                          "OnDblClick",    "press handler",     "release handler"};
  EXPECT_EQ(window.log, expected);

  window.log.clear();
  // Qt holds back the resize event of a hidden widget until it is shown, so the resize and the
  // show together give one OnResize.
  window.resize(130, 80);
  window.show();
  EXPECT_EQ(window.log, std::vector<std::string>{"OnResize"});
}

TEST_F(Window, ExceptionsInHandlersGoToHandleException) {
  TLoggingWindow window;
  window.resize(120, 80);
  testsupport::TScriptedDialogs dialogs;
  // Two answers for four failures: the empty message and the cancel must not open a box.
  dialogs.Then([](QDialog &box) { box.accept(); }).Then([](QDialog &box) { box.accept(); });
  window.raiseIn = "press handler";
  QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(5, 6));
  // The handler's failure stops this event's road, and the next event is
  // handled as usual.
  window.raiseIn = "OnMouseUp 0";
  // Makes Log throw a std::runtime_error. It must reach HandleException as an rtl::Exception that
  // carries the same text.
  window.raiseText = "std";
  QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(5, 6));
  window.raiseIn = "OnDblClick";
  window.raiseText = ""; // an empty message shows nothing
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 6), QPointF(5, 6), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &twice);
  // Nor does the user's stop of a long run.
  window.Guarded([] { throw rtl::ECancelException(); });
  // All four failures reach HandleException, even the two that show nothing; what to display is
  // decided in there.
  const std::vector<std::string> expected{"坏了", "std failure", "", "cancel"};
  EXPECT_EQ(window.handled, expected);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[0], QString::fromUtf8(u8"坏了"));
  EXPECT_EQ(dialogs.captions[0].trimmed(), QString()); // no caption
  // OnMouseDown is absent because the press handler raised before it. The release still runs its
  // full road, so one failure doesn't block the next event.
  const std::vector<std::string> log{"press handler",    "release handler", "OnMouseUp 0",
                                     "dblclick handler", "DblClick",        "OnDblClick"};
  EXPECT_EQ(window.log, log);
}

TEST_F(Window, KeyFilterKeepsRefusedKeysFromTheControl) {
  TEditWindow window;
  int calls = 0;
  // The callback is called with the data pointer given beside it, here the address of calls, so
  // that variable must live as long as keys are sent.
  window.SetCallback(
      [](void *data, std::uint16_t key, bool &accept) {
        ++*static_cast<int *>(data);
        if (key == 'X')
          accept = false;
        // Throws without touching accept, so the key still counts as accepted.
        if (key == VK_F1)
          throw rtl::Exception("filter failed");
      },
      &calls);
  QTest::keyClicks(window.edit, "aXb");
  EXPECT_EQ(window.GetText(), "ab");
  // Three key clicks, three calls: the filter is asked for the press and not again for the
  // release.
  EXPECT_EQ(calls, 3);
  QTest::keyClick(window.edit, Qt::Key_F1); // goes through, failure handled
  EXPECT_EQ(window.handled, std::vector<std::string>{"filter failed"});

  // An own window's key handler sees even a refused key.
  TLoggingWindow own;
  own.SetCallback([](void *, std::uint16_t, bool &accept) { accept = false; }, nullptr);
  own.log.clear();
  QTest::keyClick(&own, Qt::Key_Return);
  EXPECT_EQ(own.log, std::vector<std::string>{"key handler 13"});
}

// The edit part inside a wrapped combo box takes the same road.
TEST_F(Window, KeyFilterReachesTheEditPartOfACombo) {
  struct TComboWindow : TWindow {
    TComboWindow() {
      combo = new TControlOf<QComboBox>(this);
      combo->setEditable(true);
      // Replaces the edit that setEditable made. That one is a plain QLineEdit unknown to the
      // window, and its keys would pass by the filter.
      combo->setLineEdit(new TControlOf<QLineEdit>(this, combo));
      AttachControl(combo);
    }
    QComboBox *combo;
  } window;
  window.SetCallback([](void *, std::uint16_t key, bool &accept) { accept = key != 'X'; }, nullptr);
  QTest::keyClicks(window.combo->lineEdit(), "aXb");
  EXPECT_EQ(window.GetText(), "ab");
}

TEST_F(Window, FocusEventsNameTheWindowThatTakesTheFocus) {
  QWidget form;
  auto *first = new TEditWindow;
  // The form takes ownership here and deletes the window, so the test doesn't.
  first->setParent(&form);
  auto *second = new QLineEdit(&form);
  second->move(0, 40);
  std::vector<std::string> log;
  first->OnSetFocus = [&](TWindow *) { log.push_back("set"); };
  first->OnKillFocus = [&](TWindow *, QWidget *to) {
    log.push_back(to == second ? "kill to second" : "kill elsewhere");
  };
  form.show();
  form.activateWindow();
  // Qt delivers focus changes only in the active window. Without this wait the log could stay
  // empty for reasons unrelated to TWindow.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // The focus is given to the wrapper but has to land on the edit inside it.
  first->SetFocus();
  EXPECT_TRUE(first->edit->hasFocus());
  second->setFocus();
  EXPECT_EQ(log, (std::vector<std::string>{"set", "kill to second"}));
}

TEST_F(Window, ContextMenuNotTakenGoesToTheParent) {
  struct TParent : QWidget {
    int menus = 0;
    void contextMenuEvent(QContextMenuEvent *) override { ++menus; }
  } parent;
  auto *window = new TLoggingWindow(&parent);
  window->resize(50, 50);
  auto request = [&] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                            window->mapToGlobal(QPoint(3, 3)));
    // Qt passes an ignored context menu event on to the parent within this same call, so the count
    // can be read right after. It reaches 1 when the window declines and stays there when the
    // window takes the menu.
    QCoreApplication::sendEvent(window, &event);
  };
  request();
  EXPECT_EQ(parent.menus, 1);
  window->takeMenu = true;
  request();
  EXPECT_EQ(parent.menus, 1);
}

TEST_F(Window, ScreenCursorOverridesWindowCursorOverridesClassCursor) {
  TLoggingWindow window;
  TEditWindow edit;
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(edit.edit->cursor().shape(), Qt::IBeamCursor); // the control's own
  window.SetCursor(IDC_SIZEWE);
  EXPECT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
  // The screen's cursor covers a window with its own cursor and a wrapped control alike.
  Screen().SetCursor(IDC_WAIT);
  EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(edit.edit->cursor().shape(), Qt::WaitCursor);
  // Zero lifts the override, and both go back to what they had before, not to the arrow.
  Screen().SetCursor(0);
  EXPECT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
  EXPECT_EQ(edit.edit->cursor().shape(), Qt::IBeamCursor);
  window.SetCursor(0);
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Window, TextBoundsAndVisibility) {
  QWidget parent;
  parent.resize(300, 200);
  auto *window = new TLoggingWindow(&parent);
  window->SetBounds(10, 20, 100, 50);
  EXPECT_EQ(window->GetBoundsRect(), QRect(10, 20, 100, 50));
  // A value of -1 means "keep", for the position as well as the size.
  window->SetBounds(-1, -1, -1, -1);
  EXPECT_EQ(window->GetBoundsRect(), QRect(10, 20, 100, 50));
  window->SetTop(30);
  window->SetWidth(90);
  EXPECT_EQ(window->GetBoundsRect(), QRect(10, 30, 90, 50));
  // Equal to the full width, so no frame is taken off.
  EXPECT_EQ(window->ClientWidth(), 90);

  window->SetText("报表");
  EXPECT_EQ(window->GetText(), "报表");
  TEditWindow edit;
  edit.SetText("代码 名称");
  EXPECT_EQ(edit.edit->text(), QString::fromUtf8(u8"代码 名称"));
  EXPECT_EQ(edit.GetText(), "代码 名称");

  parent.show();
  window->SetVisible(false);
  EXPECT_FALSE(window->IsVisible());
  window->SetVisible(true);
  EXPECT_TRUE(window->IsVisible());
  QWidget other;
  // Qt hides a widget whose parent changes, so the window must be shown again here. The check
  // below uses isHidden because other itself was never shown, and a child of a hidden parent
  // doesn't count as visible. From here on other owns the window.
  window->SetParentHandle(&other); // keeps its visibility
  EXPECT_EQ(window->GetParentHandle(), &other);
  EXPECT_FALSE(window->isHidden());
}

TEST_F(Window, CanvasDrawsOnlyWhilePainting) {
  TLoggingWindow window;
  window.resize(120, 40);
  try {
    // Must throw: the failure on the next line is reached only when Painter returns outside a
    // paint.
    window.GetCanvas().Painter();
    ADD_FAILURE() << "no paint in progress";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "can not getdc!");
  }
  EXPECT_TRUE(testsupport::SavePicture(window, "TWindow"));
  EXPECT_TRUE(window.handled.empty());
  EXPECT_FALSE(window.GetCanvas().Painting());
  // Measuring text needs no paint in progress, unlike Painter.
  EXPECT_GT(window.GetCanvas().TextWidth("窗口"), window.GetCanvas().TextWidth("a"));
}

TEST_F(Window, KeysTranslateToVirtualKeyCodes) {
  struct TCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::uint16_t code;
  };
  // The modifiers decide some cases: 7 gives its character code, but 0x67 on the keypad, and minus
  // splits the same way. Both Enter keys give VK_RETURN, and Shift+Tab, which Qt reports as
  // Backtab, gives VK_TAB. A key without a code gives 0.
  const TCase cases[] = {
      {Qt::Key_A, Qt::NoModifier, 'A'},
      {Qt::Key_7, Qt::NoModifier, '7'},
      {Qt::Key_7, Qt::KeypadModifier, 0x67},
      {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
      {Qt::Key_Return, Qt::NoModifier, VK_RETURN},
      {Qt::Key_F5, Qt::NoModifier, 0x74},
      {Qt::Key_Down, Qt::NoModifier, VK_DOWN},
      {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
      {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},
      {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS},
      {Qt::Key_Shift, Qt::ShiftModifier, common::widgets::VK_SHIFT},
      {Qt::Key_Eacute, Qt::NoModifier, 0},
  };
  for (const TCase &c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(VirtualKeyOf(event), c.code) << c.key;
  }
}

} // namespace
