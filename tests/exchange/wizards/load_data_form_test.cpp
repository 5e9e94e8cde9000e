// The load-data wizard driven as a user does, through every way, leaving a
// picture of each page; Cancel on each page loads nothing.
#include "exchange/wizards/load_data_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "controls/progress/wizard_progress.h"
#include "exchange/net/server_client.h"
#include "exchange/transports/ftp_client.h"
#include "exchange/transports/mail_client.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/exchange/package30_fixture.h"
#include "tests/exchange/server_double.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/exchange/wizards/load_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace loaddataformtest {
namespace {

namespace wz = exchange::wizards;
using exchangetest::Sys;

// Adds the form to the two installations of the base fixture. What the wizard would show or ask in
// boxes is gathered or answered here, so no modal window blocks a test.
struct LoadDataFormTest : exchangetest::LoadDataCoreTest {
  std::vector<std::string> shown;
  // Counts the calls that would redraw the main window; a run that is stopped must make one.
  int refreshed = 0;
  // The reply to the wizard's own yes-or-no questions, such as whether to stop a run.
  bool answer = true;

  // Qt needs its application object before a widget is made. The base SetUp must be called by
  // hand, as it sets the "777" and the private secret store.
  void SetUp() override {
    testsupport::EnsureApplication("loaddata");
    LoadDataCoreTest::SetUp();
  }
  // The form gets pointers to the fixture's maps, so tests can preset values and read back what
  // was stored. The fixture outlives the forms, which are locals of the tests.
  wz::TLoadDataContext Context(bool withTask = true) {
    wz::TLoadDataContext context;
    context.task = withTask ? upper.task.get() : nullptr;
    context.settings = &settings;
    context.option = &option;
    context.inform = [this](const std::string &text) { shown.push_back(text); };
    context.ask = [this](const std::string &) { return answer; };
    context.refresh = [this] { ++refreshed; };
    return context;
  }
  // The wizard answers the load host's questions with "装入".
  std::unique_ptr<wz::TFormLoadData> Form(bool withTask = true) {
    auto form = std::make_unique<wz::TFormLoadData>(Context(withTask));
    // The form has a load host of its own, so the answer set on the fixture's host does not reach
    // it.
    form->Host().Host().Ask = [](const exchange::load::TLoadQuestion &, bool &) { return 1; };
    // Keeps a finished run from opening the log in a viewer.
    form->OpenLog = [](const std::string &) {};
    return form;
  }
  void Picture(wz::TFormLoadData &form, const std::string &name) {
    EXPECT_TRUE(testsupport::SavePicture(form, "load_data_" + name));
  }
};

// With nothing remembered, the wizard starts on the folder way, so the first Next leads to the
// folder page without a choice.
TEST_F(LoadDataFormTest, AFolderOfPackagesIsListedLoadedAndLogged) {
  WritePat(outbox.path() / "in", "B.PAT");
  auto form = Form();
  EXPECT_EQ(form->Page(), "way");
  Picture(*form, "way");
  form->Next();
  EXPECT_EQ(form->Page(), "filepath");
  form->FilePath_Edit->setText("  ");
  // A refused page informs the user and stays, so the same page can be filled in again.
  form->Next();
  EXPECT_EQ(shown, (std::vector<std::string>{"请选择数据包的装入位置！"}));
  EXPECT_EQ(form->Page(), "filepath");
  form->FilePath_Edit->setText(gbk::ToQString(Sys(outbox.path() / "in")));
  Picture(*form, "filepath");
  form->Next();
  ASSERT_EQ(form->Page(), "selectdata");
  ASSERT_EQ(form->lvwData->topLevelItemCount(), 1);
  EXPECT_EQ(gbk::FromQString(form->lvwData->headerItem()->text(1)), "上报时间");
  Picture(*form, "selectdata");
  // Going back and forward has to list the folder anew without doubling its items or losing the
  // path.
  form->Prev();
  EXPECT_EQ(form->Page(), "filepath");
  form->Next();
  // The first Next returns to the list and this one runs the load, which has finished when the
  // call returns.
  form->Next();
  EXPECT_EQ(form->Page(), "progress");
  EXPECT_EQ(UpperIncome(), "777");
  EXPECT_TRUE(form->Btn_Progress_Complete->isEnabled());
  // After a run the way out is Complete, which accepts the dialog; there is nothing left to
  // cancel.
  EXPECT_FALSE(form->Btn_Cancel->isEnabled());
  EXPECT_FALSE(form->BtnShowLog->isHidden());
  EXPECT_TRUE(
      form->Progress()->Memo1->toPlainText().contains(gbk::ToQString("共处理了 1 个数据包。")));
  Picture(*form, "progress");
  form->Complete();
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(LoadDataFormTest, CancelOnEachPageLoadsNothing) {
  WritePat(outbox.path() / "in", "B.PAT");
  // Fills the folder page in advance, so that Next can leave it without typing.
  option.SetValue("loaddata.filepath", Sys(outbox.path() / "in"));
  // The pages each way reaches without a server: the way page, then the
  // first page of each way.
  QRadioButton *wz::TFormLoadData::*ways[] = {
      &wz::TFormLoadData::way_Radio_File, &wz::TFormLoadData::way_Radio_FTP,
      &wz::TFormLoadData::way_Radio_EMail, &wz::TFormLoadData::way_Radio_Sombrin};
  // Makes twelve forms, four ways by three depths. The settings are shared, so each form may open
  // on the way an earlier one stored, and the button is set explicitly.
  for (int steps = 0; steps <= 2; ++steps)
    for (auto way : ways) {
      auto form = Form();
      (form.get()->*way)->setChecked(true);
      // The first Next is always made, the second only from the folder page. The folder way thus
      // reaches the package list at two steps, while the others stop at their first page, where
      // going on would need a server.
      for (int i = 0; i < steps && (i == 0 || form->Page() == "filepath"); ++i)
        form->Next();
      const std::string page = form->Page();
      form->CancelClicked();
      EXPECT_EQ(form->result(), QDialog::Rejected) << page;
    }
  EXPECT_NE(UpperIncome(), "777");
  // Cancelling before a run changes nothing, so the main window is left alone.
  EXPECT_EQ(refreshed, 0);
  EXPECT_TRUE(shown.empty());

  // Cancelling a run asks, stops it and refreshes the main window. The
  // way chosen last is offered first.
  auto form = Form();
  // The last form of the loop took the server way as far as its first page, which was enough to
  // store it.
  EXPECT_TRUE(form->way_Radio_Sombrin->isChecked());
  form->way_Radio_File->setChecked(true);
  form->Next();
  form->Next();
  // Cancels from inside the load, while Next is still on the stack. The form must survive this and
  // close only once the run has unwound; 3 then tells the host to stop.
  form->Host().Host().Ask = [&](const exchange::load::TLoadQuestion &, bool &) {
    EXPECT_TRUE(form->Running());
    form->CancelClicked();
    return 3; // "中止"
  };
  // Starts the run, and with it the callback above.
  form->Next();
  EXPECT_EQ(form->result(), QDialog::Rejected) << form->Page();
  // The run may already have touched the task, so the window is refreshed once even though nothing
  // was loaded.
  EXPECT_EQ(refreshed, 1) << form->Page() << (shown.empty() ? "" : shown.back());
  EXPECT_NE(UpperIncome(), "777");
}

TEST_F(LoadDataFormTest, FtpPagesLoadFromTheServersFolder) {
  testsupport::TempDir root;
  WritePat(root.path() / "up", "L.PAT");
  exchange::transports::TFTP probe;
  auto server = exchangetest::StartFtpServer(root.path().string(), probe);
  ASSERT_NE(server->port(), 0);
  auto form = Form();
  form->Core().TimeoutSeconds = 10;
  form->way_Radio_FTP->setChecked(true);
  form->Next();
  ASSERT_EQ(form->Page(), "ftp");
  form->FTP_AddrEdit->setText("127.0.0.1");
  form->FTP_PortEdit->setText(QString::number(server->port()));
  form->FTP_UserEdit->setText("user");
  form->FTP_MaskEdit->setText("secret");
  Picture(*form, "ftp");
  form->Next();
  // The page changes only if the connection worked; on failure the last message shown explains
  // why.
  ASSERT_EQ(form->Page(), "ftppath") << (shown.empty() ? "" : shown.back());
  form->FtpPath_DirEdit->setText("/up");
  Picture(*form, "ftppath");
  form->Next();
  ASSERT_EQ(form->Page(), "selectdata");
  form->Next();
  EXPECT_EQ(UpperIncome(), "777");
  // Deleting was not asked for on the pages, so the server keeps its copy.
  EXPECT_TRUE(std::filesystem::exists(root.path() / "up" / "L.PAT"));
  EXPECT_EQ(settings.ValueOf("loaddata.way"), "1");
}

TEST_F(LoadDataFormTest, MailPagesScanTheMailboxAndLoad) {
  testsupport::TempDir box;
  exchangetest::ServerProcess pop3(exchangetest::PythonScript("pop3_server.py", {box.path()}));
  ASSERT_NE(pop3.port(), 0);
  exchangetest::ServerProcess smtp(exchangetest::PythonScript("smtp_server.py", {box.path()}));
  ASSERT_NE(smtp.port(), 0);
  MailPackage(smtp.port(), "QUILLMARK DATA 0001");

  auto form = Form();
  form->Core().TimeoutSeconds = 10;
  form->way_Radio_EMail->setChecked(true);
  form->Next();
  ASSERT_EQ(form->Page(), "email");
  form->Email_Edit_Host->setText("127.0.0.1");
  form->Email_Edit_Port->setText(QString::number(pop3.port()));
  form->Email_Edit_User->setText("user");
  // The password is still empty here, so the page refuses before it tries the server.
  form->Next();
  EXPECT_EQ(shown, (std::vector<std::string>{"密码不能为空！"}));
  form->Email_Edit_Pass->setText("secret");
  Picture(*form, "email");
  form->Next();
  ASSERT_EQ(form->Page(), "selectdata");
  ASSERT_EQ(form->lvwData->topLevelItemCount(), 1);
  // The list shows the name made from the subject "QUILLMARK DATA 0001".
  EXPECT_EQ(gbk::FromQString(form->lvwData->topLevelItem(0)->text(0)), "0001.PAT");
  form->Next();
  EXPECT_EQ(UpperIncome(), "777");
}

TEST_F(LoadDataFormTest, ServerPagesLogInChooseAndDownload) {
  testsupport::ServerDouble server;
  ASSERT_NE(server.Port(), 0);
  Publish(server);

  auto form = Form();
  // As in the core's test, this keeps the polling from slowing the run.
  form->Server().PollMs = 1;
  form->way_Radio_Sombrin->setChecked(true);
  form->Next();
  ASSERT_EQ(form->Page(), "ServerURL");
  form->Server_Combo_URL->setEditText(gbk::ToQString(server.Url()));
  Picture(*form, "server_url");
  form->Next();
  ASSERT_EQ(form->Page(), "Login") << (shown.empty() ? "" : shown.back());
  form->edtUserid->setText("u1");
  form->edtpassword->setText("pw1");
  Picture(*form, "server_login");
  form->Next();
  ASSERT_EQ(form->Page(), "selectbbh") << (shown.empty() ? "" : shown.back());
  ASSERT_EQ(form->selectbbh_ListView_bbh->topLevelItemCount(), 2);
  Picture(*form, "server_units");
  // The second unit is the summary one. The first would skip the "bbh" page and go straight from
  // the periods to the run.
  form->selectbbh_ListView_bbh->setCurrentItem(form->selectbbh_ListView_bbh->topLevelItem(1));
  form->Next();
  ASSERT_EQ(form->Page(), "selectbbq");
  Picture(*form, "server_periods");
  form->Next();
  ASSERT_EQ(form->Page(), "bbh");
  // A hand-made list of units replaces the default choice, so its memo opens and the box for the
  // unit itself is locked.
  form->Bbh_Radio_DownCustom->setChecked(true);
  EXPECT_TRUE(form->Bbh_Memo_Custom->isEnabled());
  EXPECT_FALSE(form->Bbh_Check_Self->isEnabled());
  Picture(*form, "server_units_choice");
  // The memo is open but empty, which the page refuses.
  form->Next();
  EXPECT_EQ(shown.back(), "请指定下载那些单位的数据！");
  EXPECT_EQ(form->Page(), "bbh");
  form->Bbh_Radio_DownDefault->setChecked(true);
  form->Bbh_Check_Self->setChecked(true);
  // Unbalanced brackets do not compile. Here the form's own filter check decides, where the core's
  // test sets a callback.
  form->edtbbhExp->setText("((");
  form->Next();
  EXPECT_EQ(shown.back(), "报表户过滤条件不正确！");
  EXPECT_EQ(form->Page(), "bbh");
  // The filter must be emptied again, or the page would go on refusing.
  form->edtbbhExp->clear();
  form->Next();
  EXPECT_EQ(form->Page(), "progress");
  EXPECT_EQ(UpperIncome(), "777");
  // The box ticked on the page is remembered as text.
  EXPECT_EQ(settings.ValueOf("loaddata.serverdownself"), "true");
  Picture(*form, "server_progress");
}

TEST_F(LoadDataFormTest, ADataSetImportOpensOnItsPackages) {
  const std::string a = WritePat(outbox.path() / "Atemp", "A.PAT");
  auto form = Form();
  // Skips the way and folder pages: the packages are given, so the wizard opens on the list with
  // them in it.
  form->StartImport({a});
  EXPECT_EQ(gbk::FromQString(form->windowTitle()), "导入数据集");
  ASSERT_EQ(form->Page(), "selectdata");
  // There is no earlier page to return to in an import.
  EXPECT_FALSE(form->PrevButton("selectdata")->isEnabled());
  // The folder is taken from the path of the given file.
  EXPECT_EQ(gbk::FromQString(form->FilePath_Edit->text()), Sys(outbox.path() / "Atemp"));
  Picture(*form, "import");
  form->Next();
  EXPECT_EQ(UpperIncome(), "777");
  EXPECT_NE(form->Progress()->lblState->text().indexOf(gbk::ToQString("数据导入完成。")), -1);
}

// The remembered way is read from the option map when there is no task to hold settings.
TEST_F(LoadDataFormTest, WithoutATaskTheServerIsNotOfferedAndTheOptionFileServes) {
  option.SetValue("loaddata.way", "3");
  auto form = Form(false);
  EXPECT_FALSE(form->way_Radio_Sombrin->isEnabled());
  // The stored way cannot be offered here, so the choice falls back to the folder.
  EXPECT_TRUE(form->way_Radio_File->isChecked());
}

} // namespace
} // namespace loaddataformtest
