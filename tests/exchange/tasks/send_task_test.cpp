/*
 * Walks the send-task wizard through its ways out: a package file, an FTP folder, mail, and the
 * handover to the publish form. Forms are built on one wizard object that holds the connection
 * settings and the busy and cancel flags, so a second form sees what the first left behind. The
 * way and folder chosen also go to the task's local ini file and are offered again. Sending is
 * posted to the event loop, so a test must process events after the last Next before it checks the
 * outcome. FTP and mail run against local server processes, and the packages that arrive are
 * opened and compared with the task.
 */
#include "exchange/tasks/send_task_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "common/system/secret_store.h"
#include "controls/progress/frm_wait.h"
#include "exchange/tasks/publish_task_form.h"
#include "exchange/tasks/task_send_package.h"
#include "exchange/transports/mail_message.h"
#include "exchange/transports/mail_settings.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/ini_file.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "tests/exchange/tasks/task_wizard_test_helpers.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace sendtasktest {

namespace et = exchange::tasks;
namespace stdfs = std::filesystem;
using exchangetest::PythonScript;
using exchangetest::ServerProcess;
using taskwizardtest::Press;
using taskwizardtest::Shown;
using taskwizardtest::SysPath;
using testsupport::TScriptedDialogs;

// The demo task with its unit list, registered for the first district
// office (ten enterprises below it), and the wizard on it.
class SendTaskTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("sendtask");
    common::system::SetSecretStorePath(dir.file("secrets"));
    // The unit list has to be requested before the folder is built. The mail tests take their
    // recipients from it.
    samples::builder::BuiltTask demo = samples::builder::DemoTask();
    demo.userList = true;
    folder = samples::builder::BuildTask(dir.path() / "src", demo);
    samples::builder::RegisterOwnUnit(folder, demo.units.front());
    task.OpenFolder(SysPath(folder), true);
    // Built after the task is open and with empty mail settings, so the mail test can first meet
    // the refusal and then supply settings through the ini file.
    wizard = std::make_unique<et::TSendTaskWizard>(task, exchange::transports::TMailParam{});
    wizard->SubmitIni = dir.file("submit.ini");
  }
  void TearDown() override { common::system::SetSecretStorePath(""); }

  // Leaves the first page without analysis reports and takes the way.
  void ChooseWay(et::TSendTaskForm &form, int way) {
    // A failed ASSERT in this helper only leaves the helper, not the test, so callers assert the
    // page again before they use its widgets.
    form.WithoutAnalysis->setChecked(true);
    form.NextButton->click();
    ASSERT_EQ(form.Page(), et::stpWay);
    // Ways count from one and buttons from zero. The package way is stored as "1", for example,
    // and belongs to button 0.
    form.WayButtons[way - 1]->setChecked(true);
    form.NextButton->click();
  }

  // Runs the sending page's posted work and says whether it ended well.
  bool Sent(et::TSendTaskForm &form) {
    // This must be an EXPECT, since ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(form.Page(), et::stpSending);
    // The sending page only posts its work. Without this call nothing would have been sent when
    // the button and the message are read.
    QCoreApplication::processEvents();
    return form.FinishButton->isEnabled() &&
           Shown(form.WaitPage->MessageText->text()) == et::SendTaskDoneText;
  }

  // The package is unpacked into a separate folder, so the comparison with the open task cannot
  // read the original files.
  void ExpectOpensAsTheTask(const std::string &package, const std::string &name) {
    taskwizardtest::ExpectOpensAsTheTask(package, dir.path() / "second" / name, task);
  }

  testsupport::TempDir dir;
  stdfs::path folder;
  // The loader must outlive the task that points to it, and the task must outlive the wizard built
  // on it. The order of these members ensures both.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  std::unique_ptr<et::TSendTaskWizard> wizard;
};

TEST(SendTaskNames, TypedPackageNamesEndInQsk) {
  // Any other extension is replaced and a missing one is added. An existing qsk extension counts
  // in any letter case and is kept as typed.
  const std::pair<const char *, const char *> cases[] = {
      {"D:\\out\\demo.txt", "D:\\out\\demo.QSK"},
      {"D:\\out\\demo.qsk", "D:\\out\\demo.qsk"},
      {"demo", "demo.QSK"},
      {"月报.Qsk", "月报.Qsk"},
  };
  for (const auto &[typed, written] : cases)
    EXPECT_EQ(et::SendTaskPackageName(typed), written) << typed;
}

TEST_F(SendTaskTest, TheTaskIsWrittenToAFileThatUnpacksAndOpens) {
  et::TSendTaskForm form(*wizard);
  EXPECT_TRUE(testsupport::SavePicture(form, "TSendTask_analysis"));
  ChooseWay(form, et::stwPackage);
  ASSERT_EQ(form.Page(), et::stpPackageFile);
  EXPECT_TRUE(testsupport::SavePicture(form, "TSendTask_file"));
  {
    // An empty name is refused on the page.
    TScriptedDialogs dialogs;
    // PackageEdit has not been filled yet, so this Next meets the empty name.
    dialogs.Then(Press(QMessageBox::Ok));
    form.NextButton->click();
    EXPECT_EQ(Shown(dialogs.texts.at(0)), "请输入任务包的文件名！");
    EXPECT_EQ(form.Page(), et::stpPackageFile);
  }
  // The name ends in .txt on purpose: the package must appear as demo.QSK and no demo.txt may be
  // left. The test does not create the folder "out", so sending has to.
  form.PackageEdit->setText(gbk::ToQString(SysPath(dir.path() / "out" / "demo.txt")));
  form.NextButton->click();
  ASSERT_TRUE(Sent(form));
  EXPECT_TRUE(testsupport::SavePicture(form, "TSendTask_sending"));
  EXPECT_FALSE(form.CancelButton->isEnabled());
  const stdfs::path package = dir.path() / "out" / "demo.QSK";
  ASSERT_TRUE(stdfs::exists(package));
  EXPECT_FALSE(stdfs::exists(dir.path() / "out" / "demo.txt"));
  // The chosen way is kept with the task under its number, here 1 for a package file.
  EXPECT_EQ(rtl::TIniFile(task.Paths().LocalIniPath()).ReadString("publish", "way", ""), "1");
  ExpectOpensAsTheTask(SysPath(package), "Demo.QRP");
}

TEST_F(SendTaskTest, TheTaskIsUploadedToAnFtpFolderAndAnExistingPackageIsKeptWhenAsked) {
  const stdfs::path root = dir.path() / "ftp";
  stdfs::create_directories(root / "tasks");
  // The script runs as a process of its own and serves root, so the folder /tasks on the server is
  // root/tasks on disk. Port 0 would mean that it did not come up.
  ServerProcess ftp(PythonScript("ftp_server.py", {root.string()}));
  ASSERT_NE(ftp.port(), 0);
  // A short limit turns a server that hangs into a failed test instead of a long wait.
  wizard->Ftp.Ftp.TimeoutSeconds = 10;

  // Fills the connection page and stops at the folder page. The lambda returns nothing, which is
  // what allows ASSERT inside it.
  const auto reachFolderPage = [&](et::TSendTaskForm &form) {
    ChooseWay(form, et::stwFtp);
    ASSERT_EQ(form.Page(), et::stpFtpServer);
    form.FtpHost->setText(QStringLiteral("127.0.0.1"));
    form.FtpPort->setText(QString::number(ftp.port()));
    form.FtpUser->setText(QStringLiteral("user"));
    form.FtpPass->setText(QStringLiteral("secret"));
    form.NextButton->click();
    ASSERT_EQ(form.Page(), et::stpFtpFolder);
  };
  {
    et::TSendTaskForm form(*wizard);
    reachFolderPage(form);
    EXPECT_EQ(Shown(form.FtpName->text()), "Demo.QSK");
    EXPECT_TRUE(testsupport::SavePicture(form, "TSendTask_ftp"));
    // A folder the server lacks keeps the page.
    TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Ok));
    // Only "tasks" was created under root, so this folder cannot be entered. Just the start of the
    // message is compared, because the error text of the transport follows it.
    form.FtpFolder->setText(QStringLiteral("/none"));
    form.NextButton->click();
    EXPECT_TRUE(Shown(dialogs.texts.at(0)).starts_with("不能访问指定的目录！出现以下异常：\r\n"))
        << Shown(dialogs.texts.at(0));
    EXPECT_EQ(form.Page(), et::stpFtpFolder);

    form.FtpFolder->setText(QStringLiteral("/tasks"));
    // The rule for typed names holds for uploads too: demo.pkg arrives as demo.QSK.
    form.FtpName->setText(QStringLiteral("demo.pkg"));
    form.NextButton->click();
    ASSERT_TRUE(Sent(form));
  }
  const stdfs::path uploaded = root / "tasks" / "demo.QSK";
  ASSERT_TRUE(stdfs::exists(uploaded));
  ExpectOpensAsTheTask(SysPath(uploaded), "Demo.QRP");
  EXPECT_EQ(rtl::TIniFile(task.Paths().LocalIniPath()).ReadString("publish", "ftp.publishdir", ""),
            "/tasks");

  // The second time the stored connection and folder are offered, and an
  // existing package is replaced only when the user says so.
  testsupport::WriteFileBytes(uploaded, "kept");
  et::TSendTaskForm again(*wizard);
  // ChooseWay is not used here, since it would tick the FTP way itself and hide whether the stored
  // way was offered.
  again.WithoutAnalysis->setChecked(true);
  again.NextButton->click();
  EXPECT_TRUE(again.WayButtons[et::stwFtp - 1]->isChecked());
  again.NextButton->click();
  ASSERT_EQ(again.Page(), et::stpFtpServer);
  EXPECT_EQ(Shown(again.FtpPort->text()), std::to_string(ftp.port()));
  // Port and folder come back, but the password does not and has to be typed again.
  EXPECT_EQ(Shown(again.FtpPass->text()), "");
  again.FtpPass->setText(QStringLiteral("secret"));
  again.NextButton->click();
  ASSERT_EQ(again.Page(), et::stpFtpFolder);
  EXPECT_EQ(Shown(again.FtpFolder->text()), "/tasks");
  // "demo" becomes demo.QSK, the file that now holds "kept", and so the question about overwriting
  // comes up.
  again.FtpName->setText(QStringLiteral("demo"));
  TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::No));
  again.NextButton->click();
  EXPECT_EQ(Shown(dialogs.texts.at(0)), "文件已存在是否要覆盖？");
  EXPECT_EQ(again.Page(), et::stpFtpFolder);
  // The content is compared because the file would exist either way. Only the bytes show that it
  // was not replaced.
  EXPECT_EQ(testsupport::ReadFileBytes(uploaded), "kept");
}

// Every mail the SMTP server took: the number of recipients of each.
std::vector<int> RecipientCounts(const stdfs::path &box) {
  std::vector<int> counts;
  // If no mail was delivered and the folder is missing, the iterator throws and the calling test
  // fails.
  for (const auto &entry : stdfs::directory_iterator(box / "Maildir" / "new")) {
    const std::string mail = testsupport::ReadFileBytes(entry.path());
    // The recipients stand in one header line separated by commas, so two commas mean three
    // recipients. A mail without this header is not counted.
    const std::size_t at = mail.find("X-RcptTo: ");
    if (at == std::string::npos)
      continue;
    const std::string line = mail.substr(at, mail.find('\n', at) - at);
    counts.push_back(1 + static_cast<int>(std::count(line.begin(), line.end(), ',')));
  }
  // Directory entries come in no fixed order, so the counts are sorted to make them comparable.
  std::sort(counts.begin(), counts.end());
  return counts;
}

// Ten direct lower units at six mailboxes a mail give two mails, one to six and one to four. The
// refusal without settings is checked first, while the ini file still lacks them.
TEST_F(SendTaskTest, TheTaskIsMailedToTheDirectLowerUnitsSixMailboxesAMail) {
  testsupport::TempDir box;
  ServerProcess smtp(PythonScript("smtp_server.py", {box.path().string()}));
  ASSERT_NE(smtp.port(), 0);

  // Without usable mail settings the way page stays.
  rtl::TIniFile(task.Paths().LocalIniPath()).WriteString("publish", "way", "3");
  {
    et::TSendTaskForm form(*wizard);
    TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Ok));
    // The last click inside ChooseWay brings up the message, so its answer had to be scripted
    // beforehand.
    ChooseWay(form, et::stwEmail);
    EXPECT_EQ(Shown(dialogs.texts.at(0)),
              "当前任务还没有配置e-mail发送(SMTP)参数，请执行主菜单[设置]"
              "[当前任务e-mail参数]。");
    EXPECT_EQ(form.Page(), et::stpWay);
    EXPECT_FALSE(form.WayButtons[et::stwEmail - 1]->isEnabled());
  }

  exchange::transports::TMailParam mail;
  mail.SMTPServer = mail.POP3Server = "127.0.0.1";
  mail.SMTPAccount = "me";
  mail.MyEmail = "county@example.org";
  mail.POP3Account = "user";
  mail.POP3Password = "secret";
  // The wizard was created with empty settings. The new form below gets past the way page because
  // these are now in the task's ini file.
  mail.SaveToFile(task.Paths().LocalIniPath());
  // The port is whatever the server process reported, so it is set on the wizard and is not part
  // of the saved settings.
  wizard->SmtpPort = smtp.port();
  wizard->MailTimeoutSeconds = 10;
  et::TSendTaskForm form(*wizard);
  ChooseWay(form, et::stwEmail);
  ASSERT_EQ(form.Page(), et::stpMail);
  // Limits the recipients to the ten direct children instead of all 33 units below.
  form.SonsOnly->setChecked(true);
  EXPECT_TRUE(testsupport::SavePicture(form, "TSendTask_mail"));
  form.NextButton->click();
  ASSERT_TRUE(Sent(form));
  // The message counts mailboxes, not mails: 10, although only two mails go out.
  EXPECT_NE(
      form.WaitPage->Log->toPlainText().indexOf(gbk::ToQString("任务已成功发送到10个下级信箱！")),
      -1);
  EXPECT_EQ(RecipientCounts(box.path()), (std::vector<int>{4, 6}));

  // Each mail carries the package under the task's name; it installs.
  for (const auto &entry : stdfs::directory_iterator(box.path() / "Maildir" / "new")) {
    const exchange::transports::TMailMessage read =
        exchange::transports::ParseMailMessage(testsupport::ReadFileBytes(entry.path()));
    EXPECT_EQ(read.From, "county@example.org");
    EXPECT_EQ(read.Subject, "QUILLMARK TASK " + task.RegInfo.UserName);
    // An ASSERT, because the lines below index the first attachment.
    ASSERT_EQ(read.Attachments.size(), 1u);
    EXPECT_EQ(read.Attachments[0].Name, "Demo.QSK");
    // Each pass overwrites the same file, so the package opened after the loop is the one from the
    // mail read last.
    testsupport::WriteFileBytes(dir.path() / "mailed.QSK", read.Attachments[0].Body);
  }
  ExpectOpensAsTheTask(SysPath(dir.path() / "mailed.QSK"), "Demo.QRP");
}

TEST_F(SendTaskTest, LowerUnitsAreTheOwnUnitsChildrenOrEveryUnit) {
  const std::string list = task.Paths().UserListPath();
  // The flag asks for direct children only. With false the same list yields 33 mailboxes instead
  // of 10.
  const std::vector<std::string> direct = et::LowerUnitMailboxes(list, task.RegInfo.UserId, true);
  ASSERT_EQ(direct.size(), 10u);
  for (const std::string &box : direct)
    EXPECT_TRUE(box.starts_with(task.RegInfo.UserId.substr(0, 5))) << box;
  EXPECT_EQ(et::LowerUnitMailboxes(list, task.RegInfo.UserId, false).size(), 33u);
}

TEST_F(SendTaskTest, AStoppedSendingEndsTheWizardAndLeavesNoPackage) {
  et::TSendTaskForm form(*wizard);
  ChooseWay(form, et::stwPackage);
  form.PackageEdit->setText(gbk::ToQString(SysPath(dir.path() / "stopped.QSK")));
  // The user confirms stopping while the package is written.
  wizard->Info.cancel = true;
  // The click posts the work, and processEvents then runs it with the cancel flag already set. The
  // wizard closes as Accepted although no package exists, so that result does not by itself mean
  // that something was sent.
  form.NextButton->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(stdfs::exists(dir.path() / "stopped.QSK"));

  // Cancel asks first while a step runs, and closes otherwise.
  et::TSendTaskForm idle(*wizard);
  // The flag lives in the wizard and is still set from the stopped sending, so it has to be
  // cleared for the second form.
  wizard->Info.cancel = false;
  wizard->Info.busy = true;
  TScriptedDialogs dialogs;
  // The two answers serve the first two clicks: No leaves the cancel flag alone, Yes sets it. The
  // third click comes with busy off and needs no answer.
  dialogs.Then(Press(QMessageBox::No)).Then(Press(QMessageBox::Yes));
  idle.CancelButton->click();
  EXPECT_FALSE(wizard->Info.cancel);
  idle.CancelButton->click();
  EXPECT_TRUE(wizard->Info.cancel);
  EXPECT_EQ(Shown(dialogs.texts.at(0)), "您确定要停止正进行的操作并退出吗？");
  wizard->Info.busy = false;
  idle.CancelButton->click();
  EXPECT_EQ(idle.result(), QDialog::Rejected);
}

TEST_F(SendTaskTest, TheServerWayHandsOverAndComesBackOnBack) {
  et::TSendTaskForm form(*wizard);
  TScriptedDialogs dialogs;
  int shown = 0;
  // Builds one dialog step per result. The returned lambda runs long after this call, so it copies
  // result, while shown is held by reference to count the openings.
  const auto publish = [&shown](int result) {
    return [&shown, result](QDialog &dialog) {
      ASSERT_NE(dynamic_cast<et::TFormTaskToServer *>(&dialog), nullptr);
      ++shown;
      dialog.done(result);
    };
  };
  dialogs.Then(publish(et::kPublishBack)).Then(publish(et::kPublishCancelled));
  // The last click in ChooseWay opens the publish form, which the first step closes with "back".
  // The wizard then stays on the way page.
  ChooseWay(form, et::stwServer);
  EXPECT_EQ(form.Page(), et::stpWay);
  // Rejected is also the value a QDialog starts with, so here it means that the form has not been
  // accepted.
  EXPECT_EQ(form.result(), QDialog::Rejected);
  // The server way is still ticked, so Next alone opens the publish form again. This time it is
  // cancelled, and that ends the wizard.
  form.NextButton->click();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(rtl::TIniFile(task.Paths().LocalIniPath()).ReadString("publish", "way", ""), "4");
}

} // namespace sendtasktest
