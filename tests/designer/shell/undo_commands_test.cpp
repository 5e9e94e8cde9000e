/*
 * Draws a table line with simulated mouse events in a real main form, then takes it back and
 * restores it through the frame's undo and redo actions. Each test gets a fresh form, a task built
 * on disk in a temporary folder and an empty undo list. The undo factory, shell seams and settings
 * folder are reached through global calls and outlive the form, so they are reset around each
 * test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include <filesystem>

#include "designer/common/command_line.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/shell/undo_commands.h"
#include "designer/surface/mouse_editing.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// The frame with a task of one sheet of two rows open in it.
class UndoCommandsTest : public ::testing::Test {
protected:
  // The settings and data folders are redirected before the form is created, so whatever it reads
  // or writes from then on lands in the temporary folder. The undo commands go in last because
  // they need both the form and the task commands.
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    designer::common::DesignerCommandLine() = {};
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    InstallUndoCommands(*form, *commands);
    form->resize(900, 600);
    form->show();
    builder::BuiltTask task;
    task.name = "UNDO";
    task.caption = "撤销";
    for (const char *name : {"XXB", "B1"}) {
      builder::BuiltReport report;
      report.name = name;
      report.caption = name;
      report.rows = {{"项目一"}, {"项目二"}};
      task.reports.push_back(report);
    }
    const std::filesystem::path folder = builder::BuildTask(dir.path() / "tasks", task);
    ASSERT_TRUE(commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"));
    QApplication::processEvents();
    // Clears whatever opening the task may have recorded, so the first undo in a test meets that
    // test's own edit.
    taskmodel::GetUndoFactory().Clear();
  }
  // The commands were installed on the form, so they are released before it.
  void TearDown() override {
    commands.reset();
    form.reset();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
    taskmodel::GetUndoFactory().Clear();
  }

  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
};

TEST_F(UndoCommandsTest, ATableLineDrawnIsUndoneAndRedoneFromTheFrame) {
  TChildForm &window = *commands->Window();
  editor::TRPForm *sheet = window.WindowOf(*window.Task().SheetByName("B1"));
  ASSERT_TRUE(sheet);
  window.ShowSheet(sheet);
  QApplication::processEvents();
  const model::TRPdatagrid &grid = sheet->Sheet().Grid();
  const taskmodel::TRect cell = grid.CellRect(2, 1);
  // A copy, not a reference, so it keeps the old line after the drawing changes the cell.
  const taskmodel::TLineRecord before = grid.Cell(2, 1)->TopLine();
  sheet->Mouse().Frame.TableLineStyle = {0xFF, 3, 0};
  sheet->Surface().EditState = surface::esDrawTableLines;
  // Along the seam above row 2, across the first cell.
  QWidget *port = sheet->viewport();
  // Cell rectangles are in sheet coordinates and mouse events in viewport ones, so the scroll
  // offset comes off: a left edge of 50 scrolled by 10 is pressed from 40.
  const int x = cell.Left - sheet->Surface().ScrollX, y = cell.Top - sheet->Surface().ScrollY;
  QTest::mousePress(port, Qt::LeftButton, {}, {x + 2, y});
  // Ends 2 pixels short of the cell's right edge, as the press starts 2 inside the left: for a
  // width of 80 the drag runs from x + 2 to x + 78.
  const QPoint end{x + cell.Right - cell.Left - 2, y + 1};
  QTest::mouseMove(port, {x + 30, y + 1});
  QTest::mouseMove(port, end);
  QTest::mouseRelease(port, Qt::LeftButton, {}, end);
  const taskmodel::TLineRecord drawn{0xFF, 3, 0};
  // Stops here on failure, since undo and redo prove nothing unless the line was drawn.
  ASSERT_EQ(grid.Cell(2, 1)->TopLine(), drawn);
  EXPECT_TRUE(sheet->Surface().Modified());

  form->Action("undo")->trigger();
  // Fetches the grid and cell afresh, so the check holds even if undo replaces them.
  EXPECT_EQ(sheet->Sheet().Grid().Cell(2, 1)->TopLine(), before);
  form->Action("Redo")->trigger();
  EXPECT_EQ(sheet->Sheet().Grid().Cell(2, 1)->TopLine(), drawn);
  EXPECT_EQ(window.CurrentSheetWindow(), sheet);
}

} // namespace
} // namespace designer::shell
