// The editing and formatting commands driven through the frame's actions
// and tool-bar controls on an open task: what each changes on the current
// sheet and the undo step it leaves; the undo drop-down taking three steps.
#include "designer/shell/editing_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>
#include <functional>

#include "designer/editor/find_replace_dialog.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/dump_commands.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/shell/undo_commands.h"
#include "designer/surface/series_fill.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// Holds a visible frame with the task, undo, editing and dump commands installed, and a task of
// three sheets open on B1. The members are public because the case table's lambdas reach them
// through a reference to this class, which protected access would not allow even inside a test
// derived from it.
class EditingCommandsTest : public ::testing::Test {
public:
  // The application must exist before any widget, and the settings folder is moved to the
  // temporary one before the frame is built. The commands are installed before the task is opened,
  // since it is opened through them.
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    InstallDesignerBoxes();
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    InstallUndoCommands(*form, *commands);
    editing = InstallEditingCommands(*form, *commands);
    InstallDumpCommands(*form, *commands);
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
    builder::BuiltTask task;
    task.name = "EDIT";
    task.caption = "编辑";
    builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {{"单位名称"}}, {}};
    builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {{"项目一"}, {"项目二"}}, {}};
    // The rkPlanar report becomes the variable-length sheet that the total row test needs; the
    // other two are fixed.
    builder::BuiltReport list{"B2", "变长", taskmodel::rkPlanar, {}, {}};
    list.rows = {{"名称", taskmodel::dtChar, 20, 0, {}, {}, {}}, {"金额"}};
    task.reports = {units, sheet, list};
    const std::filesystem::path folder = builder::BuildTask(dir.path() / "tasks", task);
    ASSERT_TRUE(commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"));
    Show("B1");
    // The tests compare whole lists of undo steps, so each has to begin with none.
    taskmodel::GetUndoFactory().Clear();
  }
  // The command sets were given references to the frame, and the editing set one to the task
  // commands as well, so they go first and the frame last.
  void TearDown() override {
    editing.reset();
    commands.reset();
    form.reset();
    win::SetSettingsFolder("");
  }
  // Makes the sheet with this code current. The loop passes over a code that has no window, and
  // the check after it then reports the failure. A failed ASSERT returns from Show only, not from
  // its caller.
  void Show(const char *code) {
    TChildForm &window = *commands->Window();
    for (editor::TRPForm *view : window.SheetWindows())
      if (view->SheetCode() == code)
        window.SetCurrentSheet(view);
    ASSERT_EQ(Sheet().SheetCode(), code);
  }
  model::TRPForm &Sheet() { return commands->Window()->CurrentSheetWindow()->Sheet(); }
  model::TRPdatagrid &Grid() { return Sheet().Grid(); }
  // The newest step comes first: after bold and then italic, the list is italic, bold.
  std::vector<std::string> Steps() { return taskmodel::GetUndoFactory().UndoDescriptions(); }

  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<TEditingCommands> editing;
};

// Fires a command by name, first as an action and otherwise as a tool-bar widget. Of the widgets
// only a tool button is clicked; a combo box is merely enabled.
void Trigger(TMainForm &form, const char *name) {
  if (QAction *action = form.Action(name)) {
    // Qt ignores a trigger on a disabled action and a click on a disabled button, so both are
    // enabled first. The tests therefore say nothing about when a command is offered.
    action->setEnabled(true);
    action->trigger();
    return;
  }
  QWidget *widget = form.ToolWidget(name);
  ASSERT_TRUE(widget) << name;
  widget->setEnabled(true);
  if (auto *button = qobject_cast<QToolButton *>(widget))
    button->click();
}

// The cases share one sheet and run in order, each starting from what the last one left. The
// second SltAll has no arrange step because it needs the full selection made by the first, which
// it takes away again. Take care when reordering or inserting cases.
TEST_F(EditingCommandsTest, CommandsThroughTheFrame) {
  struct Case {
    const char *command;
    std::function<void(EditingCommandsTest &)> arrange;
    std::function<void(EditingCommandsTest &)> check;
    const char *message; // the box shown, or nullptr
    const char *undo;    // the new step's caption, or nullptr
  };
  auto block = [](EditingCommandsTest &t) { t.Grid().SetSelection(1, 1, 1, 2); };
  const std::vector<Case> cases = {
      {"SltAll", [](EditingCommandsTest &t) { t.Grid().CollapseSelection(); },
       [](EditingCommandsTest &t) {
         // The bounds are given as first row, last row, first column, last column.
         EXPECT_EQ(t.Grid().Sel(), (model::TSel{1, t.Grid().Rows(), 1, t.Grid().Cols()}));
       },
       nullptr, nullptr},
      {"SltAll", nullptr,
       [](EditingCommandsTest &t) { EXPECT_FALSE(t.Grid().HasBlockSelection()); }, nullptr,
       nullptr},
      {"BoldButton", block,
       [](EditingCommandsTest &t) {
         EXPECT_TRUE(t.Grid().Cell(1, 2)->Layout().Font().Style & taskmodel::fsBold);
       },
       nullptr, "字体改为粗体"},
      {"CenterButton", block,
       [](EditingCommandsTest &t) { EXPECT_EQ(t.Grid().Cell(1, 1)->Layout().Horizontal(), 1); },
       nullptr, "居中对齐"},
      {"VerticalTextButton", block,
       [](EditingCommandsTest &t) { EXPECT_EQ(t.Grid().Cell(1, 1)->Layout().TextAlign(), 1); },
       nullptr, "竖排"},
      {"LargerButton", block,
       [](EditingCommandsTest &t) {
         // No earlier case changes the size, so one step up is counted from the size in the tool
         // bar's layout.
         EXPECT_EQ(t.Grid().Cell(1, 1)->Layout().Font().Size, t.form->ToolbarLayout().FontSize + 1);
       },
       nullptr, "字体增大字号"},
      {"SetFixcell",
       [](EditingCommandsTest &t) {
         // Made a data cell first, so that the command has something to turn into a fixed one.
         t.Grid().Cell(1, 2)->MakeDataCell();
         t.Grid().SetSelection(1, 1, 1, 2);
       },
       [](EditingCommandsTest &t) { EXPECT_TRUE(t.Grid().Cell(1, 2)->IsFixed()); }, nullptr,
       "设为固定表元"},
      {"ClearCells", block,
       [](EditingCommandsTest &t) { EXPECT_EQ(t.Grid().Cell(1, 1)->Text(), ""); }, nullptr,
       "清除表元"},
      {"RpFill", [](EditingCommandsTest &t) { t.Grid().SetSelection(1, 2, 1, 2); }, nullptr,
       surface::NotLineBlockText, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    if (c.arrange)
      c.arrange(*this);
    // Taken after the arrange step, so that whatever it may have added to the undo list is not
    // counted as the command's.
    const std::vector<std::string> before = Steps();
    testsupport::TScriptedDialogs dialogs;
    // An answer is queued only where a box is expected.
    if (c.message)
      dialogs.Then([](QDialog &box) { box.accept(); });
    Trigger(*form, c.command);
    if (c.check)
      c.check(*this);
    if (c.message) {
      ASSERT_EQ(dialogs.texts.size(), 1u);
      EXPECT_EQ(gbk::FromQString(dialogs.texts.front()), c.message);
    }
    // The expected list is the old one with the new caption in front. Without a caption the list
    // must be unchanged, which also shows that selecting and a refused fill leave no step.
    std::vector<std::string> after = before;
    if (c.undo)
      after.insert(after.begin(), c.undo);
    EXPECT_EQ(Steps(), after);
  }
  // The font size box takes a Chinese size name.
  auto *sizes = static_cast<QComboBox *>(form->ToolWidget("FontSizeBox"));
  sizes->setEnabled(true);
  Grid().SetSelection(1, 1, 1, 2);
  sizes->setCurrentText(gbk::ToQString("小四"));
  // Qt sends textActivated only when a user picks an entry, not on setCurrentText, so the signal
  // is emitted by hand. The name 小四 stands for 12 points.
  emit sizes->textActivated(sizes->currentText());
  EXPECT_EQ(Grid().Cell(1, 1)->Layout().Font().Size, 12);
  EXPECT_EQ(Steps().front(), "字体大小改为小四");
  // Find and replace opens its dialog over the current sheet.
  Trigger(*form, "findandreplace");
  // The dialog is a child of the frame and is still there once the command has returned, so it is
  // closed here and not by a scripted answer.
  auto *dialog = form->findChild<editor::TFindReplaceDialog *>();
  ASSERT_TRUE(dialog);
  dialog->close();
}

TEST_F(EditingCommandsTest, TheUndoDropDownTakesThreeSteps) {
  Grid().SetSelection(1, 1, 1, 2);
  for (const char *name : {"BoldButton", "ItalicButton", "UnderlineButton", "CenterButton"})
    Trigger(*form, name);
  ASSERT_EQ(Steps(),
            (std::vector<std::string>{"居中对齐", "字体加下划线", "字体改为斜体", "字体改为粗体"}));
  QMenu *menu = editing->UndoMenu();
  ASSERT_TRUE(menu);
  // Qt sends this signal just before a menu pops up. The menu is never shown here, so it is
  // emitted by hand before the entries are read.
  emit menu->aboutToShow();
  ASSERT_EQ(menu->actions().size(), 4);
  EXPECT_EQ(gbk::FromQString(menu->actions().at(2)->text()), "字体改为斜体");
  // Choosing an entry undoes it and all newer ones. Index 2 takes back centring, underline and
  // italic, and leaves only bold.
  menu->actions().at(2)->trigger();
  EXPECT_EQ(Steps(), std::vector<std::string>{"字体改为粗体"});
  const std::uint8_t style = Grid().Cell(1, 1)->Layout().Font().Style;
  EXPECT_TRUE(style & taskmodel::fsBold);
  EXPECT_FALSE(style & taskmodel::fsItalic);
  QMenu *redo = editing->RedoMenu();
  emit redo->aboutToShow();
  // The redo list begins with the step that comes back first, italic, which was the last to be
  // undone. Choosing its last entry, index 2, redoes all three and gives four steps again.
  ASSERT_EQ(redo->actions().size(), 3);
  EXPECT_EQ(gbk::FromQString(redo->actions().at(0)->text()), "字体改为斜体");
  redo->actions().at(2)->trigger();
  EXPECT_EQ(Steps().size(), 4u);
  EXPECT_TRUE(Grid().Cell(1, 1)->Layout().Font().Style & taskmodel::fsItalic);
  EXPECT_TRUE(Grid().Cell(1, 1)->Layout().Font().Style & taskmodel::fsUnderline);
  EXPECT_TRUE(testsupport::SavePicture(*form, "undo_dropdown_frame"));
}

// "增/删合计行" on a variable-length sheet: a row after the data row, and
// the question again to take it away.
TEST_F(EditingCommandsTest, TotalRowOfAVariableLengthSheet) {
  Show("B2");
  ASSERT_EQ(Sheet().SheetKind(), model::skVarLength);
  const int rows = Grid().Rows();
  // The data row is the last row of the grid, so a total row can only come below it.
  ASSERT_EQ(Grid().FirstDataRow(), rows);
  // The same command runs twice. Its question depends on whether the sheet has a total row, so the
  // first Yes adds one and the second removes it.
  for (const char *question : {"要增加合计行吗？", "要删除合计行吗？"}) {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(
        [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
    Trigger(*form, "SumRow");
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts.front()), question);
    EXPECT_EQ(gbk::FromQString(dialogs.captions.front()), "合计行");
  }
  EXPECT_EQ(Grid().Rows(), rows);
  // Removing the row is a step of its own and does not take back the first one, so both are listed
  // although the row count is what it was.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"删除合计行", "增加合计行"}));
}

// The keyboard's two listings go to the private temporary folder and open
// on the desktop; control characters of a formula show as "#6 ".
TEST_F(EditingCommandsTest, ListingsOfIdsAndFormulas) {
  model::TRPCell &cell = *Grid().Cell(2, 2);
  cell.MakeDataCell();
  cell.Data().SetFormula({std::string("B1+1") + '\x06', ""});
  std::vector<std::string> opened;
  // Both listings are written under the same file name, so each is read inside the call, before
  // the next replaces it. The lambda refers to the local list, which is why the opener is reset
  // before the test ends.
  SetDesktopOpener([&](const std::string &path) {
    opened.push_back(*fs::ReadFile(path));
    EXPECT_EQ(path, fs::PrivateTempDir() + DumpFileName);
    return true;
  });
  Trigger(*form, "showExp");
  Trigger(*form, "ShowUnique");
  SetDesktopOpener(nullptr);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0].find("[B1]\r\n{B2:ZZEXP=B1+1#6 ;Default=;Condition=}\r\n\r\n"),
            std::string::npos)
      << opened[0];
  // The id listing gives each cell as its reference, a colon and its id, so the expected text is
  // built from the cell's actual id.
  const std::string entry = "[B2:" + std::to_string(cell.Data().CellId()) + "]";
  EXPECT_NE(opened[1].find(entry), std::string::npos) << opened[1];
  // The first "[B1]" has to be directly followed by a line break, so the sheet's code stands on a
  // line of its own.
  EXPECT_EQ(opened[1].find("[B1]\r\n"), opened[1].find("[B1]"));
}

} // namespace
} // namespace designer::shell
