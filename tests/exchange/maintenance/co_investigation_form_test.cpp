/*
 * Runs the wizard that loads listed enterprises and their returns from a server into a local task,
 * with a server double at the other end. XcTask builds both sides: the server's copy is saved as a
 * package and published with an enterprise list, the receiver's copy is what the wizard fills.
 * SetUp registers both under one GUID and publishes both files before a form logs in. Cases then
 * call LoginNext and EnterprisesNext and check the receiver's units, marks and values, the
 * recorded messages and the double's log.
 */
#include "exchange/maintenance/co_investigation_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/access/net_task.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/exchange/maintenance/wizard_host.h"
#include "tests/exchange/package30_fixture.h"
#include "tests/exchange/server_double.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace coinvestigationtest {

namespace mt = exchange::maintenance;
namespace sb = samples::builder;
using exchangetest::AccessPeriod1;

// Both registrations carry it; the last case shows that a receiver with another GUID is refused at
// login.
constexpr const char *kGuid = "{XC-GUID}";

// The task with the co-investigation mark in its unit report; the
// server's copy also holds the listed enterprises and their returns.
sb::BuiltTask XcTask(bool server) {
  // Code, name and upper unit come first in each entry; 9000 is the top unit and the others hang
  // below it.
  std::vector<sb::BuiltUnit> units{
      {"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}, {"0002", "乙厂", "9000", "0"}};
  if (server)
    for (const sb::BuiltUnit &u : std::vector<sb::BuiltUnit>{{"1001", "甲协查", "9000", "0"},
                                                             {"10_2", "乙_协查", "9000", "0"},
                                                             {"103", "丙协查", "9000", "0"}})
      units.push_back(u);
  sb::BuiltTask task = exchangetest::AccessTask(units);
  // Appended as the last row of the report, which is why Mark reads the last data cell.
  task.reports[0].rows.push_back({"协查企业", taskmodel::dtChar, 5, 0, "", "", mt::kXcMarkTitle});
  // The callback is stored in the returned task and can run after this function has ended, so it
  // holds server by value.
  task.values = [server](const sb::BuiltReport &report, const sb::BuiltUnit &unit,
                         const std::string &bbq) -> std::vector<std::string> {
    if (bbq != AccessPeriod1)
      return {};
    if (report.name == "DWXX")
      return {unit.name, "", ""};
    // A server value is "5" plus the first two characters of the code, so 1001 gives 510. The
    // receiver's own units hold 1, which tells a loaded value from a built one.
    if (report.name == "ZB")
      return {server ? "5" + unit.code.substr(0, 2) : "1", "", ""};
    return {};
  };
  return task;
}

// Sets the registration in memory and writes it to the task's files. The user id given here is
// what the login page offers: 9000 for the receiver.
void Register(taskmodel::TTask &task, const std::string &own) {
  taskmodel::TRegisterInfo &reg = task.RegInfo;
  reg.Guid = kGuid;
  reg.MainVersion = "1";
  reg.UserId = own;
  reg.RegisterType = 0;
  reg.SaveToFiles(task.Paths().TaskIniPath(), task.Paths().MainUserInfoPath());
}

class CoInvestigationTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("coinvestigation");
    Register(*server.task, "8000");
    Register(*receiver.task, "9000");
    receiver.task->Context().CurrentBbq = AccessPeriod1;
    // Codes must be four characters long: 1001 and 10_2 pass, 103 is refused by this rule.
    receiver.task->UnitCodeCheckText = "LEN(@Id)=4";
    const std::string package = dir.file("served.wdt");
    // 103 is packed as well, so its absence from the receiver later comes from the refusal and not
    // from a package without it.
    exchangetest::SavePackage30(server.Access(), {"1001", "10_2", "103"}, package, true);
    Publish("_package", package);
    // Fields are code, name and group, parted by tabs. The extra field of 10_2 is ignored and the
    // last line, which has no tabs, is dropped, leaving five enterprises in two groups. 0001
    // already exists in the receiver, and the long code has 19 characters against a width of 18.
    testsupport::WriteFileBytes(
        dir.path() / "list.txt",
        "1001\t甲协查\t江苏\r\n10_2\t乙_协查\t江苏\t多余\r\n103\t丙协查\t浙江\r\n"
        "0001\t甲厂\t浙江\r\n1234567890123456789\t长码\t浙江\r\n残缺一行\r\n");
    Publish("_xclist", dir.file("list.txt"));

    host.task = &task();
  }
  // Uploads a file as form field fn to a page of the double. The system proxy is switched off so
  // that the machine's settings cannot divert the request.
  void Publish(const char *page, const std::string &file) {
    exchange::net::THttpSession session;
    session.UseSystemProxy = false;
    session.Request().AddFile("fn", fs::FromNative(file));
    session.GetText(double_.Url() + page);
  }
  exchange::ITask &task() { return exchange::TaskAccessOf(*receiver.task); }
  // Leaves the save-password box as the case set it, and lets exceptions from the login pass to
  // the caller.
  void LogIn(mt::TfrmLoadXCData &form, const char *password = "pw1") {
    form.newLogin_Combo_URL->setEditText(gbk::ToQString(double_.Url()));
    form.newLogin_Edit_ID->setText("u1");
    form.newLogin_Edit_Password->setText(password);
    form.LoginNext();
  }
  // Gives the mark cell and the upper unit, as in "True|9000", or "|9000" for an unmarked unit.
  // "(none)" means that the unit has no record in this period.
  std::string Mark(const std::string &code) {
    exchange::IRpReportData *data = task().GetUnitReport()->GetData();
    if (!data->Locate(AccessPeriod1, code, "0"))
      return "(none)";
    return data->GetValue(data->GetDataCellCount() - 1) + "|" + data->GetUpId();
  }

  testsupport::RecordingWizardHost recorder;
  // Has to stand before receiver, whose initializer places the task copy below this folder;
  // members are initialized in the order of declaration.
  testsupport::TempDir dir;
  testsupport::ServerDouble double_;
  // Both tasks are built once per test program; each case registers,
  // serves and loads into copies of its own.
  exchangetest::AccessSession server{XcTask(true), "xc_server"};
  testsupport::CalcTaskHost receiver{
      testsupport::CopyOfSharedTask(dir.path() / "receiver", XcTask(false), "xc_receiver"), nullptr,
      taskmodel::MainDataSetName};
  mt::TLoadWizardHost &host = recorder.host;
  std::vector<std::string> &shown = recorder.shown;
};

TEST_F(CoInvestigationTest, CheckedCodesAreAddedLoadedAndMarkedAndBadOnesRefused) {
  mt::TfrmLoadXCData form(host);
  EXPECT_EQ(gbk::FromQString(form.newLogin_Edit_ID->text()), "9000");
  ASSERT_TRUE(testsupport::SavePicture(form, "co_investigation_login"));
  LogIn(form);

  // One root per group, sorted; the node keeps its code apart from the
  // text, so a code with "_" survives.
  ASSERT_EQ(form.ckTv_xcBbhs->topLevelItemCount(), 2);
  EXPECT_EQ(gbk::FromQString(form.ckTv_xcBbhs->topLevelItem(0)->child(1)->text(0)), "10_2_乙_协查");
  EXPECT_EQ(gbk::FromQString(form.label_xcCount->text()), "共5户协查企业");
  // Nothing has been clicked yet: the list opens with all five checked, and EnterprisesNext takes
  // them as they are.
  EXPECT_EQ(gbk::FromQString(form.label_selCount->text()), "已选择5户");
  EXPECT_EQ(gbk::FromQString(form.ckBox_addToCurBbq->text()),
            "添加到" + task().GetBbqCaption(AccessPeriod1));
  const std::vector<mt::TXcEnterprise> chosen = form.CheckedEnterprises();
  ASSERT_EQ(chosen.size(), 5u);
  EXPECT_EQ(chosen[1].Code, "10_2");
  EXPECT_EQ(chosen[1].Name, "乙_协查");
  ASSERT_TRUE(testsupport::SavePicture(form, "co_investigation_list"));

  form.EnterprisesNext();
  // Both refused codes are reported in a single message, and the run goes on with the other three.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("\"103\"(丙协查): 不符合报表户代码规则"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("\"1234567890123456789\"(长码): 代码长度超过报表户代码宽度18"),
            std::string::npos)
      << shown[0];
  EXPECT_TRUE(form.Btn_Progress_Complete->isEnabled());
  ASSERT_TRUE(testsupport::SavePicture(form, "co_investigation_progress"));

  exchange::IUserList *list = task().GetUserList();
  // Neither code was in the receiver. The load has to add the unit to the user list below 9000 and
  // also fill its record.
  for (const char *code : {"1001", "10_2"}) {
    ASSERT_TRUE(list->Locate(code, "0")) << code;
    EXPECT_EQ(list->GetUpId(), "9000");
    EXPECT_EQ(Mark(code), "True|9000") << code;
  }
  EXPECT_FALSE(list->Locate("103", "0"));
  EXPECT_EQ(Mark("103"), "(none)") << "a refused code's return is not loaded";
  EXPECT_EQ(Mark("0001"), "True|9000") << "a listed unit is reused and marked";
  exchange::IRpReportData *zb = task().GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "1001", "0"));
  EXPECT_EQ(zb->GetValue(0), "510");
  EXPECT_EQ(Mark("0002"), "|9000") << "unlisted units stay unmarked";
}

TEST_F(CoInvestigationTest, NothingCheckedDownloadsNothing) {
  mt::TfrmLoadXCData form(host);
  LogIn(form);
  form.SelectAll(false);
  EXPECT_EQ(gbk::FromQString(form.label_selCount->text()), "已选择0户");
  form.EnterprisesNext();
  EXPECT_TRUE(form.Btn_Progress_Complete->isEnabled());
  EXPECT_FALSE(form.Btn_Cancel->isEnabled());
  EXPECT_EQ(gbk::FromQString(form.Label14->text()), "没有需要导入的协查企业及其数据，点“完成”退出");
  // The login has already talked to the double, so the log is searched for the download request
  // alone.
  EXPECT_EQ(double_.Ask("_log").find("downloaddata"), std::string::npos);
  EXPECT_FALSE(task().GetUserList()->Locate("1001", "0"));
}

TEST_F(CoInvestigationTest, LoginChecksAndSettings) {
  {
    // This form is destroyed at the closing brace; the next one can take its values only from what
    // the logins stored.
    mt::TfrmLoadXCData form(host);
    // The URL is checked before the unit code, and each failed check gives one message through the
    // host.
    form.newLogin_Combo_URL->setEditText("");
    form.LoginNext();
    form.newLogin_Combo_URL->setEditText(gbk::ToQString(double_.Url()));
    form.newLogin_Edit_ID->setText("");
    form.LoginNext();
    EXPECT_EQ(shown, (std::vector<std::string>{"请输入服务器的URL地址！", "请输入单位代码！"}));
    // Refusals at login leave LoginNext as exceptions, unlike the empty fields above, which are
    // reported through the host.
    EXPECT_THROW(LogIn(form, "bad"), rtl::Exception);
    double_.Mode("task_admin", "1");
    EXPECT_EQ(testsupport::FailureText([&] { LogIn(form); }),
              "您是服务器管理员，不能进行下载数据！");
    // The double keeps its mode until it is cleared; without this the following logins would be
    // refused too.
    double_.Mode("task_admin", "");
    // Without "记住密码" no password is kept.
    LogIn(form);
    // A reference into the task, so the password stored by the second login shows without fetching
    // the map again.
    common::TStringMap &use = receiver.task->TaskUseInfo();
    EXPECT_EQ(use.ValueOf("loadxcdata.serverurl"), double_.Url());
    EXPECT_EQ(use.ValueOf("loadxcdata.serveruserid"), "u1");
    EXPECT_EQ(use.ValueOf("loadxcdata.serverpass"), "");
    // The URL is also kept in the program's options, outside the task.
    EXPECT_EQ(common::system::GetOptionConfig().ValueOf("connection.server.url1"), double_.Url());
    form.newLogin_Check_SavePass->setChecked(true);
    LogIn(form);
    EXPECT_EQ(use.ValueOf("loadxcdata.serverpass"), "pw1");
  }
  mt::TfrmLoadXCData again(host);
  EXPECT_EQ(gbk::FromQString(again.newLogin_Combo_URL->currentText()), double_.Url());
  EXPECT_EQ(gbk::FromQString(again.newLogin_Edit_Password->text()), "pw1");
  EXPECT_TRUE(again.newLogin_Check_SavePass->isChecked());

  // Only the value in memory changes, not the files, and that is enough for the login to refuse
  // the task.
  receiver.task->RegInfo.Guid = "{NONE}";
  mt::TfrmLoadXCData other(host);
  EXPECT_EQ(testsupport::FailureText([&] { LogIn(other); }), "当前任务在服务器上不存在！");
}

} // namespace coinvestigationtest
