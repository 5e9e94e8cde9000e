/*
 * Runs the modal mail settings dialog through scripted answers and looks at the record afterwards.
 * EditMailParam blocks until the dialog closes, so the answers are queued before it is called, and
 * the clicks and edits happen inside the first one. A message box raised there takes the next
 * answer while the first is still running.
 */
#include "exchange/transports/mail_settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace exchangetest {
namespace {

using namespace exchange::transports;

// Filled so that OK finds nothing wrong until a test spoils a field.
TMailParam Complete() {
  TMailParam p;
  p.POP3Server = "pop.example.org";
  p.POP3Account = "zhang";
  p.POP3Password = "x";
  p.SMTPServer = "smtp.example.org";
  p.SMTPAccount = "zhang";
  p.MyEmail = "zhang@example.org";
  p.UpEmail1 = "up@example.org";
  return p;
}

TEST(MailSettingsDialog, OkChecksAnEditAndKeepsItOnlyWhenItPasses) {
  testsupport::EnsureApplication("exchange_transport_tests");
  TMailParam param = Complete();
  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &d) {
    auto &form = static_cast<TFormMailCfg &>(d);
    EXPECT_FALSE(form.Edit(7)->isEnabled());
    EXPECT_TRUE(testsupport::SavePicture(form, "mail_settings_dialog"));
    form.Edit(9)->setText("nobody");
    // In Qt setText does not emit textEdited, so the signal is sent by hand to make the change
    // count as the user's.
    emit form.Edit(9)->textEdited(form.Edit(9)->text());
    form.NeedAuthBox()->setChecked(true);
    form.OkButton()->click(); // refused: the last failing check speaks
    // This field was disabled at first; ticking the login box is what makes its password required.
    form.Edit(7)->setText("secret");
    form.Edit(9)->setText("up2@example.org");
    form.OkButton()->click();
  });
  script.Then([](QDialog &box) { box.accept(); });
  // The message box of the refused OK runs inside the first answer.
  EXPECT_TRUE(EditMailParam(param));
  // The first text belongs to the dialog, the second to the message box.
  ASSERT_EQ(script.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(script.texts[1]), "上级e-mail信箱2 有问题！");
  EXPECT_TRUE(param.NeedAuth);
  EXPECT_EQ(param.VerPassword, "secret");
  EXPECT_EQ(param.UpEmail2, "up2@example.org");
}

TEST(MailSettingsDialog, OkWithoutAnEditLeavesTheRecordAndTestsCheckTheirPart) {
  testsupport::EnsureApplication("exchange_transport_tests");
  TMailParam param;
  // This address would fail the check, yet OK lets it through because nothing was edited.
  param.UpEmail1 = "bad";
  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &d) {
    auto &form = static_cast<TFormMailCfg &>(d);
    form.Pop3TestButton()->click();
    form.OkButton()->click();
  });
  script.Then([](QDialog &box) { box.accept(); });
  EXPECT_TRUE(EditMailParam(param));
  ASSERT_EQ(script.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(script.texts[1]), "POP3服务器 必须输入！");
  EXPECT_EQ(param.UpEmail1, "bad");
}

} // namespace
} // namespace exchangetest
