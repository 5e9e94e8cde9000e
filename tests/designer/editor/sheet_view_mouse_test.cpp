#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/forms/pick_up_rp_cell_form.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::editor {
namespace {

using surface::THeadObject;
using taskmodel::TRect;

// The window of a 5 x 4 sheet of data cells (rows 20, columns 60 pixels,
// the grid from (20, 100)) with a text object at (40, 20)-(140, 60).
class SheetViewMouseTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_editor_tests");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.emplace_back(text);
          return 1;
        });
    auto sheet = surface::BuildNewSheet(nullptr, "B1", 0, 5, 4, 20, 60);
    sheet->Report().GridOriginX = 20;
    sheet->Report().GridOriginY = 100;
    view =
        std::make_unique<TRPForm>(std::make_unique<surface::TSheetSurface>(std::move(sheet), ""));
    auto text = model::TRPDataHead::Create("HH1", model::hkText, {40, 20, 140, 60}, Sheet());
    text->Head().Text = "标题";
    text->TextActive = 0;
    text->Focused = 0;
    view->Mouse().Objects().Insert(THeadObject("HH1", std::move(text)));
    view->resize(420, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    taskmodel::GetUndoFactory().Clear();
  }
  void TearDown() override {
    view.reset();
    taskmodel::GetUndoFactory().Clear();
    designer::common::SetDesignerBoxFunction(nullptr);
  }

  model::TRPForm &Sheet() { return view->Sheet(); }
  surface::THeadObjects &Objects() { return view->Mouse().Objects(); }
  QWidget *Port() { return view->viewport(); }
  QPoint CellPoint(int row, int col) {
    const TRect r = Sheet().Grid().CellRect(row, col);
    return {r.Left + 10, r.Top + 10};
  }
  void Press(QPoint at, Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(Port(), Qt::LeftButton, keys, at);
  }
  void MoveTo(QPoint at) { QTest::mouseMove(Port(), at); }
  void Release(QPoint at) { QTest::mouseRelease(Port(), Qt::LeftButton, {}, at); }
  // The first object's bounds once painted: on the screen a text object
  // takes the height its font needs, whatever it was given.
  TRect PaintedBounds() {
    Port()->repaint();
    return Objects().At(0).Bounds();
  }
  static TRect WithHeightOf(TRect r, const TRect &painted) {
    r.Bottom = r.Top + (painted.Bottom - painted.Top);
    return r;
  }

  std::vector<std::string> boxes;
  std::unique_ptr<TRPForm> view;
};

TEST_F(SheetViewMouseTest, DragsThroughTheWindowChangeTheSheet) {
  const struct {
    const char *picture;
    QPoint from, to;
    TRect bounds;
    int steps;
  } moves[] = {
      {nullptr, {38, 40}, {41, 43}, {40, 20, 140, 60}, 0},
      {"TRPForm_MoveObject", {38, 40}, {42, 44}, {44, 24, 144, 64}, 1},
  };
  for (const auto &m : moves) {
    SCOPED_TRACE(m.to.x());
    Press(m.from);
    MoveTo((m.from + m.to) / 2);
    MoveTo(m.to);
    EXPECT_EQ(view->Surface().EditState, surface::esMoveObject);
    if (m.picture) {
      EXPECT_TRUE(testsupport::SavePicture(*view, m.picture));
    }
    Release(m.to);
    const TRect painted = PaintedBounds();
    EXPECT_EQ(painted, WithHeightOf(m.bounds, painted));
    EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), m.steps);
  }
  // A band over the grid selects its cells; the picture shows it drawn.
  Press(CellPoint(1, 1));
  MoveTo(CellPoint(2, 2));
  MoveTo(CellPoint(3, 3));
  EXPECT_EQ(view->Surface().EditState, surface::esBandGrid);
  EXPECT_TRUE(testsupport::SavePicture(*view, "TRPForm_BandOverCells"));
  Release(CellPoint(3, 3));
  EXPECT_EQ(Sheet().Grid().Sel(), (model::TSel{1, 3, 1, 3}));
  // A band dragged below the window scrolls it down by 60.
  view->verticalScrollBar()->setRange(0, 1000);
  Press(CellPoint(4, 4));
  MoveTo({200, Port()->height() + 5});
  EXPECT_EQ(view->verticalScrollBar()->value(), 60);
  Release({200, Port()->height() + 5});
  EXPECT_EQ(view->Surface().EditState, surface::esIdle);
}

TEST_F(SheetViewMouseTest, ToolsPlaceObjectsThroughTheWindow) {
  const struct {
    std::uint8_t tool;
    const char *picture;
    QPoint from, to;
    int objects;
  } gestures[] = {
      {surface::esPlaceText, nullptr, {300, 20}, {310, 30}, 1},
      {surface::esPlaceText, "TRPForm_TextTool", {300, 20}, {311, 22}, 2},
      {surface::esPlaceLine, "TRPForm_LineTool", {200, 10}, {208, 40}, 3},
  };
  for (const auto &g : gestures) {
    SCOPED_TRACE(g.to.x());
    view->Mouse().StartTool(g.tool, "工具");
    Press(g.from);
    MoveTo(g.to);
    if (g.picture) {
      EXPECT_TRUE(testsupport::SavePicture(*view, g.picture));
    }
    Release(g.to);
    EXPECT_EQ(Objects().Count(), g.objects);
    EXPECT_EQ(view->Surface().EditState, surface::esIdle);
  }
  // The text is as high as its font's line and 17, and typed into at once.
  EXPECT_TRUE(Objects().At(1).IsTextObject());
  EXPECT_GT(Objects().At(1).Bounds().Bottom - Objects().At(1).Bounds().Top, 17);
  // 8 right and 30 down: a vertical line, selected.
  ASSERT_NE(Objects().At(0).Line(), nullptr);
  EXPECT_TRUE(Objects().At(0).Line()->IsVertical());
  EXPECT_TRUE(Objects().At(0).Selected());
  EXPECT_TRUE(testsupport::SavePicture(*view, "TRPForm_PlacedObjects"));
}

TEST_F(SheetViewMouseTest, TheHeaderTextEditorAndTheEraseHighlight) {
  // A press in a text object's text area opens the editor on its text;
  // typing is one undo step for each change.
  Press({90, 40});
  Release({90, 40});
  QLineEdit *edit = view->LabelEdit();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(gbk::FromQString(edit->text()), "标题");
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, "AB");
  EXPECT_EQ(Objects().At(0).Data()->Head().Text, "标题AB");
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 2);
  EXPECT_EQ(surface::UndoKindOf("表头编辑文字:键入标题A"), 1);
  // The editor lies inside the text area, centred as the object is.
  const TRect area = Objects().At(0).TextArea();
  EXPECT_GE(edit->geometry().left(), area.Left);
  EXPECT_EQ(edit->geometry().right() + 1, area.Right);
  EXPECT_TRUE(testsupport::SavePicture(*view, "TRPForm_LabelEdit"));
  // Erasing: the side that can go is highlighted in red.
  Press(CellPoint(4, 4));
  Release(CellPoint(4, 4));
  EXPECT_FALSE(edit->isVisible());
  view->Surface().EditState = surface::esEraseTableLines;
  const TRect c2 = Sheet().Grid().CellRect(2, 3);
  MoveTo({c2.Left + 2, c2.Top + 10});
  ASSERT_EQ(view->Mouse().Outlines().size(), 1U);
  EXPECT_TRUE(testsupport::SavePicture(*view, "TRPForm_EraseHighlight"));
}

// A key typed on a selected text object goes into its header editor, not
// into the current cell; Ctrl+arrows nudge it, Delete removes it.
TEST_F(SheetViewMouseTest, KeysActOnTheSelectedObject) {
  QTest::mouseClick(Port(), Qt::LeftButton, {}, {38, 40});
  ASSERT_NE(view->Mouse().SelectedObject(), nullptr);
  QTest::keyClick(view.get(), Qt::Key_X);
  ASSERT_TRUE(view->LabelEdit()->isVisible());
  EXPECT_EQ(Objects().At(0).Data()->Head().Text, "x");
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  QTest::keyClick(view->LabelEdit(), Qt::Key_Return);
  QTest::mouseClick(Port(), Qt::LeftButton, {}, {38, 40});
  const TRect before = Objects().At(0).Bounds();
  QTest::keyClick(view.get(), Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Objects().At(0).Bounds().Top, before.Top + 1);
  EXPECT_EQ(Objects().At(0).Bounds().Right, before.Right + 1);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 3);
  QTest::keyClick(view.get(), Qt::Key_Delete);
  EXPECT_EQ(Objects().Count(), 0);
  surface::UndoSteps(1, nullptr);
  EXPECT_EQ(Objects().Count(), 1);
}

TEST_F(SheetViewMouseTest, DoubleClicksAskForEditorsAndDialogs) {
  QSignalSpy edits(view.get(), &TRPForm::CellEditRequested);
  Press(CellPoint(2, 3));
  Release(CellPoint(2, 3));
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, CellPoint(2, 3));
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits.at(0).at(0).toInt(), 2);
  EXPECT_EQ(edits.at(0).at(1).toInt(), 3);
  // The text object's dialog opens on it; cancelled, it changes nothing.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    EXPECT_EQ(gbk::FromQString(dialog.windowTitle()), "设置文本框(HH1)");
    dialog.reject();
  });
  QTest::mouseClick(Port(), Qt::LeftButton, {}, {38, 40});
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, {38, 40});
  EXPECT_EQ(Objects().At(0).Data()->Head().Text, "标题");
  const TRect painted = PaintedBounds();
  EXPECT_EQ(painted, WithHeightOf(TRect{40, 20, 140, 60}, painted));
  // A right click on the object makes it the context object and asks for
  // the popup menu.
  QSignalSpy menus(view.get(), &TRPForm::PopupMenuRequested);
  QTest::mouseClick(Port(), Qt::RightButton, {}, {38, 40});
  EXPECT_EQ(menus.count(), 1);
  EXPECT_EQ(view->Mouse().ContextObject(), 0);
}

TEST_F(SheetViewMouseTest, ClicksGoIntoAnOpenPickDialog) {
  auto form = std::make_unique<formula::forms::TPickUpRpCEllForm>(Sheet().Report(), "拾取", "N");
  form->show();
  QTest::mouseClick(Port(), Qt::LeftButton, {}, CellPoint(2, 3));
  EXPECT_EQ(gbk::FromQString(form->Edit()->text()), "C2");
  EXPECT_TRUE(testsupport::SavePicture(*form, "TRPForm_PickIntoDialog"));
  // Picking leaves the sheet's own selection alone.
  EXPECT_EQ(Sheet().Grid().CurRow(), 1);
  form.reset();
  // Without a dialog a click selects the cell.
  QTest::mouseClick(Port(), Qt::LeftButton, {}, CellPoint(3, 2));
  EXPECT_EQ(Sheet().Grid().CurRow(), 3);
  EXPECT_EQ(Sheet().Grid().CurCol(), 2);
}

TEST_F(SheetViewMouseTest, ObjectsFollowAWholeSheetUndo) {
  // The model's row insert keeps the whole sheet; undoing it reads the
  // report anew, head cells included.
  taskmodel::BeginUndoOperation("增加行");
  ASSERT_TRUE(Sheet().Grid().InsertRow(2, true));
  taskmodel::EndUndoOperation(true);
  surface::UndoSteps(1, nullptr);
  EXPECT_EQ(Sheet().Grid().Rows(), 5);
  // Painting and a press on the object use the cells read back.
  EXPECT_FALSE(view->grab().isNull());
  Press({38, 40});
  Release({38, 40});
  ASSERT_EQ(Objects().Count(), 1);
  EXPECT_TRUE(Objects().At(0).Selected());
  EXPECT_EQ(Objects().At(0).Data()->Head().Text, "标题");
  EXPECT_EQ(&Objects().At(0).Data()->Position(), Sheet().Report().HeadCells.front().get());
}

} // namespace
} // namespace designer::editor
