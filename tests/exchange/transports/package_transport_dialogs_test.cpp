/*
 * Drives the FTP folder and package dialogs against an FTP server process on the loopback address.
 * The fixture lays out a small tree, starts the server and connects the client through which the
 * dialogs browse. Clicks are queued as script steps before a dialog is run, and the chosen path
 * and the recorded texts are checked once it has returned.
 */
#include "exchange/transports/package_transport_dialogs.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "exchange/transports/package_transport.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {
namespace {

using namespace exchange::transports;
namespace fs = std::filesystem;

class FtpTreeDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("exchange_transport_tests");
    fs::create_directories(root_.path() / "tasks" / "sub");
    testsupport::WriteFileBytes(root_.path() / "tasks" / "月报.qsk", "q");
    testsupport::WriteFileBytes(root_.path() / "tasks" / "note.txt", "t");
    server_ = StartFtpServer(root_.path(), client_.Ftp);
    // StartFtpServer has just filled in the client's host, port and login, so it must come before
    // Connect; port 0 means the server did not come up.
    ASSERT_NE(server_->port(), 0);
    client_.Connect();
  }

  static QTreeWidgetItem *Child(QTreeWidgetItem *item, const std::string &text) {
    for (int i = 0; i < item->childCount(); ++i)
      if (gbk::FromQString(item->child(i)->text(0)) == text)
        return item->child(i);
    return nullptr;
  }

  // Members are destroyed in reverse order, so the server process is stopped before the client and
  // the folder it serves go away.
  testsupport::TempDir root_;
  TSubmitByFtp client_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(FtpTreeDialogs, TheFolderDialogStartsAtAWholePathOrTheTop) {
  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &d) { static_cast<TFtpTreeDialog &>(d).OkButton()->click(); });
  script.Then([](QDialog &d) { static_cast<TFtpTreeDialog &>(d).OkButton()->click(); });
  std::string folder = "x";
  EXPECT_TRUE(RunFtpFolderDialog(nullptr, client_, "/tasks/sub", folder));
  EXPECT_EQ(folder, "/tasks/sub");
  // This path does not exist on the server. The variable still holds /tasks/sub from the first
  // run, so the empty result shows that it is overwritten.
  EXPECT_TRUE(RunFtpFolderDialog(nullptr, client_, "/tasks/none", folder));
  EXPECT_EQ(folder, "");
}

TEST_F(FtpTreeDialogs, ThePackageDialogShowsFoldersAndPackagesAndChoosesAPackage) {
  testsupport::TScriptedDialogs script;
  script.Then([this](QDialog &d) {
    auto &dialog = static_cast<TFtpTreeDialog &>(d);
    QTreeWidgetItem *tasks = Child(dialog.Tree()->topLevelItem(0), "tasks");
    ASSERT_NE(tasks, nullptr);
    tasks->setExpanded(true);
    ASSERT_EQ(tasks->childCount(), 2);
    EXPECT_NE(Child(tasks, "sub"), nullptr);
    EXPECT_EQ(Child(tasks, "note.txt"), nullptr);
    EXPECT_TRUE(testsupport::SavePicture(dialog, "ftp_package_dialog"));
    dialog.Tree()->setCurrentItem(tasks);
    dialog.OkButton()->click(); // a folder is refused
    dialog.Tree()->setCurrentItem(Child(tasks, "月报.qsk"));
    dialog.OkButton()->click();
  });
  // Pressing OK on the folder opens a message box while the first step is still running; this step
  // closes it, and the first step then goes on to choose the package.
  script.Then([](QDialog &box) { box.accept(); });
  std::string path;
  EXPECT_TRUE(RunFtpPackageDialog(nullptr, client_, path));
  EXPECT_EQ(path, "/tasks/月报.qsk");
  ASSERT_EQ(script.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(script.texts[1]), "请选择任务包！");
  EXPECT_EQ(gbk::FromQString(script.captions[0]),
            "FTP目录（127.0.0.1:" + std::to_string(server_->port()) + "）");
}

} // namespace
} // namespace exchangetest
