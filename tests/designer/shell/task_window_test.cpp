/*
 * Runs the designer's frame as a clerk would: a test writes a task folder into a temporary
 * directory, opens it through the task commands, runs frame commands by name and then checks the
 * model, the windows and the files on disk. TaskWindowTest holds the frame and the command
 * objects, which SetUp builds anew and TearDown frees in reverse. Commands that open modal dialogs
 * wait for an answer, so a test queues its answers in a TScriptedDialogs before it runs the
 * command, in the order in which the dialogs will appear. Hooks, settings and the command line are
 * shared by the whole process, so what one test sets there must be undone before the next.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "analysis/filters/filter_option.h"
#include "calc/forms/exp_edit.h"
#include "common/system/registry_values.h"
#include "controls/header/row_col_header.h"
#include "designer/common/command_line.h"
#include "designer/editor/cell_view_edit.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/forms/child_code_form.h"
#include "designer/formula/forms/def_exp_form.h"
#include "designer/formula/forms/deffiltercondition.h"
#include "designer/formula/forms/formula_text_editor.h"
#include "designer/formula/forms/fxq_def_form.h"
#include "designer/formula/forms/locate_fxq_form.h"
#include "designer/formula/formula_definition.h"
#include "designer/formula/formula_service.h"
#include "designer/formula/formula_text_edit.h"
#include "designer/model/forms/design_runs.h"
#include "designer/model/forms/new_task_forms.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/string_filter.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/formula_commands.h"
#include "designer/shell/main_form.h"
#include "designer/shell/open_dialog.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/shell/undo_commands.h"
#include "designer/shell/view_commands.h"
#include "designer/surface/cell_edit_rules.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "platform/xls/xlsx_book.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// A report of the builder: a caption row and two rows of cells.
builder::BuiltReport Report(const char *name, std::uint8_t kind) {
  builder::BuiltReport report;
  report.name = name;
  // The caption is built from the code, so the tree test can work out a node's text without a
  // table: B1 is shown as "B1(表B1)".
  report.caption = std::string("表") + name;
  report.kind = kind;
  // The shape is relied on below. With the caption in row 1, the row labels stand in A2 and A3 and
  // the value cells in B2 and B3, which the formula test addresses directly.
  report.rows = {{"项目一"}, {"项目二"}};
  return report;
}

// Every sheet kind the builder writes, the unit list first.
builder::BuiltTask KindsTask(const std::string &name = "KINDS") {
  builder::BuiltTask task;
  task.name = name;
  task.caption = "各类报表";
  // The order of this list is part of what the tests expect: SheetWindows()[1] is taken as B1,
  // reports[3] and SheetCode(3) as B3. The codes B1 to B7 are all taken, so a sheet that is added
  // or copied gets B8. A new entry here moves those numbers.
  task.reports = {Report("XXB", taskmodel::rkFixed),    Report("B1", taskmodel::rkFixed),
                  Report("B2", taskmodel::rkPlanar),    Report("B3", taskmodel::rkFormatCalc),
                  Report("B4", taskmodel::rkList),      Report("B5", taskmodel::rkHoriList),
                  Report("B6", taskmodel::rkFloatCalc), Report("B7", taskmodel::rkView)};
  return task;
}

// Clicks the message box's button of that text.
testsupport::TScriptedDialogs::Answer Press(QMessageBox::StandardButton button) {
  // The lambda keeps the button by value, since it runs later, when the box is open. If the box
  // has no such button, ASSERT_TRUE leaves the lambda before the null pointer is used and prints
  // the box's text, which tells which message came instead.
  return [button](QDialog &dialog) {
    // The cast is not checked, so Press may be queued only where the next dialog is a message box.
    auto &box = static_cast<QMessageBox &>(dialog);
    ASSERT_TRUE(box.button(button)) << box.text().toStdString();
    box.button(button)->click();
  };
}

// One frame with its commands for one test. No task is open after SetUp: a test calls
// OpenTaskFolder first, and Window() may be used only once that has succeeded.
class TaskWindowTest : public ::testing::Test {
protected:
  // The order matters: the application exists before any widget, the folders are redirected before
  // the frame is built, and the formula, view and undo commands come after the task commands they
  // take as an argument.
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    // Settings and data go into the temporary directory, so a test does not touch the settings of
    // the person running it. It also makes the recent list start empty, which the rename test
    // needs when it compares the whole list.
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    // The command line is one object for the process. Resetting it here keeps an EditTaskMode left
    // by a test that stopped early from reaching the next one.
    designer::common::DesignerCommandLine() = {};
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    formulas = InstallFormulaCommands(*form, *commands);
    InstallViewCommands(*form, *commands);
    InstallUndoCommands(*form, *commands);
    // The hook reads checksPass at the moment a save asks, not when it is installed, so a test can
    // change the outcome halfway. It captures this fixture, which is why TearDown has to take it
    // away again.
    SetTaskCheck([this](model::TRpProject &) { return checksPass; });
    // One sheet's save checks its formulas through the program's compiler.
    designer::formula::InstallFormulaService();
    // The size is fixed and the pending events are handled before a test starts, so that geometry,
    // visibility and the saved pictures refer to a frame that is already laid out.
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
  }
  // Undoes SetUp from the inside out: the formula commands were built on the task commands and
  // these on the frame, so the frame goes last of the three. The hooks are cleared as well,
  // because they outlast the fixture.
  void TearDown() override {
    // The work folder test installs a wizard that captures the fixture and uses its frame, so the
    // hook must be gone before the frame is.
    SetNewTaskWizard(nullptr);
    formulas.reset();
    commands.reset();
    form.reset();
    SetTaskCheck(nullptr);
    model::SetFormulaServiceFactory({});
    model::SetShellSeams({});
    win::SetSettingsFolder("");
  }
  // Returns the folder in the program's own spelling with a closing backslash, the form that
  // OpenTaskFolder is given and TaskFolder() is compared with. The second argument names another
  // parent directory, so two tasks of the same name can exist in one test.
  std::string Build(const builder::BuiltTask &task, const char *where = "tasks") {
    const std::filesystem::path folder = builder::BuildTask(dir.path() / where, task);
    return fs::FromNative(folder.string()) + "\\";
  }
  // Dereferences without a check, so it is valid only while a task is open. Where the window may
  // be gone, the tests ask commands->Window() instead.
  TChildForm &Window() { return *commands->Window(); }
  QStringList TabTexts() {
    // Read from the tab bar itself, in the order shown, so a comparison covers both the sheets
    // present and their places.
    QStringList texts;
    for (int i = 0; i < Window().Tabs()->count(); ++i)
      texts << Window().Tabs()->tabText(i);
    return texts;
  }
  // A program in the runtime's place that writes its arguments, one a
  // line, into the file returned.
  std::filesystem::path UseRecorder() {
    const std::filesystem::path recorder = dir.path() / "recorder.sh";
    const std::filesystem::path record = dir.path() / "record.txt";
    // The script writes to a ".part" file and renames it at the end. A test that waits for the
    // record to appear therefore finds it complete, not half written.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string()
                            << ".part'\nmv '" << record.string() << ".part' '" << record.string()
                            << "'\n";
    // A file made by ofstream is not executable, and the script has to be started as a program.
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    commands->RuntimeProgram = fs::FromNative(recorder.string());
    return record;
  }
  // Compares the pixels with the one at the top left and stops at the first that differs. An empty
  // image gives false, so a sheet that painted nothing fails the check as a blank one does.
  static bool NotOneColour(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != image.pixel(0, 0))
          return true;
    return false;
  }

  // Declared first and so destroyed last: the frame and the commands work on files inside this
  // directory.
  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<TFormulaCommands> formulas;
  // The answer given by the task check that SetUp installs; set it to false to make a save meet
  // failing checks.
  bool checksPass = true;
};

TEST_F(TaskWindowTest, ATaskOfEveryKindOpensWithTreeTabsAndPictures) {
  // The unit list longer than the sheets after it.
  builder::BuiltTask task = KindsTask();
  // With these two the unit list has a caption and four rows, against a caption and two rows in
  // the other sheets. Without the difference, header bars that kept the row count of the sheet
  // shown before would pass unnoticed.
  task.reports.front().rows.push_back({"项目三"});
  task.reports.front().rows.push_back({"项目四"});
  const std::string folder = Build(task);
  ASSERT_TRUE(commands->OpenTaskFolder(folder));
  TChildForm &window = Window();
  EXPECT_EQ(form->OpenTask(), &window);
  EXPECT_EQ(TabTexts(), QStringList({"XXB", "B1", "B2", "B3", "B4", "B5", "B6", "B7"}));
  EXPECT_EQ(window.CurrentSheetWindow()->SheetCode(), "XXB");
  // Each sheet hangs under the folder of its kind.
  for (editor::TRPForm *sheet : window.SheetWindows()) {
    // A sheet of kind 3 stands at the top of the tree without a parent. For the others the parent
    // node carries the kind in its data under UserRole + 1, which the later tests also read to see
    // where a sheet has moved.
    QTreeWidgetItem *node = window.FindSheetNode(sheet);
    ASSERT_TRUE(node) << sheet->SheetCode();
    const int kind = sheet->SheetKind();
    if (kind == 3)
      EXPECT_EQ(node->parent(), nullptr);
    else
      EXPECT_EQ(node->parent()->data(0, Qt::UserRole + 1).toInt(), kind) << sheet->SheetCode();
    EXPECT_EQ(node->text(0), gbk::ToQString(sheet->SheetCode() + "(表" + sheet->SheetCode() + ")"));
  }
  // The header bars are 20 pixels thick and the surface lies beside them.
  EXPECT_EQ(window.ColumnBar()->height(), 20);
  EXPECT_EQ(window.RowBar()->width(), 20);
  EXPECT_EQ(window.DrawPanel()->pos(), QPoint(20, 20));
  EXPECT_TRUE(testsupport::SavePicture(*form, "TChildForm"));
  // Every sheet's window fills the drawing panel, whichever is shown, and
  // the bars count the rows and columns of the sheet shown.
  const auto barsFit = [&window](const editor::TRPForm *sheet) {
    // The bars count their items from 0 and the grid its columns from 1, so item 0 of the column
    // bar is compared with the width of column 1.
    const model::TRPdatagrid &grid = sheet->Sheet().Grid();
    EXPECT_EQ(window.ColumnBar()->ItemCount(), grid.Cols()) << sheet->SheetCode();
    EXPECT_EQ(window.RowBar()->ItemCount(), grid.Rows()) << sheet->SheetCode();
    EXPECT_EQ(window.ColumnBar()->GetItemSize(0), grid.ColWidth(1)) << sheet->SheetCode();
  };
  barsFit(window.CurrentSheetWindow());
  // A guard for the loop below: the last sheet must differ in rows from the one shown now, or
  // switching between them would prove nothing about the row bar.
  EXPECT_NE(window.SheetWindows().back()->Sheet().Grid().Rows(),
            window.CurrentSheetWindow()->Sheet().Grid().Rows());
  // Checked before the sheets are shown in turn, so it also covers windows that have not yet been
  // brought to the front.
  for (const editor::TRPForm *sheet : window.SheetWindows())
    EXPECT_EQ(sheet->geometry(), window.DrawPanel()->rect()) << sheet->SheetCode();
  for (editor::TRPForm *sheet : window.SheetWindows()) {
    window.ShowSheet(sheet);
    EXPECT_EQ(window.CurrentSheetWindow(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    barsFit(sheet);
    const std::string name = "TRPForm_kind" + std::to_string(sheet->SheetKind());
    EXPECT_TRUE(testsupport::SavePicture(*sheet, name));
    // SavePicture tells that a picture was written, not that anything was drawn, so the sheet is
    // grabbed again and has to hold more than one colour.
    EXPECT_TRUE(NotOneColour(sheet->grab().toImage())) << name;
  }
}

TEST_F(TaskWindowTest, HeaderBarsCornerButtonAndTitleSwitches) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  TChildForm &window = Window();
  window.ShowSheet(window.WindowOf(*window.Task().SheetByName("B1")));
  const model::TRPdatagrid &grid = window.CurrentSheetWindow()->Sheet().Grid();
  // The first argument chooses columns (true) or rows (false), and the indexes start at 0. TSel
  // holds top, bottom, left and right, starting at 1. Column item 0 thus selects {1, Rows(), 1,
  // 1}, and row item 1 in the next call selects {2, 2, 1, Cols()}.
  window.HeaderSelect(true, 0, 0);
  EXPECT_EQ(grid.Sel(), (model::TSel{1, grid.Rows(), 1, 1}));
  EXPECT_TRUE(window.CurrentSheet()->MultiSelected);
  window.HeaderSelect(false, 1, 1);
  EXPECT_EQ(grid.Sel(), (model::TSel{2, 2, 1, grid.Cols()}));
  window.BtnClick();
  EXPECT_EQ(grid.Sel(), (model::TSel{1, grid.Rows(), 1, grid.Cols()}));
  // A border dragged on the column bar gives the grid its width.
  window.CurrentSheetWindow()->Surface().SetModified(false);
  // Setting the item's size alone stands for the drag of the border; HeaderResize(true) then
  // carries the bar's widths into the grid.
  window.ColumnBar()->SetItemSize(0, 131);
  window.HeaderResize(true);
  EXPECT_EQ(grid.ColWidth(1), 131);
  EXPECT_TRUE(window.CurrentSheetWindow()->Surface().Modified());

  // With the column bar hidden the drawing panel stays at (20, 20). When the row titles go too, it
  // moves to (0, 0) and the corner button disappears.
  form->Action("ColTitleAT")->trigger();
  EXPECT_FALSE(window.ColumnBar()->isVisible());
  EXPECT_EQ(window.DrawPanel()->pos(), QPoint(20, 20));
  form->Action("RowTitleAT")->trigger();
  EXPECT_EQ(window.DrawPanel()->pos(), QPoint(0, 0));
  EXPECT_FALSE(window.CornerButton()->isVisible());
}

TEST_F(TaskWindowTest, ClosingAsksAndAnUnwrittenSheetKeepsTheWindowOpen) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  // A sheet whose code is no file name cannot be written.
  auto odd = task.NewSheet("..\\X", model::skBasic, 2, 2);
  // The reference is taken before the sheet is moved into the task, since odd may not be used
  // after that. The window has to be told separately: AddSheet changes the task, and
  // AddSheetWindow makes the window that shows the sheet.
  model::TRPForm &listed = *odd;
  task.AddSheet(std::move(odd));
  Window().AddSheetWindow(listed, "", false);
  {
    testsupport::TScriptedDialogs dialogs;
    // Yes asks for the save, and the two OKs answer the messages that follow when a sheet fails.
    // The last message must name the sheet, so the clerk knows which one kept the window open.
    dialogs.Then(Press(QMessageBox::Yes)).Then(Press(QMessageBox::Ok)).Then(Press(QMessageBox::Ok));
    // close() returns false when the close was refused. The checks after the block confirm that
    // both the task window and the frame are still there.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(TaskWindowSaveQuestion));
    EXPECT_TRUE(dialogs.texts.back().contains(QStringLiteral("..\\X")))
        << dialogs.texts.back().toStdString();
  }
  EXPECT_TRUE(commands->Window());
  EXPECT_TRUE(form->isVisible());
  // Cancel stays; No closes without writing.
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Cancel));
    EXPECT_FALSE(commands->CloseTaskWindow(false));
  }
  const std::string taskFile = fs::ReadFile(task.TaskFilePath()).value_or("");
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::No));
    EXPECT_TRUE(commands->CloseTaskWindow(false));
  }
  EXPECT_FALSE(commands->Window());
  EXPECT_EQ(form->OpenTask(), nullptr);
}

TEST_F(TaskWindowTest, ANeverSavedTaskAsksAndOnlyAWizardFolderIsDeleted) {
  // The two passes differ only in FolderMadeByWizard, so what happens to the folder at the end can
  // come from that flag alone.
  for (const bool wizardFolder : {false, true}) {
    const std::string folder = Build(KindsTask(wizardFolder ? "MADE" : "KEPT"));
    ASSERT_TRUE(commands->OpenTaskFolder(folder));
    Window().FolderMadeByWizard = wizardFolder;
    // Without its task file, the task counts as one that was never saved, which brings the second
    // question below.
    std::filesystem::remove(fs::ToNative(Window().Task().TaskFilePath()));
    // A changed sheet makes closing ask whether to save, the first of the two questions.
    Window().SheetWindows()[1]->Surface().SetModified(true);
    {
      // Without the wizard "新建" changes nothing.
      testsupport::TScriptedDialogs dialogs;
      dialogs.Then(Press(QMessageBox::Ok));
      form->RunCommand("NewRPPro");
      EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(NewTaskWizardMissingText));
    }
    ASSERT_TRUE(commands->Window());
    testsupport::TScriptedDialogs dialogs;
    // Not saving leads to NewTaskUnsavedQuestion, and No there keeps the window open. The texts
    // are collected in order, so the save question is at index 0 and this one at index 1.
    dialogs.Then(Press(QMessageBox::No)).Then(Press(QMessageBox::No));
    EXPECT_FALSE(commands->CloseTaskWindow(false));
    EXPECT_EQ(dialogs.texts.at(1), gbk::ToQString(NewTaskUnsavedQuestion));
    // The same two questions again, now with Yes to the second, which closes the window. More
    // answers may be queued after the earlier ones have been used up.
    dialogs.Then(Press(QMessageBox::No)).Then(Press(QMessageBox::Yes));
    EXPECT_TRUE(commands->CloseTaskWindow(false));
    // The folder KEPT must still exist and MADE must be gone: !wizardFolder is true in the first
    // pass and false in the second.
    EXPECT_EQ(std::filesystem::exists(fs::ToNative(folder)), !wizardFolder);
  }
}

TEST_F(TaskWindowTest, SavingAllWithFailingChecksAndNoWritesNothingAndKeepsTheTask) {
  const std::string folder = Build(KindsTask());
  ASSERT_TRUE(commands->OpenTaskFolder(folder));
  Window().SheetWindows()[1]->Surface().SetModified(true);
  const std::string before = fs::ReadFile(Window().Task().TaskFilePath()).value_or("");
  checksPass = false;
  {
    testsupport::TScriptedDialogs dialogs;
    // With failing checks the program asks whether to save all the same. No makes SaveWholeTask
    // return false, and the task file must be byte for byte what it was.
    dialogs.Then(Press(QMessageBox::No));
    EXPECT_FALSE(SaveWholeTask(Window()));
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(ForceSaveTaskText));
  }
  EXPECT_EQ(fs::ReadFile(Window().Task().TaskFilePath()).value_or(""), before);
  // Opening another task then, answering Cancel, keeps this one.
  const std::string other = Build(KindsTask("OTHER"), "others");
  {
    testsupport::TScriptedDialogs dialogs;
    // The refused save left the sheet marked as changed, so opening another task asks about this
    // one first. Cancel makes OpenTaskFolder return false.
    dialogs.Then(Press(QMessageBox::Cancel));
    EXPECT_FALSE(commands->OpenTaskFolder(other));
  }
  EXPECT_EQ(Window().TaskFolder(), folder);
  // Yes with passing checks saves and opens the other.
  checksPass = true;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Yes));
    EXPECT_TRUE(commands->OpenTaskFolder(other));
  }
  EXPECT_EQ(Window().TaskFolder(), other);
  // After the switch the recent list is headed by the task that was left, not by the one now open.
  EXPECT_EQ(RecentTasks().front(), folder);
}

TEST_F(TaskWindowTest, TheOpenCommandTakesTheTaskTheDialogChose) {
  const std::string folder = Build(KindsTask());
  testsupport::TScriptedDialogs dialogs;
  // Fills in the file name and calls the slot of the open button, so the folder takes the same way
  // as one typed by a clerk.
  dialogs.Then([&](QDialog &dialog) {
    auto &open = static_cast<TOpenForm &>(dialog);
    EXPECT_EQ(open.DialogSetup().KindCode, 0);
    open.FileNameBox()->setText(gbk::ToQString(folder));
    open.OpenBtnClick();
  });
  form->Action("OpenRPPro")->trigger();
  ASSERT_TRUE(commands->Window());
  EXPECT_EQ(Window().TaskFolder(), folder);
  // Removing sheets keeps at least one and closes the chosen ones, after a
  // question; the information sheet is not offered. An undo step kept of a
  // removed sheet goes with it: undo then reaches the step before.
  const int sheets = Window().Task().SheetCount();
  // Leaves one undo step that holds the state of the first cell of the given sheet. Two calls, for
  // B1 and then B2, give the two steps whose fate is followed below.
  const auto recordCellOf = [this](const char *code) {
    taskmodel::TReport &report = Window().Task().SheetByName(code)->Report();
    taskmodel::BeginUndoOperation("录入数据");
    taskmodel::RecordUndoState(*report.CellAt(0, 0)->MainCell());
    taskmodel::EndUndoOperation(true);
  };
  recordCellOf("B1");
  recordCellOf("B2");
  const int steps = taskmodel::GetUndoFactory().UndoCount();
  // Ticks B2 in the list and accepts; the Yes queued after it answers the question that follows.
  // The information sheet XXB must not be in the list at all.
  dialogs.Then([](QDialog &dialog) {
    EXPECT_TRUE(testsupport::SavePicture(dialog, "RemoveSheetsDialog"));
    auto *list = dialog.findChild<QListWidget *>("SheetList");
    EXPECT_TRUE(list->findItems(QStringLiteral("XXB"), Qt::MatchStartsWith).isEmpty());
    list->findItems(QStringLiteral("B2"), Qt::MatchStartsWith).front()->setCheckState(Qt::Checked);
    dialog.accept();
  });
  dialogs.Then(Press(QMessageBox::Yes));
  form->RunCommand("RemRpFromPro");
  EXPECT_EQ(Window().Task().SheetCount(), sheets - 1);
  EXPECT_FALSE(Window().Task().HasSheet("B2"));
  EXPECT_EQ(TabTexts().size(), sheets - 1);
  // Removing B2 takes its step out of the undo list, so the count falls from steps to steps - 1.
  // The undo that follows uses B1's step and brings it to steps - 2.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), steps - 1);
  form->RunCommand("undo"); // B1's step; B2's would write into a freed sheet
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), steps - 2);
  // The current basic sheet becomes the information sheet.
  Window().ShowSheet(Window().WindowOf(*Window().Task().SheetByName("B1")));
  form->RunCommand("SetAsXXb");
  EXPECT_EQ(Window().Task().InfoSheetCode(), "B1");
  // The new information sheet also moves to the front of the tabs, where XXB stood, and its tree
  // node hangs under the folder of its new kind.
  EXPECT_EQ(TabTexts().front(), QStringLiteral("B1"));
  EXPECT_EQ(Window()
                .FindSheetNode(Window().CurrentSheetWindow())
                ->parent()
                ->data(0, Qt::UserRole + 1)
                .toInt(),
            model::skInfoTable);
}

// A task that asks for a login opens for its own user, in any case, and
// its password; a wrong password leaves it closed with the reason.
TEST_F(TaskWindowTest, ATaskThatAsksForALoginOpensForItsOwnUser) {
  std::string folder = Build(KindsTask());
  if (folder.back() != '\\')
    folder += '\\';
  {
    // A second project object edits the closed task on disk, so the login is met by OpenTaskFolder
    // as it would be in a task saved earlier. It lives in its own block and is gone before the
    // task is opened.
    model::TRpProject task;
    task.ReadTaskFile(folder + taskmodel::TaskFileName);
    // WriteTaskFile takes no path, so the folder is set before it is called.
    task.TaskFolder = folder;
    task.Options().SetLoginUser("admin");
    task.Options().SetLoginPassword("secret");
    task.Options().SetPasswordNeeded(true);
    task.WriteTaskFile();
  }
  // Makes an answer for the login dialog. The fields are found by their object names, idEdit and
  // passwordEdit; if a name changes, findChild returns null and the test breaks here. The
  // arguments are string literals, so keeping their pointers in the lambda is enough.
  const auto login = [](const char *user, const char *password) {
    return [user, password](QDialog &dialog) {
      dialog.findChild<QLineEdit *>(QStringLiteral("idEdit"))->setText(QString::fromLatin1(user));
      dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit"))
          ->setText(QString::fromLatin1(password));
      EXPECT_TRUE(testsupport::SavePicture(dialog, "designer_task_login"));
      dialog.accept();
    };
  };
  {
    testsupport::TScriptedDialogs dialogs;
    // The login is followed by a message box, whose text is the last one recorded and gives the
    // reason.
    dialogs.Then(login("admin", "wrong")).Then(Press(QMessageBox::Ok));
    EXPECT_FALSE(commands->OpenTaskFolder(folder));
    EXPECT_EQ(dialogs.texts.back(), gbk::ToQString(model::TaskLoginFailedText));
  }
  EXPECT_EQ(commands->Window(), nullptr);
  testsupport::TScriptedDialogs dialogs;
  // The stored user is "admin"; the capitals show that case does not matter for the name. The
  // password is given exactly as stored.
  dialogs.Then(login("ADMIN", "secret"));
  ASSERT_TRUE(commands->OpenTaskFolder(folder));
  EXPECT_NE(commands->Window(), nullptr);
  // The frame's title names the open task as its window's caption does.
  EXPECT_TRUE(form->windowTitle().endsWith(gbk::ToQString(Window().WindowCaption() + "]")));
  // The caption drops the closing backslash and adds the period and the data state. Period 1 gives
  // 月报 and 0 gives 年报, while false as the last argument gives 已产生数据 and true gives 未产生数据.
  EXPECT_EQ(TaskWindowCaption("C:\\t\\DEMO.QRP\\", "DEMO", 1, false),
            "C:\\t\\DEMO.QRP   >>>月报 (已产生数据)");
  EXPECT_EQ(TaskWindowCaption("C:\\t\\A.QRP\\", "A", 0, true),
            "C:\\t\\A.QRP   >>>年报 (未产生数据)");
}

// Only a basic sheet becomes the information sheet; another kind is told
// why and nothing changes.
TEST_F(TaskWindowTest, OnlyABasicSheetBecomesTheInformationSheet) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  Window().ShowSheet(Window().WindowOf(*task.SheetByName("B6")));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  form->RunCommand("SetAsXXb");
  // Exactly one dialog may appear. A second one would mean the command had gone on after its
  // refusal.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(OnlyBasicInfoSheetText));
  EXPECT_EQ(task.InfoSheetCode(), "XXB");
}

// "另存表样为HTML": the page is written where the clerk typed, and "是"
// opens it.
TEST_F(TaskWindowTest, TheCurrentSheetIsSavedAsAWebPage) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  Window().ShowSheet(Window().WindowOf(*task.SheetByName("B1")));
  std::vector<std::string> opened;
  // Takes the place of the desktop's opener and records the path, so no browser starts during the
  // test. It captures a local vector by reference and is therefore cleared right after the
  // command.
  SetDesktopOpener([&opened](const std::string &path) {
    opened.push_back(path);
    return true;
  });
  // The extension is in capitals, and the file is looked for under exactly this name, so the name
  // must be kept as typed.
  const std::filesystem::path target = dir.path() / "page.HTML";
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&target](QDialog &dialog) {
    auto &save = static_cast<TOpenForm &>(dialog);
    save.FileNameBox()->setText(QString::fromStdString(target.string()));
    save.OpenBtnClick();
  });
  dialogs.Then(Press(QMessageBox::Yes));
  form->RunCommand("SaveAsHtml");
  SetDesktopOpener(nullptr);
  ASSERT_TRUE(std::filesystem::exists(target));
  const std::string page = testsupport::ReadFileBytes(target);
  EXPECT_NE(page.find("<table"), std::string::npos);
  // Two dialogs are expected: the file dialog, and the message at index 1 that reports the saved
  // page and asks whether to open it.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_TRUE(dialogs.texts.at(1).startsWith(gbk::ToQString("已成功保存到了")));
  ASSERT_EQ(opened.size(), 1u);
  // The opener gets the path in the program's spelling, so it is turned back into a native path
  // before the comparison.
  EXPECT_EQ(std::filesystem::path(fs::ToNative(opened[0])), target);
}

// B6 (a floating analysis report) was fixed as B3: its definition is kept.
void KeepFloatingDefinitionOfB3(const model::TRpProject &task) {
  // Puts the file of B6 where the task looks for the floating definition of B3, with the same
  // effect as if B3 had once been a floating sheet. The folders are made first, because copy_file
  // does not create them.
  const std::filesystem::path floating =
      fs::ToNative(taskmodel::FloatDefinitionPath(task.TaskFolder, "B3"));
  std::filesystem::create_directories(floating.parent_path());
  std::filesystem::copy_file(fs::ToNative(task.SheetFileName("B6")), floating);
}

TEST_F(TaskWindowTest, AFixedAnalysisSheetIsRestoredFromItsFloatingDefinition) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  KeepFloatingDefinitionOfB3(task);
  Window().ShowSheet(Window().WindowOf(*task.SheetByName("B1")));
  // B1 has no kept definition and must offer no restore. This shows that the positive answer for
  // B3 comes from the copied file.
  EXPECT_FALSE(Window().HasRestorableCopy(Window().CurrentSheetWindow()));
  Window().ShowSheet(Window().WindowOf(*task.SheetByName("B3")));
  ASSERT_TRUE(Window().HasRestorableCopy(Window().CurrentSheetWindow()));
  form->RunCommand("restoreRpf");
  // The window is asked for again after the command, so the checks apply to what is current now.
  editor::TRPForm *restored = Window().CurrentSheetWindow();
  EXPECT_EQ(restored->SheetCode(), "B3");
  EXPECT_EQ(restored->SheetKind(), model::skFloatStat);
  // The restored sheet keeps its place, index 3 after XXB, B1 and B2, both in the task and in the
  // tabs.
  EXPECT_EQ(task.SheetCode(3), "B3");
  EXPECT_EQ(TabTexts().at(3), QStringLiteral("B3"));
  EXPECT_EQ(Window().FindSheetNode(restored)->parent()->data(0, Qt::UserRole + 1).toInt(),
            model::skFloatStat);
  int kind = -1;
  ASSERT_TRUE(taskmodel::PeekReportFileKind(task.SheetFileName("B3"), kind));
  EXPECT_TRUE(task.IsModified());
}

// Restoring keeps the clerk's analysis range, and "撤消" brings the fixed
// sheet back under its own kind, in the same window.
TEST_F(TaskWindowTest, ARestoredSheetKeepsItsRangeAndIsUndone) {
  // The analysis objects get their ranges as in the program.
  taskmodel::RegisterAnalysisFilterFactory([](taskmodel::TanalyseObj &object) {
    // Nothing in SetUp registers this factory. Without it the ASSERT on the sheet's range below
    // would not hold.
    return std::make_unique<analysis::TFilterOption>(&object);
  });
  // Unregisters the factory when the test is left, also when a failed ASSERT returns early, so
  // that later tests run without it.
  struct TForget {
    ~TForget() { taskmodel::RegisterAnalysisFilterFactory(nullptr); }
  } forget;
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  KeepFloatingDefinitionOfB3(task);
  editor::TRPForm *window = Window().WindowOf(*task.SheetByName("B3"));
  Window().ShowSheet(window);
  const auto range = [](editor::TRPForm &sheet) {
    // Gives null when the sheet has no analysis object or its option is of another type, and the
    // tests assert on that before they use it.
    taskmodel::TanalyseObj *object = sheet.Sheet().Report().AnalyseObj.get();
    return object ? dynamic_cast<analysis::TFilterOption *>(object->FilterOption()) : nullptr;
  };
  ASSERT_NE(range(*window), nullptr);
  range(*window)->BBQOption.SelectOption = analysis::bsAllBBQ;
  // The sheet as it would be written to a file, taken after the range was changed. Undo has to
  // bring back exactly these bytes, range included.
  const std::string before = task.SheetByName("B3")->FileBytes();

  form->RunCommand("restoreRpf");
  // The pointer is compared, not just the code, since the undo and redo checks below go on using
  // this window.
  ASSERT_EQ(Window().CurrentSheetWindow(), window) << "restored in its own window";
  EXPECT_EQ(window->SheetKind(), model::skFloatStat);
  // The range is looked up again through the sheet, so the check applies to the analysis object
  // the restored sheet has now.
  ASSERT_NE(range(*window), nullptr);
  EXPECT_EQ(range(*window)->BBQOption.SelectOption, analysis::bsAllBBQ);
  const auto folderKind = [this](editor::TRPForm *sheet) {
    return Window().FindSheetNode(sheet)->parent()->data(0, Qt::UserRole + 1).toInt();
  };
  EXPECT_EQ(folderKind(window), model::skFloatStat);

  form->RunCommand("undo");
  EXPECT_EQ(window->SheetKind(), model::skStandardStat);
  EXPECT_EQ(folderKind(window), model::skStandardStat);
  EXPECT_EQ(task.SheetByName("B3")->FileBytes(), before);
  form->RunCommand("Redo");
  EXPECT_EQ(window->SheetKind(), model::skFloatStat);
}

// "设为信息表" is one undo step: both sheets' kinds and the task's code
// come back, and the tree follows.
TEST_F(TaskWindowTest, SettingTheInformationSheetIsUndone) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  // Both windows are fetched before the command and used after undo, so the step has to change the
  // sheets inside their windows and not replace them.
  editor::TRPForm *b1 = Window().WindowOf(*task.SheetByName("B1"));
  editor::TRPForm *xxb = Window().WindowOf(*task.SheetByName("XXB"));
  Window().ShowSheet(b1);
  form->RunCommand("SetAsXXb");
  ASSERT_EQ(task.InfoSheetCode(), "B1");
  // The task holds the information sheet's code in its header as well. InfoSheetCode() and
  // UnitReportName have to change together on the command, on undo and on redo.
  EXPECT_EQ(task.Header.UnitReportName, "B1");
  form->RunCommand("undo");
  EXPECT_EQ(task.InfoSheetCode(), "XXB");
  EXPECT_EQ(task.Header.UnitReportName, "XXB");
  EXPECT_EQ(b1->SheetKind(), model::skBasic);
  EXPECT_EQ(xxb->SheetKind(), model::skInfoTable);
  EXPECT_EQ(TabTexts().front(), QStringLiteral("XXB"));
  EXPECT_EQ(Window().FindSheetNode(b1)->parent()->data(0, Qt::UserRole + 1).toInt(),
            model::skBasic);
  form->RunCommand("Redo");
  EXPECT_EQ(task.InfoSheetCode(), "B1");
  EXPECT_EQ(task.Header.UnitReportName, "B1");
}

// The view commands set every sheet's display mode; the in-place editor
// of a sheet then edits that mode's property, and a sheet opened later
// takes the mode chosen last.
TEST_F(TaskWindowTest, ViewCommandsSetTheDisplayModeTheEditorEdits) {
  InstallViewCommands(*form, *commands);
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  // Brings the actions' enabled state up to date by hand, as no events are handled between opening
  // the task and this check. In Qt, trigger() on a disabled action has no effect, so the state is
  // asserted first.
  form->InvalidateStates();
  form->FileALUpdate();
  ASSERT_TRUE(form->Action("showtype")->isEnabled());
  form->Action("showtype")->trigger();
  for (editor::TRPForm *sheet : Window().SheetWindows())
    EXPECT_EQ(sheet->Surface().Sheet().DisplayMode, surface::dmType) << sheet->SheetCode();
  editor::TRPForm *sheet = Window().CurrentSheetWindow();
  ASSERT_NE(sheet, nullptr);
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  // Rows start at 1, so 0 can stand for "not found" and also ends both loops at the first hit. The
  // search wants a main cell that is not fixed, since a label would not show the editor of this
  // mode.
  int row = 0, col = 0;
  for (int r = 1; r <= grid.Rows() && !row; ++r)
    for (int c = 1; c <= grid.Cols() && !row; ++c)
      if (grid.IsMainCell(r, c) && !grid.Cell(r, c)->IsFixed()) {
        row = r;
        col = c;
      }
  ASSERT_NE(row, 0);
  sheet->StartCellEdit(row, col, QString());
  ASSERT_TRUE(sheet->IsCellEditorActive());
  // In the data type mode the cell is edited with a button box, which shows that the editor
  // follows the display mode.
  EXPECT_EQ(sheet->CellEditor()->ActiveStyle(), surface::esButtonBox);
  EXPECT_TRUE(testsupport::SavePicture(*form, "view_mode_data_type"));
  // The mode changes with the edit stored and closed.
  form->Action("ShowNormal")->trigger();
  EXPECT_FALSE(sheet->IsCellEditorActive());
  EXPECT_EQ(sheet->Surface().Sheet().DisplayMode, surface::dmNormal);
  // Chosen last, and then the task is closed. The task opened next, built in another folder, must
  // start in this mode.
  form->Action("showFxqZBExp")->trigger();
  ASSERT_TRUE(commands->CloseTaskWindow(true));
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask(), "again")));
  EXPECT_EQ(Window().CurrentSheetWindow()->Surface().Sheet().DisplayMode, surface::dmAreaIndicator);
  // Puts the normal display back, because the mode outlives the window it was chosen in.
  form->Action("ShowNormal")->trigger();
}

TEST_F(TaskWindowTest, TheRecentListKeepsFiveFoldersNewestFirstAsSpelt) {
  // Six folders go into a list that holds five. After F the list is F, E, D, C, Bb, and A has
  // dropped out. Adding Bb again moves it to the front without a second entry: Bb, F, E, D, C.
  for (const char *folder : {"C:\\a\\A.QRP\\", "C:\\b\\Bb.QRP\\", "C:\\c\\C.QRP\\",
                             "C:\\d\\D.QRP\\", "C:\\e\\E.QRP\\", "C:\\f\\F.QRP\\"})
    AddRecentTask(folder, true);
  AddRecentTask("C:\\b\\Bb.QRP\\", true);
  EXPECT_EQ(RecentTasks(),
            (std::vector<std::string>{"C:\\b\\Bb.QRP\\", "C:\\f\\F.QRP\\", "C:\\e\\E.QRP\\",
                                      "C:\\d\\D.QRP\\", "C:\\c\\C.QRP\\"}));
  EXPECT_EQ(commands->RecentMenuFolders().size(), 5u);
  // The head opened again leaves the settings file as it was.
  const std::string file = win::SettingsFolder() + "/machine.reg";
  // The word struct is needed here, because stat is also the name of the function called below.
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0) << file;
  AddRecentTask("C:\\b\\Bb.QRP\\", true);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // A file that is replaced by a new one gets another inode number. The same number as before
  // shows that the settings file was not replaced when the head of the list was added again.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // An entry other than the head does change the list: F moves from second place to first.
  AddRecentTask("C:\\f\\F.QRP\\", true);
  EXPECT_EQ(RecentTasks().front(), "C:\\f\\F.QRP\\");
}

TEST_F(TaskWindowTest, AddingSheetsRefusesForeignFilesAndRenamesTakenCodes) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  const int sheets = task.SheetCount();
  // Answers the open dialog with a native path. The path is captured by value, because the answer
  // runs after this call has returned.
  const auto pick = [](const std::string &native) {
    return [native](QDialog &dialog) {
      auto &open = static_cast<TOpenForm &>(dialog);
      open.FileNameBox()->setText(QString::fromStdString(native));
      open.OpenBtnClick();
    };
  };
  const std::filesystem::path foreign = dir.path() / "foreign.RPF";
  std::ofstream(foreign) << "not a sheet";
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(pick(foreign.string())).Then(Press(QMessageBox::Ok));
    form->RunCommand("AddRpToPro");
    // The file has the right extension but not the content of a sheet. It must be refused with a
    // message, and the sheet count below must not change.
    EXPECT_TRUE(dialogs.texts.back().endsWith(gbk::ToQString("非法!")));
  }
  EXPECT_EQ(task.SheetCount(), sheets);
  // A sheet of a code the task has arrives under the next free B<n>.
  const std::filesystem::path outside = dir.path() / "B1.RPF";
  // The copy lies outside the task folder, so the command has to bring it in. Its code B1 is taken
  // and B2 to B7 are as well, which makes B8 the next free one.
  std::filesystem::copy_file(fs::ToNative(task.SheetFileName("B1")), outside);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(pick(outside.string())).Then(Press(QMessageBox::Ok));
    form->RunCommand("AddRpToPro");
    EXPECT_EQ(dialogs.texts.back(),
              gbk::ToQString("加入报表名与任务内报表重名，已经换名为\"B8.RPF\""));
  }
  EXPECT_EQ(task.SheetCount(), sheets + 1);
  EXPECT_TRUE(task.HasSheet("B8"));
  // The sheet must exist as a file in the task folder too, not just in the task's list.
  EXPECT_TRUE(fs::FileExists(task.SheetFileName("B8")));
  EXPECT_EQ(Window().CurrentSheetWindow()->SheetCode(), "B8");
}

TEST_F(TaskWindowTest, RunningTheTaskStartsTheRuntimeOnlyAfterTheDesignerClosed) {
  const std::string folder = Build(KindsTask());
  ASSERT_TRUE(commands->OpenTaskFolder(folder));
  // An invalid task is refused before anything is closed, so it is marked valid here.
  Window().Task().Header.IsValid = true;
  const std::filesystem::path record = UseRecorder();
  // A changed sheet makes closing ask, which gives the test its chance to cancel.
  Window().SheetWindows()[1]->Surface().SetModified(true);
  {
    // The save question cancelled: the designer stays and nothing starts.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Cancel));
    form->RunCommand("aRun");
  }
  EXPECT_TRUE(form->isVisible());
  // The runtime would be a separate process and its record would appear late. The pause gives a
  // wrongly started one time to show itself.
  QTest::qWait(200);
  EXPECT_FALSE(std::filesystem::exists(record));
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::No));
    form->RunCommand("aRun");
  }
  EXPECT_FALSE(form->isVisible());
  // Polls for up to ten seconds, since the started program writes its record on its own time.
  // Because the script renames the finished file, the first line can be read as soon as the file
  // exists.
  QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(record), 10000);
  std::ifstream in(record);
  std::string line;
  std::getline(in, line);
  // The first argument the runtime gets is the task folder as a native path, not in the program's
  // spelling.
  EXPECT_EQ(line, fs::ToNative(folder));
  EXPECT_EQ(RecentTasks().front(), folder);
}

TEST_F(TaskWindowTest, EditModeShowsTheNamedSheetAndRunsNoRuntime) {
  // Set before the task is opened, because the mode decides which sheet is shown first.
  designer::common::DesignerCommandLine().EditTaskMode = true;
  // Lower case on purpose: it has to find the sheet B2.
  designer::common::DesignerCommandLine().CommandLineSheetCode = "b2";
  const std::string folder = Build(KindsTask());
  ASSERT_TRUE(commands->OpenTaskFolder(folder));
  EXPECT_EQ(Window().CurrentSheetWindow()->SheetCode(), "B2");
  EXPECT_TRUE(commands->RecentMenuFolders().empty());
  Window().Task().Header.IsValid = true;
  // The task and its sheets are marked unchanged, so closing has nothing to ask; no answer is
  // queued in this test.
  Window().Task().Modified = false;
  Window().Task().SetAllSheetsModified(false);
  const std::filesystem::path record = UseRecorder();
  form->RunCommand("aRun");
  EXPECT_FALSE(form->isVisible());
  // The designer closes as after a normal run, but no record may appear even after a wait.
  QTest::qWait(300);
  EXPECT_FALSE(std::filesystem::exists(record));
  designer::common::DesignerCommandLine() = {};
}

TEST_F(TaskWindowTest, OneSheetIsSavedOrCopiedFromTheFrame) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  editor::TRPForm *b1 = Window().WindowOf(*task.SheetByName("B1"));
  Window().ShowSheet(b1);
  b1->Surface().SetModified(true);
  // The file was written a moment ago, and a save right after it could get the same time stamp.
  // Setting the file back by an hour makes any rewrite show up as a later time.
  const auto stamp = std::filesystem::last_write_time(fs::ToNative(task.SheetFileName("B1")));
  std::filesystem::last_write_time(fs::ToNative(task.SheetFileName("B1")),
                                   stamp - std::chrono::hours(1));
  form->RunCommand("SaveRP");
  EXPECT_FALSE(b1->Surface().Modified());
  EXPECT_GT(std::filesystem::last_write_time(fs::ToNative(task.SheetFileName("B1"))),
            stamp - std::chrono::hours(1));
  // The copy gets the next free code, B8, stands last in the tabs and becomes the current sheet.
  form->RunCommand("CopyAsNewRpf");
  EXPECT_TRUE(task.HasSheet("B8"));
  EXPECT_EQ(Window().CurrentSheetWindow()->SheetCode(), "B8");
  EXPECT_EQ(TabTexts().back(), QStringLiteral("B8"));
}

TEST_F(TaskWindowTest, ATaskFolderIsRenamedToAPlainNameOnly) {
  const std::string folder = Build(KindsTask("Old"));
  ASSERT_TRUE(commands->OpenTaskFolder(folder));
  // Gives the recent list a second entry, so the test sees that renaming changes only the entry of
  // this task and leaves the spelling of the other alone.
  AddRecentTask("C:\\x\\Mixed.QRP\\", true);
  AddRecentTask(folder, true);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Ok));
    // A name with a path in it would move the folder elsewhere. It is refused with a message and
    // the folder stays as it was.
    EXPECT_FALSE(RenameTaskFolder(Window(), "..\\Away"));
  }
  EXPECT_EQ(Window().TaskFolder(), folder);
  // The spaces around the name are dropped, as the expected folder and task name show.
  ASSERT_TRUE(RenameTaskFolder(Window(), " 新名 "));
  // Cuts off "Old.QRP\\", which is 3 + 4 + 1 = 8 characters, and puts the new folder name in its
  // place.
  const std::string fresh = folder.substr(0, folder.size() - 8) + "新名.QRP\\";
  EXPECT_EQ(Window().TaskFolder(), fresh);
  EXPECT_EQ(Window().Task().TaskName(), "新名");
  EXPECT_TRUE(fs::FileExists(Window().Task().SheetFileName("B1")));
  // The open sheet windows must follow the rename too, or a later save would go to the old folder.
  // rfind with position 0 gives 0 exactly when the path starts with the new folder.
  EXPECT_EQ(Window().CurrentSheetWindow()->Surface().SheetFile.rfind(fresh, 0), 0u);
  EXPECT_EQ(RecentTasks(), (std::vector<std::string>{fresh, "C:\\x\\Mixed.QRP\\"}));
}

TEST_F(TaskWindowTest, AnInvalidTaskDoesNotRun) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  // The message must come before the designer closes, so the frame is still visible at the end.
  Window().Task().Header.IsValid = false;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok));
  form->RunCommand("aRun");
  EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(TaskInvalidRunText));
  EXPECT_TRUE(form->isVisible());
}

// The work folder, the task copied under a new name and a workbook read
// as a new task, each from the file menu.
TEST_F(TaskWindowTest, TheFileMenuChoosesTheWorkFolderCopiesTheTaskAndReadsAWorkbook) {
  const std::string folder = Build(KindsTask());
  ASSERT_TRUE(commands->OpenTaskFolder(folder));
  const std::filesystem::path parent = dir.path() / "work";
  std::filesystem::create_directories(parent);
  const std::string work = fs::FromNative(parent.string()) + "\\";
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      // The cast to a reference throws if another dialog appears, so a wrong order of dialogs ends
      // the test here and not in a later call.
      auto &chooser = dynamic_cast<model::forms::TGetDirForm &>(dialog);
      EXPECT_EQ(chooser.windowTitle(), gbk::ToQString(WorkFolderCaption));
      EXPECT_TRUE(testsupport::SavePicture(chooser, "SetWorkDir"));
      chooser.DirName->setText(QString::fromStdString(parent.string()));
      chooser.Ok->click();
    });
    form->RunCommand("SetWorkDir");
  }
  // The folder was typed without a closing backslash and is kept with one.
  EXPECT_EQ(form->WorkFolder(), work);

  // The copy is offered in the work folder; the open task stays.
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &dialog) {
          auto &copy = dynamic_cast<model::forms::TNewProForm &>(dialog);
          // The suggested name is "New " and the name of the open task. ParentFolder() has no
          // closing backslash, so one is added before it is compared with the work folder.
          EXPECT_EQ(copy.ProName->text(), QStringLiteral("New KINDS"));
          EXPECT_EQ(copy.ParentFolder() + "\\", work);
          EXPECT_TRUE(testsupport::SavePicture(copy, "SaveAsPro"));
          copy.ProName->setText(QStringLiteral("Copy"));
          copy.Finish->click();
        })
        .Then([](QDialog &done) { done.accept(); });
    form->RunCommand("SaveAsPro");
  }
  // The folder name typed gets the extension .QRP, and the task file inside shows that the copy is
  // complete enough to be a task.
  EXPECT_TRUE(std::filesystem::exists(parent / "Copy.QRP" / "TASK.PRJ"));
  EXPECT_EQ(Window().TaskFolder(), folder);

  const std::filesystem::path book = dir.path() / "book.xlsx";
  {
    // Rows and columns start at 0 here, so the text goes into A1 and the number into B2. The book
    // is written and closed in this block, before the command reads it.
    xls::TXlsxBook xlsx;
    const int sheet = xlsx.AddSheet("SHEET1");
    xlsx.WriteText(sheet, 0, 0, "项目", -1);
    xlsx.WriteNumber(sheet, 1, 1, 12.5, -1);
    xlsx.Save(fs::FromNative(book.string()));
  }
  SetNewTaskWizard([this](bool newMode) { return RunTaskWizard(form.get(), newMode); });
  // The open task is closed first, so that the window found at the end can only be the one made
  // from the workbook.
  ASSERT_TRUE(commands->CloseTaskWindow(true));
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &dialog) {
          auto &files = dynamic_cast<QFileDialog &>(dialog);
          EXPECT_EQ(files.windowTitle(), gbk::ToQString("读入整个Book成报表任务"));
          files.selectFile(QString::fromStdString(book.string()));
          dialog.accept();
        })
        .Then([](QDialog &dialog) {
          auto &fields = dynamic_cast<model::forms::TNewProForm &>(dialog);
          EXPECT_TRUE(testsupport::SavePicture(fields, "ReadBookAsPro"));
          fields.SetFields("Book", "导入任务", 1);
          fields.Finish->click();
        });
    form->RunCommand("ReadBookAsPro");
  }
  ASSERT_TRUE(commands->Window());
  // The new task lands in the work folder chosen at the start of the test, under the name given in
  // the fields. Its one sheet takes the name of the worksheet as its code.
  EXPECT_EQ(Window().TaskFolder(), work + "Book.QRP\\");
  EXPECT_EQ(Window().Task().SheetCount(), 1);
  EXPECT_EQ(Window().CurrentSheetWindow()->SheetCode(), "SHEET1");
}

TEST_F(TaskWindowTest, ANeverSavedTaskIsNotCopied) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  // The open task loses its file and so counts as never saved. The command has nothing to copy and
  // says so in one message.
  std::filesystem::remove(fs::ToNative(Window().Task().TaskFilePath()));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok));
  form->RunCommand("SaveAsPro");
  EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(model::forms::UnsavedTaskText));
  EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString(model::forms::UnsavedTaskCaption));
}

// The view commands switch what every open sheet's data cells show, and
// the task's print colours.
TEST_F(TaskWindowTest, ViewCommandsSwitchEveryOpenSheetsModeAndThePrintColours) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  model::TRpProject &task = Window().Task();
  editor::TRPForm *b1 = Window().WindowOf(*task.SheetByName("B1"));
  Window().ShowSheet(b1);
  form->RunCommand("showexpname");
  // Checked on the task's sheets and not just on the one shown, since the command has to reach all
  // of them. The name showexpname stands for mode 9, and ShowNormal, at the end, for mode 1.
  for (int k = 0; k < task.SheetCount(); ++k)
    EXPECT_EQ(task.Sheet(k)->DisplayMode, 9) << task.SheetCode(k);
  EXPECT_TRUE(form->Action("showexpname")->isChecked());
  EXPECT_FALSE(form->Action("ShowNormal")->isChecked());
  QApplication::processEvents();
  EXPECT_TRUE(testsupport::SavePicture(*b1, "TRPForm_formulas"));
  form->RunCommand("aPrintColor");
  EXPECT_TRUE(task.Options().PrintColorState);
  EXPECT_TRUE(form->Action("aPrintColor")->isChecked());
  // The same command run again switches the colours back, so it works as a toggle.
  form->RunCommand("aPrintColor");
  EXPECT_FALSE(task.Options().PrintColorState);
  form->RunCommand("ShowNormal");
  EXPECT_EQ(task.SheetByName("B1")->DisplayMode, 1);
}

// The three expressions of a cell through the formula dialog, a faulty one
// kept in the dialog, then the same cells' formulas edited as text.
TEST_F(TaskWindowTest, FormulasOfTheCurrentSheetAreDefinedAndEditedThroughTheFrame) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  editor::TRPForm *b1 = Window().WindowOf(*Window().Task().SheetByName("B1"));
  Window().ShowSheet(b1);
  model::TRPdatagrid &grid = b1->Sheet().Grid();
  // The grid counts rows and columns from 1 and CellAt from 0, so (3, 2) here and CellAt(2, 1)
  // below are both the cell B3.
  grid.SetCurrent(3, 2);
  grid.CollapseSelection();
  b1->Surface().SetModified(false);
  taskmodel::TMainCell &b3 = *b1->Sheet().Report().CellAt(2, 1)->MainCell();
  struct TCase {
    const char *command;
    int kind;
    const char *text;
  };
  // The three commands share one dialog and differ in the kind they pass to it. Each pass must
  // store its text under its own kind and leave the others alone.
  for (const TCase &c : {TCase{"DefineExp", formula::fkFormula, "B2*2"},
                         TCase{"DefDefaultValue", formula::fkDefaultValue, "1"},
                         TCase{"DefCaclcondition", formula::fkCalcCondition, "B2>0"}}) {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      auto &definition = dynamic_cast<formula::forms::TDefExpForm &>(dialog);
      // The commands give out the dialog only while it is open; after the command it must be null
      // again. The sheet's EditState follows the same course, from esFormulaPick back to esIdle.
      EXPECT_EQ(formulas->DefinitionForm(), &definition);
      EXPECT_EQ(definition.Kind(), c.kind);
      EXPECT_EQ(b1->Surface().EditState, surface::esFormulaPick);
      definition.ExpBox->SetText(c.text);
      // The task holds the dialog's marks for the sheets to paint.
      EXPECT_EQ(Window().Task().MarkedCells, definition.MarkedCells);
      EXPECT_TRUE(testsupport::SavePicture(definition, std::string("TDefExpForm_") + c.command));
      EXPECT_TRUE(definition.OKBtnClick()) << c.command;
    });
    form->RunCommand(c.command);
    EXPECT_EQ(formula::CellExpression(b3, c.kind).zzexp, c.text) << c.command;
    EXPECT_TRUE(Window().Task().MarkedCells.empty());
    EXPECT_EQ(formulas->DefinitionForm(), nullptr);
    EXPECT_EQ(b1->Surface().EditState, surface::esIdle);
  }
  EXPECT_TRUE(b1->Surface().Modified());
  {
    // A formula that does not compile keeps the dialog and the cell.
    testsupport::TScriptedDialogs dialogs;
    // "B2+" lacks its second operand. OKBtnClick reports this in a message box while this answer
    // is still running, so the next queued answer serves that box. The dialog stays open and is
    // then left with reject().
    dialogs.Then([](QDialog &dialog) {
      auto &definition = dynamic_cast<formula::forms::TDefExpForm &>(dialog);
      definition.ExpBox->SetText("B2+");
      EXPECT_FALSE(definition.OKBtnClick());
      definition.reject();
    });
    dialogs.Then([](QDialog &box) { box.accept(); });
    form->RunCommand("DefineExp");
  }
  EXPECT_EQ(formula::CellExpression(b3, formula::fkFormula).zzexp, "B2*2");
  {
    // A label, alone or in a block, takes no formula: no dialog opens.
    testsupport::TScriptedDialogs dialogs;
    // Row 2, column 1 is the label A2. The block selected next, rows 2 to 3 and columns 1 to 2,
    // holds value cells as well but must be refused because of its labels.
    grid.SetCurrent(2, 1);
    form->RunCommand("DefineExp");
    grid.SetSelection(2, 3, 1, 2);
    form->RunCommand("DefDefaultValue");
  }

  b1->Surface().SetModified(false);
  // The whole sheet is selected, so the absence of the labels and the caption from the text shows
  // that fixed cells are left out, not that they were not asked for.
  grid.SetSelection(1, 3, 1, 2);
  std::vector<std::string> shown;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      auto &editor = dynamic_cast<formula::forms::Tfrmeditexps &>(dialog);
      // Kept outside the dialog, because the lines are examined after it has closed.
      shown = editor.Lines();
      for (QTextBlock line = editor.Memo()->document()->begin(); line.isValid(); line = line.next())
        if (line.text() == QStringLiteral("B3=B2*2")) {
          // Selects the line and types over it, as a clerk would, so the editor notices the change
          // itself. Escape then closes it and brings the question whether to keep the text,
          // answered with Yes.
          QTextCursor cursor(line);
          cursor.select(QTextCursor::LineUnderCursor);
          cursor.insertText(QStringLiteral("B3=B2*3"));
        }
      EXPECT_TRUE(testsupport::SavePicture(editor, "EditSheetExps"));
      QTest::keyClick(&editor, Qt::Key_Escape);
    });
    dialogs.Then(Press(QMessageBox::Yes));
    form->RunCommand("EditSheetExps");
    EXPECT_EQ(dialogs.texts.at(1), gbk::ToQString(formula::FormulaTextModifiedText));
  }
  // The labels of column A and the caption are fixed: only B2 and B3.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "B3=B2*2"), shown.end());
  for (const std::string &line : shown)
    EXPECT_NE(line.rfind("A", 0), 0u) << line;
  EXPECT_EQ(formula::CellExpression(b3, formula::fkFormula).zzexp, "B2*3");
  EXPECT_TRUE(b1->Surface().Modified());
}

TEST_F(TaskWindowTest, TheFilterRulesOfTheOpenTaskAreEditedFromTheFrame) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &rules = dynamic_cast<formula::forms::Tdeffiltercondition &>(dialog);
    EXPECT_TRUE(testsupport::SavePicture(rules, "SetStringFilter"));
    for (int i = 0; i < rules.List(model::flPrefix)->count(); ++i)
      rules.List(model::flPrefix)->item(i)->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
    rules.accept();
  });
  form->RunCommand("SetStringFilter");
  // A new filter object reads the rules back from the task, so the check covers what was stored
  // and not what the dialog still held. Its Task has to be set before LoadAll.
  model::TStringFilter stored;
  stored.Task = &Window().Task();
  stored.LoadAll();
  EXPECT_EQ(stored.List(model::flPrefix),
            std::vector<std::string>{model::BuiltInFilterRules(model::flPrefix).front()});
}

// "定义分析区" through the frame: a block of numeric cells of a statistics
// sheet becomes an area whose indicator a clerk typed; a cell outside any
// area opens nothing and says why.
TEST_F(TaskWindowTest, AnAreaIsDefinedThroughTheFrame) {
  ASSERT_TRUE(commands->OpenTaskFolder(Build(KindsTask())));
  editor::TRPForm *b3 = Window().WindowOf(*Window().Task().SheetByName("B3"));
  Window().ShowSheet(b3);
  model::TRPdatagrid &grid = b3->Sheet().Grid();
  // The numeric cells of the sheet's first value column.
  int top = 0, bottom = 0, col = 0;
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c)
      if (const model::TRPCell *cell = grid.Cell(r, c);
          cell && cell->IsMainCell() && !cell->IsFixed() && (col == 0 || c == col)) {
        col = c;
        top = top ? top : r;
        bottom = r;
      }
  // The area must have at least two rows, so that the number of condition rows checked below means
  // something.
  ASSERT_GT(bottom, top);
  // The indicator: a numeric cell of the data sheet B1.
  std::string indicator;
  const model::TRPdatagrid &data = Window().Task().SheetByName("B1")->Grid();
  for (int r = 1; r <= data.Rows() && indicator.empty(); ++r)
    for (int c = 1; c <= data.Cols() && indicator.empty(); ++c)
      if (const model::TRPCell *cell = data.Cell(r, c); cell && cell->IsValueCell())
        indicator = "B1->" + cell->CellName();

  // A single cell that lies in no area: the command shows a message and opens no dialog.
  grid.SetCurrent(top, col);
  grid.CollapseSelection();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { box.accept(); });
    form->RunCommand("DefFtRP");
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(formula::NoAreaAtCellText));
  }
  grid.SetSelection(top, bottom, col, col);
  b3->Surface().SetModified(false);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      auto &area = dynamic_cast<formula::forms::TFxqDefForm &>(dialog);
      EXPECT_TRUE(area.IsNew());
      // A block of several rows and one column gives one condition line per row and one indicator
      // line per column.
      EXPECT_EQ(area.ConditionGrid->rowCount(), bottom - top + 1);
      ASSERT_EQ(area.ZbGrid->rowCount(), 1);
      EXPECT_EQ(area.ObjectCombo->itemText(0), gbk::ToQString(formula::AllBasicSheetsText));
      // The indicator clicked on its sheet; a click on the area's own sheet
      // is refused with the check's message.
      area.Tabs->setCurrentIndex(1);
      area.ZbGrid->setCurrentCell(0, 1);
      taskmodel::TReport &own = b3->Sheet().Report();
      // The picked cells are given as column, row, width and height starting at 0, hence col - 1
      // and top - 1. The area's own sheet may not supply its indicator, so the grid's field stays
      // empty.
      taskmodel::Messenger().NotifyCellsPicked(formula::HubSheetOfReport(&own),
                                               {col - 1, top - 1, 1, 1});
      EXPECT_EQ(area.ZbGrid->item(0, 1)->text(), QString());
      taskmodel::TReport &b1Report = Window().Task().SheetByName("B1")->Report();
      taskmodel::TCell *picked = b1Report.CellByRef(indicator.substr(4));
      ASSERT_TRUE(picked);
      taskmodel::Messenger().NotifyCellsPicked(formula::HubSheetOfReport(&b1Report),
                                               {picked->Col, picked->Row, 1, 1});
      ASSERT_TRUE(area.ZbGrid->item(0, 1));
      EXPECT_EQ(gbk::FromQString(area.ZbGrid->item(0, 1)->text()), indicator);
      // Column 2 of the indicator grid holds the method as a word and column 1 the cell. The text
      // page shows the same two as MAX(...), and AVE typed there comes back as 平均值.
      area.ZbGrid->setItem(0, 2, new QTableWidgetItem(gbk::ToQString("最大值")));
      EXPECT_TRUE(area.Modified);
      // Conditions from the lower units' codes, cut to their first two
      // characters (seven is more than the codes have).
      // (The menu offers the entry once the task's data table exists; this
      // task has none yet.)
      EXPECT_FALSE(area.DbStructureFixed);
      // Opens the unit dialog that is answered further down. The codes 110101, 110102 and 120101
      // cut to two characters give 11 and 12, and the first row's condition tests for "11".
      area.FillLowerUnits(0);
      EXPECT_EQ(gbk::FromQString(area.ConditionGrid->item(0, 1)->text()),
                "Left(Userid(),2)=\"11\"");
      // Cleared, so that the area is stored without this condition in its first row.
      area.ConditionGrid->item(0, 1)->setText(QString());
      // One more indicator column would leave the grid: refused.
      EXPECT_FALSE(area.AddIndicator());
      EXPECT_EQ(area.ZbGrid->rowCount(), 1);
      // The indicators as text and back: the method typed as its code.
      area.ShowIndicatorText();
      EXPECT_EQ(gbk::FromQString(area.ZbMemo->toPlainText()), "MAX(" + indicator + ")");
      EXPECT_TRUE(testsupport::SavePicture(area, "TFxqDefForm_TextZBPage"));
      area.ZbMemo->setPlainText(gbk::ToQString("AVE(" + indicator + ")"));
      EXPECT_TRUE(area.ApplyIndicatorText(true));
      EXPECT_EQ(gbk::FromQString(area.ZbGrid->item(0, 2)->text()), "平均值");
      EXPECT_TRUE(testsupport::SavePicture(area, "TFxqDefForm"));
      // Closing a changed area asks whether to keep it; the last queued answer says Yes and the
      // area is stored.
      area.close();
    });
    // The dialogs follow in this order: the area dialog (0), the refusal of its own sheet (1), the
    // unit dialog (2), the message about the code length (3), the refused indicator (4) and the
    // question on closing (5). The indexes into texts below rely on it.
    dialogs.Then([](QDialog &box) { box.accept(); });
    dialogs.Then([](QDialog &dialog) {
      auto &units = dynamic_cast<formula::forms::Tgetchildcodefrom &>(dialog);
      EXPECT_EQ(units.List->topLevelItemCount(), 3);
      EXPECT_TRUE(testsupport::SavePicture(units, "Tgetchildcodefrom"));
      units.Types[1]->setChecked(true);
      // Seven is more than the six characters of the codes. accept() shows the message and must
      // leave the dialog open, so its result is still Rejected; with two it goes through.
      units.LeftEdit->setValue(7);
      units.accept();
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      units.LeftEdit->setValue(2);
      units.accept();
    });
    dialogs.Then([](QDialog &box) { box.accept(); });
    dialogs.Then([](QDialog &box) { box.accept(); });
    dialogs.Then(Press(QMessageBox::Yes));
    // Stands in for the tool that lists the lower units, and has to be set before the command
    // runs. A line holds a code, a tab and a name.
    formulas->ChildCodeLister = [](const std::string &, const std::string &table) {
      EXPECT_EQ(table, "data\\main\\XXB.dbf");
      return std::vector<std::string>{"110101\t甲", "110102\t乙", "120101\t丙"};
    };
    form->RunCommand("DefFtRP");
    EXPECT_TRUE(dialogs.texts.at(1).startsWith(gbk::ToQString("指标B3->")))
        << dialogs.texts.at(1).toStdString();
    EXPECT_EQ(dialogs.texts.at(3), gbk::ToQString("单位代码最长只有6位!"));
    EXPECT_EQ(dialogs.texts.at(4), gbk::ToQString(formula::CannotAddIndicatorText));
    EXPECT_EQ(dialogs.texts.at(5), gbk::ToQString(formula::AreaModifiedText));
  }
  const taskmodel::TFxqList &areas = b3->Sheet().Report().AnalysisAreas;
  ASSERT_EQ(areas.size(), 1u);
  // The rectangle is left, top, right, bottom and starts at 1, unlike the picked cells above. The
  // method is the average, because the text applied last replaced the maximum.
  EXPECT_EQ(areas[0]->FxqRect, (taskmodel::TRect{col, top, col, bottom}));
  ASSERT_EQ(areas[0]->Zbs.size(), 1u);
  EXPECT_EQ(areas[0]->Zbs[0]->zbname, indicator);
  EXPECT_EQ(areas[0]->Zbs[0]->CalcMethod, taskmodel::cmAverage);
  EXPECT_EQ(areas[0]->exprpf, Window().Task().InfoSheetCode());
  EXPECT_TRUE(b3->Surface().Modified());

  // Opened again from a cell of it and closed unchanged: nothing asked.
  grid.SetCurrent(top, col);
  grid.CollapseSelection();
  {
    testsupport::TScriptedDialogs dialogs;
    // No question is queued, so closing an unchanged area must not ask, and the list still holds
    // one area afterwards.
    dialogs.Then([](QDialog &dialog) {
      auto &area = dynamic_cast<formula::forms::TFxqDefForm &>(dialog);
      EXPECT_FALSE(area.IsNew());
      EXPECT_FALSE(area.Modified);
      area.close();
    });
    form->RunCommand("DefFtRP");
  }
  EXPECT_EQ(areas.size(), 1u);
}

// The area dialog's lower units come from the child-code tool the settings
// name: it gets the task folder, its result file and the unit list's table.
TEST_F(TaskWindowTest, TheLowerUnitsComeFromTheChildCodeToolOfTheSettings) {
  const std::filesystem::path tool = dir.path() / "codes.sh";
  // The script writes its third argument into the file named by the second. The line read back
  // therefore shows that the table's path arrived in native form, with slashes, and that the
  // carriage return at the end of the line was removed.
  std::ofstream(tool) << "#!/bin/sh\nprintf '0101\\t%s\\r\\n' \"$3\" > \"$2\"\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  ::common::system::SetRegString(win::HKEY_LOCAL_MACHINE, model::forms::ChildCodeToolKey,
                                 model::forms::ChildCodeToolValue, fs::FromNative(tool.string()));
  const std::string folder = fs::FromNative(dir.path().string()) + "\\";
  EXPECT_EQ(formulas->ChildCodeLister(folder, "data\\main\\XXB.dbf"),
            std::vector<std::string>{"0101\t" + dir.file("data/main/XXB.dbf")});
}

// "重定位分析区", "复制分析区" and "粘贴分析区" through the frame on a
// statistics sheet of six rows of two numeric columns.
TEST_F(TaskWindowTest, AreasAreMovedCopiedAndPastedThroughTheFrame) {
  builder::BuiltTask task = KindsTask();
  // Six rows and two value columns leave room for the places used below: the area moves one column
  // right and two rows down, and the copy goes four rows below the first value cell.
  task.reports[3].rows = {{"一"}, {"二"}, {"三"}, {"四"}, {"五"}, {"六"}};
  task.reports[3].valueColumns = 2;
  ASSERT_TRUE(commands->OpenTaskFolder(Build(task)));
  editor::TRPForm *b3 = Window().WindowOf(*Window().Task().SheetByName("B3"));
  Window().ShowSheet(b3);
  model::TRPdatagrid &grid = b3->Sheet().Grid();
  int top = 0, left = 0;
  for (int r = 1; r <= grid.Rows() && !top; ++r)
    for (int c = 1; c <= grid.Cols() && !top; ++c)
      if (const model::TRPCell *cell = grid.Cell(r, c); cell && cell->IsValueCell()) {
        top = r;
        left = c;
      }
  ASSERT_GT(top, 0);
  taskmodel::TReport &report = b3->Sheet().Report();
  auto made = std::make_unique<taskmodel::TFXQ>(&report, nullptr);
  // An area of a single cell, put into the report directly, because this test is about moving and
  // pasting and not about the dialog that defines areas.
  made->FxqRect = {left, top, left, top};
  report.AnalysisAreas.push_back(std::move(made));
  // Refers to the area itself and not to its entry in the list, so it stays valid when the paste
  // below makes the list grow.
  taskmodel::TFXQ &area = *report.AnalysisAreas.back();

  grid.SetCurrent(top, left);
  grid.CollapseSelection();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      auto &locate = dynamic_cast<formula::forms::TLocateFxqform &>(dialog);
      EXPECT_EQ(locate.startrowedit->value(), top);
      // A label's place is refused with the message, the window stays.
      locate.startrowedit->setValue(1);
      // Row 1 and column 1 hold no value cell. OK shows a message, and the dialog's result is
      // still Rejected because it was not accepted.
      locate.UpDown1->setValue(1);
      locate.OkButton->click();
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      // Picked on the sheet: a block gives its first cell.
      taskmodel::Messenger().NotifyCellsPicked(formula::HubSheetOfReport(&report),
                                               {left, top + 1, 2, 1});
      EXPECT_EQ(locate.startrowedit->value(), top + 2);
      EXPECT_EQ(locate.startcoledit->text(), gbk::ToQString(model::ColumnLetters(left + 1)));
      EXPECT_TRUE(testsupport::SavePicture(locate, "TLocateFxqform"));
      locate.OkButton->click();
    });
    dialogs.Then([](QDialog &box) { box.accept(); });
    form->RunCommand("LocateFxq");
    EXPECT_EQ(dialogs.texts.at(1), gbk::ToQString(formula::AreaPlaceIllegalText));
  }
  EXPECT_EQ(area.FxqRect, (taskmodel::TRect{left + 1, top + 2, left + 1, top + 2}));

  // Copying starts from the cell the area now covers; on its old place there is no area to copy.
  grid.SetCurrent(top + 2, left + 1);
  form->RunCommand("copyfxq");
  EXPECT_EQ(formulas->AreaClipboard.Count(), 1u);
  grid.SetCurrent(top + 4, left);
  form->RunCommand("pastefxq");
  ASSERT_EQ(report.AnalysisAreas.size(), 2u);
  // The pasted area takes its size from the copy and its top left corner from the current cell.
  EXPECT_EQ(report.AnalysisAreas.back()->FxqRect, (taskmodel::TRect{left, top + 4, left, top + 4}));
  // Onto an area: nothing more.
  form->RunCommand("pastefxq");
  // The current cell lies on the area just pasted, so the second paste adds nothing; the list
  // stays at two.
  EXPECT_EQ(report.AnalysisAreas.size(), 2u);
}

} // namespace
} // namespace designer::shell
