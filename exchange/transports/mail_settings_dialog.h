// The mail settings dialog: the POP3 and SMTP servers, accounts and
// passwords and the upper level's mailboxes, with a connection test for
// each server. The record changes only when the dialog closes with OK
// after an edit and everything checks.
#pragma once

#include <QDialog>

#include <string>

#include "exchange/transports/mail_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace exchange::transports {

class TFormMailCfg : public QDialog {
public:
  explicit TFormMailCfg(TMailParam &param, QWidget *parent = nullptr);

  // The boxes in the record's order: POP3 server, account, password, SMTP
  // server, sending account, own address, SMTP password, upper mailboxes.
  QLineEdit *Edit(int number) const { return edits_[number - 1]; }
  QCheckBox *NeedAuthBox() const { return needAuth_; }
  QPushButton *OkButton() const { return ok_; }
  QPushButton *Pop3TestButton() const { return pop3Test_; }
  QPushButton *SmtpTestButton() const { return smtpTest_; }
  bool Changed() const { return changed_; }

  void done(int result) override;

private:
  TMailParam Boxes() const;
  // Shows the message of a failed check; true when it passed.
  bool Passes(TMailCheck part);
  void ShowBox(const std::string &caption, const std::string &text, bool error);
  void TestPop3();
  void TestSmtp();
  void AuthToggled();

  TMailParam &param_;
  QLineEdit *edits_[9];
  QLabel *verLabel_;
  QCheckBox *needAuth_;
  QPushButton *ok_, *cancel_, *pop3Test_, *smtpTest_;
  bool changed_ = false;
};

// Runs the dialog on the record; true when it closed with OK.
bool EditMailParam(TMailParam &param, QWidget *parent = nullptr);

} // namespace exchange::transports
