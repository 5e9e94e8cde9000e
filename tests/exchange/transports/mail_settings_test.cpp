/*
 * Checks that mail parameters survive saving and loading through the registry and through a task's
 * ini file, that clear passwords left in either place are moved out on load, and that validation
 * reports the expected code. The fixture points the settings folder and the secret store into a
 * temporary directory before each of its tests, so a save and the load after it meet in the test's
 * own files. The validation test touches neither store and runs without the fixture.
 */
#include "exchange/transports/mail_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/system/secret_store.h"
#include "platform/win/registry.h"
#include "platform/win/settings_store.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {
namespace {

using namespace exchange::transports;

class MailSettings : public ::testing::Test {
protected:
  void SetUp() override {
    win::SetSettingsFolder(dir_.file("settings"));
    common::system::SetSecretStorePath(dir_.file("secrets"));
  }
  // Both paths are set through free functions and outlive the fixture, so without this reset a
  // later test would still point into this test's directory.
  void TearDown() override {
    win::SetSettingsFolder("");
    common::system::SetSecretStorePath("");
  }
  // Both passwords contain the word secret, which the search for clear text relies on. UpEmail2
  // stays unset, so an untouched field goes through the round trip as well.
  static TMailParam Filled() {
    TMailParam p;
    p.POP3Server = "pop.example.org";
    p.POP3Account = "张三";
    p.POP3Password = "pop secret";
    p.SMTPServer = "smtp.example.org";
    p.SMTPAccount = "zhang";
    p.MyEmail = "zhang@example.org";
    p.VerPassword = "smtp secret";
    p.NeedAuth = true;
    p.UpEmail1 = "up@example.org";
    return p;
  }
  // EXPECT rather than ASSERT, so one run names each differing field. A new field of TMailParam is
  // covered once it has a line here.
  static void ExpectSame(const TMailParam &a, const TMailParam &b) {
    EXPECT_EQ(a.POP3Server, b.POP3Server);
    EXPECT_EQ(a.POP3Account, b.POP3Account);
    EXPECT_EQ(a.POP3Password, b.POP3Password);
    EXPECT_EQ(a.SMTPServer, b.SMTPServer);
    EXPECT_EQ(a.SMTPAccount, b.SMTPAccount);
    EXPECT_EQ(a.MyEmail, b.MyEmail);
    EXPECT_EQ(a.VerPassword, b.VerPassword);
    EXPECT_EQ(a.NeedAuth, b.NeedAuth);
    EXPECT_EQ(a.UpEmail1, b.UpEmail1);
    EXPECT_EQ(a.UpEmail2, b.UpEmail2);
  }

  testsupport::TempDir dir_;
};

TEST_F(MailSettings, BothStoresKeepEveryFieldAndNoPasswordInClear) {
  const TMailParam p = Filled();
  p.SaveToRegistry();
  TMailParam back;
  back.LoadFromRegistry();
  ExpectSame(back, p);

  const std::string ini = dir_.file("task/Local.ini");
  std::filesystem::create_directories(dir_.path() / "task");
  p.SaveToFile(ini);
  TMailParam fromTask;
  fromTask.LoadFromFile(ini);
  ExpectSame(fromTask, p);
  for (const std::string &file : {ini, dir_.file("settings/machine.reg")}) {
    const std::string text = testsupport::ReadFileBytes(file);
    EXPECT_EQ(text.find("secret"), std::string::npos) << file;
  }
  EXPECT_NE(testsupport::ReadFileBytes(ini).find("[Raram]"), std::string::npos);
  EXPECT_TRUE(TMailParam().IsEmpty());
  EXPECT_FALSE(p.IsEmpty());
}

TEST_F(MailSettings, ClearPasswordsOfOlderVersionsMoveIntoTheStore) {
  const std::string ini = dir_.file("Local.ini");
  testsupport::WriteFileBytes(ini, "[Raram]\r\nPOP3Server=pop\r\nPOP3Password=old pop\r\n"
                                   "VerPassword=old smtp\r\nNeedAuth=1\r\n");
  win::TRegistry reg(win::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Corvane\\Quillmark\\MailParam", true));
  reg.WriteString("POP3Password", "machine pop");

  TMailParam task;
  task.LoadFromFile(ini);
  EXPECT_EQ(task.POP3Password, "old pop");
  EXPECT_EQ(task.VerPassword, "old smtp");
  EXPECT_TRUE(task.NeedAuth);
  // Loading alone has rewritten the ini. Both clear values begin with old, so one search covers
  // the two of them.
  EXPECT_EQ(testsupport::ReadFileBytes(ini).find("old"), std::string::npos);
  TMailParam machine;
  machine.LoadFromRegistry();
  EXPECT_EQ(machine.POP3Password, "machine pop");
  EXPECT_FALSE(reg.ValueExists("POP3Password"));
  // Read again, they come from the store.
  TMailParam again;
  again.LoadFromFile(ini);
  EXPECT_EQ(again.POP3Password, "old pop");
}

TEST(MailSettingsValidation, TheLastFailingCheckDecides) {
  TMailParam p;
  p.POP3Server = "pop";
  p.POP3Account = "a";
  p.POP3Password = "x";
  p.SMTPServer = "smtp";
  p.SMTPAccount = "a";
  p.MyEmail = "a@b";
  EXPECT_EQ(CheckMailParam(p, TMailCheck::All), "OK");
  struct Case {
    std::function<void(TMailParam &)> change;
    TMailCheck part;
    std::string code;
  };
  const Case cases[] = {
      {[](TMailParam &q) { q.UpEmail2 = "nobody"; }, TMailCheck::All, "E上级e-mail信箱2"},
      {[](TMailParam &q) { q.NeedAuth = true; }, TMailCheck::All, "R验证密码"},
      {[](TMailParam &q) {
         // Two faults at once, a blank server and a malformed address: the address's code comes
         // back, so a later check overwrites the result of an earlier one.
         q.POP3Server = " ";
         q.UpEmail1 = "bad";
       },
       TMailCheck::All, "E上级e-mail信箱1"},
      {[](TMailParam &q) { q.POP3Server = ""; }, TMailCheck::Smtp, "OK"},
      {[](TMailParam &q) { q.POP3Password = ""; }, TMailCheck::Pop3, "R帐号密码"},
      {[](TMailParam &q) { q.MyEmail = "ab"; }, TMailCheck::Smtp, "E我的e-mail"},
      {[](TMailParam &q) { q.SMTPServer = ""; }, TMailCheck::Smtp, "RSMTP服务器"},
  };
  for (const Case &c : cases) {
    TMailParam q = p;
    c.change(q);
    EXPECT_EQ(CheckMailParam(q, c.part), c.code);
  }
  // The leading letter picks the wording: E says the field has a problem, R that it must be filled
  // in, and the rest is the field's caption.
  EXPECT_EQ(MailCheckMessage("E上级e-mail信箱2"), "上级e-mail信箱2 有问题！");
  EXPECT_EQ(MailCheckMessage("R验证密码"), "验证密码 必须输入！");
}

} // namespace
} // namespace exchangetest
