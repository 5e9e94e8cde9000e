// The main window as a clerk drives it with the keyboard: every key reaches
// exactly one command (menus show keys without holding them), F12 and
// Ctrl+Z reach theirs from wherever the focus is, Shift+Tab stays in the
// sheet, Esc closes the registration editor and the floating audit pane,
// and tool windows give the commands back when they close; the status bar
// and the unit list show their texts whole. Keys go to the focused widget;
// any dialog nobody expected fails the test.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <map>
#include <set>

#include "runtime/dialogs/shared_dialogs.h"
#include "runtime/unitpanel/unit_panel.h"
#include "sheet/audits/audit_pane.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/context/task_context.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "units/registry/reg_editor.h"

namespace runtime::testing {
namespace {

class ClerkAtMainWindow : public TKeyboardFixture {
protected:
  std::string Current(sheet::model::TBookSheet &sheet) {
    return sheet.Model->CurrentCell() ? sheet.Model->CurrentCell()->FullName() : std::string();
  }
  // Every menu of the menu bar opened and closed, as a clerk looks through
  // them.
  void OpenEveryMenu() {
    for (QMenu *menu : form.menuBar()->findChildren<QMenu *>()) {
      menu->popup(form.mapToGlobal(QPoint(0, 0)));
      menu->hide();
    }
  }
};

TEST_F(ClerkAtMainWindow, NoTwoEnabledActionsOfTheWindowShareAKey) {
  GoToFirm();
  // Something to undo, so that Ctrl+Z's command is enabled too.
  sheet::model::TBookSheet &sheet = Show("ZCFZB", "B2");
  QTest::keyClicks(&FocusSheet(), "5");
  QTest::keyClick(&Focused(), Qt::Key_Return);
  ASSERT_TRUE(Act("undo").isEnabled());
  OpenEveryMenu();
  std::map<QString, QString> owners;
  for (QAction *action : form.findChildren<QAction *>()) {
    if (!action->isEnabled())
      continue;
    for (const QKeySequence &key : action->shortcuts()) {
      const QString name = action->objectName() + QLatin1Char(' ') + action->text();
      const auto [owner, added] = owners.emplace(key.toString(), name);
      EXPECT_TRUE(added) << key.toString().toStdString() << ": " << owner->second.toStdString()
                         << " and " << name.toStdString();
    }
  }
  // The menus still show the keys beside their items.
  QMenu *edit = nullptr;
  for (QMenu *menu : form.menuBar()->findChildren<QMenu *>())
    for (QAction *item : menu->actions())
      if (item->text().endsWith(QStringLiteral("\tCtrl+Z")))
        edit = menu;
  ASSERT_NE(edit, nullptr);
  edit->resize(edit->sizeHint());
  EXPECT_TRUE(testsupport::SavePicture(*edit, "main_menu_with_keys"));
  (void)sheet;
}

TEST_F(ClerkAtMainWindow, F12AndCtrlZReachTheirCommandsFromTheSheetAndTheMenuBar) {
  // From the district office the task opens at to its first firm.
  ASSERT_EQ(Task().Context().CurrentUnitId, demo.units[0].code);
  QTest::keyClick(&FocusSheet(), Qt::Key_F12);
  EXPECT_EQ(Task().Context().CurrentUnitId, demo.units[1].code);

  Show("ZCFZB", "B2");
  const std::string before = Value("ZCFZB", "B2");
  QTest::keyClicks(&FocusSheet(), "5");
  QTest::keyClick(&Focused(), Qt::Key_Return);
  ASSERT_EQ(Value("ZCFZB", "B2"), "5.00");
  // After a menu was opened the menu bar holds the focus.
  OpenEveryMenu();
  form.menuBar()->setFocus();
  QTest::keyClick(&Focused(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Value("ZCFZB", "B2"), before);
}

TEST_F(ClerkAtMainWindow, ShiftTabStepsBackInsideTheSheetAndTypingGoesOn) {
  GoToFirm();
  sheet::model::TBookSheet &sheet = Show("ZCFZB", "B3");
  QWidget &view = FocusSheet();
  QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(&Focused(), &view);
  EXPECT_EQ(Current(sheet), "ZCFZB->B2");
  // The status bar describes the cell now current.
  EXPECT_TRUE(form.findChild<QLabel *>(QStringLiteral("StatusPanel2"))
                  ->text()
                  .startsWith(QStringLiteral("B2:")));
  // From inside an open editor as well.
  QTest::keyClick(&view, Qt::Key_Tab);
  EXPECT_EQ(Current(sheet), "ZCFZB->B3");
  QTest::keyClicks(&view, "7");
  QTest::keyClick(&Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Value("ZCFZB", "B3"), "7.00");
  EXPECT_EQ(Current(sheet), "ZCFZB->B2");
  QTest::keyClicks(&Focused(), "8");
  QTest::keyClick(&Focused(), Qt::Key_Return);
  EXPECT_EQ(Value("ZCFZB", "B2"), "8.00");
}

TEST_F(ClerkAtMainWindow, EscapeClosesTheRegistrationEditorAndTheAuditPane) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Wherever the clerk stands in the editor.
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
      if (!edit->isVisible() || !edit->isEnabled() || edit->focusPolicy() == Qt::NoFocus)
        continue;
      dialog.setResult(-1);
      dialog.show();
      edit->setFocus();
      QTest::keyClick(&Focused(), Qt::Key_Escape);
      EXPECT_EQ(dialog.result(), QDialog::Rejected) << edit->objectName().toStdString();
      EXPECT_FALSE(dialog.isVisible());
    }
  });
  Act("aEditreginfo").trigger();
  ASSERT_EQ(dialogs.captions.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), units::RegEditorCaption);

  // The district's audit fails (its own firm data are blank): the pane.
  Show("FMB");
  Act("aAuditAll").trigger();
  auto *pane = dynamic_cast<sheet::TAuditPane *>(form.Session().Window().AuditPane());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->isVisible());
  QApplication::setActiveWindow(pane);
  ASSERT_TRUE(QTest::qWaitForWindowActive(pane));
  pane->List()->setFocus();
  QTest::keyClick(&Focused(), Qt::Key_Escape);
  EXPECT_FALSE(pane->isVisible());
}

TEST_F(ClerkAtMainWindow, CommandsComeBackWhenTheFindWindowClosesAndTheQueryKeepsItsMenu) {
  Show("ZCFZB", "B2");
  ASSERT_TRUE(Act("aCalc").isEnabled());
  Act("aReplace").trigger();
  auto *find = form.findChild<TfmMyFindDialog *>();
  ASSERT_NE(find, nullptr);
  ASSERT_TRUE(find->isVisible());
  // "(&N)" and "(&P)" are keys of their boxes, never shown as "&".
  for (const QLabel *label : find->findChildren<QLabel *>()) {
    if (label->text().contains(QLatin1Char('&'))) {
      EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    }
  }
  EXPECT_TRUE(testsupport::SavePicture(*find, "TfmMyFindDialog"));
  QApplication::processEvents();
  EXPECT_FALSE(Act("aCalc").isEnabled());
  find->close();
  QApplication::processEvents();
  EXPECT_TRUE(Act("aCalc").isEnabled());
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  // "示例查询" greys the other commands but leaves its menus and toggle.
  QTest::keyClick(&FocusSheet(), Qt::Key_F3);
  ASSERT_TRUE(Task().Context().IsQueryInputMode());
  EXPECT_FALSE(Act("aCopy").isEnabled());
  EXPECT_TRUE(Act("aQuery").isEnabled());
  QMenu *holder = nullptr;
  for (QMenu *menu : form.menuBar()->findChildren<QMenu *>())
    for (QAction *item : menu->actions())
      if (item->text().startsWith(gbk::ToQString("示例查询")))
        holder = menu;
  ASSERT_NE(holder, nullptr);
  for (QMenu *up = holder; up; up = qobject_cast<QMenu *>(up->parentWidget()))
    EXPECT_TRUE(up->menuAction()->isEnabled()) << up->title().toStdString();
  QTest::keyClick(&FocusSheet(), Qt::Key_F3);
  EXPECT_FALSE(Task().Context().IsQueryInputMode());
}

TEST_F(ClerkAtMainWindow, TheStatusBarAndTheUnitListShowTheirTextsWhole) {
  form.resize(1440, 800);
  QApplication::processEvents();
  auto *last = form.findChild<QLabel *>(QStringLiteral("StatusPanel6"));
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(last->text().startsWith(gbk::ToQString("注册机关：")));
  EXPECT_GE(last->width(), last->sizeHint().width());
  EXPECT_LE(last->geometry().right(), last->parentWidget()->width());
  QTableView &grid = form.Units().Grid();
  const QString code = grid.model()->index(1, TUnitListModel::ColUnitId).data().toString();
  EXPECT_GE(grid.columnWidth(TUnitListModel::ColUnitId),
            grid.fontMetrics().horizontalAdvance(code));
  EXPECT_TRUE(testsupport::SavePicture(*form.statusBar(), "main_status_bar"));
}

} // namespace
} // namespace runtime::testing
