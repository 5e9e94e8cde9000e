/*
 * Runs the main window's exchange commands by action name and checks what they leave behind in the
 * open task, in files, in the task registry and in the settings. A typical test queues answers on
 * TScriptedDialogs in the order the dialogs will appear, then triggers an action; the answers run
 * inside that call, fill in the form and accept or reject it. Dialogs raised while an answer is
 * still running take the following answers from the same queue, so the queue order is part of each
 * test. Answers write to locals by reference, and those locals must outlive the trigger. Some
 * tests use the HTTP session, the connection manager or a separate program process directly
 * instead of a command.
 */
#include "exchange/forms/exchange_commands.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "common/files/file_paths.h"
#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "controls/codeedit/code_group_editor_form.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/task_wait.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/forms/net_dialogs.h"
#include "exchange/maintenance/backup_form.h"
#include "exchange/maintenance/co_investigation_form.h"
#include "exchange/maintenance/related_task_form.h"
#include "exchange/maintenance/reorganise_form.h"
#include "exchange/maintenance/resource_manager_form.h"
#include "exchange/maintenance/resource_tree.h"
#include "exchange/maintenance/returned_data_form.h"
#include "exchange/maintenance/task_export_form.h"
#include "exchange/net/http_client.h"
#include "exchange/net/server_connections.h"
#include "exchange/packages/package10.h"
#include "exchange/start_up.h"
#include "exchange/tasks/load_task_wizard.h"
#include "exchange/tasks/send_task_form.h"
#include "exchange/tasks/task_confirm_form.h"
#include "exchange/tasks/task_send_package.h"
#include "exchange/tasks/unregister_form.h"
#include "exchange/transports/mail_settings.h"
#include "exchange/transports/mail_settings_dialog.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/task_tool_commands.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task_files/task_prj.h"
#include "tests/exchange/server_double.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace {

using exchange::transports::TFormMailCfg;
using exchange::transports::TMailParam;
using testsupport::TScriptedDialogs;

// The main window made after the program's own start-up entries ran.
class ExchangeCommands : public runtime::testing::TCommandFixture {
protected:
  // Runs once, before the first SetUp, so the hooks and commands are in place when the first
  // window is built.
  static void SetUpTestSuite() {
    TCommandFixture::SetUpTestSuite();
    exchange::InstallExchangeHooks();
    exchange::forms::InstallExchangeCommands();
  }
  void SetUp() override {
    // Set before the base SetUp, so whatever the base opens already finds its secrets in the
    // test's own folder.
    common::system::SetSecretStorePath(dir.file("secrets"));
    TCommandFixture::SetUp();
  }
  void TearDown() override {
    TCommandFixture::TearDown();
    // The path is a program-wide setting; it is reset last, after the base has closed what it
    // opened.
    common::system::SetSecretStorePath("");
  }
};

// Types the mail settings as a user does and presses OK.
TScriptedDialogs::Answer TypeMail(const char *server, int &shown) {
  return [server, &shown](QDialog &dialog) {
    auto *form = dynamic_cast<TFormMailCfg *>(&dialog);
    // A failed ASSERT leaves only this lambda, not the test. The counter then stays behind, and
    // the caller's check of shown stops the test.
    ASSERT_NE(form, nullptr);
    ++shown;
    // One value per field, numbered from 1; the null leaves field 7 as it is. The server name goes
    // into fields 1 and 4, which is why the test expects it as both POP3Server and SMTPServer.
    const char *values[] = {server,  "zhang",         "x", server, "zhang", "zhang@example.org",
                            nullptr, "up@example.org"};
    for (int number = 1; number <= 8; ++number) {
      if (!values[number - 1])
        continue;
      form->Edit(number)->setText(gbk::ToQString(values[number - 1]));
      // setText does not emit textEdited, which Qt keeps for typing by the user, so the signal is
      // sent by hand to run what the form does on an edit.
      emit form->Edit(number)->textEdited(form->Edit(number)->text());
    }
    form->OkButton()->click();
  };
}

template <class Window> TScriptedDialogs::Answer Close(int &seen) {
  return [&seen](QDialog &dialog) {
    seen += dynamic_cast<Window *>(&dialog) != nullptr;
    dialog.reject();
  };
}

TEST_F(ExchangeCommands, MailSettingsOfTheTaskAndOfTheSystemAreEditedAndKept) {
  int shown = 0;
  TScriptedDialogs dialogs;
  dialogs.Then(TypeMail("pop.task.org", shown)).Then(TypeMail("pop.system.org", shown));
  Act("aTaskMailParam").trigger();
  Act("aSystemMailParam").trigger();
  ASSERT_EQ(shown, 2);

  TMailParam task;
  // The two commands write to different places: the task's settings to its local ini file, the
  // system's to the registry. Different server names show that neither overwrote the other.
  task.LoadFromFile(Task().Paths().LocalIniPath());
  EXPECT_EQ(task.POP3Server, "pop.task.org");
  EXPECT_EQ(task.POP3Password, "x");
  EXPECT_EQ(task.UpEmail1, "up@example.org");
  TMailParam system;
  system.LoadFromRegistry();
  EXPECT_EQ(system.POP3Server, "pop.system.org");
  EXPECT_EQ(system.SMTPServer, "pop.system.org");
}

// "注销任务" lists the installed tasks, "设置代理服务器" keeps what the clerk
// types, a server wanted without a connection brings the connection manager
// and works on the connection typed there, and "发布任务" sends the open
// task.
TEST_F(ExchangeCommands, UnregisterProxyConnectionManagerAndSendTaskWorkOnWhatTheClerkGives) {
  TScriptedDialogs dialogs;
  QStringList listed;
  dialogs.Then([&listed](QDialog &dialog) {
    // A cast to a reference throws std::bad_cast when another dialog turns up, so no separate null
    // check is needed.
    auto &list = dynamic_cast<exchange::tasks::TFormUnReg &>(dialog);
    for (int i = 0; i < list.List()->topLevelItemCount(); ++i)
      listed << list.List()->topLevelItem(i)->text(0);
    dialog.reject();
  });
  Act("aUnreg").trigger();
  EXPECT_TRUE(listed.contains(gbk::ToQString(Task().TaskCaption)))
      << listed.join(',').toStdString();

  dialogs.Then([](QDialog &dialog) {
    auto &proxy = dynamic_cast<exchange::forms::TfmsetProxy &>(dialog);
    // click acts as the user would and emits clicked, which setChecked does not. Since it toggles,
    // it is used only when the box is not yet in the wanted state.
    if (!proxy.proxychk->isChecked())
      proxy.proxychk->click();
    if (proxy.isIEproxychk->isChecked())
      proxy.isIEproxychk->click();
    proxy.edtproxyserver->setText(QStringLiteral("proxy.office"));
    proxy.edtproxyport->setText(QStringLiteral("8080"));
    proxy.edtproxyuser->setText(QStringLiteral("clerk"));
    proxy.edtproxypassword->setText(QStringLiteral("pw"));
    proxy.accept();
  });
  Act("aProxySetting").trigger();
  common::TStringMap &options = common::system::GetOptionConfig();
  EXPECT_EQ(options.ValueOf("proxy.isuseproxy"), "true");
  EXPECT_EQ(options.ValueOf("proxy.proxyserver"), "proxy.office");
  EXPECT_EQ(options.ValueOf("proxy.proxyport"), "8080");
  EXPECT_EQ(options.ValueOf("proxy.proxyuser"), "clerk");
  // The password is looked up in the secret store, apart from the other proxy values, which sit in
  // the option map.
  EXPECT_EQ(common::system::ReadSecret("proxy.proxypassword"), "pw");
  // The option map is shared by the whole program, so the keys are taken out again; otherwise the
  // requests further down and later tests would find a proxy configured.
  for (const char *key : {"proxy.isuseproxy", "proxy.proxyserver", "proxy.proxyport",
                          "proxy.issameIE", "proxy.proxyuser", "proxy.proxynolocal"})
    options.TakeValue(key);

  // With an empty list the manager asks for a new connection first; the
  // one made active there is the one the server requests use.
  testsupport::ServerDouble server;
  const QString url = QString::fromStdString(server.Url());
  // Both answers are used up by the single ActiveConnection call below: first the new connection
  // is typed, then the manager closes with the current tree entry made active.
  dialogs
      .Then([&url](QDialog &dialog) {
        auto &edit = dynamic_cast<exchange::forms::TFrmEditConnect &>(dialog);
        edit.Editurl->setText(url);
        edit.Edituser->setText(QStringLiteral("u1"));
        edit.Editpw->setText(QStringLiteral("p1"));
        edit.Editrepw->setText(QStringLiteral("p1"));
        edit.accept();
      })
      .Then([](QDialog &dialog) {
        auto &manager = dynamic_cast<exchange::forms::TFrmConnectionMgr &>(dialog);
        manager.ActivateAndClose(manager.Tree()->currentItem());
      });
  exchange::net::TServerConnectionMgr &connections = exchange::net::GetServerConnectionMgr();
  exchange::net::TServerConnection *active = connections.ActiveConnection();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->Url(), server.Url());
  EXPECT_EQ(active->Id(), "u1");
  EXPECT_EQ(active->Password(), "p1");
  // The connection manager is shared too. It is left with no active connection and an empty list,
  // so the next test does not inherit the server double's address.
  connections.SetActive(nullptr);
  connections.Clear();

  // "发布任务" opens the send-task wizard on the open task.
  taskmodel::TTask *sent = nullptr;
  dialogs.Then([&sent](QDialog &dialog) {
    // Only the address is kept, to compare it with the open task after the wizard has gone.
    sent = &dynamic_cast<exchange::tasks::TSendTaskForm &>(dialog).Wizard().Task();
    dialog.reject();
  });
  Act("aSendTask").trigger();
  EXPECT_EQ(sent, &Task());
  // A login that may only read is refused before the wizard.
  Task().SetRegUser("reader");
  Task().SetPasswordNeeded(true);
  // The role counts together with the registered user and the password flag set above; the three
  // are put back afterwards, so the rest of the test works with an unprotected task.
  Task().LoginUser.UserRole = 2;
  dialogs.Then([](QDialog &box) { box.reject(); });
  Act("aSendTask").trigger();
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "只读用户,不能发布任务");
  Task().LoginUser.UserRole = 0;
  Task().SetPasswordNeeded(false);
  Task().SetRegUser("");
  Task().HeaderChanged = false;

  // The code editor's "从任务导入" picks with the task picker.
  QStringList filters;
  dialogs.Then([&filters](QDialog &dialog) {
    // For any other dialog the cast gives null and the filters stay empty, so the check below
    // fails cleanly instead of the answer crashing.
    if (auto *picker = qobject_cast<QFileDialog *>(&dialog))
      filters = picker->nameFilters();
    dialog.reject();
  });
  controls::codeedit::TFormEditCode editor(Task().Paths().TaskFolder());
  editor.ImportFromTask();
  EXPECT_TRUE(filters.join(',').contains(gbk::ToQString("任务文件(*.QRP)")))
      << filters.join(',').toStdString();

  // The wait window shows while a server is asked and goes afterwards.
  std::string error;
  // Port 1 of the local machine stands for a server that does not answer, so the request fails
  // without leaving the machine.
  const auto unreachable = exchange::net::MakeServerConnection("a", "127.0.0.1:1", "u", "p");
  EXPECT_FALSE(exchange::net::TestServerConnection(*unreachable, error));
  controls::TfmWait *wait = controls::GetWaitForm();
  // The label keeps its text after the window is hidden, which is how the test can tell afterwards
  // that the window was used.
  EXPECT_EQ(gbk::FromQString(wait->Label2->text()), "正在连接服务器......");
  EXPECT_FALSE(wait->isVisible());
}

// Reorganising offers the installed tasks, exporting writes the open task
// where the user says, and the related tasks edited are the open task's.
TEST_F(ExchangeCommands, ReorganisationExportAndRelatedTasksWorkOnTheOpenTask) {
  TScriptedDialogs dialogs;
  QStringList offered;
  dialogs.Then([&offered](QDialog &dialog) {
    auto &wizard = dynamic_cast<exchange::maintenance::TfrmPackTask &>(dialog);
    for (int i = 0; i < wizard.cbbTask->count(); ++i)
      offered << wizard.cbbTask->itemText(i);
    dialog.reject();
  });
  Act("aPackDb").trigger();
  // Must hold before offered[0] is read; an empty list would make that access invalid.
  ASSERT_EQ(offered.size(), 1);
  EXPECT_TRUE(common::SamePath(gbk::FromQString(offered[0]),
                               common::ExcludeTrailingBackslash(Task().Paths().TaskFolder())))
      << offered[0].toStdString();

  const std::filesystem::path target = dir.path() / "exported";
  dialogs
      .Then([&target](QDialog &dialog) {
        auto &options = dynamic_cast<exchange::maintenance::TFmTaskExportOption &>(dialog);
        options.NewTask->setChecked(true);
        options.Edit1->setText(QString::fromStdString(target.string()));
        options.Edit2->setText(gbk::ToQString("导出的任务"));
        options.Confirm();
      })
      .Then([](QDialog &box) { box.accept(); });
  Act("aExportTask").trigger();
  // rfind with position 0 can match only at the very start, so this is a prefix test; the rest of
  // the message may vary.
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()).rfind("已将报表任务导出到目录", 0), 0u)
      << gbk::FromQString(dialogs.texts.back());
  // Declared before the task so that it is destroyed after it, since the task holds a pointer to
  // the loader.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask exported(&loader);
  // The typed name had no extension: "exported" became the task folder "exported.QRP".
  exported.OpenFolder(fs::FromNative(target.string()) + ".QRP", false);
  EXPECT_EQ(exported.TaskCaption, "导出的任务");

  // Cleared first, so the flag found set at the end can only come from relating the task.
  Task().HeaderChanged = false;
  dialogs.Then([](QDialog &dialog) {
    auto &list = dynamic_cast<exchange::maintenance::TFormRelTask &>(dialog);
    // Replaces the step in which the user edits an entry; returning true keeps the entry, as
    // confirming would.
    list.EditEntry = [](int, taskmodel::TRelTask &entry) {
      entry.Guid = "{RELATED}";
      entry.SetCaptionAndVersion("相关任务", "1");
      return true;
    };
    list.Add();
    list.Confirm();
  });
  Act("aRelateTask").trigger();
  ASSERT_EQ(Task().RelatedTasks.Count(), 1);
  EXPECT_TRUE(Task().HeaderChanged);
}

// A returned-data list of a unit loads into the open task, and the sheet
// shows what it brought.
TEST_F(ExchangeCommands, AReturnedDataListLoadsIntoTheOpenTaskAndItsSheet) {
  GoToFirm();
  Show("LRB", "B2");
  const std::string bbq = Task().Context().CurrentBbq;
  const samples::builder::BuiltUnit &firm = demo.units[1];
  exchange::ITask &access = exchange::TaskAccessOf(Task());
  exchange::IRpReportData *units = access.GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(bbq, firm.code, "0"));
  // The package writer picks units by record number, so the number is read while the unit report
  // stands on the firm's record.
  const int record = units->GetRecNo();
  exchange::IRpReportData *income = access.GetReportByName("LRB")->GetData();
  ASSERT_TRUE(income->Locate(bbq, firm.code, "0"));
  const std::string before = income->GetValue(0);
  // The odd value exists only while the package is written. It is put back afterwards, so finding
  // 4321 in the sheet later proves that the load brought it.
  income->SetValue(0, "4321");
  const std::string list = fs::FromNative((dir.path() / "R0001.PAB").string());
  exchange::packages::TPackage10Writer writer;
  writer.Task = &access;
  ASSERT_EQ(writer.Write(list, {record}), 1);
  std::string bytes = testsupport::ReadFileBytes(fs::ToNative(list));
  // Puts the flag at the start of the second line, just after the first line break: "a\r\nb"
  // becomes "a\r\nisBackData=TRUE;b". This makes an ordinary package a returned-data list.
  bytes.insert(bytes.find("\r\n") + 2, "isBackData=TRUE;");
  testsupport::WriteFileBytes(fs::ToNative(list), bytes);
  // SetValue writes to the current record, and the writer has used the same access in between, so
  // the record is located again.
  ASSERT_TRUE(income->Locate(bbq, firm.code, "0"));
  income->SetValue(0, before);
  ASSERT_NE(Value("LRB", "B2"), "4321");

  TScriptedDialogs dialogs;
  std::string log;
  dialogs.Then([&](QDialog &dialog) {
    auto &wizard = dynamic_cast<exchange::maintenance::TFrmLoadBackData &>(dialog);
    wizard.ckIncludeData->setChecked(true);
    wizard.FilePath_Edit->setText(gbk::ToQString(list));
    // The load runs inside this call, and its two questions are taken from the queue before it
    // returns. The log is therefore complete when it is read on the next line.
    wizard.Next();
    log = gbk::FromQString(wizard.Progress().Memo1->toPlainText());
    dialog.accept();
  });
  // The loader asks before it replaces the unit's data and about the
  // change log: the first answer ("装入", "是").
  std::vector<std::string> questions;
  for (int i = 0; i < 2; ++i)
    dialogs.Then([&questions](QDialog &dialog) {
      auto &box = static_cast<QMessageBox &>(dialog);
      questions.push_back(gbk::FromQString(box.text()));
      // Button captions are added after the text, separated by bars, so a failing check shows the
      // choices offered as well as the question.
      for (QAbstractButton *b : box.buttons())
        questions.back() += "|" + gbk::FromQString(b->text());
      box.buttons().front()->click();
    });
  Act("aLoadBackData").trigger();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_NE(questions[0].find(firm.code), std::string::npos) << questions[0];
  EXPECT_NE(log.find("成功装入"), std::string::npos) << log;
  // The unit list was read again; the firm's sheet shows the loaded value.
  GoToFirm();
  Show("LRB", "B2");
  // Compared as a number, so a display such as "4321.00" passes too.
  EXPECT_EQ(std::stod(Value("LRB", "B2")), 4321);
}

// The co-investigation wizard logs in as the open task's own unit.
TEST_F(ExchangeCommands, TheCoInvestigationWizardLogsInAsTheOwnUnit) {
  TScriptedDialogs dialogs;
  std::string id;
  dialogs.Then([&id](QDialog &dialog) {
    auto &wizard = dynamic_cast<exchange::maintenance::TfrmLoadXCData &>(dialog);
    id = gbk::FromQString(wizard.newLogin_Edit_ID->text());
    dialog.reject();
  });
  Act("aImportXCBbhsData").trigger();
  EXPECT_EQ(id, demo.units.front().code);
}

// Data never goes into a read-only (same-unit) data set.
TEST_F(ExchangeCommands, LoadingIntoAReadOnlyDataSetIsRefused) {
  const std::string set = Task().DataSetName;
  fs::ForceDirectories(Task().Paths().DataRootPath() + "同户\\");
  // The Userinfo.ini entry is what marks the set as same-unit; its folder has to exist before the
  // file can be written.
  testsupport::WriteFileBytes(fs::ToNative(Task().Paths().UserInfoPath("同户")),
                              "SameBBH=true\r\n");
  // Assigned directly, because selecting the set would open its tables. The commands have to
  // refuse on the set's mark alone.
  Task().DataSetName = "同户";
  TScriptedDialogs dialogs;
  for (const char *command : {"aLoadBackData", "aloaddata"}) {
    dialogs.Then([](QDialog &box) { box.accept(); });
    Act(command).trigger();
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "只读数据集，不能读入数据！") << command;
  }
  Task().DataSetName = set;
}

// "注销任务": the open task is refused; a protected task asks for its
// administrator's login, and a cancelled login changes nothing.
TEST_F(ExchangeCommands, UnregisteringRefusesTheOpenTaskAndAsksForTheAdministrator) {
  samples::builder::BuiltTask spec = samples::builder::DemoTask();
  spec.name = "Other";
  const std::filesystem::path other = samples::builder::BuildTask(dir.path() / "other", spec);
  {
    // The inner block closes this task before it is registered, so only the written task file
    // carries the administrator's name and password.
    taskmodel::TTask task;
    task.OpenFolder(fs::FromNative(other.string()), false);
    task.SetRegUser("admin");
    task.SetRegPassword("secret");
    task.SetPasswordNeeded(true);
    task.WriteTaskFile();
  }
  // Registered on another computer too, so no data is offered for clearing.
  testsupport::WriteFileBytes(other / "task.ini", "[任务注册信息]\r\nGuid={OTHER}\r\nMainVersion="
                                                  "1\r\nuserlist=PC1\r\nAllowEmptyData=1\r\n");
  units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
  registry.Register(
      {"其他任务", fs::FromNative((other / "TASK.PRJ").string()), "{OTHER}", "1", "", ""});
  registry.Reload();
  // Selects the row by caption and starts the unregistering. Its questions appear inside
  // UnregisterSelected, so their answers must be queued right after this one; the list itself is
  // closed last.
  const auto unregister = [](const std::string &caption) {
    return [caption](QDialog &dialog) {
      auto &list = dynamic_cast<exchange::tasks::TFormUnReg &>(dialog);
      for (int i = 0; i < list.List()->topLevelItemCount(); ++i)
        if (list.List()->topLevelItem(i)->text(0) == gbk::ToQString(caption))
          list.List()->setCurrentItem(list.List()->topLevelItem(i));
      list.UnregisterSelected();
      dialog.reject();
    };
  };
  // Finds the login's fields by object name and presses OK. After a wrong password the dialog is
  // still open, so cancel then rejects it; after the right one no reject is needed.
  const auto login = [](const char *password, bool cancel) {
    return [password, cancel](QDialog &dialog) {
      dialog.findChild<QLineEdit *>(QStringLiteral("idEdit"))->setText(QStringLiteral("admin"));
      dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit"))
          ->setText(QString::fromLatin1(password));
      dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click();
      if (cancel)
        dialog.reject();
    };
  };
  // Reads the registry afresh and looks for the Guid, so the answer reflects what was stored and
  // not what the list form showed.
  const auto registered = [&registry] {
    registry.Reload();
    for (int i = 0; i < registry.Count(); ++i)
      if (registry.GetItem(i).Guid == "{OTHER}")
        return true;
    return false;
  };

  TScriptedDialogs dialogs;
  dialogs.Then(unregister(Task().TaskCaption)).Then([](QDialog &box) { box.accept(); });
  Act("aUnreg").trigger();
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), exchange::tasks::TaskInUseText);

  // Four dialogs in a row: the list, the confirmation, the login and the box for the failed login.
  // That box opens while OK is being handled, before the login answer goes on to cancel.
  dialogs.Then(unregister("其他任务"))
      .Then(runtime::testing::Press(QMessageBox::Yes))
      .Then(login("wrong", true))
      .Then([](QDialog &box) { box.accept(); }); // the failed login's box
  Act("aUnreg").trigger();
  EXPECT_TRUE(registered());

  dialogs.Then(unregister("其他任务"))
      .Then(runtime::testing::Press(QMessageBox::Yes))
      .Then(login("secret", false))
      .Then([](QDialog &box) { box.accept(); });
  Act("aUnreg").trigger();
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), exchange::tasks::UnregisteredText);
  EXPECT_FALSE(registered());
}

// A server that keeps refusing the stored credentials gets the ones the
// user types in the program's dialog.
TEST_F(ExchangeCommands, AServerAskingForCredentialsGetsWhatTheUserTypes) {
  testsupport::ServerDouble server;
  // The server accepts only the pair given here, which is the pair typed in the dialog below; the
  // "ok" reply therefore depends on the typed values being sent.
  server.Mode("auth401", "u:p");
  // The session is used without a command. The system proxy is switched off so that the request
  // reaches the local server directly.
  exchange::net::THttpSession session;
  session.UseSystemProxy = false;
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &credentials = dynamic_cast<exchange::forms::TfmHttpLogin &>(dialog);
    EXPECT_EQ(gbk::FromQString(credentials.Prompt->text()), "服务器要求输入用户名和密码：");
    credentials.UserEdit->setText(QStringLiteral("u"));
    credentials.PasswordEdit->setText(QStringLiteral("p"));
    EXPECT_TRUE(testsupport::SavePicture(credentials, "TfmHttpLogin"));
    credentials.accept();
  });
  EXPECT_EQ(session.GetText(server.Url() + "client/test.jsp"), "ok");
  // Declined: the refusal names the server's scheme.
  exchange::net::THttpSession declined;
  declined.UseSystemProxy = false;
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  // The message is compared by its start only, up to and including the scheme name BASIC; what
  // follows is left open.
  EXPECT_EQ(testsupport::FailureText([&] {
              declined.GetText(server.Url() + "client/test.jsp");
            }).rfind("http服务器验证失败！BASIC", 0),
            0u);
}

// A period node of the resource manager opens the open task at that
// period in the main window.
TEST_F(ExchangeCommands, AResourcePeriodSwitchesTheOpenTaskToIt) {
  ASSERT_GE(Task().BbqList.Count(), 2);
  const std::string first = Task().BbqList[0];
  // The window must start at another period, or the switch at the end would prove nothing.
  ASSERT_NE(Task().Context().CurrentBbq, first);
  exchange::maintenance::TDataManager &manager = exchange::maintenance::GetDataManager();
  exchange::maintenance::TGroup *group = manager.Tasks().AddGroup("测试任务");
  // The node is named after the year, the first four characters of the period: "202401--" would
  // give "2024", shown in the tree as "2024年".
  group->AddNode(first.substr(0, 4), common::ExcludeTrailingBackslash(Task().Paths().TaskFolder()));
  TScriptedDialogs dialogs;
  dialogs.Then([&first](QDialog &dialog) {
    auto *form = dynamic_cast<exchange::maintenance::TfrmDatamanage *>(&dialog);
    ASSERT_NE(form, nullptr);
    QTreeWidgetItem *year = form->FindItem(first.substr(0, 4) + "年");
    ASSERT_NE(year, nullptr);
    // Expanded before its children are counted, so that entries filled in on expansion are there
    // to pick.
    year->setExpanded(true);
    ASSERT_GT(year->childCount(), 0);
    form->TreeView1->setCurrentItem(year->child(0));
    form->OpenItem();
  });
  Act("aOstrelDataManager").trigger();
  // The group belongs to the shared manager and its file lies in the program's folder, not in the
  // test's, so both have to be removed by hand.
  group->Remove();
  std::filesystem::remove(
      fs::ToNative(common::system::GetProgramDir() + exchange::maintenance::kDataManagerFile));
  EXPECT_EQ(Task().Context().CurrentBbq, first);
  // Position 1 stands for BbqList[0]: the combo box runs one ahead of the period list.
  EXPECT_EQ(form.PeriodCombo()->currentIndex(), 1);
}

TScriptedDialogs::Answer Yes() {
  return [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); };
}

// Fills the wizard's page, runs it and leaves with "完成" (the box the
// run asks is answered by the next queued answer).
// The wizard with its fields typed as given (a source of "" leaves the
// field as it is).
TScriptedDialogs::Answer TypeInWizard(const QString &source, const QString &target, bool tick) {
  // The arguments are captured by value because the answer runs long after this function has
  // returned.
  return [source, target, tick](QDialog &dialog) {
    auto *wizard = dynamic_cast<exchange::maintenance::TFormBackup *>(&dialog);
    ASSERT_NE(wizard, nullptr);
    if (!source.isEmpty())
      wizard->Edit_file_Dir->setText(source);
    wizard->Edit_file_Fn->setText(target);
    // The run happens in Next, including the question it may ask. The tick is set after it and
    // before Complete, which ends the wizard with that choice.
    wizard->Next();
    wizard->CheckOpenTask->setChecked(tick);
    wizard->Complete();
  };
}

TScriptedDialogs::Answer RunWizard(const std::filesystem::path &source,
                                   const std::filesystem::path &target, bool tick) {
  // An empty path becomes an empty string, which leaves the source field alone. Other paths are
  // turned into the program's own path form before they are typed.
  const auto typed = [](const std::filesystem::path &path) {
    return path.empty() ? QString() : gbk::ToQString(fs::FromNative(path.string()));
  };
  return TypeInWizard(typed(source), typed(target), tick);
}

// Paths typed as the file system spells them, in another letter case, name
// what the browse buttons would: the backup lands in the typed folder and
// the restore makes "<package name>.QRP" below the typed folder.
TEST_F(ExchangeCommands, BackupAndRestoreTakePathsTypedInEitherForm) {
  std::filesystem::create_directories(dir.path() / "Typed");
  std::filesystem::create_directories(dir.path() / "B");
  const QString native = QString::fromStdString(dir.path().string());
  TScriptedDialogs dialogs;
  // These paths skip the conversion made in RunWizard: native separators go straight into the
  // field, and that is the point of this test.
  dialogs.Then(TypeInWizard({}, native + "/Typed/DemoB.PAK", false)).Then(Yes());
  Act("aBackup").trigger();
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "Typed" / "DemoB.PAK"));

  // A leading blank, lower-case names and a trailing slash must still find the package. The
  // restored folder is nevertheless expected as "DemoB.QRP", in the spelling of the stored file
  // and not of the typed one.
  dialogs.Then(TypeInWizard(" " + native + "/typed/demob.pak", native + "/b/", false));
  Act("aRestore").trigger();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "B" / "DemoB.QRP" / "TASK.PRJ"));
  // The three are the backup wizard, its question and the restore wizard, so the restore asked
  // nothing.
  EXPECT_EQ(dialogs.captions.size(), 3u);
}

TEST_F(ExchangeCommands, BackedUpTaskIsRestoredRegisteredInPlaceOfTheOldEntryAndOpened) {
  const std::string caption = Task().TaskCaption;
  const std::filesystem::path package = dir.path() / "Demo.PAK";
  TScriptedDialogs dialogs;
  // The open task is closed (after a question) before it is packed.
  dialogs.Then(RunWizard({}, dir.path() / "Demo.bak", false)).Then(Yes());
  Act("aBackup").trigger();
  // The wizard was given "Demo.bak", yet the file is "Demo.PAK": the backup settles the extension
  // itself.
  ASSERT_TRUE(std::filesystem::exists(package));
  EXPECT_FALSE(form.IsTaskOpen());

  // The restored copy has the old task's identity: the old entry goes
  // when the user agrees, the copy is registered and opened.
  const std::filesystem::path target = dir.path() / "to";
  std::filesystem::create_directories(target);
  // With the tick set the restored task is opened. The question about the old entry comes first
  // and the registration dialog second, and rejecting the latter does not undo the restore.
  dialogs.Then(RunWizard(package, target, true)).Then(Yes()).Then([](QDialog &registration) {
    registration.reject();
  });
  Act("aRestore").trigger();
  EXPECT_EQ(gbk::FromQString(dialogs.captions.back()), "任务注册信息");
  // The registration dialog came last, so the question about the old entry is the last text but
  // one.
  EXPECT_EQ(gbk::FromQString(dialogs.texts[dialogs.texts.size() - 2]),
            "任务 \"" + caption + "\" 已经注册，\n您是否要注销该任务并注册当前恢复的任务？");
  ASSERT_TRUE(form.IsTaskOpen());
  const std::string restored = fs::FromNative((target / "Demo.QRP").string());
  // ExtractFilePath keeps the trailing backslash, so one is added to the expected folder; letter
  // case is ignored.
  EXPECT_TRUE(gbk::SameText(common::ExtractFilePath(Task().TaskFile),
                            common::IncludeTrailingBackslash(restored)))
      << Task().TaskFile;
  units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
  registry.Reload();
  // One entry means that the old registration was replaced and not joined by a second.
  ASSERT_EQ(registry.Count(), 1);
  EXPECT_TRUE(units::IsRegisteredTaskFolder(restored));
  EXPECT_FALSE(units::IsRegisteredTaskFolder(fs::FromNative(folder.string())));

  // A dropped backup opens the restore wizard on it.
  std::string offered;
  dialogs.Then([&offered](QDialog &dialog) {
    auto *wizard = dynamic_cast<exchange::maintenance::TFormBackup *>(&dialog);
    ASSERT_NE(wizard, nullptr);
    offered = gbk::FromQString(wizard->Edit_file_Dir->text());
    dialog.reject();
  });
  form.RestoreTaskBackup(fs::FromNative(package.string()));
  // The wizard was rejected, so only the path it proposed is checked and nothing is restored a
  // second time.
  EXPECT_EQ(offered, fs::FromNative(package.string()));
}

TEST_F(ExchangeCommands, AGivenPackageOfTheOpenTaskUpdatesItAfterConfirmationAndReopensIt) {
  using exchange::tasks::TFormLoadTask;
  const std::string package = fs::FromNative(dir.file("Demo.QSK"));
  testsupport::WriteFileBytes(folder / "_Resource" / "notice.txt", "new");
  exchange::tasks::WriteTaskSendPackageFile(Task(), package, nullptr, "isPublishAnalyser=false");
  // The file is now in the package but no longer in the task. Its return with the same content
  // shows that the update really unpacked the package.
  std::filesystem::remove(folder / "_Resource" / "notice.txt");

  TScriptedDialogs dialogs;
  int pages = 0;
  // The wizard takes the package at once, asks to close the open task and
  // to update it, shows the contents, and ends with "完成".
  dialogs.Then([&](QDialog &dialog) {
    auto *wizard = dynamic_cast<TFormLoadTask *>(&dialog);
    ASSERT_NE(wizard, nullptr);
    // The wizard starts on the package by itself through the event loop. The rounds let that work
    // run, and the loop is bounded so that a wizard that does nothing fails the checks below
    // instead of hanging.
    for (int i = 0; i < 20; ++i)
      QCoreApplication::processEvents();
    pages = wizard->CurrentPage();
    EXPECT_TRUE(wizard->BtnFinish->isEnabled());
    wizard->Finish();
  });
  // In order: closing the open task, the update question, where the first button is taken, and the
  // page of contents to confirm.
  dialogs.Then(Yes())
      .Then([](QDialog &box) { static_cast<controls::TQuestionBox &>(box).Button(0)->click(); })
      .Then([](QDialog &confirm) {
        ASSERT_NE(dynamic_cast<exchange::tasks::TFormTaskConfirm *>(&confirm), nullptr);
        confirm.accept();
      });
  form.LoadTaskPackage(package);
  EXPECT_EQ(pages, TFormLoadTask::pgRun);
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "_Resource" / "notice.txt"), "new");
  ASSERT_TRUE(form.IsTaskOpen());
  // The task must be open again from its old folder, so the package updated it in place and did
  // not install a second copy.
  EXPECT_TRUE(
      common::SamePath(form.ActiveTaskFile(), fs::FromNative((folder / "TASK.PRJ").string())));

  // The command opens the wizard on its way page.
  dialogs.Then([](QDialog &dialog) {
    auto *wizard = dynamic_cast<TFormLoadTask *>(&dialog);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->CurrentPage(), TFormLoadTask::pgWay);
    wizard->CancelClicked();
  });
  Act("aloadtask").trigger();
}

// The program's package test ("TestLoadQsk <package> <folder>") run as its
// own process: the exit code and what it wrote to standard error.
std::pair<int, std::string> RunPackageTest(const std::filesystem::path &package,
                                           const std::filesystem::path &target,
                                           const testsupport::TempDir &settings) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child process needs no display this way, and the next line gives it a settings folder of
  // its own, so the user's settings are neither read nor changed.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(settings.path().string()));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(OSTREL_PROGRAM),
                {QStringLiteral("TestLoadQsk"), QString::fromStdString(package.string()),
                 QString::fromStdString(target.string())});
  // Waits up to 120000 ms, two minutes. A timeout or a crash gives -1, which cannot be confused
  // with the 0 and 1 that the test expects, and exitCode has a meaning only after a normal exit.
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
    return {-1, "did not end"};
  return {process.exitCode(), process.readAllStandardError().toStdString()};
}

TEST_F(ExchangeCommands, PackageTestUnpacksAPackedTaskAndRefusesAnotherFile) {
  const std::filesystem::path package = dir.path() / "demo.QSK";
  exchange::tasks::WriteTaskSendPackageFile(Task(), fs::FromNative(package.string()), nullptr,
                                            "isPublishAnalyser=false");
  testsupport::TempDir settings;
  const auto [code, error] = RunPackageTest(package, dir.path() / "out", settings);
  EXPECT_EQ(code, 0) << error;
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask copy(&loader);
  // The program makes the task folder below the target from the package name: "demo.QSK" unpacks
  // into "out/demo.QRP".
  copy.Open(fs::FromNative((dir.path() / "out" / "demo.QRP" / "Task.Prj").string()), true);
  EXPECT_EQ(copy.TaskCaption, Task().TaskCaption);
  EXPECT_EQ(copy.DataReports.Count(), Task().DataReports.Count());

  // Another file is refused with the archive's own words and leaves nothing.
  testsupport::WriteFileBytes(dir.path() / "bad.QSK", "not a package");
  const auto [badCode, badError] =
      RunPackageTest(dir.path() / "bad.QSK", dir.path() / "bad", settings);
  EXPECT_EQ(badCode, 1);
  // Standard error is read as UTF-8 while the program's texts are GBK, so the expected words are
  // converted before the search.
  EXPECT_NE(badError.find(gbk::ToUtf8("此文件不是一个压缩文件")), std::string::npos) << badError;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad"));
}

} // namespace

namespace {

TEST_F(ExchangeCommands, SubmitExportAndResumeCommandsOpenTheirWizards) {
  std::vector<std::string> titles;
  // Notes the title and closes the wizard at once; it is copied into several answers, which share
  // the one list of titles.
  auto seen = [&titles](QDialog &dialog) {
    titles.push_back(gbk::FromQString(dialog.windowTitle()));
    dialog.reject();
  };
  TScriptedDialogs dialogs;
  taskmodel::TTaskOption &option = Task().Options().Option;
  // Starts from 0, which differs from the 2 the export sets, so both the change and its undoing
  // can be seen.
  option.UpLoadErrUserMode = 0;
  option.DeleteHzWhenSubmit = true;
  int forced = -1;
  dialogs.Then(seen)
      .Then([&](QDialog &dialog) {
        // Read while the export's wizard is open, because the value is back at 0 once the command
        // returns.
        forced = option.UpLoadErrUserMode; // the export's own for its run
        seen(dialog);
      })
      .Then(seen);
  Act("adatasubmit").trigger();
  Act("adataGroupExport").trigger();
  EXPECT_EQ(forced, 2);
  EXPECT_EQ(option.UpLoadErrUserMode, 0);
  EXPECT_TRUE(option.DeleteHzWhenSubmit);
  Act("AContinuUploadData").trigger();
  EXPECT_EQ(titles, (std::vector<std::string>{"上报数据", "导出数据集", "续传数据"}));
  // The packer's question names the menu path found in the menus at once.
  const std::string path = runtime::MainMenuPathOf(form, "aUserVariation", "｜");
  // The separator appears only between menu levels, so finding it shows that the action was found
  // inside a menu.
  EXPECT_NE(path.find("｜"), std::string::npos) << path;
  // Still the three wizards from above: looking up the menu path opened no dialog.
  EXPECT_EQ(dialogs.captions.size(), 3u);

  // Without a current unit there is nothing to send.
  Task().Context().CurrentUnitId.clear();
  dialogs.Then([](QDialog &box) { box.reject(); }).Then([](QDialog &box) { box.reject(); });
  Act("adatasubmit").trigger();
  Act("adataGroupExport").trigger();
  // Three wizards and two refusals; the count must hold before entries 3 and 4 are read.
  ASSERT_EQ(dialogs.texts.size(), 5u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), "没有可上报的数据！");
  EXPECT_EQ(gbk::FromQString(dialogs.texts[4]), "没有可导出的数据！");
}

} // namespace

namespace {

// Answers a file or folder chooser with a native path.
TScriptedDialogs::Answer Choose(const std::filesystem::path &path) {
  return [path](QDialog &dialog) {
    auto &chooser = dynamic_cast<QFileDialog &>(dialog);
    chooser.selectFile(QString::fromStdString(path.string()));
    // Calls the base class directly, because QFileDialog's own accept checks the chosen name first
    // and may keep the dialog open. The selected path is still what the caller reads.
    chooser.QDialog::accept();
  };
}

TEST_F(ExchangeCommands, TheTaskIsSavedAsANetworkTaskAndPublishedAsAServerTask) {
  const std::filesystem::path target = dir.path() / "wsk";
  std::filesystem::create_directories(target);
  TScriptedDialogs dialogs;
  dialogs.Then(Choose(target)).Then([](QDialog &box) { box.accept(); });
  Act("aSaveAsWsk").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  // The file takes the task folder's name with another extension: a folder "X.QRP" gives "X.WSK"
  // in the chosen folder.
  const std::string name = folder.stem().string() + ".WSK";
  EXPECT_TRUE(std::filesystem::file_size(target / name) > 0) << name;
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]),
            "任务已另存为:" + fs::ShownPath(fs::FromNative((target / name).string())));

  const std::filesystem::path published = dir.path() / "server.wsk";
  // Here the chooser is given a file name and not a folder, and the task is expected under exactly
  // that name.
  dialogs.Then(Choose(published)).Then([](QDialog &box) { box.accept(); });
  Act("aPublishWrp").trigger();
  EXPECT_TRUE(std::filesystem::file_size(published) > 0);
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "done!");
  // The wait window is shared by the program, so it must be hidden again once publishing has
  // ended.
  EXPECT_FALSE(controls::GetWaitForm()->isVisible());
}

} // namespace
