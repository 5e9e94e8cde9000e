/*
 * Shows the mail settings in a modal form, lets the user try them against the servers, and writes
 * them back when the form is accepted. The nine edit boxes are addressed by index, and the
 * constructor, Boxes and the two tests rely on the same order. The tests use what the boxes hold
 * at that moment and save nothing. Closing goes through done, which checks and stores the values
 * if something was changed.
 */
#include "exchange/transports/mail_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "exchange/transports/mail_client.h"
#include "platform/gbk/qstring_codec.h"

namespace exchange::transports {

namespace {

std::string Text(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

} // namespace

TFormMailCfg::TFormMailCfg(TMailParam &param, QWidget *parent) : QDialog(parent), param_(param) {
  setWindowTitle(gbk::ToQString("e-mail参数配置"));
  auto *head =
      new QLabel(gbk::ToQString("  POP3、SMTP服务器   e-mail帐号、密码   上级e-mail信箱"), this);
  // The position here is the index into edits_, and also the order of values below and of fields
  // in Boxes. A new box has to be added at the same place in each, and the fixed indexes and loop
  // bounds adjusted.
  const char *const captions[] = {"POP3服务器：", "e-mail帐号：",      "帐号密码：",
                                  "SMTP服务器：", "发送帐号：",        "我的e-mail：",
                                  "验证密码：",   "上级e-mail信箱1：", "上级e-mail信箱2："};
  auto *grid = new QGridLayout;
  pop3Test_ = new QPushButton(gbk::ToQString("测试"), this);
  smtpTest_ = new QPushButton(gbk::ToQString("测试"), this);
  needAuth_ = new QCheckBox(gbk::ToQString("发送邮件需要验证"), this);
  int row = 0;
  for (int i = 0; i < 9; ++i) {
    auto *label = new QLabel(gbk::ToQString(captions[i]), this);
    edits_[i] = new QLineEdit(this);
    if (i == 2 || i == 6)
      edits_[i]->setEchoMode(QLineEdit::Password);
    // The check box takes a row of its own above the password it governs, so from here on row runs
    // one ahead of i: the check box is in row 6, edit 6 in row 7 and edit 8 in row 9.
    if (i == 6) {
      grid->addWidget(needAuth_, row++, 1);
      // Kept so that AuthToggled can grey the caption together with its box.
      verLabel_ = label;
    }
    grid->addWidget(label, row, 0);
    grid->addWidget(edits_[i], row, 1);
    if (i == 0)
      grid->addWidget(pop3Test_, row, 2);
    if (i == 3)
      grid->addWidget(smtpTest_, row, 2);
    ++row;
  }
  ok_ = new QPushButton(gbk::ToQString("确定"), this);
  cancel_ = new QPushButton(gbk::ToQString("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(head);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  setMinimumWidth(460);

  const std::string values[] = {param.POP3Server,  param.POP3Account, param.POP3Password,
                                param.SMTPServer,  param.SMTPAccount, param.MyEmail,
                                param.VerPassword, param.UpEmail1,    param.UpEmail2};
  for (int i = 0; i < 9; ++i)
    edits_[i]->setText(gbk::ToQString(values[i]));
  needAuth_->setChecked(param.NeedAuth);
  // The toggled signal is not connected yet, so the state of the password box is set by hand.
  AuthToggled();
  changed_ = false;
  // textEdited reports the user's typing and not setText, so filling the boxes from code does not
  // count as a change.
  for (QLineEdit *edit : edits_)
    connect(edit, &QLineEdit::textEdited, this, [this] { changed_ = true; });
  connect(needAuth_, &QCheckBox::toggled, this, [this] {
    AuthToggled();
    changed_ = true;
  });
  // accept and reject both end in done, which is virtual; the check before closing therefore sits
  // there.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(pop3Test_, &QPushButton::clicked, this, [this] { TestPop3(); });
  connect(smtpTest_, &QPushButton::clicked, this, [this] { TestSmtp(); });
}

// Disabling leaves the text in place: Boxes still reads the password, and it is saved even when
// authentication is off.
void TFormMailCfg::AuthToggled() {
  const bool on = needAuth_->isChecked();
  edits_[6]->setEnabled(on);
  verLabel_->setEnabled(on);
}

TMailParam TFormMailCfg::Boxes() const {
  TMailParam p;
  // Must follow the order of edits_, or values would land in the wrong settings without any error.
  std::string *fields[] = {&p.POP3Server,  &p.POP3Account, &p.POP3Password,
                           &p.SMTPServer,  &p.SMTPAccount, &p.MyEmail,
                           &p.VerPassword, &p.UpEmail1,    &p.UpEmail2};
  for (int i = 0; i < 9; ++i)
    *fields[i] = Text(edits_[i]);
  p.NeedAuth = needAuth_->isChecked();
  return p;
}

void TFormMailCfg::ShowBox(const std::string &caption, const std::string &text, bool error) {
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, gbk::ToQString(caption),
                  gbk::ToQString(text), QMessageBox::Ok, this);
  common::widgets::RunDialog(box);
}

bool TFormMailCfg::Passes(TMailCheck part) {
  const std::string code = CheckMailParam(Boxes(), part);
  if (code == "OK")
    return true;
  // A missing value is shown as a warning, a malformed one as an error.
  QMessageBox box(code.starts_with('R') ? QMessageBox::Warning : QMessageBox::Critical,
                  gbk::ToQString("关闭"), gbk::ToQString(MailCheckMessage(code)), QMessageBox::Ok,
                  this);
  common::widgets::RunDialog(box);
  return false;
}

void TFormMailCfg::done(int result) {
  // An unchanged form closes without a check, so incomplete settings loaded earlier do not hold
  // the user back. When the check fails, returning without the base call keeps the form open.
  // Cancel skips this block and leaves param_ as it was.
  if (result == QDialog::Accepted && changed_) {
    if (!Passes(TMailCheck::All))
      return;
    param_ = Boxes();
  }
  QDialog::done(result);
}

void TFormMailCfg::TestPop3() {
  if (!Passes(TMailCheck::Pop3))
    return;
  TPop3 pop;
  pop.SetHost(Text(edits_[0]));
  pop.SetUser(Text(edits_[1]));
  pop.SetPassword(Text(edits_[2]));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Login is tried only after a successful Connect, so that the message can tell an unreachable
  // server from refused credentials.
  pop.Connect();
  const bool connected = !pop.Failed();
  if (connected)
    pop.Login();
  // Reply and state are taken before Quit, since a further step may set them anew.
  const std::string reply = pop.LastReply();
  const bool passed = !pop.Failed();
  pop.Quit();
  QApplication::restoreOverrideCursor();
  // passed is false after a failed connection too, so connected has to be tested first.
  if (!connected)
    ShowBox("POP3测试", "连接POP3不成功：\r\n" + reply, true);
  else if (!passed)
    ShowBox("POP3测试", "登录POP3不成功：\r\n" + reply, true);
  else
    ShowBox("POP3测试", "POP3测试通过！", false);
}

void TFormMailCfg::TestSmtp() {
  if (!Passes(TMailCheck::Smtp))
    return;
  TSMTP smtp;
  smtp.NeedAuth = needAuth_->isChecked();
  smtp.Host = Text(edits_[3]);
  smtp.UserId = Text(edits_[4]);
  smtp.Password = Text(edits_[6]);
  // The test sends a real message from the user's own address to itself, so a pass covers delivery
  // to the server and not just the greeting.
  smtp.From = smtp.Recipients = Text(edits_[5]);
  smtp.Subject = ">>>QUILLMARK TEST<<< ";
  smtp.Body = "测试SMTP参数。测试成功！";
  QApplication::setOverrideCursor(Qt::WaitCursor);
  smtp.Connect();
  const bool connected = !smtp.Failed();
  // Send is skipped when the connection failed, so LastReply still holds the reason from Connect.
  const bool sent = connected && smtp.Send();
  const std::string reply = smtp.LastReply();
  smtp.Quit();
  QApplication::restoreOverrideCursor();
  if (!connected)
    ShowBox("SMTP测试", "连接SMTP服务器不成功：\r\n" + reply, true);
  else if (!sent)
    ShowBox("SMTP测试", "SMTP发送不成功！\r\n" + reply, true);
  else
    ShowBox("SMTP测试", "SMTP测试通过！", false);
}

// True means the form was accepted, which includes OK without any change.
bool EditMailParam(TMailParam &param, QWidget *parent) {
  TFormMailCfg form(param, parent);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace exchange::transports
