// The single-sheet workspace through the frame: "新建单表(&N)" and
// "读入Book中的一个Sheet" put sheets of no task into a window of their own
// beside the task window, "另存表样为(&A)" keeps one as a file that reads
// back, the frame's editing commands work on its sheets while the task's
// commands are off, and closing the window frees its sheets after asking
// about unsaved ones.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include "designer/editor/add_del_form.h"
#include "designer/editor/cell_property_form.h"
#include "designer/editor/size_dialogs.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/editing_commands.h"
#include "designer/shell/excel/excel_commands.h"
#include "designer/shell/excel/excel_reader_form.h"
#include "designer/shell/excel/worksheet_choice_form.h"
#include "designer/shell/open_dialog.h"
#include "designer/shell/sheet_edit_commands.h"
#include "designer/shell/sheet_workspace.h"
#include "designer/shell/undo_commands.h"
#include "designer/surface/sheet_surface.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

const std::string WorkspaceBooksScript = SYS_SOURCE_DIR "/tests/designer/shell/excel_workbooks.py";

QString WorkspaceText(const std::string &text) {
  return gbk::ToQString(text);
}

builder::BuiltTask WorkspaceTask() {
  builder::BuiltTask task;
  task.name = "SINGLE";
  task.caption = "单表";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {{"单位名称"}}, {}};
  builder::BuiltReport data{"B1", "资产", taskmodel::rkFixed, {{"年初数"}, {"期末数"}}, {}};
  task.reports = {units, data};
  return task;
}

class SheetWorkspaceTest : public TaskFrameFixture {
protected:
  void InstallCommands() override {
    testsupport::RunCommandOutput(testsupport::PythonPath() + " " + WorkspaceBooksScript + " '" +
                                  dir.path().string() + "'");
    excel = InstallExcelCommands(*form, *commands);
    workspaces = InstallWorkspaceCommands(*form);
    InstallUndoCommands(*form, *commands);
    editing = InstallEditingCommands(*form, *commands);
    sheetEdits = InstallSheetEditCommands(*form, *commands);
  }
  void ReleaseCommands() override {
    workspaces.reset();
    sheetEdits.reset();
    editing.reset();
    excel.reset();
  }
  model::TRpProject &Task() { return commands->Window()->Task(); }
  // The idle update has run.
  void Idle() {
    QApplication::processEvents();
    form->FileALUpdate();
  }
  // Through the command's menu item: nothing happens while it is off.
  void Trigger(const char *name) {
    Idle();
    form->Action(name)->trigger();
    QApplication::processEvents();
  }
  void ExpectStates(std::initializer_list<std::pair<const char *, bool>> states) {
    Idle();
    for (const auto &[name, on] : states)
      EXPECT_EQ(form->Action(name)->isEnabled(), on) << name;
  }
  // The own file dialog answered with a file of the test's folder.
  static testsupport::TScriptedDialogs::Answer FileAnswer(const std::string &path) {
    return [path](QDialog &dialog) {
      auto &open = static_cast<TOpenForm &>(dialog);
      open.FileNameBox()->setText(QString::fromStdString(path));
      open.OpenBtnClick();
    };
  }
  static testsupport::TScriptedDialogs::Answer Button(QMessageBox::StandardButton button) {
    return [button](QDialog &box) { static_cast<QMessageBox &>(box).button(button)->click(); };
  }

  // A new single sheet of rows × cols, through the size dialog.
  editor::TRPForm *NewSingleSheet(const char *rows, const char *cols) {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([rows, cols](QDialog &dialog) {
      auto &size = static_cast<editor::TSetNewRPForm &>(dialog);
      size.Row->setText(rows);
      size.Col->setText(cols);
      size.OkButton->click();
    });
    Trigger("NewSingleSheet");
    return workspaces->Workspace() ? workspaces->Workspace()->CurrentSheetWindow() : nullptr;
  }
  // A tool bar button clicked once the idle update has run.
  void Click(const char *name) {
    Idle();
    auto *button = qobject_cast<QToolButton *>(form->ToolWidget(name));
    ASSERT_TRUE(button && button->isEnabled()) << name;
    button->click();
    QApplication::processEvents();
  }
  static bool Bold(editor::TRPForm &sheet, int row, int col) {
    return sheet.Sheet().Grid().Cell(row, col)->Layout().Font().Style & taskmodel::fsBold;
  }

  std::unique_ptr<excel::TExcelCommands> excel;
  std::unique_ptr<TWorkspaceCommands> workspaces;
  std::unique_ptr<TEditingCommands> editing;
  std::unique_ptr<TSheetEditCommands> sheetEdits;
};

// A blank sheet of the size asked for lands in the workspace, not in the
// task; only the workspace's commands are on there; "另存表样为(&A)" writes
// it under the clerk's name, which becomes its code; back in the task
// window the task's commands return; closing asks about an unsaved sheet.
TEST_F(SheetWorkspaceTest, ANewSingleSheetIsSavedAsAFileAndReadBack) {
  ASSERT_TRUE(OpenSheet(WorkspaceTask(), "B1"));
  const int before = Task().SheetCount();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &size = static_cast<editor::TSetNewRPForm &>(dialog);
    EXPECT_FALSE(size.TotalRow->isEnabled());
    size.Row->setText("5");
    size.Col->setText("4");
    EXPECT_TRUE(testsupport::SavePicture(dialog, "TSetNewRPForm"));
    size.OkButton->click();
  });
  Trigger("NewSingleSheet");
  ASSERT_EQ(dialogs.captions.size(), 1u);
  EXPECT_EQ(dialogs.captions[0], WorkspaceText("表样行列"));
  TSheetWorkspace *workspace = workspaces->Workspace();
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(workspace->windowTitle(), WorkspaceText(WorkspaceCaption));
  editor::TRPForm *sheet = workspace->CurrentSheetWindow();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Surface().Project(), nullptr);
  EXPECT_EQ(sheet->SheetCode(), "B1");
  EXPECT_EQ(sheet->Sheet().Grid().Rows(), 5);
  EXPECT_EQ(sheet->Sheet().Grid().Cols(), 4);
  EXPECT_EQ(Task().SheetCount(), before);
  EXPECT_TRUE(workspace->IsActive());
  ExpectStates({{"SaveRPAs", true},
                {"SaveAsASheet", true},
                {"NewSingleSheet", true},
                {"ReadBookSheet", true},
                {"SaveRP", false},
                {"NewData", false},
                {"AddRpToPro", false},
                {"undo", true},
                {"RPCopy", true},
                {"FillCell", false},
                {"CopyAsNewRpf", false}});
  EXPECT_TRUE(testsupport::SavePicture(*workspace, "SheetWorkspace"));

  dialogs.Then(FileAnswer(dir.file("single")));
  Trigger("SaveRPAs");
  const std::string path = fs::FromNative(dir.file("single.RPF"));
  ASSERT_TRUE(fs::FileExists(path));
  EXPECT_EQ(sheet->SheetCode(), "SINGLE");
  EXPECT_EQ(workspace->Tabs()->tabText(0), WorkspaceText("SINGLE"));
  EXPECT_FALSE(sheet->Surface().Modified());
  const std::unique_ptr<model::TRPForm> read = surface::LoadSheetFile(nullptr, path);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Grid().Rows(), 5);
  EXPECT_EQ(read->Grid().Cols(), 4);

  // The clerk goes back to the task window: its commands are on again.
  form->activateWindow();
  commands->Window()->CurrentSheetWindow()->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(workspace->IsActive());
  ExpectStates({{"AddRpToPro", true}, {"undo", true}, {"FillCell", true}});

  // With both windows open the next sheet goes to the workspace, brought
  // forward.
  dialogs.Then([](QDialog &dialog) { static_cast<editor::TSetNewRPForm &>(dialog).accept(); });
  Trigger("NewSingleSheet");
  EXPECT_EQ(workspaces->Workspace(), workspace);
  EXPECT_TRUE(workspace->IsActive());
  ASSERT_EQ(workspace->Tabs()->count(), 2);
  EXPECT_EQ(workspace->CurrentSheetWindow()->SheetCode(), "B2");
  EXPECT_EQ(workspace->CurrentSheetWindow()->Sheet().Grid().Rows(), 5); // the size kept

  // The new sheet was never saved: Cancel stays, No frees both.
  dialogs.Then(Button(QMessageBox::Cancel));
  workspace->close();
  QApplication::processEvents();
  ASSERT_EQ(workspaces->Workspace(), workspace);
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), WorkspaceUnsavedText);
  dialogs.Then(Button(QMessageBox::No));
  workspace->close();
  QApplication::processEvents();
  EXPECT_EQ(workspaces->Workspace(), nullptr);
  EXPECT_EQ(form->SheetWorkspace(), nullptr);
  ExpectStates({{"AddRpToPro", true}, {"SaveRPAs", true}});
}

// One worksheet of a workbook becomes a sheet of the workspace while a
// task is open, never of the task; an empty worksheet is refused and the
// workspace made for it goes again; a cancelled choice changes nothing.
TEST_F(SheetWorkspaceTest, OneWorksheetGoesToTheWorkspaceNeverToTheTask) {
  ASSERT_TRUE(OpenSheet(WorkspaceTask(), "B1"));
  const int before = Task().SheetCount();
  const auto choose = [](int row) {
    return [row](QDialog &dialog) {
      auto &form = dynamic_cast<excel::TSltSheetForm &>(dialog);
      form.List()->setCurrentRow(row);
      form.OkButton()->click();
    };
  };
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(FileAnswer(dir.file("import.xls"))).Then(choose(2)).Then([](QDialog &box) {
    box.accept();
  });
  Trigger("ReadBookSheet");
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), excel::NoSheetToImportText);
  EXPECT_EQ(workspaces->Workspace(), nullptr);

  dialogs.Then(FileAnswer(dir.file("import.xls"))).Then([](QDialog &dialog) {
    auto &form = dynamic_cast<excel::TSltSheetForm &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), excel::WorksheetChoiceCaption);
    ASSERT_EQ(form.List()->count(), 3);
    EXPECT_EQ(gbk::FromQString(form.List()->item(1)->text()), "乙表");
    EXPECT_FALSE(form.OkButton()->isEnabled());
    form.List()->setCurrentRow(1);
    EXPECT_TRUE(form.OkButton()->isEnabled());
    EXPECT_TRUE(testsupport::SavePicture(dialog, "TSltSheetForm"));
    emit form.List()->itemDoubleClicked(form.List()->item(1));
  });
  Trigger("ReadBookSheet");
  TSheetWorkspace *workspace = workspaces->Workspace();
  ASSERT_NE(workspace, nullptr);
  editor::TRPForm *sheet = workspace->CurrentSheetWindow();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->SheetCode(), "乙表");
  EXPECT_EQ(sheet->Surface().Project(), nullptr);
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  ASSERT_EQ(grid.Rows(), 3);
  ASSERT_EQ(grid.Cols(), 2);
  EXPECT_EQ(grid.Cell(1, 2)->Text(), "金额");
  EXPECT_EQ(Task().SheetCount(), before);
  EXPECT_EQ(Task().SheetByName("乙表"), nullptr);
  EXPECT_EQ(workspace->Tabs()->tabText(0), WorkspaceText("乙表"));

  dialogs.Then(FileAnswer(dir.file("layout.xlsx"))).Then([](QDialog &dialog) { dialog.reject(); });
  Trigger("ReadBookSheet");
  EXPECT_EQ(workspace->Tabs()->count(), 1);

  // Written as a workbook of its own from the workspace.
  dialogs.Then(FileAnswer(dir.file("yi"))).Then(Button(QMessageBox::No));
  Trigger("SaveAsASheet");
  EXPECT_TRUE(fs::FileExists(fs::FromNative(dir.file("yi.xlsx"))));
}

// The frame's editing commands on a workspace sheet as on a task sheet:
// centring from the tool bar, a row through "增加行", the cell property
// dialog; a definition command says it needs a task. Undo takes the
// workspace's own steps and leaves the task's to the task window; closing
// the workspace drops the steps kept of its sheets.
TEST_F(SheetWorkspaceTest, TheFramesEditingCommandsWorkOnAWorkspaceSheet) {
  editor::TRPForm *taskSheet = OpenSheet(WorkspaceTask(), "B1");
  ASSERT_NE(taskSheet, nullptr);
  taskmodel::GetUndoFactory().Clear();
  taskSheet->Sheet().Grid().SetSelection(1, 1, 1, 1);
  Click("BoldButton");
  ASSERT_TRUE(Bold(*taskSheet, 1, 1));

  editor::TRPForm *sheet = NewSingleSheet("3", "3");
  ASSERT_NE(sheet, nullptr);
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  ExpectStates({{"SetObjPro", true},
                {"AddRowAT", true},
                {"ReportCk", true},
                {"undo", true},
                {"SaveRP", false},
                {"NewData", false},
                {"RemRpFromPro", false}});
  const int alignment = grid.Cell(1, 2)->Layout().Horizontal();
  grid.SetSelection(1, 1, 1, 2);
  Click("CenterButton");
  EXPECT_EQ(grid.Cell(1, 2)->Layout().Horizontal(), 1);
  grid.CollapseSelection();
  const int taskRows = taskSheet->Sheet().Grid().Rows();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(
      [](QDialog &dialog) { dynamic_cast<editor::TAddDelForm &>(dialog).OkButton()->click(); });
  Trigger("AddRowAT");
  EXPECT_EQ(grid.Rows(), 4);
  EXPECT_EQ(taskSheet->Sheet().Grid().Rows(), taskRows);

  dialogs.Then([](QDialog &dialog) {
    EXPECT_NE(dynamic_cast<editor::TCellPropertyForm *>(&dialog), nullptr);
    EXPECT_TRUE(testsupport::SavePicture(dialog, "SetObjPro_workspace"));
    dialog.reject();
  });
  Trigger("SetObjPro");
  dialogs.Then([](QDialog &box) { box.accept(); });
  Trigger("ReportCk");
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]),
            std::string(WorkspaceNoTaskHead) + "报表审核定义" + WorkspaceNoTaskTail);

  // Undo: the row, the bold type, then the task's step is refused here.
  Trigger("undo");
  EXPECT_EQ(grid.Rows(), 3);
  Trigger("undo");
  EXPECT_EQ(grid.Cell(1, 2)->Layout().Horizontal(), alignment);
  dialogs.Then([](QDialog &box) { box.accept(); });
  Trigger("undo");
  ASSERT_EQ(dialogs.texts.size(), 4u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), StepOutsideWorkspaceText);
  EXPECT_TRUE(Bold(*taskSheet, 1, 1));
  Trigger("Redo");
  EXPECT_EQ(grid.Cell(1, 2)->Layout().Horizontal(), 1);

  // Closed unsaved: its steps go with its sheets, the task's stays.
  dialogs.Then(Button(QMessageBox::No));
  workspaces->Workspace()->close();
  QApplication::processEvents();
  ASSERT_EQ(workspaces->Workspace(), nullptr);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  EXPECT_EQ(taskmodel::GetUndoFactory().RedoCount(), 0);
  form->activateWindow();
  taskSheet->setFocus();
  Trigger("undo");
  EXPECT_FALSE(Bold(*taskSheet, 1, 1));
}

} // namespace
} // namespace designer::shell
