// The demo task in the active main window, for tests that send keys to the
// focused widget as a clerk types them.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <initializer_list>

#include "platform/gbk/qstring_codec.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "tests/runtime/commands/command_fixture.h"

namespace runtime::testing {

// A mouse click on a button of a dialog that is never shown: its layout
// is made first, so that the button has the size a shown one has.
inline void ClickButton(QAbstractButton &button) {
  if (QLayout *layout = button.window()->layout())
    layout->activate();
  ASSERT_FALSE(button.size().isEmpty());
  QTest::mouseClick(&button, Qt::LeftButton);
}

// A message box answered by a click on the button.
inline testsupport::TScriptedDialogs::Answer Click(QMessageBox::StandardButton which) {
  return
      [which](QDialog &dialog) { ClickButton(*static_cast<QMessageBox &>(dialog).button(which)); };
}

// Where a key goes: the open pop-up, else the focused widget, else the
// active window.
inline QWidget &KeyTarget() {
  if (QWidget *popup = QApplication::activePopupWidget())
    return popup->focusWidget() ? *popup->focusWidget() : *popup;
  if (QWidget *focused = QApplication::focusWidget())
    return *focused;
  return *QApplication::activeWindow();
}

// Each key to where the focus is then.
inline void Type(const char *keys) {
  for (; *keys; ++keys)
    QTest::keyClick(&KeyTarget(), *keys);
}

// In the open pop-up menu, the items clicked in turn: submenus, then the
// command (an item's text without the key shown after its tab).
inline void ClickMenuItems(std::initializer_list<const char *> items) {
  for (const char *item : items) {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << item;
    QAction *chosen = nullptr;
    for (QAction *action : menu->actions())
      if (action->text().section(QLatin1Char('\t'), 0, 0) == gbk::ToQString(item))
        chosen = action;
    ASSERT_NE(chosen, nullptr) << item;
    ASSERT_TRUE(chosen->isEnabled()) << item;
    const QPoint at = menu->actionGeometry(chosen).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  }
}

// A menu of the menu bar opened by its key (Alt and the letter), then
// the items clicked in turn.
inline void ChooseFromMenu(Qt::Key letter, std::initializer_list<const char *> items) {
  QTest::keyClick(&KeyTarget(), letter, Qt::AltModifier);
  ClickMenuItems(items);
}

// The pop-up menu of the focused widget opened as the menu key opens it
// (a context-menu request from the keyboard), then the items clicked.
inline void ChooseFromContextMenu(std::initializer_list<const char *> items) {
  QWidget &target = KeyTarget();
  const QPoint middle = target.rect().center();
  QContextMenuEvent request(QContextMenuEvent::Keyboard, middle, target.mapToGlobal(middle));
  QApplication::sendEvent(&target, &request);
  ClickMenuItems(items);
}

// The button of a dialog whose caption, without its "&", is `caption`.
inline QAbstractButton *ButtonNamed(QWidget &dialog, const char *caption) {
  for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
    if (button->text().remove(QLatin1Char('&')) == gbk::ToQString(caption))
      return button;
  return nullptr;
}

// A mouse click on the button of that caption.
inline void ClickButtonNamed(QWidget &dialog, const char *caption) {
  QAbstractButton *button = ButtonNamed(dialog, caption);
  ASSERT_NE(button, nullptr) << caption;
  ClickButton(*button);
}

class TKeyboardFixture : public TCommandFixture {
protected:
  void SetUp() override {
    TCommandFixture::SetUp();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // The sheet's view with the focus, as after a click into it.
  QWidget &FocusSheet() {
    QWidget *view = form.Session().Window().CurrentView();
    view->setFocus();
    return *view;
  }
  static QWidget &Focused() { return *QApplication::focusWidget(); }
};

} // namespace runtime::testing
