/*
 * Drives the publish wizard against a server double that keeps what it is sent. The fixture builds
 * the demo task, clears the remembered login and opens the task. Tests then fill the page widgets
 * directly and call the page handlers themselves, such as ServerNext and GroupNext. Results are
 * read from the page name, the texts of the scripted dialogs and the request log of the double.
 * Answers to a dialog have to be scripted before the handler that opens it, because the handler
 * returns only after the dialog is closed.
 */
#include "exchange/net/server_connections.h"
#include "exchange/tasks/publish_task_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/tasks/task_send_package.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"
#include "tests/exchange/server_double.h"
#include "tests/exchange/tasks/task_wizard_test_helpers.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace publishtasktest {

namespace et = exchange::tasks;
namespace stdfs = std::filesystem;
using taskwizardtest::Press;
using taskwizardtest::Shown;
using taskwizardtest::SysPath;
using testsupport::TScriptedDialogs;

// The demo task and a collection-server double that keeps what is
// published and answers look-ups from it.
class PublishTaskTest : public ::testing::Test {
protected:
  // Built on first use and shared by every test of this process, so its state outlives a single
  // test and SetUp has to reset it.
  static testsupport::ServerDouble &Double() {
    static testsupport::ServerDouble server;
    return server;
  }
  // The option map and the secret store path belong to the process, not to the fixture. Both are
  // put into a known state here, before a form reads its defaults from them.
  void SetUp() override {
    testsupport::EnsureApplication("publishtask");
    common::system::SetSecretStorePath(dir.file("secrets"));
    common::TStringMap &options = common::system::GetOptionConfig();
    // A successful login writes these keys. A leftover address would prefill the next form and
    // break the check that a refused login stores nothing.
    for (const char *key : {"url", "user", "ssl", "savepass", "pass"})
      options.TakeValue(std::string("publish.server.") + key);
    // Ten slots, url1 to url10, match the ten addresses the history keeps.
    for (int i = 1; i <= 10; ++i)
      options.TakeValue("connection.server.url" + std::to_string(i));
    Double().Ask("_reset");
    Double().Mode("catalogue", "1");
    folder = samples::builder::BuildTask(dir.path() / "src", samples::builder::DemoTask());
    // The own unit is written into the folder first, so that the task opened from it below already
    // carries the registration.
    samples::builder::RegisterOwnUnit(folder, samples::builder::DemoTask().units.front());
    task.OpenFolder(SysPath(folder), true);
  }
  // The store path set in SetUp lies inside dir. TearDown runs before the members are destroyed,
  // so the path is replaced while that folder still exists.
  void TearDown() override { common::system::SetSecretStorePath(""); }

  // Fills the server page as an administrator and goes on.
  void LogIn(et::TFormTaskToServer &form, const std::string &password = "secret") {
    // The page reached is not checked here. Depending on what the server knows it is "group" or
    // "taskexist", so each caller asserts the one it expects.
    form.Server_Combo_URL->setEditText(gbk::ToQString(Double().Url()));
    form.Server_Edit_User->setText(QStringLiteral("admin"));
    form.Server_Edit_Pass->setText(gbk::ToQString(password));
    // With this box ticked the password goes to the secret store, which the first test reads back
    // and expects in the next form.
    form.Server_Check_SavePass->setChecked(true);
    form.ServerNext();
  }

  testsupport::TempDir dir;
  stdfs::path folder;
  // The task holds a pointer to the loader. Members are destroyed in reverse order, so the loader
  // has to stay declared before the task.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
};

TEST(PublishTaskRules, AddressHistoryKeepsTenNewestFirstAndBiLinesSplitAtTheFirstComma) {
  common::TStringMap options;
  // Twelve addresses go into ten places: s1 and s2 drop out, which leaves s12 at the front and s3
  // at the back.
  for (int i = 1; i <= 12; ++i)
    exchange::net::RememberServerUrl(options, "http://s" + std::to_string(i) + "/");
  // s5 is already in the list, in eighth place. Remembering it again must neither move it to the
  // front nor push s3 out.
  exchange::net::RememberServerUrl(options, "http://s5/");
  const std::vector<std::string> history = exchange::net::ServerUrlHistory(options);
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history.front(), "http://s12/");
  EXPECT_EQ(history.back(), "http://s3/");

  // The first line splits into "BI1" and "甲,乙", as later commas stay in the detail. The blank line
  // gives no source, and a line without a comma becomes a detail with an empty caption.
  const auto sources = et::ParsePublishBidSources("BI1,甲,乙\r\n\r\nnocomma\r\n");
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].caption, "BI1");
  EXPECT_EQ(sources[0].detail, "甲,乙");
  EXPECT_EQ(sources[1].caption, "");
  EXPECT_EQ(sources[1].detail, "nocomma");
}

// Runs the wizard twice on one task. The first run creates a group and publishes. The second finds
// the task on the server and must update it instead of adding another.
TEST_F(PublishTaskTest, ANewTaskGoesIntoANewGroupOnceAndIsUpdatedTheNextTime) {
  et::TFormTaskToServer form(task, false);
  EXPECT_TRUE(testsupport::SavePicture(form, "TFormTaskToServer_server"));
  LogIn(form);
  ASSERT_EQ(form.PageName(), "group");
  // The second constructor argument is false here, while the BI test passes true and expects the
  // box. isHidden reports explicit hiding, whereas isVisible would also be false merely because
  // the form is not on screen.
  EXPECT_TRUE(form.ckNewBIds->isHidden());
  ASSERT_EQ(form.Group_Combo_Group->count(), 1);
  // A listed group shows its description read-only; a typed name clears it.
  form.Group_Combo_Group->setCurrentIndex(0);
  EXPECT_TRUE(form.Group_Memo_TaskDescription->isReadOnly());
  EXPECT_EQ(Shown(form.Group_Memo_TaskDescription->toPlainText()), "a\tbA");
  form.Group_Combo_Group->setEditText(gbk::ToQString("新组"));
  EXPECT_FALSE(form.Group_Memo_TaskDescription->isReadOnly());
  EXPECT_EQ(form.Group_Memo_TaskDescription->toPlainText(), QString());
  form.Group_Memo_TaskDescription->setPlainText(gbk::ToQString("年报"));
  EXPECT_TRUE(testsupport::SavePicture(form, "TFormTaskToServer_group"));
  {
    TScriptedDialogs dialogs;
    // The answer is queued before GroupNext, which blocks in the question until it is closed. The
    // scope ends this script before the one for the second run starts.
    dialogs.Then(Press(QMessageBox::Yes));
    form.GroupNext();
    EXPECT_EQ(Shown(dialogs.texts.at(0)), "您是否要创建新任务组：新组");
  }
  // Publishing runs to its end inside GroupNext, so the finished state can be checked at once
  // without waiting.
  ASSERT_EQ(form.PageName(), "progress");
  EXPECT_EQ(Shown(form.Label7->text()), "已完成");
  EXPECT_FALSE(form.BtnCancel->isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(form, "TFormTaskToServer_progress"));
  const std::string log = Double().Ask("_log");
  // The server is asked by the task's structure, not its registered version.
  EXPECT_NE(log.find("\"majorVersion\": \"" + task.Reports().StructureHash() + "\""),
            std::string::npos)
      << log;
  // The last part is the typed group name paired with the description typed for it.
  for (const char *part : {"\"id\": \"P1\"", "\"group\": \"NEW1\"", "\"clientType\": \"molv\"",
                           "\"writeCodeGroupToDb\": \"true\"", "\"新组\": \"年报\""})
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  // Creating the group published the task once.
  ASSERT_NE(log.find("client/publish.jsp"), std::string::npos);
  // First and last occurrence coincide only if there is exactly one. The assertion above is needed
  // because two failed searches would be equal as well.
  EXPECT_EQ(log.find("client/publish.jsp"), log.rfind("client/publish.jsp"));

  // The server hands back the send package nested in what was published.
  exchange::net::TRpServer reader;
  // A separate connection fetches the task under the id and client type seen in the log. The last
  // argument names the package inside the published one.
  reader.SetUrl(Double().Url());
  const std::string back = SysPath(dir.path() / "back.QSK");
  reader.DownloadTask("P1", back, "molv", "_Resource\\QRP.QSK");
  taskwizardtest::ExpectOpensAsTheTask(back, dir.path() / "second" / "Demo.QRP", task);

  // The login is kept, its password only in the secret store.
  const common::TStringMap &stored = common::system::GetOptionConfig();
  EXPECT_EQ(stored.ValueOf("publish.server.url"), Double().Url());
  EXPECT_EQ(stored.ValueOf("connection.server.url1"), Double().Url());
  EXPECT_FALSE(stored.HasName("publish.server.pass"));
  EXPECT_FALSE(task.TaskUseInfo().HasName("publish.server.pass"));
  EXPECT_EQ(task.TaskUseInfo().ValueOf("publish.server.user"), "admin");
  EXPECT_EQ(common::system::ReadSecret("publish.server.pass"), "secret");

  // The next time the server holds the task: it is updated in its place.
  et::TFormTaskToServer again(task, false);
  EXPECT_EQ(Shown(again.Server_Edit_Pass->text()), "secret");
  // LogIn is not needed: address, user and password all come from what the first run stored.
  again.ServerNext();
  ASSERT_EQ(again.PageName(), "taskexist");
  EXPECT_EQ(Shown(again.TaskGroupLabel->text()), "所属任务组：新组");
  EXPECT_EQ(Shown(again.TaskExist_Memo_TaskDescription->toPlainText()), "年报");
  EXPECT_TRUE(testsupport::SavePicture(again, "TFormTaskToServer_taskexist"));
  TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Yes));
  again.TaskExistNext();
  EXPECT_EQ(Shown(dialogs.texts.at(0)), "您是否要更新该任务？");
  EXPECT_EQ(Shown(again.Label7->text()), "已完成");
  const std::string updated = Double().Ask("_log");
  // The log names P1 as the task being replaced, and the absence of P2 shows that no second task
  // was created.
  EXPECT_NE(updated.find("\"oldtask\": \"P1\""), std::string::npos) << updated;
  EXPECT_EQ(updated.find("\"id\": \"P2\""), std::string::npos) << updated;
}

TEST_F(PublishTaskTest, ChosenBiSourcesGoWithTheTaskAndAreOfferedAgain) {
  // %0D%0A is a percent-encoded line break, so the double offers two sources, BI1 with alpha and
  // BI2 with beta.
  Double().Mode("bids", "BI1,alpha%0D%0ABI2,beta");
  et::TFormTaskToServer form(task, true);
  LogIn(form);
  ASSERT_EQ(form.PageName(), "group");
  EXPECT_FALSE(form.ckNewBIds->isHidden());
  // Choosing a listed group means that no group has to be created, so no question is scripted for
  // GroupNext.
  form.Group_Combo_Group->setCurrentIndex(0);
  form.ckNewBIds->setChecked(true);
  form.GroupNext();
  ASSERT_EQ(form.PageName(), "selectBids");
  ASSERT_EQ(form.bidsLv->topLevelItemCount(), 2);
  EXPECT_EQ(Shown(form.bidsLv->topLevelItem(1)->text(1)), "beta");
  EXPECT_TRUE(testsupport::SavePicture(form, "TFormTaskToServer_selectBids"));
  {
    // With no source ticked the page answers with a message and stays, which lets the same form go
    // on below.
    TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Ok));
    form.BidsNext();
    EXPECT_EQ(Shown(dialogs.texts.at(0)), "请选择BI源!");
  }
  // Row 1 is BI2, and the check box sits in column 0. Only this id may appear as "bids" in the
  // log.
  form.bidsLv->topLevelItem(1)->setCheckState(0, Qt::Checked);
  form.BidsNext();
  EXPECT_EQ(Shown(form.Label7->text()), "已完成");
  const std::string log = Double().Ask("_log");
  EXPECT_NE(log.find("\"group\": \"G1\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"bids\": \"BI2\""), std::string::npos) << log;

  // The next run ticks the box and the source chosen last.
  Double().Mode("catalogue", "");
  et::TFormTaskToServer again(task, true);
  LogIn(again);
  ASSERT_EQ(again.PageName(), "taskexist");
  EXPECT_TRUE(again.ckUpdateBids->isChecked());
  // With the box ticked this leads to the source page first, so no update question is scripted
  // here.
  again.TaskExistNext();
  ASSERT_EQ(again.PageName(), "selectBids");
  EXPECT_EQ(again.bidsLv->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(again.bidsLv->topLevelItem(1)->checkState(0), Qt::Checked);
}

TEST_F(PublishTaskTest, RefusedEntriesAndADeadServerKeepTheServerPage) {
  struct Case {
    std::string url, user, password, message;
  };
  // An address of one blank counts as empty. The last row has no expected text because the wording
  // of a connection failure is not fixed, so only a non-empty message is required.
  const Case cases[] = {
      {" ", "admin", "secret", "服务器地址不能为空！"},
      {Double().Url(), "", "secret", "用户名不能为空！"},
      {Double().Url(), "admin", "wrong", "用户名或密码错误!"},
      {"http://127.0.0.1:1/", "admin", "secret", ""},
  };
  // One form serves all rows, so each refusal must also leave the page usable for the next try.
  et::TFormTaskToServer form(task, false);
  for (const Case &c : cases) {
    TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Ok));
    form.Server_Combo_URL->setEditText(gbk::ToQString(c.url));
    form.Server_Edit_User->setText(gbk::ToQString(c.user));
    form.Server_Edit_Pass->setText(gbk::ToQString(c.password));
    form.ServerNext();
    if (!c.message.empty())
      EXPECT_EQ(Shown(dialogs.texts.at(0)), c.message) << c.url;
    else
      EXPECT_FALSE(dialogs.texts.at(0).isEmpty());
    EXPECT_EQ(form.PageName(), "server");
    EXPECT_TRUE(form.Server_Combo_URL->isEnabled());
  }
  // None of the four attempts logged in, so no address may have been stored. This relies on SetUp
  // having removed the key.
  EXPECT_FALSE(common::system::GetOptionConfig().HasName("publish.server.url"));
}

TEST_F(PublishTaskTest, CancelStopsThePackingBeforeAnythingIsSentAndBackReturns) {
  et::TFormTaskToServer form(task, false);
  LogIn(form);
  ASSERT_EQ(form.PageName(), "group");
  form.Group_Combo_Group->setCurrentIndex(0);
  TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Yes));
  // The user presses "取消" while the task is being packed.
  QTimer::singleShot(0, form.BtnCancel, &QPushButton::click);
  // The click queued above is delivered when GroupNext processes events during packing. A listed
  // group was chosen, so the first dialog is the question about cancelling.
  form.GroupNext();
  EXPECT_EQ(Shown(dialogs.texts.at(0)), "正在发布任务，您是否取消？");
  EXPECT_EQ(form.result(), et::kPublishCancelled);
  EXPECT_EQ(Double().Ask("_log").find("publish.jsp"), std::string::npos);

  et::TFormTaskToServer back(task, false);
  // Buttons of other pages can carry the same text. isVisibleTo finds the one that would show if
  // the form were shown, so this works on a form that never appears on screen.
  for (QPushButton *button : back.findChildren<QPushButton *>())
    if (button->text() == gbk::ToQString("< 上一步(&B)") && button->isVisibleTo(&back)) {
      button->click();
      break;
    }
  EXPECT_EQ(back.result(), et::kPublishBack);
}

} // namespace publishtasktest
