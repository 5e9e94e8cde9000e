/*
 * Drives the sheet editing commands through the real main frame and checks what they leave in the
 * task, the grid and the surface. A small task of two sheets is built on disk and opened, a
 * command is run by its name, and a handler queued beforehand answers the dialog it brings up.
 * Handlers must be queued before RunCommand, because they run inside that call. The table line
 * tool is the exception: it needs no handler and stays open after its command returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include <filesystem>

#include "controls/header/row_col_header.h"
#include "designer/common/command_line.h"
#include "designer/editor/add_del_form.h"
#include "designer/editor/cell_property_form.h"
#include "designer/editor/custom_propertys_form.h"
#include "designer/editor/sheet_view.h"
#include "designer/editor/table_line_forms.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/sheet_edit_commands.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/custom_property.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

// The handlers cast dialogs by reference with dynamic_cast, so an unexpected dialog throws
// std::bad_cast instead of being used as the wrong type.
class SheetEditCommandsTest : public ::testing::Test {
protected:
  // Settings and data paths are redirected before the frame exists, and the edit commands are
  // installed last because they take the task commands as an argument.
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    designer::common::DesignerCommandLine() = {};
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    edits = InstallSheetEditCommands(*form, *commands);
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
  }
  // Released in the opposite order of SetUp, as the edit commands were built on the task commands
  // and both on the frame.
  void TearDown() override {
    edits.reset();
    commands.reset();
    form.reset();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
  }
  // Returns the folder in the program's own path form with a closing backslash, ready for
  // OpenTaskFolder.
  std::string Build() {
    samples::builder::BuiltTask task;
    task.name = "EDITS";
    task.caption = "编辑命令";
    for (const char *name : {"XXB", "B1"}) {
      samples::builder::BuiltReport report;
      report.name = name;
      report.caption = name;
      report.rows = {{"项目"}};
      task.reports.push_back(report);
    }
    return fs::FromNative(samples::builder::BuildTask(dir.path(), task).string()) + "\\";
  }

  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<TSheetEditCommands> edits;
};

TEST_F(SheetEditCommandsTest, CustomPropertiesAreDeclaredFromTheFrame) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build()));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &declare = dynamic_cast<editor::TfrmCustomPropertys &>(dialog);
    EXPECT_TRUE(declare.SetCellText(1, 0, 0, "hy"));
    EXPECT_TRUE(declare.SetCellText(1, 0, 1, "行业"));
    declare.accept();
  });
  form->RunCommand("CustomProps");
  // Read back from the task into a fresh object, so the check covers what was stored and not what
  // the dialog held. Group 1 of the dialog arrives as Report, and column 1 as the caption.
  surface::TCustomPropery stored;
  surface::ReadTaskDeclarations(commands->Window()->Task(), stored);
  ASSERT_EQ(stored.Report.Count(), 1);
  EXPECT_EQ(stored.Report.Items(0).Caption(), "行业");
  EXPECT_TRUE(commands->Window()->Task().Modified);
}

TEST_F(SheetEditCommandsTest, CellPropertiesOfTheCurrentSheetFromTheFrame) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build()));
  editor::TRPForm *sheet = commands->Window()->CurrentSheetWindow();
  ASSERT_TRUE(sheet);
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  grid.SetCurrent(1, 1);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<editor::TCellPropertyForm &>(dialog);
    std::string value = "右对齐";
    form.Items().ValueChanged("Horizontal", value);
    // Leaves by the escape route after the change, so the right alignment must not reach the cell.
    form.EscapeClose();
  });
  form->RunCommand("SetObjPro");
  EXPECT_NE(grid.Cell(1, 1)->Layout().Horizontal(), 2);
}

TEST_F(SheetEditCommandsTest, RowsAreAddedFromTheFrameAndTheHeaderBarFollows) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build()));
  editor::TRPForm *sheet = commands->Window()->CurrentSheetWindow();
  ASSERT_TRUE(sheet);
  // Taken before the command, since the sheet and the header bar are both compared with this count
  // plus two.
  const int rows = sheet->Sheet().Grid().Rows();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<editor::TAddDelForm &>(dialog);
    form.CountEdit()->setText("2");
    form.accept();
  });
  form->RunCommand("AddRowAT");
  EXPECT_EQ(sheet->Sheet().Grid().Rows(), rows + 2);
  EXPECT_EQ(commands->Window()->RowBar()->ItemCount(), rows + 2);
  EXPECT_TRUE(sheet->Sheet().Modified());
}

TEST_F(SheetEditCommandsTest, TheTableLineToolWorksOnTheCurrentSheet) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build()));
  editor::TRPForm *sheet = commands->Window()->CurrentSheetWindow();
  ASSERT_TRUE(sheet);
  form->RunCommand("DrawCellTool");
  // Checked after the command because the tool is reached through a pointer, which the following
  // lines dereference.
  ASSERT_TRUE(edits->TableLineTool());
  EXPECT_TRUE(edits->TableLineTool()->isVisible());
  EXPECT_EQ(sheet->Surface().EditState, surface::esDrawTableLines);
  // Hiding the tool is enough to end the drawing state; the surface must not stay in line drawing
  // without it.
  edits->TableLineTool()->hide();
  EXPECT_EQ(sheet->Surface().EditState, surface::esIdle);
}

} // namespace
} // namespace designer::shell
