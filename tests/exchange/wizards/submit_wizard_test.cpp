// The submit wizard's window run by hand through each way, its pictures,
// cancelling on every page, and the resume dialog finishing an upload the
// wizard left half-way.
#include "exchange/wizards/submit_wizard.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>

#include "common/files/folder_tree.h"
#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/transports/ftp_client.h"
#include "exchange/transports/ftp_folder_dialog.h"
#include "exchange/transports/package_transfer.h"
#include "exchange/wizards/upload_resume.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/task_options.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/server_double.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace exchangetest {
namespace {

using exchange::wizards::TUpLoadDataWzd;
namespace sfs = std::filesystem;

// Runs the real window on one submitting session. There is no upper session here: the tests look
// at pages, widgets and whether files arrived, not at loaded values.
struct SubmitWindow : ::testing::Test {
  AccessSession lower{AccessTask()};
  testsupport::TempDir out;

  static void DropOptionFile() {
    // Saving comes before removing, since a later save could bring the file back.
    common::system::SaveSettingsFiles();
    sfs::remove(fs::ToNative(common::system::GetOptionConfigPath()));
  }
  void SetUp() override {
    // Comes first because Qt widgets cannot be created without an application object.
    testsupport::EnsureApplication("exchange_wizards_tests");
    DropOptionFile();
    common::system::SetSecretStorePath(out.file("secrets"));
    lower.Access().SetOwnUserId("9000");
    lower.Access().SetRegisterType(0);
    lower.task->Options().Option.UpLoadErrUserMode = 2;
    lower.task->Context().CurrentUnitId = "9000";
    lower.task->Context().CurrentBtype = "9";
  }
  void TearDown() override {
    // The store's path is changed before `out`, which holds the store's file, is destroyed with
    // the fixture.
    common::system::SetSecretStorePath("");
    DropOptionFile();
  }
  // Gives a wizard that has already started, so it stands on its first page, or on the period page
  // for an export. No question callbacks are passed in; the window puts up its own boxes, which
  // tests answer through TScriptedDialogs.
  std::unique_ptr<TUpLoadDataWzd> Wizard(bool exportMode = false) {
    auto wizard = std::make_unique<TUpLoadDataWzd>(
        *lower.task, exchange::wizards::TSubmitEnvironment{}, exportMode);
    wizard->Core().TimeoutSeconds = 10;
    wizard->Core().ServerPollMs = 1;
    EXPECT_TRUE(wizard->Startup());
    return wizard;
  }
  // Through the scope, way and period pages: every unit, the current
  // period; a picture of each page on the way when `pictures`.
  void ToWay(TUpLoadDataWzd &wizard, QRadioButton *way, bool pictures) {
    // A failed ASSERT in here leaves this helper but not the calling test, so callers check the
    // page they expect once more.
    EXPECT_EQ(wizard.CurrentPage(), "first");
    if (pictures)
      testsupport::SavePicture(wizard, "TUpLoadDataWzd_first");
    wizard.first_Radio_All->setChecked(true);
    wizard.NextButton("first")->click();
    ASSERT_EQ(wizard.CurrentPage(), "way");
    // The built-in packer offers no mail way; the page runs all the same.
    EXPECT_FALSE(wizard.way_Radio_EMail->isEnabled());
    if (pictures)
      testsupport::SavePicture(wizard, "TUpLoadDataWzd_way");
    // setChecked also works on a disabled button, whereas click() would do nothing. This is how
    // the mail way is reached although its button is disabled.
    way->setChecked(true);
    wizard.NextButton("way")->click();
    ASSERT_EQ(wizard.CurrentPage(), "selectbbq");
    if (pictures)
      testsupport::SavePicture(wizard, "TUpLoadDataWzd_selectbbq");
    // The page's own preset period is accepted as it stands. One period gives one package, which
    // is why later checks expect one file or one mail.
    wizard.NextButton("selectbbq")->click();
  }
  // The order is left as the file system gives it, since callers use just the number of entries.
  std::vector<sfs::path> Files(const sfs::path &folder) {
    std::vector<sfs::path> files;
    for (const auto &entry : sfs::directory_iterator(folder))
      files.push_back(entry.path());
    return files;
  }
};

TEST_F(SubmitWindow, EachWayRunsFromTheWindowToTheProgressPage) {
  // No box is expected on the way.
  testsupport::TScriptedDialogs dialogs;
  // Folder.
  {
    auto wizard = Wizard();
    ToWay(*wizard, wizard->way_Radio_File, true);
    ASSERT_EQ(wizard->CurrentPage(), "filepath");
    testsupport::SavePicture(*wizard, "TUpLoadDataWzd_filepath");
    const sfs::path folder = out.path() / "up";
    // The program's path form uses backslashes and GBK text, so the folder is converted and the
    // file name added with a backslash before the text goes to Qt.
    wizard->FilePath_Edit->setText(gbk::ToQString(fs::FromNative(folder.string()) + "\\demo.PAT"));
    wizard->NextButton("filepath")->click();
    EXPECT_EQ(wizard->CurrentPage(), "progress");
    // Once the run is over the wizard can be completed but no longer cancelled.
    EXPECT_TRUE(wizard->Btn_Progress_Complete->isEnabled());
    EXPECT_FALSE(wizard->Btn_Cancel->isEnabled());
    EXPECT_EQ(gbk::FromQString(wizard->Label14->text()), "请点击\"完成\"按钮退出");
    testsupport::SavePicture(*wizard, "TUpLoadDataWzd_progress");
    EXPECT_TRUE(sfs::exists(folder / "demo.PAT"));
  }
  // FTP.
  {
    testsupport::TempDir root;
    // Created before the server is browsed, so that the folder tree has something to choose.
    sfs::create_directories(root.path() / "sub");
    exchange::transports::TFTP probe;
    auto server = StartFtpServer(root.path().string(), probe);
    ASSERT_NE(server->port(), 0);
    auto wizard = Wizard();
    ToWay(*wizard, wizard->way_Radio_FTP, false);
    ASSERT_EQ(wizard->CurrentPage(), "ftp");
    wizard->FTP_AddrEdit->setText(QStringLiteral("127.0.0.1"));
    wizard->FTP_PortEdit->setText(QString::number(server->port()));
    wizard->FTP_UserEdit->setText(QStringLiteral("user"));
    wizard->FTP_MaskEdit->setText(QStringLiteral("secret"));
    testsupport::SavePicture(*wizard, "TUpLoadDataWzd_ftp");
    wizard->NextButton("ftp")->click();
    ASSERT_EQ(wizard->CurrentPage(), "ftppath");
    testsupport::SavePicture(*wizard, "TUpLoadDataWzd_ftppath");
    // The remote folder is chosen in the server's folder tree.
    dialogs.Then([](QDialog &dialog) {
      auto *folders = dynamic_cast<exchange::transports::TSelDirForm *>(&dialog);
      ASSERT_NE(folders, nullptr);
      folders->ExpandPath("/sub");
      folders->OkBtn()->click();
    });
    // The click returns after the folder dialog has closed, so its handler had to be registered
    // beforehand. The chosen folder then stands in the edit field.
    wizard->SelFTPDir_Btn_Browse->click();
    EXPECT_EQ(wizard->SelFTPDir_DirEdit->text(), QStringLiteral("/sub"));
    wizard->NextButton("ftppath")->click();
    EXPECT_EQ(wizard->CurrentPage(), "progress");
    EXPECT_EQ(Files(root.path() / "sub").size(), 1u);
  }
  // E-mail.
  {
    testsupport::TempDir box;
    ServerProcess smtp(PythonScript("smtp_server.py", {box.path().string()}));
    ASSERT_NE(smtp.port(), 0);
    auto wizard = Wizard();
    // The window's way to mail is closed to a user here, but the pages behind it still have to
    // work when the way is set by code.
    ToWay(*wizard, wizard->way_Radio_EMail, false);
    ASSERT_EQ(wizard->CurrentPage(), "email");
    wizard->Email_Edit_Host->setText(QStringLiteral("127.0.0.1"));
    wizard->Email_Edit_Port->setText(QString::number(smtp.port()));
    wizard->Email_Edit_User->setText(QStringLiteral("me@example.org"));
    testsupport::SavePicture(*wizard, "TUpLoadDataWzd_email");
    wizard->NextButton("email")->click();
    ASSERT_EQ(wizard->CurrentPage(), "sendto");
    wizard->Sendto_Edit_To->setText(QStringLiteral("up@example.org"));
    testsupport::SavePicture(*wizard, "TUpLoadDataWzd_sendto");
    wizard->NextButton("sendto")->click();
    EXPECT_EQ(wizard->CurrentPage(), "progress");
    EXPECT_EQ(Files(box.path() / "Maildir" / "new").size(), 1u);
  }
  // The collection server.
  {
    testsupport::ServerDouble server;
    // Set before the address page is left, because the double otherwise reports the task as out of
    // date and the wizard would not get past that page.
    server.Mode("task_current", "1");
    auto wizard = Wizard();
    ToWay(*wizard, wizard->way_Radio_Sombrin, false);
    ASSERT_EQ(wizard->CurrentPage(), "serverurl");
    wizard->Server_Combo_URL->setEditText(QString::fromStdString(server.Url()));
    testsupport::SavePicture(*wizard, "TUpLoadDataWzd_ServerURL");
    // NextButton takes the page name as "ServerURL" while CurrentPage gives "serverurl"; the login
    // page differs in the same way.
    wizard->NextButton("ServerURL")->click();
    ASSERT_EQ(wizard->CurrentPage(), "login");
    wizard->edtUserid->setText(QStringLiteral("u1"));
    wizard->edtpassword->setText(QStringLiteral("pw1"));
    testsupport::SavePicture(*wizard, "TUpLoadDataWzd_Login");
    wizard->NextButton("Login")->click();
    EXPECT_EQ(wizard->CurrentPage(), "progress");
    EXPECT_FALSE(server.Ask("_received").empty());
  }
}

TEST_F(SubmitWindow, CancelOnEveryPageClosesTheWizardAndAPageKeepsItsRefusal) {
  struct Case {
    // A pointer to the member, not to a button, because each case builds a wizard of its own.
    QRadioButton *TUpLoadDataWzd::*way;
    // 0 cancels on the scope page, 1 on the way page, 2 on the period page and 3 on the page of
    // the chosen way. Up to 1 the way has no effect, and from 3 on it decides the page, so the
    // last four cases differ by way alone.
    int steps; // pages passed before cancelling
  } cases[] = {{&TUpLoadDataWzd::way_Radio_File, 0},   {&TUpLoadDataWzd::way_Radio_File, 1},
               {&TUpLoadDataWzd::way_Radio_File, 2},   {&TUpLoadDataWzd::way_Radio_File, 3},
               {&TUpLoadDataWzd::way_Radio_FTP, 3},    {&TUpLoadDataWzd::way_Radio_EMail, 3},
               {&TUpLoadDataWzd::way_Radio_Sombrin, 3}};
  for (const Case &c : cases) {
    auto wizard = Wizard();
    // Without show() the window would be invisible from the start, and the check that it closed
    // would prove nothing.
    wizard->show();
    wizard->first_Radio_All->setChecked(true);
    if (c.steps > 0)
      wizard->NextButton("first")->click();
    if (c.steps > 1) {
      ((*wizard).*c.way)->setChecked(true);
      wizard->NextButton("way")->click();
    }
    if (c.steps > 2)
      wizard->NextButton("selectbbq")->click();
    // Read before cancelling, so that a failure message names the page the click was made on.
    const std::string page = wizard->CurrentPage();
    wizard->Btn_Cancel->click();
    EXPECT_EQ(wizard->result(), QDialog::Rejected) << page;
    EXPECT_FALSE(wizard->isVisible()) << page;
  }
  // An empty path is refused and the page stays.
  testsupport::TScriptedDialogs dialogs;
  // Closes the refusal's message box. The click on Next waits for that box, so the reply has to be
  // ready before it.
  dialogs.Then([](QDialog &box) { box.reject(); });
  auto wizard = Wizard();
  ToWay(*wizard, wizard->way_Radio_File, false);
  wizard->FilePath_Edit->clear();
  wizard->NextButton("filepath")->click();
  EXPECT_EQ(wizard->CurrentPage(), "filepath");
  ASSERT_FALSE(dialogs.texts.empty());
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "请选择数据包的存放路径！");
  // The focus goes to the field that needs correcting, the one the core's error names as its
  // control.
  EXPECT_EQ(wizard->focusWidget(), wizard->FilePath_Edit);
}

// A path typed in the file system's own form names the folder the browse
// button would; a path that cannot be used says why and goes back to its
// page instead of leaving the clerk waiting on the progress page.
TEST_F(SubmitWindow, TypedPathsInEitherFormAndFailuresGoBackToTheirPage) {
  // The folder is "Up" while the first case types "up". The package must land in the existing
  // folder, which shows that letter case in a typed path is not significant.
  sfs::create_directories(out.path() / "Up");
  // A plain file where the third case needs a folder: nothing can be created beneath it, so making
  // the directory fails. The stream is a temporary, so the file is written and closed at the end
  // of this statement.
  std::ofstream(out.path() / "plain.txt") << "x";
  const struct {
    std::string typed;
    const char *refusal; // the message's start; nullptr: packed
  } cases[] = {
      {(out.path() / "up").string() + "/demo.PAT", nullptr},
      {"demo.PAT", "请选择数据包的存放路径！"},
      {(out.path() / "plain.txt").string() + "/x/demo.PAT", "无法创建目录"},
  };
  for (const auto &c : cases) {
    // New for each case, so the count of texts below covers this case's boxes alone.
    testsupport::TScriptedDialogs dialogs;
    if (c.refusal)
      dialogs.Then([](QDialog &box) { box.reject(); });
    auto wizard = Wizard();
    ToWay(*wizard, wizard->way_Radio_File, false);
    // Cancel stands in the row of the page's own buttons.
    EXPECT_EQ(wizard->Btn_Cancel->parentWidget(), wizard->NextButton("filepath")->parentWidget());
    // The text is put in with slashes, as the file system writes it, without the conversion to the
    // program's own form that the other tests make.
    wizard->FilePath_Edit->setText(QString::fromStdString(c.typed));
    wizard->NextButton("filepath")->click();
    if (!c.refusal) {
      EXPECT_EQ(wizard->CurrentPage(), "progress");
      EXPECT_TRUE(sfs::exists(out.path() / "Up" / "demo.PAT"));
      continue;
    }
    EXPECT_EQ(wizard->CurrentPage(), "filepath") << c.typed;
    ASSERT_EQ(dialogs.texts.size(), 1u) << c.typed;
    // rfind from position 0 checks the start of the message alone, since the rest may name a path
    // of this run.
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]).rfind(c.refusal, 0), 0u)
        << gbk::FromQString(dialogs.texts[0]);
  }
}

TEST_F(SubmitWindow, AStopOfThePackerClosesTheWizardAndSaysWhy) {
  // Changes the mode that SetUp set to 2, which would have let the unit go along.
  lower.task->Options().Option.UpLoadErrUserMode = 0; // an unchecked unit stops the run
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.reject(); });
  auto wizard = Wizard();
  wizard->show();
  ToWay(*wizard, wizard->way_Radio_File, false);
  wizard->FilePath_Edit->setText(
      gbk::ToQString(fs::FromNative((out.path() / "stop").string()) + "\\demo.PAT"));
  wizard->NextButton("filepath")->click();
  // Unlike a path that cannot be used, which returns to its page, a stop by the packer ends the
  // whole wizard with a rejected result.
  EXPECT_EQ(wizard->result(), QDialog::Rejected);
  EXPECT_FALSE(wizard->isVisible());
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_NE(gbk::FromQString(dialogs.texts[0]).find("上报中止"), std::string::npos);
  // The run stopped before a package was finished, so none may be left under the chosen name.
  EXPECT_FALSE(sfs::exists(out.path() / "stop" / "demo.PAT"));
}

TEST_F(SubmitWindow, AnExportOpensOnThePeriodPageWithItsCaption) {
  auto wizard = Wizard(true);
  EXPECT_EQ(wizard->CurrentPage(), "selectbbq");
  EXPECT_EQ(gbk::FromQString(wizard->windowTitle()), "导出数据集");
  testsupport::SavePicture(*wizard, "TUpLoadDataWzd_export");
  // The scope and way pages are skipped in an export, so the period page leads straight to the
  // file page.
  wizard->NextButton("selectbbq")->click();
  ASSERT_EQ(wizard->CurrentPage(), "filepath");
  EXPECT_TRUE(gbk::FromQString(wizard->FilePath_Edit->text()).ends_with(".EXG"));
}

TEST_F(SubmitWindow, AnUploadCutOffHalfWayIsResumedAndIsThenNoLongerListed) {
  testsupport::ServerDouble server;
  server.Mode("task_current", "1");
  // Makes the double fail during the upload of the package's pieces, after address and login have
  // been accepted, so a begun upload stays behind for the resume dialog.
  server.Mode("fail_piece", "1");
  auto wizard = Wizard();
  ToWay(*wizard, wizard->way_Radio_Sombrin, false);
  wizard->Server_Combo_URL->setEditText(QString::fromStdString(server.Url()));
  wizard->NextButton("ServerURL")->click();
  wizard->edtUserid->setText(QStringLiteral("u1"));
  wizard->edtpassword->setText(QStringLiteral("pw1"));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.reject(); });
  wizard->NextButton("Login")->click();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_TRUE(gbk::FromQString(dialogs.texts[0]).starts_with("拆分包上传失败!"));
  // Nothing counts as received while pieces are missing.
  EXPECT_TRUE(server.Ask("_received").empty());
  server.Mode("fail_piece", "");

  // Interrupted uploads are listed by the task's identifier on the server, so the resume dialog
  // finds this one under the same id.
  const std::string id = exchange::wizards::TaskServerId(lower.Access());
  // Another task's interrupted upload is not offered.
  EXPECT_TRUE(exchange::wizards::TResumeUploadCore("{OTHER}.1").Items().empty());
  exchange::wizards::TFrmContinueUploadData dialog(id);
  ASSERT_EQ(dialog.comBoPkg->count(), 1);
  EXPECT_NE(gbk::FromQString(dialog.Label1->text()).find("报表期:" + std::string(AccessPeriod1)),
            std::string::npos);
  testsupport::SavePicture(dialog, "TFrmContinueUploadData");
  dialog.Core().PollMs = 1;
  // Called directly in place of a click. It returns when the upload has ended, so the page and the
  // server can be checked at once.
  dialog.SelectNext();
  EXPECT_EQ(dialog.CurrentPage(), "progress");
  EXPECT_TRUE(dialog.Btn_Progress_Complete->isEnabled());
  EXPECT_FALSE(server.Ask("_received").empty());
  // A finished upload leaves the list, so it cannot be sent a second time from there.
  EXPECT_TRUE(exchange::wizards::TResumeUploadCore(id).Items().empty());

  // Opened after the upload was finished, so its list is empty. Going on without a package is
  // refused with a message, and the dialog stays on its selection page.
  exchange::wizards::TFrmContinueUploadData none(id);
  dialogs.Then([](QDialog &box) { box.reject(); });
  none.SelectNext();
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "请选择需要续传的数据包!");
  EXPECT_EQ(none.CurrentPage(), "selectPkg");
}

} // namespace
} // namespace exchangetest
