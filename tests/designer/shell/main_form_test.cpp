// The frame: command states by task and sheet, its menus and keys, the
// commands later parts build, auto-save, drops, help and the close panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "designer/common/command_line.h"
#include "designer/common/design_folders.h"
#include "designer/shell/action_table.h"
#include "designer/shell/auto_save_forms.h"
#include "designer/shell/cover_form.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "tests/designer/shell/frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::shell {
namespace {

using testsupport::TScriptedDialogs;

// One command of each group, in group order 0-8, 11-18.
const std::vector<std::pair<int, const char *>> kGroupSamples = {
    {0, "NewRPPro"},    {1, "SaveRP"},       {2, "RPCopy"},
    {3, "AddText"},     {4, "AllCombi"},     {5, "SetRowH"},
    {6, "SetRPFont"},   {7, "BottomButton"}, {8, "HorizontalTextButton"},
    {11, "DefFxxAT"},   {12, "SetRPBias"},   {13, "SetObjPro"},
    {14, "ClearCells"}, {15, "DefineExp"},   {16, "RPPaste"},
    {17, "undo"},       {18, "DefFtRP"}};

// One row of the state table: whether a task is open, the edit that turns a default sheet state
// into the wanted one, and the groups that must then be on. A sampled group missing from the set
// must be off, so a row checks both directions.
struct TStateCase {
  const char *name;
  bool task;
  std::function<void(TSheetState &)> setUp;
  std::set<int> enabled;
};

using TFrameStates = TFrameFixture;

// Each row is run through the same steps: reset the sheet, apply the row's edit, set or clear the
// open task, update, then compare one sample command per group with the row's set. A change to a
// group's rule therefore has to be matched in each row it touches.
TEST_F(TFrameStates, CommandGroupsFollowTheTaskAndTheCurrentSheet) {
  // What a merged cell or a block turns on besides groups 0 and 17, which the rows add themselves.
  // Group 18 is left out because only the floating analysis sheet row expects it.
  const std::set<int> allSheet = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16};
  // Takes the set by value, so the rows extend a copy and the shared base stays as it is for the
  // next row.
  auto with = [](std::set<int> groups, std::initializer_list<int> more) {
    groups.insert(more);
    return groups;
  };
  const TStateCase cases[] = {
      {"no task", false, [](TSheetState &) {}, {0}},
      {"idle cell", true, [](TSheetState &) {}, {0, 1, 3, 5, 16, 17}},
      {"selected cell",
       true,
       [](TSheetState &s) { s.CurrentCellMark = 1; },
       {0, 1, 2, 3, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17}},
      {"merged cell", true,
       [](TSheetState &s) {
         // The mark alone gives the "selected cell" row, which lacks group 4. With these edge
         // flags added, group 4 (AllCombi) comes on as well.
         s.CurrentCellMark = 1;
         s.CurrentEdgeFlags = 10;
       },
       with(allSheet, {0, 17})},
      {"block", true, [](TSheetState &s) { s.HasBlockSelection = true; }, with(allSheet, {0, 17})},
      {"block on a floating analysis sheet", true,
       [](TSheetState &s) {
         // The same block selection as in the row before; the sheet kind alone accounts for the
         // added group 18.
         s.HasBlockSelection = true;
         s.SheetKind = 7;
       },
       with(allSheet, {0, 17, 18})},
      {"object",
       true,
       [](TSheetState &s) { s.HasSelectedObject = true; },
       {0, 1, 2, 3, 13, 15, 16, 17}},
      {"header text object",
       true,
       [](TSheetState &s) {
         // The flag is set on top of the object selection and adds just group 6, the font, to what
         // a plain object allows.
         s.HasSelectedObject = true;
         s.SelectedIsHeadLabel = true;
       },
       {0, 1, 2, 3, 6, 13, 15, 16, 17}},
      {"cell editor",
       true,
       [](TSheetState &s) { s.CellEditorActive = true; },
       {0, 1, 2, 3, 6, 7, 8, 15, 16, 17}},
      {"formula dialog open",
       true,
       [](TSheetState &s) {
         // The block would turn on nearly all groups by itself. Setting it here shows that the
         // edit state overrides the selection and leaves only 0 and 17.
         s.HasBlockSelection = true;
         s.EditState = 17;
       },
       {0, 17}},
      {"placing a text",
       true,
       [](TSheetState &s) {
         // Again the edit state wins over the block, but group 3, which holds AddText, stays on in
         // this state.
         s.HasBlockSelection = true;
         s.EditState = 1;
       },
       {0, 3, 17}},
  };
  for (const TStateCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the defaults again, so that a flag set by an earlier row cannot leak into this
    // one.
    task_.sheet = TSheetState();
    c.setUp(task_.sheet);
    form_->SetOpenTask(c.task ? &task_ : nullptr);
    Update();
    // The comparison is an equality, not a one-way check: for "no task", NewRPPro must be on and
    // the other sixteen samples must be off.
    for (const auto &[group, name] : kGroupSamples)
      EXPECT_EQ(Enabled(name), c.enabled.count(group) == 1) << name << " of group " << group;
  }
  // Extra rules: the total row only on variable-length sheets, the three
  // horizontal alignments for objects, the data item not on variable-length
  // sheets.
  task_.sheet = TSheetState();
  form_->SetOpenTask(&task_);
  Update();
  EXPECT_FALSE(Enabled("SumRow"));
  EXPECT_TRUE(Enabled("AddDataHD"));
  // From here only the sheet kind differs from the checks above, so the total row and the data
  // items change sides because of it alone.
  task_.sheet.SheetKind = 1;
  Update();
  EXPECT_TRUE(Enabled("SumRow"));
  EXPECT_FALSE(Enabled("AddDataHD"));
  EXPECT_FALSE(Enabled("AddVlDH"));
  task_.sheet = TSheetState();
  // LeftButton stays usable for an object while MiddleButton does not, although both belong to
  // cell alignment; a rule for the whole group would not be enough here.
  task_.sheet.HasSelectedObject = true;
  Update();
  EXPECT_TRUE(Enabled("LeftButton"));
  EXPECT_FALSE(Enabled("MiddleButton"));
  EXPECT_FALSE(Enabled("SetRPAlign")) << "one object is not arranged";
  // The selected object flag stays set: arranging needs several objects, and this flag is what
  // tells them from one.
  task_.sheet.MultiSelected = true;
  Update();
  EXPECT_TRUE(Enabled("SetRPAlign"));
  EXPECT_TRUE(Enabled("FontNameBox"));
}

// The lock must come from the unchangeable task and not from a missing selection, so a block is
// selected throughout. The table above shows that a block otherwise enables RPPaste, ClearCells,
// AllCombi and SetRPBias.
TEST_F(TFrameStates, AGeneratedDatabaseLocksTheTableStructureOfDataSheetsOnly) {
  task_.canChange = false;
  task_.sheet.HasBlockSelection = true;
  form_->SetOpenTask(&task_);
  Update();
  for (const char *locked : {"RPCut", "RPPaste", "ClearCells", "AddRowAT", "AllCombi", "SetRPBias"})
    EXPECT_FALSE(Enabled(locked)) << locked;
  // Copying leaves the structure as it is, and NewRPPro does not depend on the open task's sheet,
  // so neither is locked.
  EXPECT_TRUE(Enabled("RPCopy"));
  EXPECT_TRUE(Enabled("NewRPPro"));
  // The task still cannot be changed; the sheet being an analysis table is enough to free the same
  // six commands.
  task_.sheet.IsAnalysisTable = true;
  Update();
  for (const char *open : {"RPCut", "RPPaste", "ClearCells", "AddRowAT", "AllCombi", "SetRPBias"})
    EXPECT_TRUE(Enabled(open)) << open;
}

// The layout's numbers select the pressed buttons: HAlign 2 presses RightButton, VAlign 5
// MiddleButton and Direction 1 VerticalTextButton. LeftButton is checked too, to show that the
// horizontal choice is exclusive.
TEST_F(TFrameStates, TheLayoutOfTheSelectedCellShowsOnTheToolBar) {
  task_.sheet.CurrentCellMark = 1;
  task_.sheet.CellLayout.FontName = "黑体";
  task_.sheet.CellLayout.FontSize = 14;
  task_.sheet.CellLayout.Bold = true;
  task_.sheet.CellLayout.HAlign = 2;
  task_.sheet.CellLayout.VAlign = 5;
  task_.sheet.CellLayout.Direction = 1;
  form_->SetOpenTask(&task_);
  Update();
  EXPECT_EQ(form_->ToolbarLayout(), task_.sheet.CellLayout);
  // The cast is unchecked, so this may only be asked about names whose tool widget is a button,
  // not about a box such as FontNameBox.
  auto down = [&](const char *name) {
    return static_cast<QAbstractButton *>(form_->ToolWidget(name))->isChecked();
  };
  EXPECT_TRUE(down("BoldButton"));
  EXPECT_FALSE(down("ItalicButton"));
  EXPECT_TRUE(down("RightButton"));
  EXPECT_FALSE(down("LeftButton"));
  EXPECT_TRUE(down("MiddleButton"));
  EXPECT_TRUE(down("VerticalTextButton"));
  EXPECT_TRUE(form_->StatesCurrent());
  testsupport::SavePicture(*form_, "TMainForm");
}

// Walks the action table itself, so a newly added row is covered without touching the test: it
// needs a menu entry or a shortcut, or has to be named among the exceptions below.
TEST_F(TFrameStates, EveryCommandIsInAMenuOrOnAKeyAndNoKeyIsTakenTwice) {
  std::size_t count = 0;
  const TActionRow *rows = ActionRows(count);
  std::map<QString, std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    QAction *action = form_->Action(rows[i].name);
    ASSERT_TRUE(action) << rows[i].name;
    // An action knows the objects it was added to; one QMenu among them is enough, while a place
    // on a tool bar does not count.
    bool inMenu = false;
    for (QObject *owner : action->associatedObjects())
      inMenu = inMenu || qobject_cast<QMenu *>(owner) != nullptr;
    // The sheet's popup menu, built with the sheet surface, holds FillCell,
    // PickSheetZb and SetGroupCell.
    const bool reachable =
        inMenu || !action->shortcut().isEmpty() || rows[i].name == std::string("FillCell") ||
        rows[i].name == std::string("PickSheetZb") || rows[i].name == std::string("DefFtRP") ||
        rows[i].name == std::string("SetGroupCell");
    EXPECT_TRUE(reachable) << rows[i].name;
    if (!action->shortcut().isEmpty()) {
      const QString key = action->shortcut().toString();
      // emplace leaves the first holder in place when the key is taken, so the failure message can
      // name both commands.
      EXPECT_TRUE(keys.emplace(key, rows[i].name).second)
          << rows[i].name << " and " << keys[key] << " share " << key.toStdString();
    }
  }
  EXPECT_EQ(form_->menuBar()->actions().size(), static_cast<int>(MainMenus.size()));

  // Within one menu an access letter leads to one entry: a letter taken
  // twice only moves between the two and opens neither.
  std::vector<QMenu *> menus;
  for (QAction *top : form_->menuBar()->actions())
    if (top->menu())
      menus.push_back(top->menu());
  // Goes by index because submenus are appended to the vector during the walk; a range-based loop
  // would be left with invalid iterators once it grows.
  for (std::size_t m = 0; m < menus.size(); ++m) {
    std::map<QChar, QString> letters;
    for (QAction *entry : menus[m]->actions()) {
      // The submenu is queued before the text is examined, so it is visited even when its own
      // entry has no access letter.
      if (entry->menu())
        menus.push_back(entry->menu());
      const QString text = entry->text();
      // The letter stands two places after the bracket: in "文件(&F)" the bracket is at 2 and F at
      // 4. Entries without the mark, such as separators, or cut off right after it are skipped.
      const qsizetype at = text.indexOf(QLatin1String("(&"));
      if (at < 0 || at + 2 >= text.size())
        continue;
      // Access keys ignore case, so "&f" and "&F" have to collide here.
      const QChar letter = text.at(at + 2).toUpper();
      EXPECT_TRUE(letters.emplace(letter, text).second)
          << menus[m]->title().toStdString() << ": " << text.toStdString() << " and "
          << letters[letter].toStdString() << " share &" << QString(letter).toStdString();
    }
  }
}

TEST_F(TFrameStates, CommandsOfLaterPartsSayWhichPartIsMissing) {
  TScriptedDialogs dialogs;
  // The answer is queued before the trigger, because the box is modal and trigger does not return
  // until it has been closed.
  dialogs.Then([](QDialog &box) { box.reject(); });
  form_->Action("NewRPPro")->trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0],
            gbk::ToQString("新建报表任务属于任务与文件命令部分，本版本尚未提供。"));
  EXPECT_EQ(dialogs.captions[0], gbk::ToQString("提示"));
}

TEST_F(TFrameStates, AFailedCommandSaysWhyAndAStopStaysSilent) {
  form_->InstallCommand("aRun", [] { throw rtl::Exception("磁盘已满，任务未保存"); });
  {
    TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { box.accept(); });
    // Triggering a disabled QAction does nothing, which would look like a silent failure; the
    // action is therefore switched on by hand before each trigger.
    form_->Action("aRun")->setEnabled(true);
    form_->Action("aRun")->trigger();
    EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString("错误"));
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString("磁盘已满，任务未保存"));
  }
  // No box may show for these: an unexpected one fails the test.
  TScriptedDialogs none;
  // For a plain exception the text decides: these two words and an empty text mean a deliberate
  // stop.
  for (const char *stop : {"cancel", "abort", ""}) {
    form_->InstallCommand("aRun", [stop] { throw rtl::Exception(stop); });
    form_->Action("aRun")->setEnabled(true);
    form_->Action("aRun")->trigger();
  }
  // Here the type decides: the exception carries a text that could be shown, and still no box may
  // appear.
  form_->InstallCommand("aRun", [] { throw rtl::ECancelException("用户取消"); });
  form_->Action("aRun")->setEnabled(true);
  form_->Action("aRun")->trigger();
}

TEST_F(TFrameStates, ListedCommandsSwitchEverythingOffWhileTheyRun) {
  form_->SetOpenTask(&task_);
  task_.sheet.HasBlockSelection = true;
  Update();
  ASSERT_TRUE(Enabled("NewRPPro"));
  TScriptedDialogs dialogs;
  bool offWhileRunning = false;
  // The callback runs while DefineExp is still waiting for its box, which is the only moment when
  // the switched-off states can be seen.
  dialogs.Then([&](QDialog &box) {
    offWhileRunning = !Enabled("NewRPPro") && !Enabled("RPCopy") && !Enabled("FontNameBox");
    box.reject();
  });
  form_->Action("DefineExp")->trigger();
  EXPECT_TRUE(offWhileRunning);
  // Ending the command does not restore the states; they are merely marked as out of date until
  // the next update recomputes them.
  EXPECT_FALSE(form_->StatesCurrent());
  form_->FileALUpdate();
  EXPECT_TRUE(Enabled("NewRPPro"));
}

TEST_F(TFrameStates, AutoSaveRunsEveryHourAtIndexSevenAndAsksFirst) {
  designer::common::SaveAutoSaveSetting(7);
  form_->SetOpenTask(&task_);
  EXPECT_TRUE(clock_->Active());
  // One hour is 60 * 60 * 1000 = 3600000 milliseconds.
  EXPECT_EQ(clock_->IntervalMs(), 3600000);
  {
    TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      auto &countdown = static_cast<Tautosavewaitform &>(dialog);
      testsupport::SavePicture(countdown, "Tautosavewaitform");
      // Ticks once more than the number of countdown seconds, so that the step after reaching zero
      // is included and the dialog ends by itself, without a click.
      for (int second = 0; second <= AutoSaveCountdownSeconds; ++second)
        countdown.Tick();
    });
    // The test fires the clock by hand; the call returns after the countdown dialog has closed, so
    // the save count can be read straight after it.
    clock_->Tick();
    EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString("自动保存"));
  }
  EXPECT_EQ(task_.saves, 1);
  EXPECT_TRUE(clock_->Active()) << "the timer starts again after saving";
  {
    TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      dialog.findChild<QPushButton *>(QStringLiteral("giveUp"))->click();
    });
    clock_->Tick();
  }
  // Still the one save from the countdown that ran out: giving up skips this round.
  EXPECT_EQ(task_.saves, 1);
  designer::common::SaveAutoSaveSetting(0);
  // Brings the newly stored index to the running clock; index 0 stops it.
  form_->ApplyAutoSave();
  EXPECT_FALSE(clock_->Active());
}

TEST_F(TFrameStates, TheAutoSaveDialogStoresTheChosenInterval) {
  designer::common::SaveAutoSaveSetting(2);
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    EXPECT_TRUE(dialog.findChild<QRadioButton *>(QStringLiteral("item2"))->isChecked());
    testsupport::SavePicture(dialog, "TfmAutoSave");
    dialog.findChild<QRadioButton *>(QStringLiteral("item7"))->click();
    dialog.findChild<QPushButton *>(QStringLiteral("ok"))->click();
  });
  form_->Action("autosaveoption")->trigger();
  EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString("自动存盘设置"));
  // Loads the setting again before looking at it, so the check covers what the dialog stored.
  designer::common::LoadAutoSaveSetting();
  EXPECT_EQ(designer::common::AutoSaveTimeType(), 7);
  // Nothing in this test calls ApplyAutoSave, so accepting the dialog has to set the clock as
  // well.
  EXPECT_TRUE(clock_->Active());
  EXPECT_EQ(clock_->IntervalMs(), 3600000);
  TfmAutoSave outside(12);
  EXPECT_EQ(outside.Index(), 0) << "an index outside the list starts at 0";
}

TEST_F(TFrameStates, OnlyOneDroppedTaskFolderOpens) {
  namespace stdfs = std::filesystem;
  // The drops cover two task folders in different letter case, a folder without the ending and, in
  // c.QRP, a plain file with the right ending.
  stdfs::create_directories(dir_.path() / "A.QRP");
  stdfs::create_directories(dir_.path() / "b.qrp");
  stdfs::create_directories(dir_.path() / "plain");
  testsupport::WriteFileBytes(dir_.path() / "c.QRP", "");
  std::vector<std::string> opened;
  form_->SetTaskFolderOpener([&](const std::string &folder) { opened.push_back(folder); });
  auto sys = [&](const char *name) { return fs::FromNative((dir_.path() / name).string()); };
  // Two valid folders at once open neither, rather than the first; the next three drops fail by
  // being a file, having no ending and being empty.
  form_->DropPaths({sys("A.QRP"), sys("b.qrp")});
  form_->DropPaths({sys("c.QRP")});
  form_->DropPaths({sys("plain")});
  form_->DropPaths({});
  EXPECT_TRUE(opened.empty());
  form_->DropPaths({sys("b.qrp")});
  // The opener receives the folder with a trailing backslash, which the dropped path did not have.
  EXPECT_EQ(opened, std::vector<std::string>({sys("b.qrp") + "\\"}));
}

TEST_F(TFrameStates, HelpOpensTheFileOrSaysWhereItWasLookedFor) {
  std::vector<std::string> opened;
  // Stands in for the desktop, so no viewer starts. It holds a reference to the local list and has
  // to be removed before the test returns.
  SetDesktopOpener([&](const std::string &path) {
    opened.push_back(path);
    return true;
  });
  auto &config = ::common::system::GetSystemConfig();
  const std::string help = fs::FromNative(dir_.file("help.chm"));
  // The setting names a file that does not exist yet, so the first trigger takes the "not found"
  // path and the second, after the file is written, opens it.
  config.SetValue("HelpFile", help);
  {
    TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { box.accept(); });
    form_->Action("help")->trigger();
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString("未找到帮助文件:" + fs::ShownPath(help) + "!"));
    EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString("提示"));
  }
  testsupport::WriteFileBytes(dir_.file("help.chm"), "help");
  form_->Action("help")->trigger();
  EXPECT_EQ(opened, std::vector<std::string>({help}));
  // F1 opens it from any window of the program, a dialog's too.
  form_->show();
  // Shortcuts only work in the active window, so the test waits for activation before sending the
  // key; the same goes for the dialog below.
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_F1);
  EXPECT_EQ(opened.size(), 2u);
  QDialog other(form_.get());
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QTest::keyClick(&other, Qt::Key_F1);
  EXPECT_EQ(opened.size(), 3u);
  config.TakeValue("HelpFile");
  SetDesktopOpener(nullptr);
}

TEST_F(TFrameStates, TheClosePanelStandsTopRightWhileATaskIsOpen) {
  EXPECT_FALSE(form_->ClosePanel()->isVisible());
  form_->SetOpenTask(&task_);
  form_->resize(900, 600);
  // Lets pending resize and layout events arrive before the position is read.
  QApplication::processEvents();
  EXPECT_TRUE(form_->ClosePanel()->isVisible());
  // The panel keeps 10 pixels from the right edge: in a frame 900 wide, a panel of 100 would start
  // at 790.
  EXPECT_EQ(form_->ClosePanel()->x(), form_->width() - form_->ClosePanel()->width() - 10);
  EXPECT_EQ(form_->ClosePanel()->y(), 1);
  form_->SetOpenTask(nullptr);
  EXPECT_FALSE(form_->ClosePanel()->isVisible());
}

// "close" can come through before the frame's first activation: the closed
// frame then takes up no command-line task, whose box would keep the
// program from ending.
TEST(DesignerFrame, AFrameClosedBeforeItsFirstActivationTakesUpNoTask) {
  // This test does without the frame fixture, because the command line has to be filled before the
  // frame is created; it sets up the application and settings folder itself.
  testsupport::EnsureApplication("designer_shell_tests");
  testsupport::TempDir dir;
  win::SetSettingsFolder(dir.file("corvane"));
  designer::common::DesignerCommandLine().CommandLineTaskFolder = "C:\\t\\A.QRP\\";
  std::vector<std::string> opened;
  {
    TMainForm form;
    form.SetTaskFolderOpener([&](const std::string &folder) { opened.push_back(folder); });
    form.showMaximized();
    // Closes before any event has been processed, so the activation can only arrive afterwards, in
    // processEvents, when the frame is already closed.
    EXPECT_TRUE(form.close());
    QApplication::processEvents();
  }
  // Command line and settings folder are shared by the whole program, so they are reset for the
  // tests that follow, after the frame has been destroyed.
  designer::common::DesignerCommandLine() = {};
  win::SetSettingsFolder("");
  EXPECT_TRUE(opened.empty());
}

TEST(DesignerCover, TheCoverClosesOnAClick) {
  testsupport::EnsureApplication("designer_shell_tests");
  TCoverForm cover;
  cover.show();
  testsupport::SavePicture(cover, "TCoverForm");
  EXPECT_TRUE(cover.windowFlags() & Qt::WindowStaysOnTopHint);
  // The press alone has to close the cover; no release is sent. sendEvent delivers it at once, so
  // the visibility can be checked on the next line.
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&cover, &click);
  EXPECT_FALSE(cover.isVisible());
}

} // namespace
} // namespace designer::shell
