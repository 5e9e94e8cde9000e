/*
 * Checks the open, save and folder choosers by answering their dialogs from a script. Each test
 * queues its answers first, since the call under test blocks until its dialog is closed, and then
 * compares the returned path with a real temporary folder. Paths exist in two forms here: the
 * choosers work with native Unicode paths, while callers pass and receive GBK paths with
 * backslashes.
 */
#include "controls/dialogs/file_choosers.h"

#include <gtest/gtest.h>

#include <QFileDialog>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::TScriptedDialogs;

class FileChoosers : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
  testsupport::TempDir dir;
  // A name (GBK) in the folder as a system path and as the chooser's path.
  std::string SystemPath(const std::string &name = {}) const {
    // The folder comes back without a closing backslash, so one is added before a name.
    const std::string folder = fs::FromNative(dir.path().string());
    return name.empty() ? folder : folder + "\\" + name;
  }
  QString NativePath(const std::string &name) const {
    return QString::fromUtf8(dir.file(gbk::ToUtf8(name)));
  }
};

TEST_F(FileChoosers, FiltersBecomeNameFilters) {
  // Labels and patterns alternate between the bars. Semicolons become blanks, and the patterns are
  // appended in brackets even when the label already shows some.
  EXPECT_EQ(FileDialogFilters("报表文件(*.rep)|*.rep;*.rp2|所有文件|*.*"),
            (QStringList{gbk::ToQString("报表文件(*.rep) (*.rep *.rp2)"),
                         gbk::ToQString("所有文件 (*.*)")}));
  EXPECT_TRUE(FileDialogFilters("").isEmpty());
}

TEST_F(FileChoosers, ChosenPathsComeBackAsSystemPaths) {
  // The chooser is in existing-file mode, so the file is created before it opens.
  testsupport::WriteFileBytes(NativePath("任务.txt").toStdString(), "x");
  TScriptedDialogs dialogs;
  QString startedIn;
  // Answers are used up in order: the first call accepts, the second is cancelled.
  dialogs
      .Then([&](QDialog &dialog) {
        auto &chooser = dynamic_cast<QFileDialog &>(dialog);
        // Kept for later, because the chooser is gone once the call returns.
        startedIn = chooser.directory().absolutePath();
        EXPECT_EQ(chooser.fileMode(), QFileDialog::ExistingFile);
        EXPECT_TRUE(testsupport::SavePicture(chooser, "AskOpenFileName"));
        chooser.selectFile(NativePath("任务.txt"));
        chooser.QDialog::accept(); // past the chooser's own checks and prompts
      })
      .Then([](QDialog &dialog) { dialog.reject(); });
  std::string name = "old";
  EXPECT_TRUE(AskOpenFileName(nullptr, SystemPath(), "文本|*.txt", name, "打开"));
  EXPECT_EQ(name, SystemPath("任务.txt"));
  EXPECT_EQ(startedIn, QString::fromUtf8(dir.path().string()));
  EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString("打开"));
  // Cancelling empties the name, so the path from the first call doesn't survive.
  EXPECT_FALSE(AskOpenFileName(nullptr, SystemPath(), "", name, "打开"));
  EXPECT_EQ(name, "");
}

TEST_F(FileChoosers, SaveProposesACleanNameWithTheDefaultExtension) {
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &chooser = dynamic_cast<QFileDialog &>(dialog);
    EXPECT_EQ(chooser.acceptMode(), QFileDialog::AcceptSave);
    // Overwriting must still be confirmed, even though the script goes past that prompt.
    EXPECT_FALSE(chooser.testOption(QFileDialog::DontConfirmOverwrite));
    chooser.QDialog::accept(); // past the chooser's own checks and prompts
  });
  // The script selects nothing, so the result is the proposal itself: "/", ":" and "?" are removed
  // from "2024/1:汇总?" and the default extension is added.
  std::string name;
  EXPECT_TRUE(AskSaveFileName(nullptr, SystemPath(), "表格|*.xlsx", name, "另存为", "2024/1:汇总?",
                              ".xlsx"));
  EXPECT_EQ(name, SystemPath("20241汇总.xlsx"));
}

TEST_F(FileChoosers, FolderChooserTakesFoldersOnly) {
  // The folder must exist before the chooser can select it.
  std::filesystem::create_directory(NativePath("数据").toStdString());
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &chooser = dynamic_cast<QFileDialog &>(dialog);
    EXPECT_EQ(chooser.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(chooser.testOption(QFileDialog::ShowDirsOnly));
    chooser.selectFile(NativePath("数据"));
    chooser.QDialog::accept(); // past the chooser's own checks and prompts
  });
  std::string folder;
  EXPECT_TRUE(AskFolder(nullptr, "选择文件夹", "", SystemPath(), folder));
  EXPECT_EQ(folder, SystemPath("数据"));
}

} // namespace
