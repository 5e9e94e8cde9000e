// A font change from the tool bar on a selected label: the label itself
// takes it as one undo step and is refitted to its text in the new font;
// the grid's cells are left as they were. The horizontal alignment buttons
// place a selected label against the grid instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>

#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_head_objects.h"
#include "designer/shell/editing_commands.h"
#include "designer/surface/head_object_list.h"
#include "designer/surface/mouse_editing.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/task_frame_fixture.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

class ObjectFontTest : public TaskFrameFixture {
protected:
  void InstallCommands() override { editing = InstallEditingCommands(*form, *commands); }
  void ReleaseCommands() override { editing.reset(); }
  std::unique_ptr<TEditingCommands> editing;

  // Builds a fresh task with a single row on B1 and opens that sheet, so no test sees another's
  // label or font changes.
  editor::TRPForm *OpenFontTask() {
    builder::BuiltTask task;
    task.name = "FONT";
    task.caption = "字体";
    builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {{"单位名称"}}, {}};
    builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {{"项目一"}}, {}};
    task.reports = {units, sheet};
    return OpenSheet(task, "B1");
  }

  // Puts a text label into the sheet's object list and selects it, so the tool bar acts on the
  // label. The box is deliberately small for its text, which makes a refit visible.
  model::TRPDataHead &SelectNewLabel(editor::TRPForm &view) {
    auto text = model::TRPDataHead::Create("HH1", model::hkText, {40, 20, 50, 30}, view.Sheet());
    text->Head().Text = "金额单位：万元";
    // Taken before the pointer is moved. Moving a unique_ptr hands over ownership but leaves the
    // object in place, so the reference holds for as long as the list keeps that object.
    model::TRPDataHead &label = *text;
    view.Mouse().Objects().Insert(surface::THeadObject("HH1", std::move(text)));
    // Index 0 is the label just inserted, which relies on the list having been empty before.
    view.Mouse().SetObjectSelection(0, false);
    return label;
  }
};

TEST_F(ObjectFontTest, ALargerFontRefitsTheSelectedLabel) {
  editor::TRPForm *view = OpenFontTask();
  ASSERT_NE(view, nullptr);
  model::TRPDataHead &label = SelectNewLabel(*view);
  const int size = label.Layout().Font().Size;
  const int cellSize = view->Sheet().Grid().Cell(1, 1)->Layout().Font().Size;
  // A copy, not a reference, because the label's own rectangle changes with the click.
  const taskmodel::TRect before = label.Rect();
  const int steps = taskmodel::GetUndoFactory().UndoCount();

  auto *larger = qobject_cast<QToolButton *>(form->ToolWidget("LargerButton"));
  ASSERT_TRUE(larger);
  // click() does nothing on a disabled button, so the button is enabled by hand first.
  larger->setEnabled(true);
  larger->click();
  EXPECT_EQ(label.Layout().Font().Size, size + 1);
  EXPECT_EQ(view->Sheet().Grid().Cell(1, 1)->Layout().Font().Size, cellSize);
  // Widened to its text, as high as a line of it.
  EXPECT_GT(label.Rect().Right, 40 + 100);
  // The top left corner stays at 40, 20; the refit moves only the right and bottom edges.
  EXPECT_EQ(label.Rect().Left, 40);
  EXPECT_EQ(label.Rect().Top, 20);
  // The new height depends on the metrics of the installed font, so the test asks only that it
  // changed.
  EXPECT_NE(label.Rect().Bottom, before.Bottom);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), steps + 1);
  EXPECT_TRUE(view->Sheet().Modified());

  taskmodel::GetUndoFactory().Undo();
  // Fetched from the list again, since an undo that puts another object in the label's place would
  // leave the earlier reference dangling.
  model::TRPDataHead &back = *view->Mouse().Objects().At(0).Data();
  EXPECT_EQ(back.Layout().Font().Size, size);
  EXPECT_EQ(back.Rect(), before);
}

TEST_F(ObjectFontTest, TheAlignmentButtonsPlaceTheSelectedLabelAgainstTheGrid) {
  editor::TRPForm *view = OpenFontTask();
  ASSERT_NE(view, nullptr);
  model::TRPDataHead &label = SelectNewLabel(*view);
  const taskmodel::TRect before = label.Rect();
  // Kept to show that the label is moved, not stretched: its right edge must meet the grid's while
  // the width stays the same.
  const int width = before.Right - before.Left;
  const int alignment = view->Sheet().Grid().Cell(1, 1)->Layout().Horizontal();
  const taskmodel::TRect grid = view->Sheet().Grid().GridRect();
  const int steps = taskmodel::GetUndoFactory().UndoCount();

  auto *right = qobject_cast<QToolButton *>(form->ToolWidget("RightButton"));
  ASSERT_TRUE(right);
  right->setEnabled(true);
  right->click();
  EXPECT_EQ(label.Rect().Right, grid.Right);
  EXPECT_EQ(label.Rect().Right - label.Rect().Left, width);
  // The same button can set a cell's alignment, so the cell is checked to be untouched while a
  // label is selected.
  EXPECT_EQ(view->Sheet().Grid().Cell(1, 1)->Layout().Horizontal(), alignment);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), steps + 1);

  taskmodel::GetUndoFactory().Undo();
  // One undo must bring back the whole rectangle, again read through the list.
  EXPECT_EQ(view->Mouse().Objects().At(0).Data()->Rect(), before);
}

} // namespace
} // namespace designer::shell
