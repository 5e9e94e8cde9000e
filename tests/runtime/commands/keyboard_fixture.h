// The demo task in the active main window, for tests that send keys to the
// focused widget as a clerk types them.
#pragma once

#include <QApplication>
#include <QTest>

#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "tests/runtime/commands/command_fixture.h"

namespace runtime::testing {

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
