#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>

#include "calc/compiler/formula_rewrite.h"
#include "calc/forms/exp_edit.h"
#include "controls/grids/property_view.h"
#include "designer/common/command_line.h"
#include "designer/editor/align_dialog.h"
#include "designer/editor/cell_property_form.h"
#include "designer/editor/sheet_menus.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/forms/def_exp_form.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/formula_commands.h"
#include "designer/shell/main_form.h"
#include "designer/shell/object_tool_commands.h"
#include "designer/shell/sheet_edit_commands.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/shell/undo_commands.h"
#include "designer/surface/head_object_list.h"
#include "designer/surface/mouse_editing.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// The frame with its task, formula and undo commands and a task whose B1
// has a caption row and two rows of cells.
class SheetMouseFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    designer::common::DesignerCommandLine() = {};
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    formulas = InstallFormulaCommands(*form, *commands);
    InstallUndoCommands(*form, *commands);
    InstallObjectToolCommands(*form, *commands);
    form->resize(900, 600);
    form->show();
    builder::BuiltTask task;
    task.name = "UNDO";
    task.caption = "撤销";
    for (const char *name : {"XXB", "B1"}) {
      builder::BuiltReport report;
      report.name = name;
      report.caption = name;
      report.kind = taskmodel::rkFixed;
      report.rows = {{"项目一"}, {"项目二"}};
      task.reports.push_back(report);
    }
    const std::filesystem::path folder = builder::BuildTask(dir.path() / "tasks", task);
    ASSERT_TRUE(commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"));
    QApplication::processEvents();
    taskmodel::GetUndoFactory().Clear();
  }
  void TearDown() override {
    formulas.reset();
    commands.reset();
    form.reset();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
    taskmodel::GetUndoFactory().Clear();
  }

  editor::TRPForm *ShowB1() {
    TChildForm &window = *commands->Window();
    editor::TRPForm *sheet = window.WindowOf(*window.Task().SheetByName("B1"));
    window.ShowSheet(sheet);
    QApplication::processEvents();
    return sheet;
  }
  // A data item placed right of the grid with the frame's tool, then
  // selected by a click; nullptr when none is selected.
  surface::THeadObject *PlaceDataItem(editor::TRPForm &sheet) {
    form->Action("AddDataHD")->trigger();
    const taskmodel::TRect grid = sheet.Sheet().Grid().GridRect();
    const QPoint at(grid.Right + 20 - sheet.Surface().ScrollX,
                    grid.Top + 5 - sheet.Surface().ScrollY);
    QTest::mouseClick(sheet.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(sheet.viewport(), Qt::LeftButton, {}, at + QPoint(8, 8));
    return sheet.Mouse().SelectedObject();
  }
  // Two text objects placed right of the grid with the frame's tool; the
  // points on their top borders (client pixels).
  std::vector<QPoint> PlaceTwoTexts(editor::TRPForm &sheet) {
    const taskmodel::TRect grid = sheet.Sheet().Grid().GridRect();
    const QPoint origin(grid.Right + 20 - sheet.Surface().ScrollX,
                        grid.Top + 5 - sheet.Surface().ScrollY);
    std::vector<QPoint> borders;
    for (const QPoint offset : {QPoint(0, 0), QPoint(30, 60)}) {
      form->Action("AddText")->trigger();
      const QPoint from = origin + offset, to = from + QPoint(80, 20);
      QTest::mousePress(sheet.viewport(), Qt::LeftButton, {}, from);
      QTest::mouseMove(sheet.viewport(), to);
      QTest::mouseRelease(sheet.viewport(), Qt::LeftButton, {}, to);
      QTest::keyClick(sheet.viewport(), Qt::Key_Escape);
      borders.push_back(from + QPoint(40, 2));
    }
    return borders;
  }

  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<TFormulaCommands> formulas;
};

TEST_F(SheetMouseFrameTest, ATableLineDrawnIsUndoneAndRedoneFromTheFrame) {
  TChildForm &window = *commands->Window();
  editor::TRPForm *sheet = window.WindowOf(*window.Task().SheetByName("B1"));
  ASSERT_TRUE(sheet);
  window.ShowSheet(sheet);
  QApplication::processEvents();
  const model::TRPdatagrid &grid = sheet->Sheet().Grid();
  const taskmodel::TRect cell = grid.CellRect(2, 1);
  const taskmodel::TLineRecord before = grid.Cell(2, 1)->TopLine();
  sheet->Mouse().Frame.TableLineStyle = {0xFF, 3, 0};
  sheet->Surface().EditState = surface::esDrawTableLines;
  // Along the seam above row 2, across the first cell.
  QWidget *port = sheet->viewport();
  const int x = cell.Left - sheet->Surface().ScrollX, y = cell.Top - sheet->Surface().ScrollY;
  QTest::mousePress(port, Qt::LeftButton, {}, {x + 2, y});
  const QPoint end{x + cell.Right - cell.Left - 2, y + 1};
  QTest::mouseMove(port, {x + 30, y + 1});
  QTest::mouseMove(port, end);
  QTest::mouseRelease(port, Qt::LeftButton, {}, end);
  // The pen gives width and style; the colour stays the scheme's.
  const taskmodel::TLineRecord drawn{before.Color, 3, 0};
  ASSERT_EQ(grid.Cell(2, 1)->TopLine(), drawn);
  EXPECT_TRUE(sheet->Surface().Modified());

  form->Action("undo")->trigger();
  EXPECT_EQ(sheet->Sheet().Grid().Cell(2, 1)->TopLine(), before);
  form->Action("Redo")->trigger();
  EXPECT_EQ(sheet->Sheet().Grid().Cell(2, 1)->TopLine(), drawn);
  EXPECT_EQ(window.CurrentSheetWindow(), sheet);
}

// The text tool of the frame: switched on, a band beside the grid places
// the object and switches it off; undo takes it away again.
TEST_F(SheetMouseFrameTest, TheTextToolPlacesAnObjectThatUndoRemoves) {
  TChildForm &window = *commands->Window();
  editor::TRPForm *sheet = window.WindowOf(*window.Task().SheetByName("B1"));
  window.ShowSheet(sheet);
  QApplication::processEvents();
  const int objects = sheet->Mouse().Objects().Count();
  QAction *tool = form->Action("AddText");
  tool->trigger();
  EXPECT_TRUE(tool->isChecked());
  EXPECT_EQ(sheet->Surface().EditState, surface::esPlaceText);
  // Switched off and on again: still one step at most.
  tool->trigger();
  EXPECT_EQ(sheet->Surface().EditState, surface::esIdle);
  tool->trigger();
  const taskmodel::TRect grid = sheet->Sheet().Grid().GridRect();
  const QPoint from(grid.Right + 20 - sheet->Surface().ScrollX,
                    grid.Top + 5 - sheet->Surface().ScrollY);
  const QPoint to = from + QPoint(60, 20);
  QTest::mousePress(sheet->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(sheet->viewport(), to);
  QTest::mouseRelease(sheet->viewport(), Qt::LeftButton, {}, to);
  EXPECT_EQ(sheet->Mouse().Objects().Count(), objects + 1);
  EXPECT_FALSE(tool->isChecked());
  EXPECT_EQ(sheet->Surface().EditState, surface::esIdle);
  EXPECT_TRUE(sheet->Surface().Modified());
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  form->Action("undo")->trigger();
  EXPECT_EQ(sheet->Mouse().Objects().Count(), objects);
}

// Two text objects placed with the frame's tool and grouped with
// Shift-clicks are lined up left by "对象排列(&A)", one undo step.
TEST_F(SheetMouseFrameTest, GroupedObjectsAreAlignedFromTheFrame) {
  editor::TRPForm *sheet = ShowB1();
  const std::vector<QPoint> middles = PlaceTwoTexts(*sheet);
  surface::THeadObjects &objects = sheet->Mouse().Objects();
  ASSERT_GE(objects.Count(), 2);
  // One selected by a click on its border, the other Shift-clicked: both
  // make the group.
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, middles[0]);
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, Qt::ShiftModifier, middles[1]);
  ASSERT_TRUE(sheet->Mouse().MultiSelected());
  form->UpdateCommandStates();
  QAction *align = form->Action("SetRPAlign");
  ASSERT_TRUE(align->isEnabled());
  const int before = taskmodel::GetUndoFactory().UndoCount();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &choice = dynamic_cast<editor::TAlignForm &>(dialog);
    choice.Horizontal[1]->setChecked(true); // 左对齐
    EXPECT_TRUE(testsupport::SavePicture(choice, "TAlignForm_frame"));
    choice.accept();
  });
  align->trigger();
  std::vector<int> lefts;
  for (int i = 0; i < objects.Count(); ++i)
    if (objects.At(i).Grouped())
      lefts.push_back(objects.At(i).Bounds().Left);
  ASSERT_EQ(lefts.size(), 2u);
  EXPECT_EQ(lefts[0], lefts[1]);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);
  EXPECT_TRUE(sheet->Surface().Modified());
}

// The object commands on the mouse's objects, each one undo step the
// frame's "撤销" takes back: Ctrl+arrow, the popup menu's stacking order,
// Delete of the group.
TEST_F(SheetMouseFrameTest, ObjectCommandsRunOnTheSheetsObjectsWithUndo) {
  editor::TRPForm *sheet = ShowB1();
  const std::vector<QPoint> borders = PlaceTwoTexts(*sheet);
  surface::THeadObjects &objects = sheet->Mouse().Objects();
  ASSERT_EQ(objects.Count(), 2);
  const std::string top = objects.At(0).Name, bottom = objects.At(1).Name;
  taskmodel::TundoFactory &undo = taskmodel::GetUndoFactory();

  // Ctrl+Right moves the selected object a pixel: one step, undone.
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, borders[0]);
  ASSERT_NE(sheet->Mouse().SelectedObject(), nullptr);
  const taskmodel::TRect before = sheet->Mouse().SelectedObject()->Bounds();
  int steps = undo.UndoCount();
  QTest::keyClick(sheet, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(objects.Find(bottom)->Bounds().Left, before.Left + 1);
  EXPECT_EQ(undo.UndoCount(), steps + 1);
  form->Action("undo")->trigger();
  EXPECT_EQ(objects.Find(bottom)->Bounds().Left, before.Left);

  // The popup menu's "移到底层" on the object right-clicked.
  QTest::mouseClick(sheet->viewport(), Qt::RightButton, {}, borders[1]);
  const std::string clicked = objects.At(sheet->Mouse().ContextObject()).Name;
  QMenu menu;
  surface::TMenuStates hidden;
  editor::BuildNewBlockMenu(*sheet, menu, hidden);
  QAction *back = menu.findChild<QAction *>(QStringLiteral("N16a"));
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->isEnabled());
  steps = undo.UndoCount();
  back->trigger();
  EXPECT_EQ(objects.At(objects.Count() - 1).Name, clicked);
  EXPECT_EQ(undo.UndoCount(), steps + 1);
  form->Action("undo")->trigger();
  EXPECT_EQ(objects.At(0).Name, top);
  EXPECT_EQ(objects.At(1).Name, bottom);

  // Delete takes the group; one undo brings both back.
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, borders[0]);
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, Qt::ShiftModifier, borders[1]);
  ASSERT_TRUE(sheet->Mouse().MultiSelected());
  const std::size_t heads = sheet->Sheet().Report().HeadCells.size();
  QTest::keyClick(sheet, Qt::Key_Delete);
  EXPECT_EQ(objects.Count(), 0);
  EXPECT_EQ(sheet->Sheet().Report().HeadCells.size(), heads - 2);
  EXPECT_TRUE(sheet->Surface().Modified());
  form->Action("undo")->trigger();
  ASSERT_EQ(objects.Count(), 2);
  EXPECT_EQ(objects.At(0).Name, top);
  EXPECT_EQ(sheet->Sheet().Report().HeadCells.size(), heads);
}

// While the formula dialog is open, clicks on the sheet insert the cells'
// names: the cell being defined only from its second click on.
TEST_F(SheetMouseFrameTest, ClicksOnTheSheetGoIntoTheFormulaDialog) {
  TChildForm &window = *commands->Window();
  editor::TRPForm *b1 = window.WindowOf(*window.Task().SheetByName("B1"));
  window.ShowSheet(b1);
  QApplication::processEvents();
  model::TRPdatagrid &grid = b1->Sheet().Grid();
  grid.SetCurrent(3, 2);
  grid.CollapseSelection();
  const auto at = [&](int row, int col) {
    const taskmodel::TRect r = grid.CellRect(row, col);
    return QPoint(r.Left + 5 - b1->Surface().ScrollX, r.Top + 5 - b1->Surface().ScrollY);
  };
  std::vector<std::string> texts;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &definition = dynamic_cast<formula::forms::TDefExpForm &>(dialog);
    // Shown beside the sheets as the frame shows it: it takes picks now.
    definition.setModal(false);
    definition.show();
    for (QPoint click : {at(3, 2), at(3, 2), at(2, 2)}) {
      QTest::mouseClick(b1->viewport(), Qt::LeftButton, {}, click);
      texts.push_back(definition.ExpBox->Text());
    }
    definition.reject();
  });
  form->RunCommand("DefineExp");
  EXPECT_EQ(texts, (std::vector<std::string>{"", "B3", "B3B2"}));
  // The clicks picked: the sheet's current cell stayed.
  EXPECT_EQ(grid.CurRow(), 3);
  EXPECT_EQ(b1->Surface().EditState, surface::esIdle);
}

// The wheel turned anywhere over the frame scrolls the current sheet.
TEST_F(SheetMouseFrameTest, TheWheelOverTheFrameScrollsTheCurrentSheet) {
  TChildForm &window = *commands->Window();
  editor::TRPForm *sheet = window.WindowOf(*window.Task().SheetByName("B1"));
  window.ShowSheet(sheet);
  form->resize(300, 200);
  QApplication::processEvents();
  QScrollBar *bar = sheet->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const int before = bar->value();
  QWheelEvent wheel(QPointF(5, 5), form->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(form.get(), &wheel);
  EXPECT_GT(bar->value(), before);
}

// A selected header data item takes the formula "定义公式(D)" defines;
// the grid's cells stay as they were.
TEST_F(SheetMouseFrameTest, ASelectedDataItemTakesTheFormulaOfTheFrame) {
  TChildForm &window = *commands->Window();
  editor::TRPForm *sheet = window.WindowOf(*window.Task().SheetByName("B1"));
  window.ShowSheet(sheet);
  QApplication::processEvents();
  surface::THeadObject *item = PlaceDataItem(*sheet);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->IsDataItem());
  std::string label;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &definition = dynamic_cast<formula::forms::TDefExpForm &>(dialog);
    label = definition.RefLabel->text().toStdString();
    definition.ExpBox->SetText("B2*2");
    EXPECT_TRUE(definition.OKBtnClick());
  });
  form->RunCommand("DefineExp");
  EXPECT_NE(label.find(item->Name), std::string::npos) << label;
  EXPECT_EQ(calc::StripFormulaCellIds(item->Data()->Head().DataCell()->FormulaZz), "B2*2");
  EXPECT_TRUE(sheet->Surface().Modified());
}

// "表元、对象属性(&P)..." on a selected data item opens the cell property
// dialog on the item: its rows are the item's, what it writes is one undo
// step of the frame.
TEST_F(SheetMouseFrameTest, ASelectedDataItemIsEditedInTheCellPropertyDialog) {
  std::unique_ptr<TSheetEditCommands> edits = InstallSheetEditCommands(*form, *commands);
  editor::TRPForm *sheet = ShowB1();
  surface::THeadObject *item = PlaceDataItem(*sheet);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->IsDataItem());
  taskmodel::GetUndoFactory().Clear();
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &properties = dynamic_cast<editor::TCellPropertyForm &>(dialog);
        EXPECT_EQ(properties.windowTitle().toStdString(),
                  gbk::ToQString("表元属性--" + item->Name).toStdString());
        EXPECT_GE(properties.PropertyView().FindRow("DisplayCondition"), 0);
        EXPECT_LT(properties.PropertyView().FindRow("Linesinf"), 0);
        std::string value = "右对齐";
        properties.Items().ValueChanged("Horizontal", value);
        properties.reject();
      })
      .Then(
          [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
  form->RunCommand("SetObjPro");
  EXPECT_EQ(item->Data()->Layout().Horizontal(), 2);
  EXPECT_TRUE(sheet->Surface().Modified());
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  form->RunCommand("undo");
  EXPECT_NE(item->Data()->Layout().Horizontal(), 2);
}

// While "定义公式(D)" is open a click on a data item of the sheet puts the
// item's name into the formula.
TEST_F(SheetMouseFrameTest, TheFormulaDialogTakesADataItemClickedOnTheSheet) {
  editor::TRPForm *sheet = ShowB1();
  form->Action("AddDataHD")->trigger();
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  const taskmodel::TRect rect = grid.GridRect();
  const QPoint at(rect.Right + 20 - sheet->Surface().ScrollX,
                  rect.Top + 5 - sheet->Surface().ScrollY);
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(sheet->Mouse().Objects().At(0).IsDataItem());
  const std::string item = sheet->Mouse().Objects().At(0).Name;
  sheet->Mouse().Objects().ClearObjectSelection();
  sheet->Mouse().SetObjectSelection(-1, false);
  grid.SetCurrent(3, 2);
  grid.CollapseSelection();
  std::string text;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &definition = dynamic_cast<formula::forms::TDefExpForm &>(dialog);
    EXPECT_EQ(surface::OpenPickDialogs().Formula, 1);
    // Shown, it takes the sheets' clicks.
    definition.show();
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, at + QPoint(8, 8));
    text = definition.ExpBox->Text();
    EXPECT_TRUE(testsupport::SavePicture(definition, "TDefExpForm_dataitem"));
    definition.reject();
  });
  form->RunCommand("DefineExp");
  EXPECT_EQ(text, item);
  EXPECT_EQ(surface::OpenPickDialogs().Formula, 0);
}

} // namespace
} // namespace designer::shell
