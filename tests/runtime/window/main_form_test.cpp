// The runtime's main window: its frame rules, the demo task opened and
// closed in it, the questions on closing, internal faults, the design
// program, automatic saving, menus built from a menu file, and pictures of
// the window with and without a task.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/text/string_map.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "platform/xbase/code4.h"
#include "runtime/commands/report_menus.h"
#include "runtime/commands/small_commands.h"
#include "runtime/dialogs/change_log_viewer.h"
#include "runtime/dialogs/checked_dialog.h"
#include "runtime/session/installed_tasks.h"
#include "runtime/session/instance_protocol.h"
#include "runtime/session/missing_parts.h"
#include "runtime/users/task_user_dialogs.h"
#include "runtime/window/action_catalogue.h"
#include "runtime/window/main_form.h"
#include "runtime/window/menu_builder.h"
#include "runtime/window/menu_file.h"
#include "runtime/window/splash_window.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_files/task_ids.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/channel_scope.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/forms/tasks/search_form.h"
#include "units/forms/tasks/system_setting_form.h"
#include "units/registry/reg_editor.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace runtime {
namespace {

using dialogs::Q;

// The cast is unchecked and button() gives null for a button the box does not offer, so a script
// may use this only on a real message box that shows the button named.
void PressMainFormButton(QDialog &dialog, QMessageBox::StandardButton button) {
  static_cast<QMessageBox &>(dialog).button(button)->click();
}

// Plain functions without widgets, so no application object is made here; add one before any case
// that builds a widget.
TEST(MainFrame, MeasuresTextsAndArguments) {
  // The fourth panel takes what the fixed ones leave: 1000 - 690 - 8 = 302.
  EXPECT_EQ(StatusPanel4Width(1000), 1000 - (110 + 50 + 150 + 300 + 80) - 8);
  // Ten is the floor: 5 is raised to 10, while 201 passes through unchanged.
  EXPECT_EQ(UnitPanelShowWidth(5), 10);
  EXPECT_EQ(UnitPanelShowWidth(201), 201);
  // A picture larger than the box is drawn once; a smaller one covers it.
  EXPECT_EQ(BackgroundTiles(800, 600, 300, 200), (std::vector<std::pair<int, int>>{{0, 0}}));
  // Two pictures would cover 150 by 100 exactly. Four are expected, so tiles are also laid past an
  // edge that already fits, and the count must not be tightened without changing this.
  EXPECT_EQ(BackgroundTiles(100, 100, 150, 100).size(), 4u);
  // A picture of no size gives an empty list, so a caller may loop over the result without
  // checking the picture first.
  EXPECT_TRUE(BackgroundTiles(0, 0, 10, 10).empty());

  // The English phrase is replaced in both of its spellings and at both places in the same
  // message; the text around it, other English messages and Chinese ones come through as they
  // were.
  for (const auto &[message, shown] : std::initializer_list<std::pair<const char *, const char *>>{
           {"", ""},
           {"Access violation at address 0040A1B2", "Access violation at address 0040A1B2"},
           {"Canvas Could Not Be Created (could not be created)", "Canvas 创建不成功 (创建不成功)"},
           {"找不到文件", "找不到文件"},
       })
    EXPECT_EQ(ApplicationErrorText(message), shown) << message;

  // The literal is cut after \x02 on purpose: a hex escape swallows all hex digits that follow, so
  // an "A" of the formula directly behind it would become part of the character.
  EXPECT_EQ(CellDescription({"B3", true, 1, 12, 2, "A1+A2"}), "B3:浮点型[12:2]\x02"
                                                              "A1+A2");
  // Without a cell name the "name:" prefix goes, and with 0 decimals the ":0" goes too, giving
  // [40] instead of [40:0]. The \x02 separator stays even though the formula is empty.
  EXPECT_EQ(CellDescription({"", true, 3, 40, 0, ""}), "字符型[40]\x02");
  // With the flag false the type, width and formula are ignored and no separator is added.
  EXPECT_EQ(CellDescription({"A1", false, 0, 0, 0, ""}), "A1:固定表元");

  // Blanks and quotation marks in the task path and report name stay inside their own argument,
  // without quoting or escaping, because the arguments travel as a list and not as one command
  // line. The path gains a closing slash.
  const TProgramStart start = DesignerStart("/opt/q", "/tmp/税务 任务.QRP", "封面 \"表\"");
  EXPECT_EQ(start.Program, "/opt/q/Brannick");
  EXPECT_EQ(start.Arguments, (std::vector<std::string>{"/tmp/税务 任务.QRP/", "封面 \"表\""}));

  // Groups come in the order they first appear, and their tasks are gathered under them, so 丙
  // moves up beside 甲. The second entry for file "a" (重) is dropped. Letters are handed out after
  // this sorting and run on across the groups, which is why 乙, second in the input, gets C.
  const std::vector<TActiveTaskItem> active = ActiveTaskItems({{"甲", "a", "组二"},
                                                               {"乙", "b", ""},
                                                               {"丙", "c", "组二"},
                                                               {"丁", "d", "组三"},
                                                               {"重", "a", ""},
                                                               {"戊", "e", ""}});
  const std::vector<std::vector<std::string>> expected = {{"组二", "&A、甲", "a"},
                                                          {"组二", "&B、丙", "c"},
                                                          {"", "&C、乙", "b"},
                                                          {"", "&D、戊", "e"},
                                                          {"组三", "&E、丁", "d"}};
  ASSERT_EQ(active.size(), expected.size());
  for (std::size_t i = 0; i < active.size(); ++i)
    EXPECT_EQ((std::vector<std::string>{active[i].SubMenu, active[i].Caption, active[i].File}),
              expected[i])
        << i;

  TMenuNames names;
  const std::vector<TMenuEntry> menu =
      ReadMenuSection(MenuFileLines(BuiltInMenuText()), MainMenuSection, names);
  // The command is matched in any case, and the separator is the caller's choice. Captions come
  // back without their hot keys.
  EXPECT_EQ(MenuPathOfCommand(menu, "ALOADTASK", "|"), "任务|装入任务");
  EXPECT_EQ(MenuPathOfCommand(menu, "aSelectiveSum", "->"), "报表->选择汇总->选择汇总");
  // A command that stands in no menu gives an empty path and not an error.
  EXPECT_EQ(MenuPathOfCommand(menu, "aNoSuch", "|"), "");
}

// Four kinds of toolbar entry are read: a bare item outside a group, a group of two, a group with
// just a separator, and a group of one. The first and third make no button, so two buttons are
// left, and the total width returned is twice ToolButtonWidth.
TEST(MainFrame, ToolBarButtonsFollowTheirGroups) {
  testsupport::EnsureApplication("runtime_tests");
  QWidget owner;
  auto *copy = new QAction(QStringLiteral("copy"), &owner);
  copy->setObjectName(QStringLiteral("aCopy"));
  // Disabled at first so that the later change to enabled can be seen arriving at the button.
  copy->setEnabled(false);
  const std::string file = "<toolbar>\n"
                           "<Caption=\"直接\" Command=aCopy>\n"
                           "<tbA Caption=\"\">\n<Caption=\"复制\" Command=acopy>\n"
                           "<Caption=\"其他\">\n</tbA>\n"
                           "<tbB Caption=\"\">\n<Caption=\"-\">\n</tbB>\n"
                           "<tbC Caption=\"\">\n<Caption=\"单个\" Command=aCopy>\n</tbC>\n"
                           "</toolbar>\n";
  TMenuNames names;
  const std::vector<TMenuEntry> groups =
      ReadMenuSection(MenuFileLines(file), ToolBarSection, names);
  QToolBar bar;
  TMenuBuilder builder;
  // The builder asks for actions by name, and the file writes both acopy and aCopy, so the lookup
  // has to ignore case. Null is a valid answer for a command nobody knows.
  builder.FindAction = [copy](std::string_view name) {
    return gbk::SameText(name, "aCopy") ? copy : nullptr;
  };
  EXPECT_EQ(builder.BuildToolBar(&bar, groups), 2 * ToolButtonWidth);
  const QList<QToolButton *> buttons =
      bar.findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
  // A QToolBar owns an extension button of its own, which is a QToolButton too. It has no default
  // action, and that is how it is told apart from the buttons built here.
  std::vector<QToolButton *> shown;
  for (QToolButton *button : buttons)
    if (button->defaultAction())
      shown.push_back(button);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->text(), Q("复制"));
  EXPECT_EQ(shown[0]->width(), ToolButtonWidth);
  ASSERT_NE(shown[0]->menu(), nullptr);
  // The entry without a command still gets its line in the drop-down menu, so the count is two and
  // not one.
  EXPECT_EQ(shown[0]->menu()->actions().size(), 2);
  // A group of one item runs its command directly; a drop-down menu would hold nothing more.
  EXPECT_EQ(shown[1]->menu(), nullptr);
  // The buttons follow their command's state and run it.
  EXPECT_FALSE(shown[1]->defaultAction()->isEnabled());
  copy->setEnabled(true);
  EXPECT_TRUE(shown[1]->defaultAction()->isEnabled());
  int runs = 0;
  QObject::connect(copy, &QAction::triggered, [&runs] { ++runs; });
  // Triggering the button's action has to reach the handler connected to the original action,
  // exactly once.
  shown[1]->defaultAction()->trigger();
  EXPECT_EQ(runs, 1);
}

// Each test gets a fresh task folder and window. Members are built before SetUp runs, so the
// window exists before the settings folder is switched and must not open a task until SetUp is
// done. They are destroyed in reverse order after TearDown, the window first and the temporary
// folder last, so the files of a task still open are there while the window goes.
class MainForm : public ::testing::Test {
protected:
  // The window is a member and therefore built before SetUp. Qt needs its application object
  // before the first widget, so it is made once for the suite.
  static void SetUpTestSuite() { testsupport::EnsureApplication("runtime_tests"); }
  void SetUp() override {
    // The installed tasks the window writes stay with the test.
    win::SetSettingsFolder(dir.file("settings"));
    // Comes after the switch of folder, so that registrations held from an earlier place are not
    // used with the new one.
    units::FreeTaskRegMgr();
    folder = samples::builder::BuildTask(dir.path(), demo);
    // Without this step OpenTask would stop at the registration editor, as
    // ATaskWithoutItsOwnUnitOpensThroughTheRegistrationEditor shows with a task built but not
    // registered.
    samples::builder::RegisterOwnUnit(folder, demo.units.front());
    // A fixed size keeps panel widths and saved pictures from depending on the platform's default.
    form.resize(1200, 800);
  }
  void TearDown() override {
    // Freed before the folder is switched back, so that nothing held from the test's folder
    // outlives it.
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  // The folder in the program's own spelling, without a closing separator; tests append
  // "\\TASK.PRJ" or "\\" themselves.
  std::string TaskPath() const { return fs::FromNative(folder.string()); }
  // The result is dereferenced unchecked, so the name must be one the window has; a misspelt one
  // crashes the test and does not fail it.
  QAction &Act(const char *name) { return *form.Action(name); }
  std::string Panel(int index) { return gbk::FromQString(form.StatusPanel(index)->text()); }

  testsupport::TempDir dir;
  samples::builder::BuiltTask demo = samples::builder::DemoTask();
  std::filesystem::path folder;
  // Declared last so that it is destroyed first, while dir and the task files in it still exist.
  TMainForm form;
};

TEST_F(MainForm, WithoutATaskShowsTheBackgroundAndOnlyTheAlwaysCommands) {
  form.show();
  EXPECT_FALSE(form.IsTaskOpen());
  EXPECT_EQ(gbk::FromQString(form.windowTitle()), DefaultProgramCaption);
  EXPECT_FALSE(form.IsUnitPanelShown());
  EXPECT_TRUE(Act("aExit").isEnabled());
  EXPECT_FALSE(Act("aClosetask").isEnabled());
  EXPECT_TRUE(Act("aViewHeadcell").isChecked());
  // Eight is the number of top menus in the built-in menu text, which the window uses when the
  // configuration names no menu file. Adding a top menu there changes this number.
  EXPECT_EQ(form.menuBar()->actions().size(), 8);
  // The menu's name is given in lower case here and as mActiveTasks elsewhere, so the lookup must
  // not depend on case.
  EXPECT_NE(form.RunTimeMenu("mactivetasks"), nullptr);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(Panel(i), "") << i;
  EXPECT_TRUE(testsupport::SavePicture(form, "main_window_empty"));
}

TEST_F(MainForm, OpensTheDemoTaskIntoTheFrameAndClosesIt) {
  form.show();
  form.OpenTask(TaskPath());
  ASSERT_TRUE(form.IsTaskOpen());
  // The reference belongs to the open task and dies with it; nothing below aClosetask may use it.
  taskmodel::TTask &task = form.Session().Task();
  EXPECT_EQ(gbk::FromQString(form.windowTitle()),
            std::string(DefaultProgramCaption) + "——" + task.TaskCaption);
  EXPECT_EQ(Panel(1), "月报");
  EXPECT_EQ(Panel(5), BrowseStateText);
  EXPECT_TRUE(form.IsUnitPanelShown());
  EXPECT_TRUE(Act("aClosetask").isEnabled());
  EXPECT_TRUE(Act("aCalc").isEnabled());
  // Posting needs an edit in progress, and a task just opened is in the browse state.
  EXPECT_FALSE(Act("aPost").isEnabled());
  EXPECT_TRUE(form.LastStateInput().UnitCurrent);
  EXPECT_TRUE(testsupport::SavePicture(form, "main_window_demo"));

  // The unit panel folds away and comes back at its width, at least 10.
  const int width = form.UnitPanelWidth();
  form.ShowUnitPanel(false);
  EXPECT_FALSE(form.IsUnitPanelShown());
  form.ShowUnitPanel(true);
  EXPECT_EQ(form.UnitPanelWidth(), std::max(width, 10));

  Act("aClosetask").trigger();
  EXPECT_FALSE(form.IsTaskOpen());
  EXPECT_EQ(gbk::FromQString(form.windowTitle()), DefaultProgramCaption);
  // The active-tasks menu opens an installed task.
  form.InstalledTasks = [this] {
    // An empty third field puts the task straight into the menu and not into a submenu. The entry
    // names the task file, while the test opened the folder before; both must lead to the same
    // task.
    return std::vector<TInstalledTask>{{"演示", TaskPath() + "\\TASK.PRJ", ""}};
  };
  // The active-tasks menu is filled by this command, which belongs to the opening of the file
  // menu. Without it the list set just above would not show yet.
  Act("aClickFile").trigger();
  QMenu *active = form.RunTimeMenu("mActiveTasks");
  ASSERT_EQ(active->actions().size(), 1);
  EXPECT_EQ(active->actions()[0]->text(), Q("&A、演示"));
  active->actions()[0]->trigger();
  ASSERT_TRUE(form.IsTaskOpen());
  form.CloseTask();
  EXPECT_EQ(Panel(1), "");
  EXPECT_FALSE(form.IsUnitPanelShown());
  EXPECT_FALSE(Act("aCalc").isEnabled());
}

// The request asks for the first period because a task opened without one shows the last. A
// request that was ignored would therefore be noticed.
TEST_F(MainForm, CarriesOutTheStartRequestAtItsPeriodAndUnit) {
  const samples::builder::BuiltUnit &unit = demo.units.back();
  TAppParam request;
  // Upper-cased, as the command line hands it over; the task opens under
  // its names as spelt on disk.
  request.TaskPath = gbk::UpperCase(TaskPath() + "\\TASK.PRJ");
  // Guards the test itself: if the path held no lower-case letters, upper-casing would change
  // nothing and the check on the disk spelling below would prove nothing.
  ASSERT_NE(request.TaskPath, TaskPath() + "\\TASK.PRJ");
  request.Bbq = demo.periods.front();
  request.Bbh = unit.code;
  // The request waits in the window until OpenCommandLineTask takes it, so this order is needed,
  // and a further call without a new request finds nothing to open.
  form.SetPendingRequest(request);
  form.OpenCommandLineTask();
  ASSERT_TRUE(form.IsTaskOpen());
  EXPECT_EQ(form.Session().Task().TaskFile, TaskPath() + "\\TASK.PRJ");
  const taskmodel::TTaskContext &c = form.Session().Task().Context();
  EXPECT_EQ(c.CurrentBbq, demo.periods.front());
  EXPECT_EQ(c.CurrentUnitId, unit.code);
  EXPECT_EQ(c.CurrentBtype, unit.btype);
  // The request is carried out once.
  form.CloseTask();
  form.OpenCommandLineTask();
  EXPECT_FALSE(form.IsTaskOpen());

  // A missing path says so; nothing opens.
  testsupport::TScriptedDialogs dialogs;
  // One answer is queued for each dialog expected, and it must be queued before the call that
  // opens the dialog, because that call does not return until the dialog is closed.
  dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
  request.TaskPath = fs::FromNative((dir.path() / "nothing.QRP").string());
  form.SetPendingRequest(request);
  form.OpenCommandLineTask();
  EXPECT_FALSE(form.IsTaskOpen());
}

TEST_F(MainForm, AChangedDefinitionIsAskedAboutAndCancelKeepsEverything) {
  form.OpenTask(TaskPath());
  // Marks the definition as changed without editing anything, which is enough to bring up the
  // question on closing.
  form.Session().Task().HeaderChanged = true;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Cancel); });
    // close() returns false when the window refuses its close event, so this also shows that
    // Cancel was heard and not merely that the task is still there.
    EXPECT_FALSE(form.close());
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), DefinitionSaveQuestion);
    EXPECT_TRUE(form.IsTaskOpen());
  }
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Yes); });
    // Closing through the command has to pass the same question as closing the window; here Yes
    // saves and lets it go on.
    Act("aClosetask").trigger();
    EXPECT_FALSE(form.IsTaskOpen());
  }
  // Saved: the task opens unchanged.
  form.OpenTask(TaskPath());
  // Reopening from disk is the proof that Yes really saved, since a freshly loaded task must carry
  // no pending change.
  EXPECT_FALSE(form.Session().Task().IsChanged());
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.IsTaskOpen());
}

TEST_F(MainForm, AToolWindowOnTopHoldsTheCommandsAndTheClosing) {
  form.OpenTask(TaskPath());
  // Both properties count: a window of its own, without a parent, that stays on top. The window
  // looks for such a tool window each time it works out its commands.
  QWidget tool(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
  tool.show();
  form.UpdateActionStates();
  EXPECT_FALSE(Act("aExit").isEnabled());
  EXPECT_FALSE(Act("aCopy").isEnabled());
  // Refused although the task is unchanged and no dialog is scripted: the tool window alone holds
  // the closing, without a question.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.IsTaskOpen());
  tool.hide();
  // Hiding the tool window does not by itself bring the commands back; they follow at the next
  // recomputation.
  form.UpdateActionStates();
  EXPECT_TRUE(Act("aExit").isEnabled());
  // The about box on top holds nothing.
  auto *about = new TFmabout;
  about->show();
  form.UpdateActionStates();
  EXPECT_TRUE(Act("aExit").isEnabled());
  about->close();
}

// Drops the paths (native) on the window as the desktop does.
void DropOnMainForm(TMainForm &form, const std::vector<std::filesystem::path> &paths) {
  // The events keep just a pointer to the data, so it has to live until both have been delivered.
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::filesystem::path &path : paths)
    urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once and returns when the window is done, so the acceptance can be read
  // on the next line.
  QCoreApplication::sendEvent(&form, &enter);
  // A failed ASSERT leaves this helper and not the test that called it. The enter event is
  // accepted for two items as well; that they open nothing is decided at the drop.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &drop);
}

TEST_F(MainForm, AnswersOtherCopiesAndOpensDroppedTaskFolders) {
  testsupport::ChannelFolderScope channels;
  form.ListenToOtherCopies();
  // There is a server to dereference only after ListenToOtherCopies.
  TInstanceServer &server = *form.InstanceServer();
  const samples::builder::BuiltUnit &unit = demo.units.back();
  TAppParam where;
  where.TaskPath = TaskPath();
  where.Bbq = demo.periods.front();
  where.Bbh = unit.code;
  where.Btype = unit.btype;
  // A task this copy does not know opens on no other copy's word.
  EXPECT_EQ(server.Answer(CommandText("activetask", "")), "");
  // With no task open and this one not registered, the answer is empty, which the asking copy can
  // tell from InstanceOk.
  EXPECT_EQ(server.Answer(CommandText("locate", LocationText(where, true))), "");
  // An answer is returned before its work is done. Running the event loop gives posted work its
  // chance, so the check after it would catch a task opened late.
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.IsTaskOpen());

  // Two items dropped at once are nothing; one task folder opens.
  DropOnMainForm(form, {folder, folder});
  EXPECT_FALSE(form.IsTaskOpen());
  DropOnMainForm(form, {folder});
  ASSERT_TRUE(form.IsTaskOpen());
  // The address is kept to compare objects later: equal names would not show whether the task had
  // been closed and opened again.
  const taskmodel::TTask *opened = &form.Session().Task();
  EXPECT_TRUE(IsSameTaskFolder(server.Answer(CommandText("activetask", "")), TaskPath()));

  // The open task is shown at the place asked, without opening it again.
  EXPECT_EQ(server.Answer(CommandText("locate", LocationText(where, true))), InstanceOk);
  // InstanceOk came back before the place was changed; the move happens in the event loop.
  QCoreApplication::processEvents();
  ASSERT_TRUE(form.IsTaskOpen());
  EXPECT_EQ(&form.Session().Task(), opened);
  const taskmodel::TTaskContext &c = form.Session().Task().Context();
  EXPECT_EQ(c.CurrentBbq, demo.periods.front());
  EXPECT_EQ(c.CurrentUnitId, unit.code);
  // Item 0 of the combo is the entry for adding a period, so the first period stands at index 1.
  EXPECT_EQ(form.PeriodCombo()->currentIndex(), 1);

  // "close" runs the window's checks: a kept definition keeps the window.
  form.show();
  form.Session().Task().HeaderChanged = true;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Cancel); });
    // The empty answer comes first and the question appears while events are processed. A copy
    // that asks for closing is thus not kept waiting for the user.
    EXPECT_EQ(server.Answer("close"), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.texts.size(), 1u);
  }
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.IsTaskOpen());
  // Cleared so that the next request meets no question; no answer is scripted for one.
  form.Session().Task().HeaderChanged = false;
  // A second spelling of the closing request, which must lead to the same checks and the same end.
  EXPECT_EQ(server.Answer("act=closesys"), "");
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.IsTaskOpen());
}

TEST_F(MainForm, ThePeriodComboAndTheDataSetCommandsKeepTheUnit) {
  // The rounding-balance set holds the last month only.
  samples::builder::BuiltTask lastMonth = demo;
  // One month against the main set's two, so that changing sets has to deal with a month that
  // exists on one side alone.
  lastMonth.periods = {demo.periods.back()};
  const std::filesystem::path ph = samples::builder::BuildTask(dir.path() / "ph", lastMonth);
  // copy() without options takes the files lying directly in the folder and leaves out subfolders,
  // which is enough for this set's tables.
  std::filesystem::copy(ph / "data" / "main", folder / "data" / "Main_PH");
  form.OpenTask(TaskPath());
  const taskmodel::TTaskContext &c = form.Session().Task().Context();
  QComboBox &periods = *form.PeriodCombo();
  // Two periods plus the entry for adding one.
  ASSERT_EQ(periods.count(), 3);
  EXPECT_EQ(gbk::FromQString(periods.itemText(0)), AddPeriodItem);
  EXPECT_EQ(periods.currentIndex(), 2);
  const std::string unit = c.CurrentUnitId;
  ASSERT_FALSE(unit.empty());

  // The first month, at the same unit.
  periods.setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt sends for a choice by the user. The signal
  // is emitted by hand because the window acts on that one.
  emit periods.activated(1);
  EXPECT_EQ(c.CurrentBbq, demo.periods.front());
  EXPECT_EQ(c.CurrentUnitId, unit);
  {
    // Adding a period and cancelling: the month stays chosen.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { d.reject(); });
    periods.setCurrentIndex(0);
    // By now the combo shows item 0, which is a command and not a period. On Cancel the window
    // itself must set the index back to the month.
    emit periods.activated(0);
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(periods.currentIndex(), 1);
    EXPECT_EQ(c.CurrentBbq, demo.periods.front());
  }

  // The balance set lacks the first month: its last one shows.
  Act("aChangeDataset").trigger();
  EXPECT_EQ(form.Session().Task().DataSetName, BalanceSetName);
  EXPECT_EQ(periods.count(), 2);
  // The list now holds the adding entry and one month, so index 1 is the last month here, while in
  // the main set the same index is the first.
  EXPECT_EQ(periods.currentIndex(), 1);
  EXPECT_EQ(c.CurrentBbq, demo.periods.back());
  EXPECT_EQ(c.CurrentUnitId, unit);
  EXPECT_NE(gbk::FromQString(form.windowTitle()).find(" [舍位平衡数据集]"), std::string::npos);

  // Back in the main set, the month last shown there returns.
  Act("AChangedirMain").trigger();
  // The main set goes by more than one name, so the check asks the task model and does not compare
  // strings.
  EXPECT_TRUE(taskmodel::TTaskDataSets::IsMainDataSetName(form.Session().Task().DataSetName));
  EXPECT_EQ(periods.currentIndex(), 1);
  EXPECT_EQ(c.CurrentBbq, demo.periods.front());
  EXPECT_EQ(c.CurrentUnitId, unit);

  // Without the balance set's folder the command says so and nothing moves.
  std::filesystem::rename(folder / "data" / "Main_PH", dir.path() / "away");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
  Act("aChangeDataset").trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), NoBalanceSetText);
  // The refused command must leave the month as it was; looking for the folder has to come before
  // anything is switched.
  EXPECT_EQ(c.CurrentBbq, demo.periods.front());
}

// Four failures but two dialogs. A cancel exception and one with an empty message pass silently,
// the third shows its text, and a foreign exception counts as an internal fault and adds the
// question to its text. In all four cases Guarded returns false and does not let the exception
// out.
TEST_F(MainForm, FailuresAreShownAndFaultsOfferSavingAndLeaving) {
  testsupport::TScriptedDialogs dialogs;
  // The answers are used in order: Ok for the plain message, then No to the question, which keeps
  // the window and the test running.
  dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); }).Then([](QDialog &d) {
    PressMainFormButton(d, QMessageBox::No);
  });
  EXPECT_FALSE(form.Guarded([] { throw rtl::ECancelException(); }));
  EXPECT_FALSE(form.Guarded([] { throw rtl::Exception(""); }));
  EXPECT_FALSE(form.Guarded([] { throw rtl::Exception("不能打开"); }));
  EXPECT_FALSE(form.Guarded([] { throw std::runtime_error("Access violation at address 0"); }));
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "不能打开");
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]),
            std::string("Access violation at address 0") + InternalErrorQuestion);
}

TEST_F(MainForm, HandsTheTaskToTheDesignProgramWithAnArgumentList) {
  testsupport::TempDir programs;
  form.ProgramDir = programs.path().string() + "/";
  std::vector<TProgramStart> started;
  // Takes the place of the real start and notes what would be run. Returning true reports a
  // successful start, on which the window hands over and closes.
  form.StartProgram = [&started](const TProgramStart &start) {
    started.push_back(start);
    return true;
  };
  form.show();
  form.OpenTask(TaskPath());
  {
    // Without the program nothing else happens.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
    Act("aEdittask").trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), DesignerMissingText);
    EXPECT_TRUE(form.IsTaskOpen());
  }
  // An empty file will do: the window checks that the program exists, and the actual start is
  // caught by the function above.
  testsupport::WriteFileBytes(programs.path() / DesignerProgramName(), "");
  // Copied now, because the task is closed by the time the arguments are compared.
  const std::string unitReport = form.Session().Task().UnitReportName;
  {
    // The window asks before it closes, and says what the design program
    // is; No keeps everything.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::No); });
    Act("aEdittask").trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_NE(gbk::FromQString(dialogs.texts[0]).find("尚未完成"), std::string::npos);
    EXPECT_TRUE(form.IsTaskOpen());
    // No start may happen before the question is answered; otherwise No would leave both programs
    // on the same task.
    EXPECT_TRUE(started.empty());
  }
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Yes); });
  Act("aEdittask").trigger();
  EXPECT_EQ(dialogs.texts.size(), 1u);
  EXPECT_FALSE(form.IsTaskOpen());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Program, (programs.path() / DesignerProgramName()).string());
  ASSERT_EQ(started[0].Arguments.size(), 2u);
  // Dividing by an empty name adds the closing slash. Path comparison tells "a" from "a/", and the
  // argument carries that slash.
  EXPECT_EQ(std::filesystem::path(started[0].Arguments[0]), folder / "");
  EXPECT_EQ(started[0].Arguments[1], unitReport);
  // After handing over, the window itself goes too and not just the task.
  EXPECT_FALSE(form.isVisible());
}

TEST_F(MainForm, AutomaticSavingRunsAtTheChosenMinutes) {
  form.OpenTask(TaskPath());
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    // findChildren gives the buttons in the order they were added to the dialog, so index 4 is the
    // fifth choice. Reordering them in the dialog changes what is picked here.
    d.findChildren<QRadioButton *>().at(4)->setChecked(true);
    d.accept();
  });
  Act("aAutoSave").trigger();
  // The option stores the number of the choice and not its minutes: choice 4 makes the timer run
  // every 8 minutes, 8 * 60 * 1000 = 480000 ms.
  EXPECT_EQ(form.Session().Task().Options().AutoSaveInterval, 4);
  EXPECT_TRUE(form.Session().AutoSaveTimer().isActive());
  EXPECT_EQ(form.Session().AutoSaveTimer().interval(), 8 * 60 * 1000);
  // Zero means no automatic saving. Writing the option alone does not touch the timer;
  // ApplyAutoSaveInterval has to follow.
  form.Session().Task().Options().AutoSaveInterval = 0;
  form.ApplyAutoSaveInterval();
  EXPECT_FALSE(form.Session().AutoSaveTimer().isActive());
  // The task is still open when the window is destroyed, so the definition is set back to
  // unchanged and no question about saving can come up.
  form.Session().Task().HeaderChanged = false;
}

TEST_F(MainForm, ATaskWithPasswordsOpensOnlyThroughItsLogin) {
  form.OpenTask(TaskPath());
  taskmodel::TTask &task = form.Session().Task();
  task.SetRegUser("admin");
  task.SetPasswordNeeded(true);
  // Set by hand so that SaveChanges sees a changed definition and writes the user and the password
  // flag, which the next opening must find on disk.
  task.HeaderChanged = true;
  task.SaveChanges();
  form.CloseTask();
  {
    // Without a login such a task never opens.
    const auto login = std::exchange(form.TaskLogin, nullptr);
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
    // OpenTask reports the missing login by an exception, and Guarded turns that into the message.
    // Called bare, it would throw through the test.
    EXPECT_FALSE(form.Guarded([this] { form.OpenTask(TaskPath()); }));
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), MissingPartText(TaskLoginFeature, UsersPart));
    EXPECT_FALSE(form.IsTaskOpen());
    form.TaskLogin = login;
  }
  // A cancelled login ends the opening silently.
  form.TaskLogin = [](taskmodel::TTask &) { return false; };
  // False shows that the opening was broken off by an exception, and no answer is scripted because
  // a cancelled login must bring up no message.
  EXPECT_FALSE(form.Guarded([this] { form.OpenTask(TaskPath()); }));
  EXPECT_FALSE(form.IsTaskOpen());
  // A login function has to fill in the user as well as return true; the task takes over whatever
  // it finds in LoginUser.
  form.TaskLogin = [](taskmodel::TTask &t) {
    t.LoginUser.UserId = "admin";
    return true;
  };
  form.OpenTask(TaskPath());
  EXPECT_TRUE(form.IsTaskOpen());
}

TEST_F(MainForm, ReopensAtTheSameSheetPeriodAndUnit) {
  // With no task open there is no sheet to return to, and the call has to do nothing.
  form.ReopenAtSameSheet();
  EXPECT_FALSE(form.IsTaskOpen());
  form.OpenTask(TaskPath());
  sheet::model::TBookModel &book = form.Session().Book();
  const samples::builder::BuiltUnit &unit = demo.units.back();
  // The first period is chosen because opening starts at the last one; merely reopening without
  // restoring the place would be caught.
  book.GoToUnit(demo.periods.front(), unit.code, unit.btype, unit.parent);
  book.SelectTab(book.TabCount() - 1);
  // The name is copied, since reopening replaces the book and its reports. For the same reason the
  // book is fetched anew from the session afterwards and the reference above is not used again.
  const std::string report = book.CurrentReport()->Name;
  form.ReopenAtSameSheet();
  ASSERT_TRUE(form.IsTaskOpen());
  EXPECT_EQ(form.Session().Book().CurrentReport()->Name, report);
  const taskmodel::TTaskContext &c = form.Session().Task().Context();
  EXPECT_EQ(c.CurrentBbq, demo.periods.front());
  EXPECT_EQ(c.CurrentUnitId, unit.code);
}

TEST_F(MainForm, PackageRequestsOfTheHubSayWhichPartIsMissing) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); }).Then([](QDialog &d) {
    PressMainFormButton(d, QMessageBox::Ok);
  });
  // The requests go through the hub shared by the whole program, and the fixture's window answers
  // although the test never names it. No task needs to be open.
  taskmodel::Messenger().RequestLoadTaskPackage("a.qsk", 0, 0);
  taskmodel::Messenger().RequestLoadDataPackage("a.exg", 0, 0);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]),
            MissingPartText(LoadTaskPackageFeature, ExchangePart));
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]),
            MissingPartText(LoadDataPackageFeature, ExchangePart));
}

TEST_F(MainForm, CommandsOfPartsStillToComeSayWhichPart) {
  form.OpenTask(TaskPath());
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
  // The feature named in the message comes from the command's own caption, and no more than one
  // dialog may appear.
  Act("aSendTask").trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), MissingPartText("发布任务", ToolsPart));
  // Actions without work do nothing, silently.
  Act("aResigertask").trigger();
}

TEST_F(MainForm, AnInstalledCommandReplacesTheWorkAndReachesTheWindowAsItsHost) {
  TCommandRegistry &commands = form.Commands();
  // The host is compared as ICommandHost because a base class of the window may lie at another
  // address than the window itself.
  EXPECT_EQ(&commands.Host(), static_cast<ICommandHost *>(&form));
  EXPECT_EQ(commands.Find("aNoSuchCommand"), nullptr);
  ICommandHost *ranOn = nullptr;
  // Names match in any case; the later install wins.
  commands.Install("ASENDTASK", [] { FAIL() << "replaced work ran"; });
  // Installing again under the same name replaces the earlier work instead of adding to it. The
  // first version fails the test if it ever runs.
  commands.Install("asendtask", [&ranOn, &commands] { ranOn = &commands.Host(); });
  form.OpenTask(TaskPath());
  testsupport::TScriptedDialogs dialogs;
  Act("aSendTask").trigger();
  EXPECT_EQ(ranOn, static_cast<ICommandHost *>(&form));
  // Once a module has installed its work, the message about a missing part must no longer appear
  // for the command.
  EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(MainForm, AModulesPredicateDecidesWhetherItsCommandIsEnabled) {
  form.OpenTask(TaskPath());
  TCommandRegistry &commands = form.Commands();
  bool allowed = false;
  // The predicate reads a captured variable, but nobody watches it: a change shows in the menus
  // only after UpdateActionStates has asked again.
  commands.Install(
      "aSendTask", [] {},
      [&allowed](const TActionStateInput &in) { return in.TaskOpen && allowed; });
  form.UpdateActionStates();
  EXPECT_FALSE(Act("aSendTask").isEnabled());
  allowed = true;
  form.UpdateActionStates();
  EXPECT_TRUE(Act("aSendTask").isEnabled());
  // It only narrows the common rule: a tool window on top still holds it.
  TActionStateInput held = form.LastStateInput();
  held.Blocked = true;
  EXPECT_FALSE(
      commands.ComputeStates(held)[static_cast<std::size_t>(ActionIndexOf("aSendTask"))].Enabled);

  // The unit commands' own predicates: no unit is added or deleted in the
  // rounding-balance set, none added while query conditions pick the units.
  const auto enabled = [&commands](const TActionStateInput &in, const char *name) {
    return commands.ComputeStates(in)[static_cast<std::size_t>(ActionIndexOf(name))].Enabled;
  };
  TActionStateInput in = form.LastStateInput();
  // Both commands must start out enabled, or the refusals below could come from some other
  // condition.
  ASSERT_TRUE(enabled(in, "aAddUser"));
  ASSERT_TRUE(enabled(in, "aDelete"));
  // Lower case on purpose: the balance set has to be recognised in any spelling.
  in.DataSetName = "main_ph";
  EXPECT_FALSE(enabled(in, "aAddUser"));
  EXPECT_FALSE(enabled(in, "aDelete"));
  in = form.LastStateInput();
  // Set on a fresh copy, so the data set name from the case before plays no part. Adding is
  // refused here while deleting stays allowed.
  in.HasQbeConditions = true;
  EXPECT_FALSE(enabled(in, "aAddUser"));
  EXPECT_TRUE(enabled(in, "aDelete"));
}

TEST_F(MainForm, WritesTheSheetMenuBackInTheMenuFilesForm) {
  const std::filesystem::path file = dir.path() / "menu.txt";
  form.SaveMenus(file.string());
  const std::string text = testsupport::ReadFileBytes(file);
  // rfind from position 0 asks whether the text begins like this. The main menu section is written
  // empty and the sheet menu follows, with CRLF line ends that the reader must take back.
  EXPECT_EQ(text.rfind("<Mainmenu>\r\n</Mainmenu>\r\n\r\n<PopuMenu>\r\n", 0), 0u) << text;
  TMenuNames names;
  const std::vector<TMenuEntry> written =
      ReadMenuSection(MenuFileLines(text), PopupMenuSection, names);
  TMenuNames builtInNames;
  const std::vector<TMenuEntry> builtIn =
      ReadMenuSection(MenuFileLines(BuiltInMenuText()), PopupMenuSection, builtInNames);
  // Reading the written file must give as many top entries as the built-in text it came from;
  // name, command and tag are then checked on the first one.
  ASSERT_EQ(written.size(), builtIn.size());
  EXPECT_EQ(written[0].Name, "mOlap");
  EXPECT_EQ(written[0].Items[0].Command, "aOlap_DW");
  EXPECT_EQ(written[0].Items[0].Tag, 1);
}

// The main menu's first item bound to a command, at any depth.
QAction *MainFormMenuItem(const QList<QAction *> &items, const QString &command) {
  for (QAction *item : items) {
    // An item that opens a submenu is passed over even when it carries the command, since such a
    // command fills the submenu and is not an entry the user can pick.
    if (item->property(MenuCommandProperty).toString() == command && !item->menu())
      return item;
    if (item->menu())
      if (QAction *found = MainFormMenuItem(item->menu()->actions(), command))
        return found;
  }
  // Null says that no entry runs the command; callers either assert on it or use it as the answer.
  return nullptr;
}

TEST_F(MainForm, TheReportAndToolSubMenusAreFilledAsTheyOpen) {
  {
    // Without a task the relation menus stay empty and grey.
    Act("aClickReport").trigger();
    EXPECT_TRUE(form.RunTimeMenu("mSendDatato")->actions().isEmpty());
    EXPECT_FALSE(form.RunTimeMenu("mSendDatato")->menuAction()->isEnabled());
    // Hidden altogether, where the relation menus merely turn grey.
    EXPECT_FALSE(form.RunTimeMenu("mInputData")->menuAction()->isVisible());
  }
  form.OpenTask(TaskPath());
  taskmodel::TTask &task = form.Session().Task();
  // The entries for lower units depend on the type of the current unit. This makes sure the task
  // opened at a fitting one before their menu is checked.
  ASSERT_EQ(task.Context().CurrentBtype, "9");
  QMenu *input = form.RunTimeMenu("mInputData");
  ASSERT_NE(input, nullptr);
  // Lower units are entered only where the task allows it.
  task.Options().AllowInputSubNodeData = false;
  Act("aClickReport").trigger();
  EXPECT_FALSE(input->menuAction()->isVisible());
  task.Options().AllowInputSubNodeData = true;
  Act("aClickReport").trigger();
  // The option is read when the report menu opens, so changing it needs no more than another
  // aClickReport.
  EXPECT_TRUE(input->menuAction()->isVisible());
  EXPECT_TRUE(input->menuAction()->isEnabled());
  // The entries name the unit by code and name in full-width brackets, and are filled from the
  // current unit at the moment of opening.
  const std::string unit =
      task.Context().CurrentUnitId + "（" + form.Session().Book().CurrentUnitName() + "）";
  ASSERT_EQ(input->actions().size(), 2);
  EXPECT_EQ(gbk::FromQString(input->actions()[0]->text()), "增加“" + unit + "“的下级汇总报表");
  EXPECT_EQ(gbk::FromQString(input->actions()[1]->text()), "增加“" + unit + "”的下级报表");
  // A later recomputation of the commands leaves the entries as filled.
  form.UpdateActionStates();
  EXPECT_TRUE(input->menuAction()->isVisible());

  // The relation menus say which part their entries belong to.
  struct Case {
    const char *menu, *opening, *feature;
  };
  for (const Case &c : {Case{"mSendDatato", "aClickReport", SendDataToFeature},
                        Case{"mCopyDataFromTasks", "aclickTool", CopyFromTasksFeature}}) {
    // Each menu has its own opening command that fills it: the report menu's for one, the tool
    // menu's for the other.
    Act(c.opening).trigger();
    QMenu *menu = form.RunTimeMenu(c.menu);
    ASSERT_NE(menu, nullptr) << c.menu;
    EXPECT_TRUE(menu->menuAction()->isEnabled()) << c.menu;
    ASSERT_EQ(menu->actions().size(), 1) << c.menu;
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
    menu->actions()[0]->trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u) << c.menu;
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), MissingPartText(c.feature, TaskRelationsPart));
  }
  // The submenu's parent widget is the report menu, which has no name here to ask for it by.
  auto *report = qobject_cast<QMenu *>(input->parentWidget());
  ASSERT_NE(report, nullptr);
  // The menu was never shown and so never laid out; without a size of its own the picture would
  // not show all entries.
  report->resize(report->sizeHint());
  EXPECT_TRUE(testsupport::SavePicture(*report, "main_window_report_menu"));
}

TEST_F(MainForm, EveryCommandOfTheMenusGoesSomewhere) {
  form.OpenTask(TaskPath());
  // Commands that only the catalogue knew are in the menus, under captions
  // in the clerk's words.
  struct Case {
    const char *command, *caption;
  };
  for (const Case &c : {Case{"adataGroupExport", "导出数据集"},
                        {"adataGroupInport", "导入数据集"},
                        {"aStyle_simpl", "简约"},
                        {"aStyle_standard", "标准"},
                        {"aStyle_Complex", "丰富"},
                        {"aHome", "主页"},
                        {"aBBS", "论坛"},
                        {"aMail", "发送邮件"}}) {
    // Looked for in the menu bar as it stands, so an entry present in the catalogue but absent
    // from the menu text fails here.
    QAction *item = MainFormMenuItem(form.menuBar()->actions(), QString::fromLatin1(c.command));
    ASSERT_NE(item, nullptr) << c.command;
    EXPECT_EQ(gbk::FromQString(item->text()), c.caption) << c.command;
  }
  testsupport::TScriptedDialogs dialogs;
  // Two answers, one for the missing part and one for the missing menu file. The two triggers
  // below must come in that order, because the texts are compared by position.
  for (int i = 0; i < 2; ++i)
    dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
  // A command a menu shows under its own caption is named so when its part
  // is missing.
  MainFormMenuItem(form.menuBar()->actions(), QStringLiteral("aCopyDataFromTask"))->trigger();
  // A menu style without its menu file says so.
  MainFormMenuItem(form.menuBar()->actions(), QStringLiteral("aStyle_simpl"))->trigger();
  // The configuration is shared by all tests of the program, so a style noted there by the command
  // is taken out before the next window reads it.
  common::system::GetSystemConfig().TakeValue("Menu");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), MissingPartText("任务对应关系定义", ToolsPart));
  // Compared by its beginning, since the message goes on after the fixed part.
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]).rfind(MenuFileMissingHead, 0), 0u);
}

// Menu keys of system.cfg for one test, taken out again so the file is not
// rewritten.
class MainFormMenuKeys {
public:
  // The pointer is kept and the key is not copied, so pass string literals or text that outlives
  // this object.
  void Set(const char *key, const std::filesystem::path &file) {
    common::system::GetSystemConfig().SetValue(key, fs::FromNative(file.string()));
    keys_.push_back(key);
  }
  // Runs as well when an ASSERT leaves the test early, so the shared configuration is cleaned up
  // either way.
  ~MainFormMenuKeys() {
    for (const char *key : keys_)
      common::system::GetSystemConfig().TakeValue(key);
  }

private:
  std::vector<const char *> keys_;
};

TEST(MainFormMenus, ComeFromTheMenuFilesOfTheChosenStyle) {
  testsupport::EnsureApplication("runtime_tests");
  testsupport::TempDir dir;
  const std::filesystem::path standard = dir.path() / "Standard.sys";
  const std::filesystem::path full = dir.path() / "Full.sys";
  testsupport::WriteFileBytes(standard,
                              "<Mainmenu>\r\n"
                              "<mFile Caption=\"任务(&F)\" Command=aClickFile>\r\n"
                              "\t<Caption=\"退出\" Command=aexit>\r\n"
                              "</mFile>\r\n"
                              "</Mainmenu>\r\n"
                              "<PopuMenu>\r\n<Caption=\"复制\" Command=aCopy>\r\n</PopuMenu>\r\n"
                              "<toolbar>\r\n<tbCopy Caption=\"\">\r\n"
                              "<Caption=\"复制\" Command=aCopy>\r\n</tbCopy>\r\n</toolbar>\r\n");
  // Plain LF line ends here against CRLF and a tab in the other file: the reader has to accept
  // both.
  testsupport::WriteFileBytes(
      full, "<Mainmenu>\n<mA Caption=\"甲\">\n<Caption=\"乙\">\n</mA>\n"
            "<mB Caption=\"丙\">\n<Caption=\"丁\">\n</mB>\n</Mainmenu>\n"
            "<toolbar>\n<tbX Caption=\"\">\n<Caption=\"戊\">\n</tbX>\n</toolbar>\n");
  // Declared before the window and filled before it is built, because the constructor already
  // reads the menu files the keys point to.
  MainFormMenuKeys keys;
  keys.Set("OstrelMenu", standard);
  keys.Set("FullMenu", full);
  TMainForm form;
  ASSERT_EQ(form.menuBar()->actions().size(), 1);
  QMenu *file = form.menuBar()->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->title(), Q("任务(&F)"));
  // The file says aexit, but the item carries the catalogue's spelling. Searches such as
  // MainFormMenuItem compare exactly and rely on that.
  EXPECT_EQ(file->actions().at(0)->property(MenuCommandProperty).toString(),
            QStringLiteral("aExit"));
  EXPECT_EQ(form.SheetMenu()->actions().size(), 1);
  EXPECT_EQ(form.CommandBar()->actions().size(), 1);
  EXPECT_EQ(form.MainMenuEntries().size(), 1u);

  // Another style rebuilds the main menu only.
  form.SetMenuStyle(2);
  EXPECT_EQ(form.menuBar()->actions().size(), 2);
  EXPECT_EQ(form.SheetMenu()->actions().size(), 1);
  EXPECT_EQ(form.CommandBar()->actions().size(), 1);
  EXPECT_TRUE(form.Action("aStyle_Complex")->isChecked());
  EXPECT_FALSE(form.Action("aStyle_standard")->isChecked());
  // The key of the chosen style is noted in the configuration, not its number; the next window
  // finds its menus by it.
  EXPECT_EQ(common::system::GetSystemConfig().ValueOf("Menu"), "FullMenu");
  {
    // The next start comes with the style chosen last.
    TMainForm again;
    // The constructor alone does not take up the noted style. This call does, and it has to set
    // the tick marks as well as the menus.
    again.LoadStartMenuSet();
    EXPECT_EQ(again.menuBar()->actions().size(), 2);
    EXPECT_TRUE(again.Action("aStyle_Complex")->isChecked());
    EXPECT_FALSE(again.Action("aStyle_standard")->isChecked());
  }
  // Taken out so that the window built below, and later tests, start with the standard style
  // again.
  common::system::GetSystemConfig().TakeValue("Menu");

  // A broken file is told when the window is made; the items before the
  // fault stay.
  testsupport::WriteFileBytes(standard, "<Mainmenu>\n<mA Caption=\"甲\">\n</mA>\n"
                                        "<mB Caption=\"乙\">\n<Caption=\"丁\">\n");
  testsupport::TScriptedDialogs dialogs;
  // The message comes up inside the constructor, so the answer must be waiting before the window
  // is declared.
  dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
  TMainForm broken;
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "配置文件错误:找不到\"</mB>\"标记!");
  // mB lacks its closing mark, yet both it and mA are kept: what was read up to the fault is used.
  EXPECT_EQ(broken.menuBar()->actions().size(), 2);
}

// The three menu files the build puts beside the program: the installation's
// system.cfg names them, each reads without fault and names only commands
// of the window, the standard one is the built-in menus, and choosing a
// style through the menu brings its menus without a word.
TEST(MainFormMenus, TheInstalledMenuFilesGiveEachStyleItsMenus) {
  testsupport::EnsureApplication("runtime_tests");
  const std::filesystem::path bin = std::filesystem::path(SYS_BINARY_DIR) / "bin";
  const std::string cfg = testsupport::ReadFileBytes(bin / "system.cfg");
  MainFormMenuKeys keys;
  for (const char *style : {"SimpleMenu", "StandardMenu", "FullMenu"}) {
    const std::size_t at = cfg.find(std::string(style) + "=");
    ASSERT_NE(at, std::string::npos) << style;
    // Takes what stands between "Style=" and the next carriage return. The + 1 skips the equals
    // sign and the same amount is subtracted from the length, so the file must have CRLF line
    // ends.
    const std::string file =
        cfg.substr(at + std::strlen(style) + 1, cfg.find('\r', at) - at - std::strlen(style) - 1);
    const std::string text = testsupport::ReadFileBytes(bin / file);
    TMenuNames names;
    const std::vector<std::string> lines = MenuFileLines(text);
    const std::vector<TMenuEntry> main = ReadMenuSection(lines, MainMenuSection, names);
    // Entries nest to any depth, so they are walked with a stack of pointers. These point into
    // main, which must not be changed until the loop is done.
    std::vector<const TMenuEntry *> open;
    for (const TMenuEntry &entry : main)
      open.push_back(&entry);
    while (!open.empty()) {
      // The reference is to the entry itself and not to the stack's slot, so it stays good after
      // pop_back and while more items are pushed.
      const TMenuEntry &entry = *open.back();
      open.pop_back();
      // Separators and plain headings have no command and are passed over; any other name must be
      // in the catalogue.
      if (!entry.Command.empty()) {
        EXPECT_GE(ActionIndexOf(entry.Command), 0) << file << ": " << entry.Command;
      }
      for (const TMenuEntry &item : entry.Items)
        open.push_back(&item);
    }
    if (std::string(style) == "StandardMenu") {
      // Each text is read with its own name lists, so names met in one reading cannot influence
      // the other.
      TMenuNames builtIn, again;
      const std::vector<std::string> own = MenuFileLines(BuiltInMenuText());
      EXPECT_EQ(main, ReadMenuSection(own, MainMenuSection, builtIn));
      EXPECT_EQ(ReadMenuSection(lines, PopupMenuSection, names),
                ReadMenuSection(own, PopupMenuSection, again));
    }
    // The keys stay set until the end of the test, as the window reads the files again at each
    // change of style.
    keys.Set(style, bin / file);
  }

  TMainForm form;
  form.show();
  QApplication::setActiveWindow(&form);
  // The key strokes below go to the active window, so the test cannot go on until the window
  // really is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // No answers are queued: this records any dialog that appears, and the list must still be empty
  // at the end.
  testsupport::TScriptedDialogs none;
  // Searches the menu bar anew on each call, because a change of style throws the old items away.
  const auto has = [&](const char *command) {
    return MainFormMenuItem(form.menuBar()->actions(), QString::fromLatin1(command)) != nullptr;
  };
  // As a clerk chooses a style: Alt+S, then 菜单风格 and the style clicked.
  const auto choose = [&](const char *style) {
    runtime::testing::ChooseFromMenu(Qt::Key_S, {"菜单风格", style});
  };
  choose("丰富");
  // aforecast is in the full menus and not in the standard ones, so it tells the two apart;
  // aBatchSum is in both.
  EXPECT_TRUE(has("aforecast"));
  EXPECT_TRUE(has("aBatchSum"));
  EXPECT_TRUE(testsupport::SavePicture(*form.menuBar(), "main_menu_full"));
  choose("简约");
  EXPECT_FALSE(has("aOlap"));
  EXPECT_TRUE(has("aSum"));
  choose("标准");
  EXPECT_TRUE(has("aBatchSum"));
  EXPECT_TRUE(has("acalcleiji"));
  EXPECT_FALSE(has("aforecast"));
  EXPECT_TRUE(none.captions.empty());
  common::system::GetSystemConfig().TakeValue("Menu");
}

// A fixed list in place of the registry. Tests fill tasks directly, and TaskFileOf finds nothing
// for any id.
class MainFormInstalledTasks : public IInstalledTasks {
public:
  std::vector<TInstalledTaskRef> Tasks() const override { return tasks; }
  bool IsRegisteredTaskFolder(const std::string &folder) const override {
    for (const TInstalledTaskRef &task : tasks)
      if (IsSameTaskFolder(folder, task.Folder))
        return true;
    return false;
  }
  std::string TaskFileOf(const std::string &, const std::string &) const override { return {}; }
  std::vector<TInstalledTaskRef> tasks;
};

TEST_F(MainForm, OffersTheOtherInstalledTasksAndHandsOverToTheSibling) {
  MainFormInstalledTasks installed;
  // The first entry is the task about to be opened. It must be left out of the offered list but
  // still keep its place in the counting, which gives 其他 the letter B.
  installed.tasks = {{TaskPath() + "\\", "演示"}, {"C:\\b\\B.QRP\\", "其他"}};
  // The object is handed over by address, so it has to stay alive until the registry's list is put
  // back further down.
  SetInstalledTasks(&installed);
  form.show();
  form.OpenTask(TaskPath());
  // The menu is filled when it is about to show. The signal is sent by hand so that nothing has to
  // appear on the screen.
  emit form.SheetMenu()->aboutToShow();
  QMenu *others = form.RunTimeMenu("OtherTasks");
  ASSERT_NE(others, nullptr);
  ASSERT_EQ(others->actions().size(), 1);
  // Its hot key is the letters of its place in the list.
  EXPECT_EQ(others->actions()[0]->text(), Q("&B、其他"));

  // Without the sibling program nothing happens.
  testsupport::TScriptedDialogs none;
  Act("aSwitchSys").trigger();
  EXPECT_TRUE(form.IsTaskOpen());
  testsupport::TempDir tools;
  const std::filesystem::path sibling = tools.path() / "verrow";
  // A script that ends at once with success stands for the sibling; the file must be marked
  // executable as well, since writing it does not do that.
  testsupport::WriteFileBytes(sibling, "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(sibling, std::filesystem::perms::owner_all);
  MainFormMenuKeys keys;
  keys.Set("VerrowEXE", sibling);
  Act("aSwitchSys").trigger();
  // Put back before the checks, so that a failed one cannot leave the program pointing at this
  // test's list.
  SetInstalledTasks(&RegistryInstalledTasks());
  EXPECT_FALSE(form.IsTaskOpen());
  EXPECT_FALSE(form.isVisible());
  const std::filesystem::path info =
      fs::ToNative(common::system::UserDataDir()) + "/" + SiblingInfoFileName;
  const std::string text = testsupport::ReadFileBytes(info);
  // Removed as soon as it is read, since it lies outside the test's own folder and a failing check
  // should not leave it behind.
  std::filesystem::remove(info);
  // The file belongs in the user's data folder; nothing may be written beside the program, where
  // the user may lack the right to write.
  EXPECT_FALSE(std::filesystem::exists(fs::ToNative(common::system::GetProgramDir()) + "/" +
                                       SiblingInfoFileName));
  EXPECT_NE(text.find("ostrel.activetasks="), std::string::npos) << text;
  EXPECT_NE(text.find("其他"), std::string::npos) << text;
}

TEST_F(MainForm, OpeningInstallsTheTaskAndRefusesAnotherCopyOfItsVersion) {
  form.OpenTask(TaskPath());
  ASSERT_TRUE(form.IsTaskOpen());
  // A copy and not a reference, because the task is closed before the values are compared.
  const taskmodel::TRegisterInfo reg = form.Session().Task().RegInfo;
  const std::string guid = reg.Guid;
  const std::string taskFile = form.Session().Task().TaskFile;
  form.CloseTask();
  // A manager of its own, loaded from the stored settings, shows that the window wrote the
  // registration and did not merely keep it in memory.
  units::TRpTaskRegMgr stored;
  stored.Reload();
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored.GetItem(0).Guid, guid);
  // Other copies and the task menus see it.
  EXPECT_TRUE(IsRegisteredTaskFolder(TaskPath() + "\\", form));
  // A folder whose name just begins like a registered one must not match.
  EXPECT_FALSE(IsRegisteredTaskFolder(TaskPath() + "X\\", form));
  EXPECT_EQ(
      RegisteredTaskFileOfId(taskmodel::MakeTaskId(reg.Guid, reg.MainVersion, reg.SecondVersion)),
      taskFile);
  Act("aClickFile").trigger();
  ASSERT_EQ(form.RunTimeMenu("mActiveTasks")->actions().size(), 1);

  // The folder name is kept, so the copy differs from the installed task in its place alone and
  // has the same identity and version.
  const std::filesystem::path copy = dir.path() / "copy" / folder.filename();
  // The recursive copy creates the target folder but not the folders above it.
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressMainFormButton(d, QMessageBox::Ok); });
  EXPECT_FALSE(form.Guarded([&] { form.OpenTask(fs::FromNative(copy.string())); }));
  EXPECT_FALSE(form.IsTaskOpen());
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]).rfind(units::VersionExistsText, 0), 0u);
}

TEST_F(MainForm, ATaskWithoutItsOwnUnitOpensThroughTheRegistrationEditor) {
  // Built like the fixture's task but without RegisterOwnUnit, and that one difference brings up
  // the editor.
  const std::filesystem::path bare = samples::builder::BuildTask(dir.path() / "bare", demo);
  testsupport::TScriptedDialogs dialogs;
  // Cancelled: nothing opens, nothing is said.
  dialogs.Then([](QDialog &d) { d.reject(); });
  // Cancelling the editor ends the opening by an exception that shows no message; a second dialog
  // would spoil the count of captions below.
  EXPECT_FALSE(form.Guarded([&] { form.OpenTask(fs::FromNative(bare.string())); }));
  EXPECT_FALSE(form.IsTaskOpen());
  ASSERT_EQ(dialogs.captions.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), units::RegEditorCaption);

  // The command edits the open task's registration.
  form.OpenTask(TaskPath());
  dialogs.Then([](QDialog &d) { d.reject(); });
  Act("aEditreginfo").trigger();
  // The recorder goes on counting: one from the cancelled opening and one from the command.
  // Opening the fixture's registered task must add none.
  ASSERT_EQ(dialogs.captions.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[1]), units::RegEditorCaption);
  EXPECT_TRUE(form.IsTaskOpen());
}

TEST_F(MainForm, LoginUsersAndTheLoginLogGoThroughTheTasksUsers) {
  form.OpenTask(TaskPath());
  taskmodel::TTask &task = form.Session().Task();
  task.SetRegUser("admin");
  task.SetRegPassword("pw1");
  task.SetPasswordNeeded(true);
  // The setters' values reach the disk with SaveChanges, and the definition has to count as
  // changed for that.
  task.HeaderChanged = true;
  task.SaveChanges();
  form.CloseTask();

  testsupport::TScriptedDialogs dialogs;
  // The fields are found by object name. Renaming them in the login dialog makes findChild return
  // null and crashes here.
  dialogs.Then([](QDialog &d) {
    d.findChild<QLineEdit *>("idEdit")->setText("admin");
    d.findChild<QLineEdit *>("passwordEdit")->setText("pw1");
    d.accept();
  });
  form.OpenTask(TaskPath());
  ASSERT_TRUE(form.IsTaskOpen());
  EXPECT_EQ(form.Session().Task().LoginUser.UserId, "admin");
  for (const char *command : {"aManageUserList", "aModifyPassword", "aLoginLog"}) {
    EXPECT_TRUE(Act(command).isEnabled()) << command;
    // These commands open modal dialogs, so each closing answer is queued before its command runs.
    dialogs.Then([](QDialog &d) { d.reject(); });
    Act(command).trigger();
  }
  // The login itself is the first of the four, so the commands' captions start at index 1.
  ASSERT_EQ(dialogs.captions.size(), 4u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[1]), "用户管理");
  EXPECT_EQ(gbk::FromQString(dialogs.captions[2]), "修改密码");
  EXPECT_EQ(gbk::FromQString(dialogs.captions[3]), "登录日志");

  // Closing the task logs the login.
  const std::string logPath = form.Session().Task().Paths().LoginLogPath();
  form.CloseTask();
  xbase::Code4 engine;
  TLoginLogTable log(engine);
  log.Open(logPath);
  const std::vector<TLoginLogRow> rows = log.Rows();
  // One login gives one row, and its leaving time is filled in by the closing of the task.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].UserId, "admin");
  EXPECT_FALSE(rows[0].OutTime.empty());
}

TEST_F(MainForm, SearchSettingsAndPrintingRunFromTheirCommands) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { d.reject(); }).Then([](QDialog &d) { d.reject(); });
  // Both commands run before any task is opened and must work without one.
  Act("aSearchTask").trigger();
  Act("aSystemSetting").trigger();
  ASSERT_EQ(dialogs.captions.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), units::forms::SearchCaption);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[1]), units::forms::SystemSettingCaption);

  // The current report goes through the batch printer.
  form.OpenTask(TaskPath());
  const std::filesystem::path pdf = dir.path() / "print.pdf";
  // Sends the print to a file, so the test needs no real printer and can look at the result.
  form.Printer().setOutputFormat(QPrinter::PdfFormat);
  form.Printer().setOutputFileName(QString::fromStdString(pdf.string()));
  Act("aPrint").trigger();
  // Read into memory now, because printing everything writes over the same file.
  const std::string one = testsupport::ReadFileBytes(pdf);
  EXPECT_EQ(one.rfind("%PDF", 0), 0u);
  // "打印全部" prints every data report ticked in its list.
  dialogs.Then([](QDialog &d) { d.accept(); });
  Act("aprintAll").trigger();
  auto pages = [](const std::string &bytes) {
    std::size_t n = 0;
    // The line end is part of the search: without it "/Type /Pages", the node that lists the
    // pages, would be counted too.
    for (std::size_t at = bytes.find("/Type /Page\n"); at != std::string::npos;
         at = bytes.find("/Type /Page\n", at + 1))
      ++n;
    return n;
  };
  // Compared and not counted exactly, as the number of pages depends on how the reports break.
  EXPECT_GT(pages(testsupport::ReadFileBytes(pdf)), pages(one));
}

TEST_F(MainForm, TaskAndLinkCommandsOpenTheirWindowsAndTheDesktop) {
  std::vector<std::string> opened;
  // Catches addresses that would otherwise go to the desktop. It refers to a local list, so it
  // must be taken out again before the test ends.
  SetDesktopOpener([&](const std::string &address, bool) {
    opened.push_back(address);
    return true;
  });
  form.OpenTask(TaskPath());
  ASSERT_TRUE(form.IsTaskOpen());
  testsupport::TScriptedDialogs dialogs;
  for (int i = 0; i < 4; ++i)
    dialogs.Then([](QDialog &d) { d.reject(); });
  for (const char *name : {"aTaskProp", "MangeTaskGroup", "aModifyUserInfo", "aModifyTaskCaption"})
    Act(name).trigger();
  // Four commands, four windows: one that did nothing or opened a second window would change the
  // count.
  EXPECT_EQ(dialogs.captions.size(), 4u);
  common::system::GetSystemConfig().SetValue("Email", "a@example.org");
  Act("aMail").trigger();
  common::system::GetSystemConfig().TakeValue("Email");
  // Comes before the ASSERT below, which may leave the test, so the function with its reference to
  // the local list never stays installed.
  SetDesktopOpener({});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind("mailto:", 0), 0u);
}

TEST_F(MainForm, ATaskWithASurveyIntroductionOpensOnlyOnceItIsConfirmed) {
  std::filesystem::create_directories(folder / "_Resource" / "investigation");
  // The file name is written as bytes, so it does not depend on the encoding the compiler uses for
  // the other literals.
  testsupport::WriteFileBytes(folder / "_Resource" / "investigation" /
                                  "\xe8\xb0\x83\xe6\x9f\xa5\xe8\xaf\xb4\xe6\x98\x8e.txt",
                              "调查目的\r\n");
  testsupport::TScriptedDialogs dialogs;
  // First the introduction is turned away, then it is ticked as read and confirmed. No third
  // answer is queued, as the third opening must not ask.
  dialogs.Then([](QDialog &d) { d.reject(); }).Then([](QDialog &d) {
    d.findChild<QCheckBox *>("readBox")->setChecked(true);
    d.findChild<QPushButton *>("confirmButton")->click();
  });
  // Called without Guarded: turning the introduction away leaves no task open but throws nothing.
  form.OpenTask(TaskPath());
  EXPECT_FALSE(form.IsTaskOpen());
  // The window must be usable again after the refusal, or the user could not try a second time.
  EXPECT_TRUE(form.isEnabled());
  form.OpenTask(TaskPath());
  EXPECT_TRUE(form.IsTaskOpen());
  form.CloseTask();
  form.OpenTask(TaskPath()); // confirmed for good
  EXPECT_TRUE(form.IsTaskOpen());
}

TEST_F(MainForm, TheChangeLogCommandShowsTheViewerUntilItIsClosed) {
  form.OpenTask(TaskPath());
  ASSERT_TRUE(form.IsTaskOpen());
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { d.accept(); });
    Act("aViewdatalog").trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "没有任何数据改动!");
  }
  taskmodel::TTask &task = form.Session().Task();
  // Puts one change into the log by hand, so that the viewer has a row to show instead of the
  // message that nothing was changed.
  task.ChangeLog->Append({task.Context().CurrentBbq, "U1", "0", "", ""}, "ZCFZB",
                         {{"ZCFZB->B2", "2", "1"}});
  // -1 cannot come from the grid, so a viewer that never appeared fails the test.
  int rows = -1;
  bool onTop = false;
  // The command does not return until the viewer is closed. The check is therefore queued
  // beforehand and runs inside the command, where it must also close the viewer, or the test would
  // hang.
  QTimer::singleShot(0, &form, [&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *viewer = dynamic_cast<TfrmDatachangelog *>(w); viewer && viewer->isVisible()) {
        rows = viewer->Grid->rowCount();
        onTop = viewer->windowFlags() & Qt::WindowStaysOnTopHint;
        // The viewer stays on top and so holds the window's commands like any tool window, once
        // they are worked out anew.
        form.UpdateActionStates();
        EXPECT_FALSE(Act("aCalc").isEnabled());
        viewer->close();
      }
  });
  Act("aViewdatalog").trigger();
  EXPECT_EQ(rows, 1);
  EXPECT_TRUE(onTop);
  // No recomputation is asked for here: the command itself must release the others once the viewer
  // is gone.
  EXPECT_TRUE(Act("aCalc").isEnabled());
}

TEST_F(MainForm, TheChangeListSendToTaskAndSameUnitSetCommandsOpenTheirWindows) {
  form.OpenTask(TaskPath());
  ASSERT_TRUE(form.IsTaskOpen());
  testsupport::TScriptedDialogs dialogs;
  std::string hint;
  dialogs
      .Then([&hint](QDialog &d) {
        // The text is copied while the dialog is open, since the label cannot be counted on
        // afterwards.
        hint = gbk::FromQString(d.findChild<QLabel *>("hintLabel")->text());
        d.reject();
      })
      .Then([](QDialog &d) { d.reject(); })
      .Then([](QDialog &d) { d.reject(); });
  Act("aUserVariation").trigger();
  Act("aDataMerge").trigger();
  Act("aSameBBHDataset").trigger();
  ASSERT_EQ(dialogs.captions.size(), 3u);
  // The caption goes on with the period, so its fixed beginning alone is compared.
  EXPECT_EQ(gbk::FromQString(dialogs.captions[0]).rfind("当前报表期:", 0), 0u);
  EXPECT_NE(hint.find("修改单位代码"), std::string::npos) << hint;
  EXPECT_EQ(gbk::FromQString(dialogs.captions[1]), "活动任务");
  EXPECT_EQ(gbk::FromQString(dialogs.captions[2]), "拷贝数据集");
}

} // namespace
} // namespace runtime
