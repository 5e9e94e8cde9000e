// The sheet window's keys and its in-place cell editor, on a real window
// offscreen: the editor of each display mode (with pictures), the key map,
// the editor windows and the data type dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calc/forms/exp_edit.h"
#include "calc/forms/formula_windows.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/cell_view_edit.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/surface/cell_edit_rules.h"
#include "designer/surface/cell_keys.h"
#include "designer/surface/undo_kinds.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::editor {
namespace {

namespace sf = designer::surface;

QString Q(const char *gbkText) {
  return gbk::ToQString(gbkText);
}

// A task's sheet of 40 x 30 cells in a frame of 360 x 240 with the
// formula definition command: A1 calculated floating, B1 integer, C1
// character, D1 fixed "合计".
class SheetEditing : public ::testing::Test {
protected:
  // Messages and scroll permission are redirected before the window exists, the sheet's cells are
  // filled before the view is built on them, and A1 is made current last, so every test starts at
  // A1 with no editor open.
  void SetUp() override {
    testsupport::EnsureApplication("designer_editor_tests");
    // Collecting each message in boxes and answering OK at once keeps a refusal from waiting for a
    // user. The function holds this, so TearDown has to take it out again.
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.push_back(std::string(text));
          return int(lib::IDOK);
        });
    // This permission is global and outlives a test. Some tests here change it, so it is set on
    // both sides of each test.
    sf::SetScrollChangeAllowed(true);
    const std::filesystem::path folder =
        samples::builder::BuildTask(dir.path(), model::testing::WideTask(2, 1, "KEYS"));
    task = std::make_unique<model::TRpProject>();
    ASSERT_TRUE(task->OpenTask(0, fs::FromNative(folder.string()) + "\\"));
    auto made = task->NewSheet("B7", model::skBasic, 40, 30);
    // The pointer is taken before the sheet is moved into the task, which owns it from then on. It
    // stays usable as long as task lives.
    sheet = made.get();
    task->AddSheet(std::move(made));
    Cell(1, 2).SetDataKind('I', true);
    Cell(1, 3).SetDataKind('C', true);
    Cell(1, 4).MakeFixed("合计", false);
    // This formula makes A1 the calculated cell that the condition and formula modes accept and on
    // which F2 runs DefineExp.
    Cell(1, 1).Data().SetFormula({"B1+1", ""});
    Cell(1, 1).Data().Def()->DetailName = "收入";
    // Both flags start at false so that the lists have a known first text, and so that choosing
    // the other entry of the total flag is a visible change.
    Cell(1, 2).Data().Def()->AllowNull = false;
    Cell(1, 2).Data().Def()->AutoSum = false;

    frame = std::make_unique<QMainWindow>();
    // The action is not handed to the view anywhere in the fixture. Its parent frame and its
    // object name are the links to it, so the name has to stay as the key map expects it. Each run
    // is counted in formulaRuns.
    defineExp = new QAction(frame.get());
    defineExp->setObjectName(QStringLiteral("DefineExp"));
    QObject::connect(defineExp, &QAction::triggered, [this] { ++formulaRuns; });
    view = new TRPForm(std::make_unique<sf::TSheetSurface>(*sheet, ""), frame.get());
    // The frame takes over the view here, so view is a plain pointer that ends with the frame.
    frame->setCentralWidget(view);
    frame->resize(360, 240);
    frame->show();
    view->setFocus();
    QApplication::processEvents();
    MakeCurrent(1, 1);
  }
  void TearDown() override {
    // The frame goes first and takes the view, its surface and defineExp with it, while the task's
    // sheet that the surface refers to still exists.
    frame.reset();
    designer::common::SetDesignerBoxFunction(nullptr);
    sf::SetScrollChangeAllowed(true);
  }

  // Rows and columns count from 1, so Cell(1, 2) is B1. The pointer is not checked, so the
  // position must lie within the 40 x 30 cells.
  model::TRPCell &Cell(int row, int col) { return *sheet->Grid().Cell(row, col); }
  // An open editor is cancelled before the move, so that its text is not stored into the cell
  // being left. The Home kind of move is used because it leaves the scroll position as a test has
  // set it.
  void MakeCurrent(int row, int col) {
    view->CancelCellEditor();
    view->MoveCurrentCell(sf::TMoveKey::Home, row, col);
    view->setFocus();
  }
  std::pair<int, int> Current() const { return {sheet->Grid().CurRow(), sheet->Grid().CurCol()}; }
  // Sends a lone key release straight to the view, with the auto-repeat flag that QTest::keyClick
  // has no way to set. With the flag set it stands for a key still held down.
  void Release(int key, bool autoRepeat = false) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(view, &release);
  }
  int HScroll() const { return view->horizontalScrollBar()->value(); }
  int VScroll() const { return view->verticalScrollBar()->value(); }

  testsupport::TempDir dir;
  std::unique_ptr<model::TRpProject> task;
  model::TRPForm *sheet = nullptr;
  std::unique_ptr<QMainWindow> frame;
  QAction *defineExp = nullptr;
  TRPForm *view = nullptr;
  int formulaRuns = 0;
  std::vector<std::string> boxes;
};

TEST_F(SheetEditing, EachDisplayModeOpensItsEditorOrItsRefusal) {
  // One display mode on one cell of row 1, with the editor style and start text expected there. An
  // empty refusal means that no message may appear.
  struct Case {
    int mode, row, col;
    std::uint8_t style; // 4: refused, no editor
    const char *text;
    const char *refusal;
  };
  const Case cases[] = {
      {sf::dmNormal, 1, 2, sf::esTextBox, "", ""},
      {sf::dmNormal, 1, 4, sf::esTextBox, "合计", ""},
      {sf::dmType, 1, 2, sf::esButtonBox, "整数(8)", ""},
      {sf::dmName, 1, 1, sf::esTextBox, "收入", ""},
      {sf::dmNullable, 1, 2, sf::esPickList, "非空", ""},
      {sf::dmAutoSum, 1, 2, sf::esPickList, "不汇总", ""},
      {sf::dmAutoSum, 1, 3, sf::esNone, "", sf::NotNumericSumText},
      {sf::dmAutoSum, 1, 4, sf::esTextBox, "合计", ""},
      {sf::dmUnitAdjust, 1, 2, sf::esTextBox, "", ""},
      {sf::dmFormula, 1, 1, sf::esButtonBox, "B1+1", ""},
      {sf::dmDefaultValue, 1, 2, sf::esButtonBox, "", ""},
      {sf::dmNote, 1, 2, sf::esButtonBox, "", ""},
      {sf::dmCondition, 1, 2, sf::esNone, "", sf::NotCalculatedText},
      {sf::dmCondition, 1, 1, sf::esButtonBox, "", ""},
      {sf::dmAreaCondition, 1, 2, sf::esNone, "", sf::NotInAreaConditionText},
      {sf::dmAreaIndicator, 1, 2, sf::esNone, "", sf::NotInAreaIndicatorText},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " col " + std::to_string(c.col));
    boxes.clear();
    // The move comes before the mode changes, so the editor left open by the previous case is
    // cancelled while its own mode still applies.
    MakeCurrent(c.row, c.col);
    view->Surface().Sheet().DisplayMode = static_cast<std::uint8_t>(c.mode);
    view->StartCellEdit(c.row, c.col, QString());
    // The editor object exists even after a refusal; its style, not a null pointer, tells that
    // nothing is open.
    TRpCellViewEdit *editor = view->CellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ActiveStyle(), c.style);
    EXPECT_EQ(view->IsCellEditorActive(), c.style != sf::esNone);
    if (c.style != sf::esNone) {
      EXPECT_EQ(editor->CurrentText(), c.text);
      EXPECT_EQ(editor->Container()->geometry(), view->CellEditorRect(c.row, c.col));
    }
    // The whole list is compared, so an accepted case also proves that no message came up, and a
    // refused one that exactly one did.
    EXPECT_EQ(boxes, *c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{});
    // The picture name carries the mode but not the column. Limiting pictures to column 2 and
    // refusals keeps names apart: the total flag gives one plain picture for B1 and one with
    // _refused for C1. A second accepted case on column 2 in the same mode would overwrite the
    // first.
    if (c.col == 2 || c.style == sf::esNone) {
      const std::string name =
          "cell_editor_mode_" + std::to_string(c.mode) + (c.style == sf::esNone ? "_refused" : "");
      EXPECT_TRUE(testsupport::SavePicture(*frame, name));
    }
  }
  view->CancelCellEditor();
}

TEST_F(SheetEditing, TypedTextIsStoredOnEnterAndDroppedOnEscape) {
  view->Surface().Sheet().DisplayMode = sf::dmName;
  MakeCurrent(1, 2);
  const std::string oldName = Cell(1, 2).Data().Def()->DetailName;
  // The undo list is not cleared by this fixture, so the steps are counted from where they stand
  // now.
  const int steps = taskmodel::GetUndoFactory().UndoCount();
  // The first key goes to the view, which opens the editor with it as the text. The next ones go
  // to the editor itself and are appended: "a", then "bc", gives "abc".
  QTest::keyClick(view, Qt::Key_A);
  ASSERT_TRUE(view->IsCellEditorActive());
  QTest::keyClicks(view->CellEditor()->Editor(), "bc");
  EXPECT_EQ(view->CellEditor()->CurrentText(), "abc");
  QTest::keyClick(view->CellEditor()->Editor(), Qt::Key_Return);
  EXPECT_FALSE(view->IsCellEditorActive());
  EXPECT_EQ(Cell(1, 2).Data().Def()->DetailName, "abc");
  EXPECT_TRUE(sheet->Modified());

  // The editor now holds "x" over the stored "abc". Escape has to bring back neither the "x" nor
  // an older name.
  QTest::keyClick(view, Qt::Key_X);
  QTest::keyClick(view->CellEditor()->Editor(), Qt::Key_Escape);
  EXPECT_EQ(Cell(1, 2).Data().Def()->DetailName, "abc");
  // The store was one undo step, the dropped edit none.
  ASSERT_EQ(taskmodel::GetUndoFactory().UndoCount(), steps + 1);
  // One step back must reach the name from before the edit; had Escape left a step as well, this
  // would stop at "abc".
  sf::UndoSteps(1, nullptr);
  EXPECT_EQ(Cell(1, 2).Data().Def()->DetailName, oldName);
  sf::RedoSteps(1, nullptr);
  EXPECT_EQ(Cell(1, 2).Data().Def()->DetailName, "abc");

  // The list of the total flag stores the choice.
  view->Surface().Sheet().DisplayMode = sf::dmAutoSum;
  view->StartCellEdit(1, 2, QString());
  QComboBox *list = view->CellEditor()->ComboBox(sf::esPickList);
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(1);
  // Closing stores the editor's value, unlike CancelCellEditor, which drops it. The flag was false
  // from SetUp, so entry 1 has to turn it on.
  view->CloseCellEditor();
  EXPECT_TRUE(Cell(1, 2).Data().Def()->AutoSum);

  // The box with a button takes no typing.
  view->Surface().Sheet().DisplayMode = sf::dmType;
  // The "9" is passed as the key that starts the edit, and "77" is typed afterwards; both have to
  // be ignored, as this text is changed through its dialog.
  view->StartCellEdit(1, 2, QStringLiteral("9"));
  QTest::keyClicks(view->CellEditor()->Editor(), "77");
  EXPECT_EQ(view->CellEditor()->CurrentText(), "整数(8)");
  view->CloseCellEditor();
  EXPECT_EQ(Cell(1, 2).Data().TypeText(), "整数(8)");
}

TEST_F(SheetEditing, KeysMoveScrollAndStartEditsAsTheKeyMapSays) {
  // Held down, an arrow moves once: on its last release.
  Release(Qt::Key_Right, true);
  Release(Qt::Key_Right, true);
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  Release(Qt::Key_Right);
  EXPECT_EQ(Current(), std::make_pair(1, 2));
  EXPECT_TRUE(Cell(1, 2).Focused);
  EXPECT_FALSE(Cell(1, 1).Focused);

  struct Move {
    int fromRow, fromCol, key, toRow, toCol;
  };
  // Moves past an edge wrap round. Left from column 1 stays in row 1 and lands on column 30, Down
  // from row 40 returns to row 1 in the same column, but Tab from column 30 goes on to the first
  // cell of the next row.
  const Move moves[] = {
      {1, 1, Qt::Key_Left, 1, 30},
      {1, 1, Qt::Key_Up, 40, 1},
      {1, 30, Qt::Key_Tab, 2, 1},
      {40, 30, Qt::Key_Down, 1, 30},
  };
  for (const Move &m : moves) {
    MakeCurrent(m.fromRow, m.fromCol);
    QTest::keyClick(view, static_cast<Qt::Key>(m.key));
    EXPECT_EQ(Current(), std::make_pair(m.toRow, m.toCol)) << m.key;
  }

  // Home and End move without scrolling; Tab brings a hidden cell in with
  // 2 pixels to spare.
  view->horizontalScrollBar()->setValue(100);
  MakeCurrent(5, 10);
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(Current(), std::make_pair(5, 30));
  QTest::keyClick(view, Qt::Key_Home);
  EXPECT_EQ(Current(), std::make_pair(5, 1));
  EXPECT_EQ(HScroll(), 100);
  MakeCurrent(5, 8);
  QTest::keyClick(view, Qt::Key_Tab);
  const taskmodel::TRect r = sheet->Grid().CellRect(5, 9);
  // CellRect is in sheet pixels, so the scroll value is taken off to get the window position. The
  // right edge of I5 must then lie 2 pixels inside the viewport.
  EXPECT_EQ(r.Right - HScroll(), view->viewport()->width() - 2);

  // Page Down right after an edit began scrolls only once a moving key
  // allowed scrolling again.
  view->verticalScrollBar()->setValue(0);
  MakeCurrent(3, 2);
  // B3 has no formula, so F2 opens the cell editor here; on a calculated cell it would run
  // DefineExp instead. Opening the editor is what holds scrolling back, and cancelling it does not
  // release it.
  QTest::keyClick(view, Qt::Key_F2);
  ASSERT_TRUE(view->IsCellEditorActive());
  view->CancelCellEditor();
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(VScroll(), 0);
  // Down gives scrolling free again, so the next Page Down moves by one full viewport height from
  // 0.
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(VScroll(), view->viewport()->height());
  QTest::keyClick(view, Qt::Key_PageUp);
  EXPECT_EQ(VScroll(), 0);
  // The wheel steps one line each turn and scrolls even while held back.
  sf::SetScrollChangeAllowed(false);
  // The size of a turn does not count, just its direction. The first turn is three notches (-360)
  // but moves one line of 20 pixels, the second another, and the last goes one back: 0, 20, 40,
  // 20.
  for (int delta : {-360, -120, 120}) {
    QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPoint(50, 50)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
  }
  EXPECT_EQ(VScroll(), 20);
  // The permission was off before the turns, so the wheel itself has switched it on again.
  EXPECT_TRUE(sf::ScrollChangeAllowed());
  view->verticalScrollBar()->setValue(0);

  // F2 on a calculated cell opens the formula definition, not the editor.
  MakeCurrent(1, 1);
  QTest::keyClick(view, Qt::Key_F2);
  EXPECT_EQ(formulaRuns, 1);
  EXPECT_FALSE(view->IsCellEditorActive());

  // With a block selected typing does nothing and "=" defines formulas.
  sheet->Grid().SetSelection(2, 3, 2, 3);
  QTest::keyClick(view, Qt::Key_7);
  EXPECT_FALSE(view->IsCellEditorActive());
  QTest::keyClick(view, Qt::Key_Equal);
  EXPECT_EQ(formulaRuns, 2);
  // A disabled action must not run from the keyboard either, so the count stays at 2.
  defineExp->setEnabled(false);
  QTest::keyClick(view, Qt::Key_Equal);
  EXPECT_EQ(formulaRuns, 2);

  // Typing on the current cell starts its edit with the key, unless a
  // tool or a pick holds the sheet.
  view->Surface().Sheet().DisplayMode = sf::dmNormal;
  // Moving to D4 also ends the block selection, under which typing was ignored just before.
  MakeCurrent(4, 4);
  // The same key is sent twice, first while a formula pick is under way and then when idle, so the
  // edit state alone decides whether an editor opens.
  view->Surface().EditState = sf::esFormulaPick;
  QTest::keyClick(view, Qt::Key_5);
  EXPECT_FALSE(view->IsCellEditorActive());
  view->Surface().EditState = sf::esIdle;
  QTest::keyClick(view, Qt::Key_5);
  ASSERT_TRUE(view->IsCellEditorActive());
  EXPECT_EQ(view->CellEditor()->CurrentText(), "5");
  EXPECT_TRUE(Cell(4, 4).TextActive);
  QTest::keyClick(view->CellEditor()->Editor(), Qt::Key_Return);
  // Text typed in normal mode turns a data cell into a fixed one holding that text.
  EXPECT_TRUE(Cell(4, 4).IsFixed());
  EXPECT_EQ(Cell(4, 4).Text(), "5");
}

TEST_F(SheetEditing, HoverTextsNameTheCellAndReadItsFormula) {
  // Gives the middle of a cell. Nothing is scrolled in this test, so sheet pixels and window
  // pixels agree.
  const auto centre = [&](int row, int col) {
    const taskmodel::TRect r = sheet->Grid().CellRect(row, col);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  EXPECT_EQ(view->HoverText(centre(1, 2)), "B1:" + Cell(1, 2).DescribeKind());
  EXPECT_EQ(view->HoverHintText(centre(1, 2)), "");
  EXPECT_EQ(view->HoverHintText(centre(1, 4)), "");
  const std::string hint = view->HoverHintText(centre(1, 1));
  // Searching backwards from position 0 tests whether the hint starts with the text. Either
  // beginning will do: the cell's detail name, or its position followed by the formula.
  EXPECT_EQ(hint.rfind("收入=", 0) == 0 || hint.rfind("A1=B1+1\r\n", 0) == 0, true) << hint;
  EXPECT_EQ(view->HoverText(QPoint(-5, -5)), "");
  view->UpdateHoverHint(centre(1, 1));
}

// The formula modes' button: a cancelled formula editor stores the
// unchanged text again, compiled anew; a blank one clears the formula.
TEST_F(SheetEditing, FormulaButtonStoresTheEditorsTextOrTheOldOneCompiledAgain) {
  // The answer has to be queued before the button is clicked, because the click does not return
  // until the formula window is closed. The zero timer fires inside that window's event loop.
  const auto answerFormulaWindow = [](bool accept) {
    QTimer::singleShot(0, [accept] {
      // The view opens the window itself and the test holds no pointer to it, so it is looked up
      // by type among the top-level windows.
      for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *formula = dynamic_cast<calc::forms::TFormulaEditWindow *>(window)) {
          if (accept) {
            formula->Box().SetText("");
            formula->TryAccept();
          } else {
            formula->reject();
          }
        }
    });
  };
  view->Surface().Sheet().DisplayMode = sf::dmFormula;
  Cell(1, 1).Data().SetFormula({"B1+1", ""});
  // The cancelled round comes first: the accepted one clears the formula and would leave nothing
  // for a cancel to keep.
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    MakeCurrent(1, 1);
    view->StartCellEdit(1, 1, QString());
    // The cast relies on the formula mode using the style with a button, which the table of
    // display modes checks.
    auto *box = static_cast<TMyEditWithBtn *>(view->CellEditor()->Editor());
    answerFormulaWindow(accept);
    QTest::mouseClick(&box->Button(), Qt::LeftButton);
    EXPECT_FALSE(view->IsCellEditorActive());
    const model::TExp stored = Cell(1, 1).Data().Formula();
    EXPECT_EQ(sf::EditorStartText(sf::dmFormula, Cell(1, 1)), accept ? "" : "B1+1");
    EXPECT_EQ(stored.hzexp.empty(), accept);
    EXPECT_EQ(Cell(1, 1).Data().Calculated(), !accept);
  }
}

// Drives TCellViewEdit on a bare host widget, with no sheet behind it, to check how it keeps,
// shows and resizes the window of each style.
TEST(CellEditWindows, StylesButtonAndHiddenState) {
  testsupport::EnsureApplication("designer_editor_tests");
  QWidget host;
  host.resize(200, 100);
  // A second widget that can take the focus, needed later to make the box lose it.
  QLineEdit other(&host);
  other.setGeometry(0, 60, 100, 20);
  host.show();
  TCellViewEdit edit(&host);
  edit.SetStyle(sf::esButtonBox);
  // A QPointer turns null when its widget is deleted. That shows which windows survive: coming
  // back to the button style replaces the first button box.
  QPointer<QWidget> first = edit.Editor();
  edit.SetStyle(sf::esPickList);
  QPointer<QWidget> list = edit.Editor();
  edit.SetStyle(sf::esButtonBox);
  EXPECT_TRUE(first.isNull());
  EXPECT_FALSE(list.isNull()); // the other style's window stays
  EXPECT_NE(edit.Editor(), list.data());
  // Choosing a style creates its window but does not count as active until Show(true).
  EXPECT_EQ(edit.ActiveStyle(), sf::esNone);

  edit.PlaceAt({10, 10, 120, 22});
  edit.Show(true);
  EXPECT_EQ(edit.ActiveStyle(), sf::esButtonBox);
  auto *box = static_cast<TMyEditWithBtn *>(edit.Editor());
  edit.SetCurrentText("字符(24)");
  QTest::keyClicks(box, "x");
  EXPECT_EQ(edit.CurrentText(), "字符(24)");
  // The button appears when the box gets the focus, so the events have to be processed before it
  // is checked. The box then gives up 20 of its 120 pixels to the button, and has them back once
  // the focus leaves.
  edit.FocusEditor();
  QApplication::processEvents();
  EXPECT_TRUE(box->Button().isVisible());
  EXPECT_EQ(box->width(), 100);
  int clicks = 0;
  edit.SetButtonHandler([&] { ++clicks; });
  QTest::mouseClick(&box->Button(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  other.setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(box->Button().isVisible());
  EXPECT_EQ(box->width(), 120);

  // A list: typed text that starts no item clears a list-only choice.
  edit.SetStyle(sf::esPickList);
  edit.Show(true);
  edit.ComboBox(sf::esPickList)->addItems({Q("非空"), Q("可空")});
  edit.SetCurrentText("可空");
  // "可" begins the second item, so the choice stays; "x" begins neither, so the index falls to -1.
  edit.TypeText("可");
  EXPECT_EQ(edit.CurrentText(), "可空");
  edit.TypeText("x");
  EXPECT_EQ(edit.ComboBox(sf::esPickList)->currentIndex(), -1);
  edit.Show(false);
  EXPECT_EQ(edit.ActiveStyle(), sf::esNone);
}

TEST_F(SheetEditing, DataTypeDialogRefusesBadSizesAndSetsTheType) {
  // Shown without its own event loop, the dialog can be driven line by line and stays open for
  // checks between clicks.
  TSelectedDataKind dialog(Cell(1, 3), frame.get());
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), Q("数据类型选择"));
  EXPECT_EQ(dialog.Kinds().currentText(), Q("字符"));
  EXPECT_EQ(dialog.SizeEdit().text(), QStringLiteral("24"));
  EXPECT_FALSE(dialog.DecEdit().isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(dialog, "data_kind_dialog"));
  // The field takes digits alone, so the minus is dropped and "2-56" ends as 256, one above the
  // largest size a character cell accepts.
  dialog.SizeEdit().clear();
  QTest::keyClicks(&dialog.SizeEdit(), "2-56");
  EXPECT_EQ(dialog.SizeEdit().text(), QStringLiteral("256"));
  dialog.OkButton().click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(boxes, std::vector<std::string>{sf::DataKindOutOfRangeText});
  dialog.SizeEdit().setText(QStringLiteral("255"));
  dialog.OkButton().click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Cell(1, 3).Data().TypeText(), "字符(255)");

  // The type mode's button runs the dialog for the cell being edited.
  testsupport::TScriptedDialogs dialogs;
  // The answer is registered before the button is clicked, since the dialog is opened and finished
  // within that click.
  dialogs.Then([](QDialog &shown) {
    auto &kind = static_cast<TSelectedDataKind &>(shown);
    kind.Kinds().setCurrentIndex(2); // 浮点数
    kind.SizeEdit().setText(QStringLiteral("12"));
    kind.DecEdit().setText(QStringLiteral("3"));
    kind.OkButton().click();
  });
  view->Surface().Sheet().DisplayMode = sf::dmType;
  MakeCurrent(1, 2);
  view->StartCellEdit(1, 2, QString());
  auto *box = static_cast<TMyEditWithBtn *>(view->CellEditor()->Editor());
  QTest::mouseClick(&box->Button(), Qt::LeftButton);
  // The size and the decimals each get their own brackets, so 12 and 3 show as (12)(3). Accepting
  // also ends the cell edit.
  EXPECT_EQ(Cell(1, 2).Data().TypeText(), "浮点数(12)(3)");
  EXPECT_FALSE(view->IsCellEditorActive());
}

} // namespace
} // namespace designer::editor
