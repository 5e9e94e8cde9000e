/*
 * Checks the task pickers on two levels. The rule functions are called with plain strings: option
 * text to file filter, entered folder to pick, refuse or browse, and start folder. The dialog
 * tests then open the real pickers, in which scripted steps emit directoryEntered or accept a name
 * as a user would. A task here is a folder with a QRP or WRP extension, so entering a folder can
 * mean choosing it.
 */
#include "exchange/tasks/task_pickers.h"

#include <gtest/gtest.h>

#include <QFileDialog>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using exchange::tasks::TEnteredFolder;

// Options are name=value pairs joined by semicolons. The last row shows that the value is compared
// by case: TRUE does not switch haswrp on.
TEST(TaskPickerRules, FiltersFollowTheOptions) {
  struct Case {
    const char *options, *filter;
  } const cases[] = {
      {"", "任务文件(*.QRP)|*.QRP"},
      {"haswrp=true", "任务文件(*.WRP;*.QRP)|*.WRP;*.QRP"},
      {"package=true", "任务文件(*.QRP,*.QSK)|*.QRP;*.QSK"},
      {"package=true;haswrp=true", "任务文件(*.WRP,*.QRP,*.WSK,*.QSK)|*.WRP;*.QRP;*.WSK;*.QSK"},
      {"package=false;haswrp=TRUE", "任务文件(*.QRP)|*.QRP"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(exchange::tasks::OpenTaskPickerFilter(c.options), c.filter) << c.options;
  // The result is a set of bits, 1 for QRP and 2 for WRP, so both together give 3 and an unrelated
  // option gives 0.
  EXPECT_EQ(exchange::tasks::SaveTaskFilterOption("hasqrp=true;haswrp=true"), 3);
  EXPECT_EQ(exchange::tasks::SaveTaskFilterOption("haswrp=true"), 2);
  EXPECT_EQ(exchange::tasks::SaveTaskFilterOption("title=x"), 0);
  // Each bit set adds its own filter entry, WRP before QRP.
  EXPECT_EQ(exchange::tasks::SaveTaskPickerFilter(3),
            "任务文件(*.WRP)|*.WRP|任务文件(*.QRP)|*.QRP");
  EXPECT_EQ(exchange::tasks::SaveTaskPickerFilter(0), "");
}

TEST(TaskPickerRules, EnteringAFolderPicksRefusesOrBrowses) {
  // The extension counts in any letter case, and WRP is admitted only by the option. A trailing
  // backslash does not matter, but a folder named just "QRP" has no extension and is browsed.
  EXPECT_EQ(exchange::tasks::OpenPickerEnteredFolder("D:\\t\\A.qrp", ""), TEnteredFolder::Pick);
  EXPECT_EQ(exchange::tasks::OpenPickerEnteredFolder("D:\\t\\A.WRP", ""), TEnteredFolder::Browse);
  EXPECT_EQ(exchange::tasks::OpenPickerEnteredFolder("D:\\t\\A.WRP\\", "haswrp=true"),
            TEnteredFolder::Pick);
  EXPECT_EQ(exchange::tasks::OpenPickerEnteredFolder("D:\\t\\QRP", ""), TEnteredFolder::Browse);
  // The number is the same set of bits. A kind outside it is an ordinary folder to browse, while
  // an admitted one is refused or picked depending on the overwrite flag.
  EXPECT_EQ(exchange::tasks::SavePickerEnteredFolder("D:\\A.QRP", 1, false),
            TEnteredFolder::Refuse);
  EXPECT_EQ(exchange::tasks::SavePickerEnteredFolder("D:\\A.QRP", 1, true), TEnteredFolder::Pick);
  EXPECT_EQ(exchange::tasks::SavePickerEnteredFolder("D:\\A.QRP", 2, false),
            TEnteredFolder::Browse);
  EXPECT_EQ(exchange::tasks::SavePickerEnteredFolder("D:\\A.WRP", 3, true), TEnteredFolder::Pick);

  EXPECT_EQ(exchange::tasks::TaskPickerStartFolder("", "D:\\tasks"), "D:\\tasks");
  // A start inside a task is moved to the folder that holds the task. With nested tasks the
  // outermost counts: B.wrp contains A.QRP, so the result is the parent of B.wrp.
  EXPECT_EQ(exchange::tasks::TaskPickerStartFolder("D:\\t\\A.QRP\\_Resource", "x"), "D:\\t\\");
  EXPECT_EQ(exchange::tasks::TaskPickerStartFolder("D:\\t\\B.wrp\\in\\A.QRP", "x"), "D:\\t\\");
}

class TaskPickerDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("task_pickers");
    // One folder of each sort: a task, a network task and a plain folder.
    for (const char *name : {"A.QRP", "N.WRP", "plain"})
      std::filesystem::create_directories(dir.path() / name);
    // The pickers return paths in the program's own form with backslashes, so results are compared
    // with root, while Native gives Qt the path of the host system.
    root = fs::FromNative(dir.path().string());
  }
  static QFileDialog &AsFileDialog(QDialog &dialog) {
    auto *files = qobject_cast<QFileDialog *>(&dialog);
    EXPECT_NE(files, nullptr);
    return *files;
  }
  QString Native(const char *name) const { return QString::fromUtf8(dir.file(name)); }

  testsupport::TempDir dir;
  std::string root;
};

TEST_F(TaskPickerDialogs, EnteringATaskFolderPicksItAndANetworkFolderOnlyWhenAdmitted) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    QFileDialog &files = AsFileDialog(dialog);
    EXPECT_TRUE(files.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(files.windowTitle(), gbk::ToQString("选择任务"));
    EXPECT_TRUE(testsupport::SavePicture(files, "PickTaskFile"));
    // Without haswrp this folder is only browsed, so the dialog must still be open for the next
    // signal, which picks A.QRP.
    emit files.directoryEntered(Native("N.WRP"));
    EXPECT_EQ(files.result(), QDialog::Rejected);
    emit files.directoryEntered(Native("A.QRP"));
  });
  EXPECT_EQ(exchange::tasks::PickTaskFile(nullptr, root, "title=选择任务"), root + "\\A.QRP");

  dialogs.Then(
      [&](QDialog &dialog) { emit AsFileDialog(dialog).directoryEntered(Native("N.WRP")); });
  EXPECT_EQ(exchange::tasks::PickTaskPackageFile(nullptr, root, "haswrp=true"), root + "\\N.WRP");
}

TEST_F(TaskPickerDialogs, TheSavePickerRefusesAnExistingTaskUnlessItMayBeOverwritten) {
  testsupport::TScriptedDialogs dialogs;
  // Entered without overwrite: refused with the message; a typed name
  // that is a folder is refused too; then a new name is saved.
  dialogs
      .Then([&](QDialog &dialog) {
        QFileDialog &files = AsFileDialog(dialog);
        EXPECT_TRUE(testsupport::SavePicture(files, "PickSaveTaskFolder"));
        emit files.directoryEntered(Native("A.QRP"));
        files.selectFile(Native("plain"));
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // cast still reaches the file dialog's own handling.
        static_cast<QDialog &>(files).accept();
        EXPECT_NE(files.result(), QDialog::Accepted);
        files.selectFile(Native("New.QRP"));
        static_cast<QDialog &>(files).accept();
      })
      .Then([](QDialog &box) { box.reject(); })
      .Then([](QDialog &box) { box.reject(); });
  EXPECT_EQ(exchange::tasks::PickSaveTaskFolderEx(nullptr, root, "New.QRP", "另存任务", false,
                                                  false, true),
            root + "\\New.QRP");
  // The message boxes open while the picker's step is still running. The texts are therefore the
  // picker first, then one box for A.QRP and one for the folder "plain".
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(dialogs.texts[1], gbk::ToQString("任务已存在！不能覆盖"));
  EXPECT_EQ(dialogs.texts[2], gbk::ToQString("任务已存在！不能覆盖"));

  // With overwrite, entering the task picks it.
  dialogs
      .Then([&](QDialog &dialog) { emit AsFileDialog(dialog).directoryEntered(Native("A.QRP")); })
      .Then([](QDialog &box) { box.reject(); });
  // Entering the existing A.QRP brings up a box here instead of a pick, and the function returns
  // an empty path.
  EXPECT_EQ(exchange::tasks::PickTaskFolderOfKind(nullptr, root, "", "qrp"), std::string());
  dialogs.Then(
      [&](QDialog &dialog) { emit AsFileDialog(dialog).directoryEntered(Native("A.QRP")); });
  EXPECT_EQ(exchange::tasks::PickSaveTaskFolderEx(nullptr, root, "", "", true, false, true),
            root + "\\A.QRP");
}

} // namespace
