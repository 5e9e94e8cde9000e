/*
 * Unregisters one of five installed tasks and checks what is left in three places: the registry
 * object, the stored task list and the task's own folder. The tests climb through the layers:
 * UnregisterTask with a table of cases and a failing store, RunUnregisterSteps with callbacks in
 * place of dialogs, and the form with scripted message boxes. The settings folder lies inside the
 * temporary directory, so the stored list belongs to the test alone. Indexes count from zero, so
 * index 2 stands for T3, whose files most tests prepare first.
 */
#include "exchange/tasks/task_unregister.h"
#include "exchange/tasks/unregister_form.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QMessageBox>
#include <QTreeWidget>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_registration.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The first table case writes it as "pc1" in the user list, where it must be found all the same.
constexpr const char *kHere = "PC1";

// Five installed tasks T1..T5; their folders hold what each case writes.
class UnregisterTaskTest : public ::testing::Test {
protected:
  // The settings folder has to be set before Install, which stores the tasks there.
  void SetUp() override {
    win::SetSettingsFolder(dir.file("config"));
    Install();
  }
  // Can be called again in the middle of a test: it clears the registry first and always ends with
  // T1 to T5 in this order, so that task i has index i - 1.
  void Install() {
    registry.Clear();
    for (int i = 1; i <= 5; ++i) {
      const std::string name = "T" + std::to_string(i);
      // Only the folder is made. The TASK.PRJ named below does not exist unless a test builds it,
      // and the dialog tests count on the error this gives.
      std::filesystem::create_directories(Folder(i));
      units::TTaskEntry entry{name,
                              fs::FromNative((Folder(i) / "TASK.PRJ").string()),
                              "{G" + std::to_string(i) + "}",
                              "1",
                              "",
                              ""};
      registry.Register(entry);
    }
    registry.Reload();
  }
  // Runs before the members are destroyed, so the settings no longer point into dir when it goes.
  void TearDown() override { win::SetSettingsFolder(""); }

  std::filesystem::path Folder(int i) const {
    return dir.path() / ("T" + std::to_string(i) + ".QRP");
  }
  // The guid and version repeat what Install registered for the same number. Userinfo.ini gives
  // the task an own unit, whose UserId shows later whether it was cleared.
  void WriteRegistration(int i, const std::string &userlist, bool allowEmpty) {
    WriteFileBytes(Folder(i) / "task.ini", "[任务注册信息]\r\nGuid={G" + std::to_string(i) +
                                               "}\r\nMainVersion=1\r\nuserlist=" + userlist +
                                               "\r\nAllowEmptyData=" + (allowEmpty ? "1" : "0") +
                                               "\r\n");
    WriteFileBytes(Folder(i) / "Userinfo.ini", "UserId=110101\r\nUserName=本单位\r\n");
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> list;
    for (int i = 0; i < registry.Count(); ++i)
      list.push_back(registry.GetItem(i).Caption);
    return list;
  }
  // Loads both files afresh, so the checks see what is on disk and not what some object still
  // remembers.
  taskmodel::TRegisterInfo ReadBack(int i) const {
    taskmodel::TRegisterInfo info;
    info.LoadRegistration(fs::FromNative((Folder(i) / "task.ini").string()));
    info.LoadOwnUnit(fs::FromNative((Folder(i) / "Userinfo.ini").string()));
    return info;
  }

  testsupport::TempDir dir;
  units::TRpTaskRegMgr registry;
};

TEST_F(UnregisterTaskTest, ThisComputerLeavesAndTheDataGoesOnlyWhenTheLastOneLeavesAndSaysYes) {
  // allowEmpty goes into task.ini, mayAsk into the call, and answer is the reply to the question;
  // asked, dataKept, ownUnitKept and userlistAfter are the expected results. With "OTHER,pc1" the
  // list keeps "OTHER", so nobody is asked. With "PC1" alone the list becomes empty and the
  // question comes, if allowEmpty and mayAsk are both set; only a yes removes the data and the own
  // unit.
  struct Case {
    const char *what;
    const char *userlist; // nullptr: no task.ini
    bool allowEmpty, mayAsk, answer;
    bool asked, dataKept, ownUnitKept;
    const char *userlistAfter;
  } const cases[] = {
      {"registered elsewhere too", "OTHER,pc1", true, true, true, false, true, true, "OTHER"},
      {"last, yes", "PC1", true, true, true, true, false, false, ""},
      {"last, no", "PC1", true, true, false, true, true, true, ""},
      {"last, empty data not allowed", "PC1", false, true, true, false, true, true, ""},
      {"last, no asking", "PC1", true, false, true, false, true, true, ""},
      {"no registration file, yes", nullptr, true, true, true, true, false, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the stored list and the files of the case before; Install then makes the folder and
    // the five entries again.
    std::filesystem::remove_all(dir.path() / "config");
    std::filesystem::remove_all(Folder(3));
    Install();
    if (c.userlist != nullptr)
      WriteRegistration(3, c.userlist, c.allowEmpty);
    WriteFileBytes(Folder(3) / "data" / "main" / "ZCB.dbf", "rows");
    bool asked = false;
    exchange::tasks::TUnregisterOptions options;
    options.computerName = kHere;
    // The question has to name the task in quotes, so that the user knows whose data is meant.
    options.askClearData = [&](const std::string &question) {
      asked = true;
      EXPECT_NE(question.find("\"T3\""), std::string::npos);
      return c.answer;
    };
    exchange::tasks::UnregisterTask(registry, 2, c.mayAsk, options);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(std::filesystem::exists(Folder(3) / "data"), c.dataKept);
    // Even after a yes only the data goes; the task folder itself stays.
    EXPECT_TRUE(std::filesystem::exists(Folder(3)));
    // The third of five goes; the others are stored again as Task1..Task4.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"T1", "T2", "T4", "T5"}));
    EXPECT_EQ(win::store::SubKeyNames(win::HKEY_LOCAL_MACHINE, taskmodel::TaskListRegKey),
              (std::vector<std::string>{"Task1", "Task2", "Task3", "Task4"}));
    // A second registry object knows only what was stored, so this shows that the removal did not
    // just happen in memory.
    units::TRpTaskRegMgr fresh;
    fresh.Reload();
    EXPECT_EQ(fresh.IndexOf("{G3}", "1"), -1);
    // Without a task.ini there was no registration to read back, and userlistAfter is null.
    if (c.userlist != nullptr) {
      const taskmodel::TRegisterInfo after = ReadBack(3);
      EXPECT_EQ(after.UserList.CommaText(), c.userlistAfter);
      EXPECT_EQ(after.UserId == "110101", c.ownUnitKept);
      EXPECT_EQ(after.Guid, "{G3}");
    }
  }
}

TEST_F(UnregisterTaskTest, AFailureWritingTheTaskListLeavesEveryRegistrationAsItWas) {
  WriteRegistration(3, "PC1", true);
  WriteFileBytes(Folder(3) / "data" / "main" / "ZCB.dbf", "rows");
  const std::string iniBefore = ReadFileBytes(Folder(3) / "task.ini");
  const std::string unitBefore = ReadFileBytes(Folder(3) / "Userinfo.ini");
  const auto keysBefore =
      win::store::SubKeyNames(win::HKEY_LOCAL_MACHINE, taskmodel::TaskListRegKey);
  // The store's lock cannot be taken: its one write fails after the task's
  // files were written.
  std::filesystem::remove(dir.path() / "config" / "machine.reg.lock");
  // A folder in the place of the lock file cannot be opened for writing, even by a user whom file
  // permissions do not stop.
  std::filesystem::create_directories(dir.path() / "config" / "machine.reg.lock");

  exchange::tasks::TUnregisterOptions options;
  options.computerName = kHere;
  options.askClearData = [](const std::string &) { return true; };
  try {
    exchange::tasks::UnregisterTask(registry, 2, true, options);
    ADD_FAILURE() << "unregistered";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), exchange::tasks::TaskListNotWrittenText);
  }
  // Both files must be byte for byte as before, so what was already written has to be put back
  // when the list fails.
  EXPECT_EQ(ReadFileBytes(Folder(3) / "task.ini"), iniBefore);
  EXPECT_EQ(ReadFileBytes(Folder(3) / "Userinfo.ini"), unitBefore);
  EXPECT_EQ(win::store::SubKeyNames(win::HKEY_LOCAL_MACHINE, taskmodel::TaskListRegKey),
            keysBefore);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"T1", "T2", "T3", "T4", "T5"}));
  // The answer was yes and the data is still there: deleting cannot be undone, so it has to wait
  // until the list has been written.
  EXPECT_TRUE(std::filesystem::exists(Folder(3) / "data" / "main" / "ZCB.dbf"));

  // Once the store can be written again the same call goes through.
  std::filesystem::remove(dir.path() / "config" / "machine.reg.lock");
  // Uses the same registry object again, which shows that the failed call left nothing behind in
  // it.
  exchange::tasks::UnregisterTask(registry, 2, true, options);
  EXPECT_FALSE(std::filesystem::exists(Folder(3) / "data"));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"T1", "T2", "T4", "T5"}));
}

TEST_F(UnregisterTaskTest, TheDialogStepsRefuseTheOpenTaskAndNeverClearAnUncheckedTask) {
  WriteRegistration(3, "PC1", true);
  WriteFileBytes(Folder(3) / "data" / "main" / "ZCB.dbf", "rows");
  // All three callbacks write into one list, so it records the texts in the order they would
  // appear.
  std::vector<std::string> shown;
  exchange::tasks::TUnregisterSteps steps;
  steps.openTaskFile = [&] { return registry.GetItem(2).FileName; };
  steps.ask = [&](const std::string &text, const std::string &) {
    shown.push_back(text);
    return true;
  };
  steps.inform = [&](const std::string &text, const std::string &) { shown.push_back(text); };
  steps.options.computerName = kHere;
  steps.options.askClearData = [&](const std::string &question) {
    shown.push_back(question);
    return true;
  };

  // T3 is the open task here. The refusal is the only text shown, so this check comes before the
  // question whether to unregister.
  EXPECT_FALSE(exchange::tasks::RunUnregisterSteps(registry, 2, steps));
  EXPECT_EQ(shown, std::vector<std::string>{exchange::tasks::TaskInUseText});
  EXPECT_EQ(registry.Count(), 5);

  // The task file cannot be read (there is none): its error is shown and
  // the task is unregistered, but nobody was checked, so its data stays.
  shown.clear();
  steps.openTaskFile = [] { return std::string(); };
  EXPECT_TRUE(exchange::tasks::RunUnregisterSteps(registry, 2, steps));
  // The texts are the question, the read error and the final message. The one about clearing data
  // is missing, although T3 has PC1 as its last computer and allows empty data, where
  // UnregisterTask would otherwise ask.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], exchange::tasks::ConfirmUnregisterText);
  EXPECT_EQ(shown[2], exchange::tasks::UnregisteredText);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"T1", "T2", "T4", "T5"}));
  EXPECT_TRUE(std::filesystem::exists(Folder(3) / "data" / "main" / "ZCB.dbf"));
  EXPECT_EQ(ReadBack(3).UserList.Count(), 0);
}

// Steps without a login refuse a protected task; the program's login and
// administrator check are tested through "注销任务" in the main window
// (ExchangeCommands).
TEST_F(UnregisterTaskTest, AProtectedTaskIsRefusedWhenNobodyCanLogIn) {
  samples::builder::BuiltTask spec = samples::builder::DemoTask();
  // With this name the builder fills T3.QRP, the folder that is already registered at index 2.
  spec.name = "T3";
  samples::builder::BuildTask(dir.path(), spec);
  {
    taskmodel::TTask task;
    task.OpenFolder(fs::FromNative(Folder(3).string()), false);
    task.SetRegUser("admin");
    task.SetRegPassword("secret");
    task.SetPasswordNeeded(true);
    // The protection has to reach the disk, because RunUnregisterSteps is given only the registry
    // and an index.
    task.WriteTaskFile();
  }
  WriteRegistration(3, "PC1", true);
  const std::string iniBefore = ReadFileBytes(Folder(3) / "task.ini");
  exchange::tasks::TUnregisterSteps steps;
  // Agrees to everything, so the refusal cannot come from a declined question.
  steps.ask = [](const std::string &, const std::string &) { return true; };
  steps.inform = [](const std::string &, const std::string &) {};
  steps.options.computerName = kHere;
  try {
    exchange::tasks::RunUnregisterSteps(registry, 2, steps);
    ADD_FAILURE() << "unregistered";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), exchange::tasks::NotTaskAdminText);
  }
  EXPECT_EQ(registry.Count(), 5);
  EXPECT_EQ(ReadFileBytes(Folder(3) / "task.ini"), iniBefore);
}

TEST_F(UnregisterTaskTest, TheDialogListsTheTasksAndUnregistersTheSelectedOne) {
  // Qt needs the application object before the first widget is made.
  testsupport::EnsureApplication("unregister");
  WriteRegistration(2, "PC1", true);
  exchange::tasks::TUnregisterSteps steps = exchange::tasks::MessageBoxUnregisterSteps(nullptr);
  steps.options.computerName = kHere;
  exchange::tasks::TFormUnReg form(registry, steps);
  ASSERT_EQ(form.List()->topLevelItemCount(), 5);
  EXPECT_EQ(form.List()->topLevelItem(1)->text(0), QStringLiteral("T2"));
  form.List()->setCurrentItem(form.List()->topLevelItem(1));
  EXPECT_TRUE(testsupport::SavePicture(form, "TFormUnReg"));

  testsupport::TScriptedDialogs dialogs;
  // The handlers are set up before the call because the message boxes appear while
  // UnregisterSelected is running. The first must press Yes; the other two only close a message.
  dialogs
      .Then([](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); })
      .Then([](QDialog &box) { box.reject(); })  // the task file cannot be read
      .Then([](QDialog &box) { box.reject(); }); // done
  form.UnregisterSelected();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(dialogs.texts[0], gbk::ToQString(exchange::tasks::ConfirmUnregisterText));
  EXPECT_EQ(dialogs.texts[2], gbk::ToQString(exchange::tasks::UnregisteredText));
  // The form has refreshed its list by itself: T2 is gone and T3 has moved up to row 1.
  ASSERT_EQ(form.List()->topLevelItemCount(), 4);
  EXPECT_EQ(form.List()->topLevelItem(1)->text(0), QStringLiteral("T3"));
  EXPECT_EQ(ReadBack(2).UserList.Count(), 0);
}

} // namespace
