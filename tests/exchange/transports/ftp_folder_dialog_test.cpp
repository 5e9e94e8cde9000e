/*
 * Drives the folder chooser over a live FTP connection, without showing it modally. The fixture
 * serves a small folder tree, connects, hands the client to the form and then fills the tree, in
 * that order, as the tree is read through the connection. Tests open folders by path or by
 * expanding items and compare the tree and the chosen path with what lies on the server.
 */
#include "exchange/transports/ftp_folder_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "exchange/transports/ftp_client.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {
namespace {

using exchange::transports::TFTP;
using exchange::transports::TSelDirForm;
namespace fs = std::filesystem;

class FtpFolderDialog : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("exchange_transport_tests");
    fs::create_directories(root_.path() / "a" / "b");
    fs::create_directories(root_.path() / "数据");
    testsupport::WriteFileBytes(root_.path() / "a" / "file.QSK", "x");
    server_ = StartFtpServer(root_.path(), ftp_);
    ASSERT_NE(server_->port(), 0);
    ftp_.Connect();
    form = std::make_unique<TSelDirForm>();
    form->Ftp = &ftp_;
    form->SetInstruction("请选择数据包在服务器上的装入目录：");
    form->InitTree();
  }

  // Sorted, so that the order of the server's listing does not matter.
  static std::vector<std::string> Children(QTreeWidgetItem *item) {
    std::vector<std::string> names;
    for (int i = 0; i < item->childCount(); ++i)
      names.push_back(gbk::FromQString(item->child(i)->text(0)));
    std::sort(names.begin(), names.end());
    return names;
  }

  // The form is declared last and so destroyed first, while the client it points to still exists.
  testsupport::TempDir root_;
  TFTP ftp_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<TSelDirForm> form;
};

TEST_F(FtpFolderDialog, FoldersOpenAsNeededAndThePathChoosesTheDeepestFound) {
  QTreeWidgetItem *root = form->Tree()->topLevelItem(0);
  EXPECT_EQ(form->SelDir(), "");
  // A folder not yet opened holds one placeholder child, which makes it expandable before its
  // contents are fetched.
  EXPECT_EQ(Children(root), std::vector<std::string>{"正在加载..."});

  // The ftp: prefix is skipped and case is ignored; the choice shows the server's own spelling, a
  // for A.
  form->ExpandPath("ftp:/A/b");
  EXPECT_EQ(form->SelDir(), "/a/b");
  EXPECT_EQ(Children(root), (std::vector<std::string>{"a", "数据"}));
  // Files are not shown; the folder b keeps its placeholder until opened.
  EXPECT_EQ(Children(root->child(0)), std::vector<std::string>{"b"});
  form->ExpandPath("/数据/none");
  EXPECT_EQ(form->SelDir(), "/数据");
  form->resize(360, 300);
  EXPECT_TRUE(testsupport::SavePicture(*form, "ftp_folder_dialog"));

  form->OkBtn()->click();
  EXPECT_TRUE(form->Confirmed());
  EXPECT_EQ(form->SelDir(), "/数据");
}

TEST_F(FtpFolderDialog, CancelEmptiesTheChoiceAndAVanishedFolderIsTold) {
  form->ExpandPath("/a/b");
  // The tree still shows b from the earlier listing, so opening it asks the server for a folder
  // that is gone.
  fs::remove_all(root_.path() / "a" / "b");
  testsupport::TScriptedDialogs script;
  // Queued before the folder is expanded, because the message box opens inside that call.
  script.Then([](QDialog &box) { box.reject(); });
  form->Tree()->topLevelItem(0)->child(0)->child(0)->setExpanded(true);
  ASSERT_EQ(script.texts.size(), 1u);
  // The placeholder must go even when the listing fails.
  EXPECT_EQ(form->Tree()->topLevelItem(0)->child(0)->child(0)->childCount(), 0);
  form->CancelBtn()->click();
  EXPECT_FALSE(form->Confirmed());
  EXPECT_EQ(form->SelDir(), "");
}

} // namespace
} // namespace exchangetest
