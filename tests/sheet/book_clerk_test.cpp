// The demo task's workbook driven as a clerk drives it: keys go where the
// focus is (or to the open pop-up), one after another, and what they store
// is read back from the report.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "controls/codeedit/rp_editor.h"
#include "controls/header/row_col_header.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/hub/messenger.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/task_book.h"
#include "sheet/windows/rp_sheet.h"
#include "tests/sheet/book_fixture.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace sheet {
namespace {

class ClerkDemoWindow : public ::testing::Test {
protected:
  ClerkDemoWindow() : session(demo), model(*session.book) {
    testsupport::EnsureApplication("sheet_tests");
    session.SelectReturn(demo.units.back(), demo.periods.back());
    window = std::make_unique<TTaskBook>(model);
    window->ShowMessage = [this](const std::string &text) { Messages.push_back(text); };
    window->resize(900, 560);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->ShowTask();
  }
  ~ClerkDemoWindow() override { window.reset(); }

  // Where a key goes: the open pop-up, else the focused widget.
  static QWidget *KeyTarget() {
    if (QWidget *popup = QApplication::activePopupWidget())
      return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
  }
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *target = KeyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
  }
  static void Type(const std::string &keys) {
    for (char key : keys) {
      QWidget *target = KeyTarget();
      ASSERT_NE(target, nullptr);
      QTest::keyClick(target, key);
    }
  }
  TRpSheet &ShowCell(int tab, const char *cell) {
    window->Tabs()->setCurrentIndex(tab);
    TRpSheet *view = window->CurrentView();
    view->Model().SetCurrentCellByName(cell);
    view->setFocus();
    return *view;
  }
  std::string Value(const char *cell) {
    return model.CurrentReport()->DataCellByRef(cell)->Value();
  }

  const samples::builder::BuiltTask demo = samples::builder::DemoTask();
  booktest::BookSession session;
  sheet::model::TBookModel &model;
  std::unique_ptr<TTaskBook> window;
  std::vector<std::string> Messages;
  testsupport::TScriptedDialogs dialogs; // none is expected
};

TEST_F(ClerkDemoWindow, ACodeTypedIntoACodeListCellIsStoredAsTyped) {
  struct Case {
    const char *cell;
    const char *keys;
    int downs; // moves in the dropped list before Enter
    const char *stored;
  } cases[] = {
      {"B5", "173", 0, "173"}, {"B5", "110", 0, "110"}, // a flat group
      {"B4", "C17", 0, "C17"}, {"B4", "C13", 0, "C13"}, // levels, typed over the code held
      {"B4", "C", 0, "C"},    // several entries follow; what was typed is stored
      {"B5", "17", 1, "171"}, // the entry moved to is taken
  };
  for (const Case &test : cases) {
    TRpSheet &view = ShowCell(0, test.cell);
    Type(test.keys);
    EXPECT_TRUE(view.Model().IsEditing()) << test.keys;
    // The dropped list follows what was typed.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << test.keys;
    auto *box = static_cast<controls::TMyCombobox *>(view.PickEditor()->ActiveControl());
    EXPECT_FALSE(box->Items().empty()) << test.keys;
    for (const std::string &item : box->Items())
      EXPECT_EQ(item.rfind(test.keys, 0), 0u) << item;
    for (int i = 0; i < test.downs; ++i)
      Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    EXPECT_FALSE(view.Model().IsEditing()) << test.keys;
    EXPECT_EQ(Value(test.cell), test.stored);
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ClerkDemoWindow, TabMovesToTheNextCellAndTheSheetKeepsTheKeys) {
  TRpSheet &view = ShowCell(1, "B2");
  Press(Qt::Key_Tab);
  EXPECT_EQ(view.Model().CurrentCell()->GetName(), "B3");
  EXPECT_EQ(QApplication::focusWidget(), &view);
  Press(Qt::Key_Return); // over the computed B4, as Tab does
  EXPECT_EQ(view.Model().CurrentCell()->GetName(), "B5");
  Press(Qt::Key_Tab);
  EXPECT_EQ(view.Model().CurrentCell()->GetName(), "B6");
  Press(Qt::Key_Right);
  EXPECT_EQ(window->Tabs()->currentIndex(), 1);
}

TEST_F(ClerkDemoWindow, CommandKeysAreNotTypedAndCtrlYRedoes) {
  TRpSheet &view = ShowCell(1, "B2");
  const std::string before = Value("B2");
  Press(Qt::Key_A, Qt::AltModifier);
  Press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(view.Model().IsEditing());
  Type("5");
  Press(Qt::Key_Return);
  EXPECT_EQ(Value("B2"), "5.00");
  view.Model().SetCurrentCellByName("B2");
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Value("B2"), before);
  Press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Value("B2"), "5.00");
}

TEST_F(ClerkDemoWindow, TheBoxesSayWhatIsWrongInTheClerksWords) {
  // Letters typed into a money cell are not taken; the number is.
  TRpSheet &view = ShowCell(1, "B2");
  Type("1a2");
  Press(Qt::Key_Return);
  EXPECT_EQ(Value("B2"), "12.00");

  // A code the group lacks is refused in a plain box and the edit stays.
  ShowCell(0, "B5");
  QString buttons;
  dialogs.Then([&buttons](QDialog &box) {
    for (QAbstractButton *button : static_cast<QMessageBox &>(box).buttons())
      buttons += button->text();
    box.reject();
  });
  Type("999");
  Press(Qt::Key_Return);
  EXPECT_TRUE(window->CurrentView()->Model().IsEditing());
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0], gbk::ToQString("填写的代码不存在代码组中，请核实后重新填写!"));
  EXPECT_EQ(dialogs.captions[0].trimmed(), QString());
  EXPECT_EQ(buttons, gbk::ToQString("确定"));
  Press(Qt::Key_Escape);

  // A required cell left empty is named by its caption and its name.
  model.CurrentReport()->DataCellByRef("B3")->SetInput("");
  window->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(Messages, (std::vector<std::string>{"法定代表人(B3)不能为空！"}));
  (void)view;
}

TEST_F(ClerkDemoWindow, TheFirstViewHasItsRulersBesideTheAuditMark) {
  // As the program starts: the task is shown before the window.
  window.reset();
  window = std::make_unique<TTaskBook>(model);
  window->resize(900, 560);
  window->ShowTask();
  window->show();
  EXPECT_TRUE(window->ColumnRuler()->isVisible());
  EXPECT_TRUE(window->RowRuler()->isVisible());
  TRpSheet *view = window->CurrentView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->geometry().topLeft(), QPoint(20, 20));
  QWidget *mark = view->AuditMarkButton();
  ASSERT_TRUE(mark->isVisible());
  const QRect markRect(mark->mapTo(window.get(), QPoint(0, 0)), mark->size());
  EXPECT_FALSE(markRect.intersects(window->SelectAllButton()->geometry()));
}

TEST_F(ClerkDemoWindow, ARightClickOnARowMakesItCurrentForTheMenuThatFollows) {
  window->Tabs()->setCurrentIndex(4);
  auto *grid = dynamic_cast<TBookVarGrid *>(model.CurrentSheet()->Grid.get());
  ASSERT_NE(grid, nullptr);
  sheet::model::TRpDBGrid &rows = grid->Pane()->Grid();
  rows.SetCellText(0, 0, "产品甲");
  ASSERT_TRUE(grid->Pane()->Post());
  ASSERT_TRUE(rows.AppendAtEnd());
  rows.SetCellText(1, 0, "产品乙");
  ASSERT_TRUE(grid->Pane()->Post());
  rows.MoveTo(0, 0);
  std::vector<void *> asked;
  taskmodel::Messenger().OnPopupMenu = [&asked](void *window) { asked.push_back(window); };
  struct Reset {
    ~Reset() { taskmodel::Messenger().OnPopupMenu = nullptr; }
  } reset;
  TRpDBGridView &view = grid->Pane()->View();
  const QPoint at = view.CellRect(1, 1).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
  QApplication::sendEvent(&view, &menu);
  EXPECT_EQ(rows.CurrentRow(), 1);
  EXPECT_EQ(rows.CurrentColumn(), 1);
  EXPECT_EQ(asked, (std::vector<void *>{window->CurrentView()}));
}

TEST_F(ClerkDemoWindow, ARowInsertedAmongOthersKeepsItsPlaceWhenSaved) {
  window->Tabs()->setCurrentIndex(4);
  auto *grid = dynamic_cast<TBookVarGrid *>(model.CurrentSheet()->Grid.get());
  ASSERT_NE(grid, nullptr);
  sheet::model::TRpDBGrid &rows = grid->Pane()->Grid();
  const std::vector<std::string> names{"A", "B", "C"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(rows.AppendAtEnd());
    }
    rows.SetCellText(static_cast<int>(i), 0, names[i]);
    ASSERT_TRUE(grid->Pane()->Post());
  }
  auto shown = [&rows] {
    std::vector<std::string> texts;
    for (int row = 0; row < rows.RowCount(); ++row)
      texts.push_back(rows.GetCellText(row, 0));
    return texts;
  };

  // Insert before the second row, type, save.
  rows.MoveTo(1, 0);
  grid->Pane()->View().setFocus();
  Press(Qt::Key_Insert);
  Type("n");
  Press(Qt::Key_Return);
  model.PostChanges(false, false);
  EXPECT_EQ(shown(), (std::vector<std::string>{"A", "n", "B", "C"}));
  EXPECT_EQ(rows.CurrentRow(), 1);
  EXPECT_GT(rows.RecordNoOfRow(1), 0);
  // The unit's rows have no order of their own: read again, they come in
  // the order they were stored.
  grid->Pane()->Reload(false);
  EXPECT_EQ(shown(), (std::vector<std::string>{"A", "B", "C", "n"}));
}

TEST_F(ClerkDemoWindow, ARightClickOnARulerLeavesNoItemMarked) {
  ShowCell(1, "B3");
  for (controls::TRowColHeader *ruler : {window->ColumnRuler(), window->RowRuler()}) {
    const QPoint at = ruler == window->ColumnRuler() ? QPoint(250, 10) : QPoint(10, 100);
    QTest::mouseClick(ruler, Qt::RightButton, {}, at);
    EXPECT_EQ(ruler->SelAnchor(), -1);
    EXPECT_EQ(ruler->SelCurrent(), -1);
  }
}
} // namespace
} // namespace sheet
