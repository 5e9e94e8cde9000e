// The small commands: where help files are looked for (and 帮助 ▸ 系统帮助
// through the main window), what reaches the desktop, and the refusals of
// the login log and the task chooser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "runtime/commands/small_commands.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace runtime {
namespace {

// Runs the help, link, login-log, task-chooser and caption commands and compares what they ask of
// the desktop, tell the clerk or store. Where the desktop is involved, a test installs an opener
// that records the address instead of opening it and whose return value says whether a program
// took it. The opener, the system configuration, the settings folder and the task registry outlive
// a single test, so the tests that change them undo the change afterwards. Messages are read from
// scripted dialogs, whose answers must be queued before the command runs.
TEST(SmallCommands, HelpFilesLieInTheProgramFolderUnlessTheyNameADrive) {
  const std::string program = common::system::GetProgramDir();
  common::TStringMap config;
  config.SetValue("FuncFile", "D:\\help\\fun.chm");
  config.SetValue("manualfile", "docs\\guide.chm");
  // With no key set for it, hkSystem falls back to Ostrel_Help.chm in the program folder.
  // D:\help\fun.chm names a drive and is kept as it is, while docs\guide.chm gets the program
  // folder in front, both for kind 2 and for hkManual.
  struct Case {
    int kind;
    std::string path;
  } cases[] = {{hkSystem, program + "Ostrel_Help.chm"},
               {hkFunctions, "D:\\help\\fun.chm"},
               {2, program + "docs\\guide.chm"},
               {hkManual, program + "docs\\guide.chm"}};
  for (const Case &c : cases)
    EXPECT_EQ(HelpFilePath(config, c.kind), c.path) << c.kind;
}

// The keyboard fixture makes the main window active, which Alt+H needs: with no pop-up and no
// focused widget, the key goes to the active window.
class HelpMenuTest : public testing::TKeyboardFixture {};

// 帮助 ▸ 系统帮助: an installed help file goes to the desktop; a missing one
// is named as the clerk would look for it.
TEST_F(HelpMenuTest, SystemHelpOpensTheFileOrSaysWhereItIsMissing) {
  const std::string help = fs::FromNative(dir.file("help.chm"));
  common::TStringMap &config = common::system::GetSystemConfig();
  config.SetValue("HelpFile", help);
  std::vector<std::string> opened;
  // The prefix keeps isFile in the record, so a help file sent as a link would fail the
  // comparison. Returning true means that the desktop took the address.
  SetDesktopOpener([&](const std::string &address, bool isFile) {
    opened.push_back((isFile ? "file:" : "url:") + address);
    return true;
  });
  testsupport::TScriptedDialogs dialogs;
  // One answer is enough for two menu choices: the file is missing at the first and exists at the
  // second, which must open no box.
  dialogs.Then([](QDialog &box) {
    EXPECT_TRUE(testsupport::SavePicture(box, "system_help_missing"));
    testing::Click(QMessageBox::Ok)(box);
  });
  testing::ChooseFromMenu(Qt::Key_H, {"系统帮助"});
  testsupport::WriteFileBytes(dir.file("help.chm"), "x");
  testing::ChooseFromMenu(Qt::Key_H, {"系统帮助"});
  // The opener holds a reference to the local `opened`, so it is removed before the ASSERT below,
  // which could end the test early.
  SetDesktopOpener({});
  config.TakeValue("HelpFile");
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), HelpFileMissingText + fs::ShownPath(help) + "!");
  EXPECT_EQ(opened, std::vector<std::string>{"file:" + help});
}

TEST(SmallCommands, SurveyTextAndLinksGoToTheDesktop) {
  testsupport::TempDir dir;
  std::vector<std::string> opened;
  SetDesktopOpener([&](const std::string &address, bool isFile) {
    opened.push_back((isFile ? "file:" : "url:") + address);
    return true;
  });
  const std::string text = fs::FromNative(dir.file("intro.txt"));
  OpenSurveyText(text); // missing: nothing
  testsupport::WriteFileBytes(dir.file("intro.txt"), "简介");
  OpenSurveyText(text);
  // The key is not configured, so the second argument serves as the address.
  OpenConfiguredLink("NoSuchLinkKey", "https://example.org/");
  SetDesktopOpener({});
  EXPECT_EQ(opened, (std::vector<std::string>{"file:" + text, "url:https://example.org/"}));
}

// A link without an address or without a program on the desktop to take it
// says so, instead of doing nothing.
TEST(SmallCommands, LinksThatGoNowhereSaySo) {
  // A plain TEST has no fixture to create the application, and message boxes cannot exist without
  // one.
  testsupport::EnsureApplication("runtime_tests");
  struct Case {
    const char *key, *address;
    bool taken;
    std::string message; // empty: none
  };
  const std::string notSet = std::string(LinkNotSetHead) + "SmallCommandsLink" + LinkNotSetTail;
  // An empty address is reported before the opener is asked, so `taken` has no effect there. A
  // refused https link blames the browser, a refused ftp link names its address, and refused mail
  // has a text of its own.
  const Case cases[] = {
      {"SmallCommandsLink", "", true, notSet},
      {"SmallCommandsLink", "https://example.org/", true, ""},
      {"SmallCommandsLink", "https://example.org/", false, NoBrowserText},
      {"SmallCommandsLink", "ftp://example.org/", false,
       NoLinkProgramText + std::string("ftp://example.org/")},
      {"Email", "", true, std::string(LinkNotSetHead) + "Email" + LinkNotSetTail},
      {"Email", "a@example.org", true, ""},
      {"Email", "a@example.org", false, NoMailProgramText},
  };
  common::TStringMap &config = common::system::GetSystemConfig();
  for (const Case &c : cases) {
    bool taken = c.taken;
    std::vector<std::string> opened;
    SetDesktopOpener([&](const std::string &address, bool) {
      opened.push_back(address);
      return taken;
    });
    config.SetValue(c.key, c.address);
    testsupport::TScriptedDialogs dialogs;
    // An answer is queued just for the rows that expect a message.
    if (!c.message.empty())
      dialogs.Then([](QDialog &d) { d.accept(); });
    if (std::string(c.key) == "Email")
      OpenMailLink();
    else
      OpenConfiguredLink(c.key, "");
    config.TakeValue(c.key);
    SetDesktopOpener({});
    if (c.message.empty()) {
      EXPECT_TRUE(dialogs.texts.empty()) << c.address;
    } else {
      ASSERT_EQ(dialogs.texts.size(), 1u) << c.address;
      EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), c.message) << c.address;
    }
    // A refused address still counts as opened once, since the refusal is known only after the
    // opener was asked.
    EXPECT_EQ(opened.size(), *c.address ? 1u : 0u) << c.address;
  }
}

TEST(SmallCommands, OnlyTheAdministratorSeesTheLoginLogAndATaskIsNotItsOwnSource) {
  taskmodel::TTask task;
  for (const int role : {0, 1, 2}) {
    task.LoginUser.UserRole = static_cast<std::uint8_t>(role);
    if (role == 0)
      EXPECT_NO_THROW(CheckLoginLogRight(task));
    else
      EXPECT_THROW(CheckLoginLogRight(task), rtl::Exception) << role;
  }
  // The paths differ in case alone and count as the same task. The accepted pair shares the file
  // name TASK.PRJ but not the folder.
  EXPECT_THROW(CheckNotOpenTask("D:\\T.QRP\\TASK.PRJ", "d:\\t.qrp\\task.prj"), rtl::Exception);
  EXPECT_NO_THROW(CheckNotOpenTask("D:\\T.QRP\\TASK.PRJ", "D:\\U.QRP\\TASK.PRJ"));
}

} // namespace
} // namespace runtime

namespace runtime {
namespace {

TEST(SmallCommands, ANewTaskCaptionIsRegisteredAndWrittenButTheSameOneChangesNothing) {
  testsupport::TempDir dir;
  win::SetSettingsFolder(dir.file("config"));
  // Freed after the settings folder has moved, so that a manager filled from the earlier folder
  // cannot upset the counts below.
  units::FreeTaskRegMgr();
  samples::builder::BuiltTask built = samples::builder::DemoTask();
  const auto folder = samples::builder::BuildTask(dir.path(), built);
  taskmodel::TTask task;
  task.Open(fs::FromNative((folder / "TASK.PRJ").string()), false);
  const std::string old = task.TaskCaption;

  EXPECT_FALSE(ChangeTaskCaption(task, old));
  EXPECT_FALSE(ChangeTaskCaption(task, ""));
  EXPECT_EQ(units::GetTaskRegMgr().Count(), 0);

  EXPECT_TRUE(ChangeTaskCaption(task, "新标题"));
  // The flag is down again although the caption changed, because the command has already written
  // the header.
  EXPECT_FALSE(task.HeaderChanged);
  ASSERT_EQ(units::GetTaskRegMgr().Count(), 1);
  EXPECT_EQ(units::GetTaskRegMgr().GetItem(0).Caption, "新标题");
  // A second task reads the file afresh, which proves that the caption reached the disk and not
  // just the first task's memory.
  taskmodel::TTask again;
  again.Open(task.TaskFile, false);
  EXPECT_EQ(again.TaskCaption, "新标题");
  units::FreeTaskRegMgr();
  win::SetSettingsFolder("");
}

} // namespace
} // namespace runtime
