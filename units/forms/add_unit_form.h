// The add-unit dialog "输入报表户代码" over the rules of units/add_unit.h:
// the unit code in the task's segmented unit-code editor (or one field
// offering the listed units), the credit code in its five-part editor,
// their IDC buttons and the help on the code's structure. OK runs the
// rules' checks; a refusal keeps the dialog open.
#pragma once

#include <QDialog>

#include <string>

#include "units/list/add_unit.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace calc {
class TTaskCalc;
}
namespace controls {
class TIPEdit;
}
namespace taskmodel {
class TTask;
}

namespace units::forms {

// The running task's answers: boxes, the unit-code rule through the
// task's formula engine, the unit report of the current period.
class TTaskAddUnitHost : public IAddUnitHost {
public:
  explicit TTaskAddUnitHost(calc::TTaskCalc &calc) : calc_(calc) {}
  void ShowError(const std::string &text, const std::string &caption) override;
  bool AskYesNo(const std::string &text) override;
  bool CheckUnitCodeRule(const std::string &rule, const std::string &code,
                         const std::string &parent) override;
  bool UnitInDirectory(const std::string &code, const std::string &btype) override;

private:
  calc::TTaskCalc &calc_;
};

class TAddUnitDialog : public QDialog {
public:
  TAddUnitDialog(taskmodel::TTask &task, IAddUnitHost &host, const std::string &btype,
                 QWidget *parent = nullptr);

  QLabel *Label10002;
  controls::TIPEdit *UnitCodeEditor;
  QPushButton *IdcButton;
  QLabel *CreditLabel;
  controls::TIPEdit *CreditEditor;
  QPushButton *CreditIdcButton;
  QLabel *Label10001;
  QPlainTextEdit *HelpEdit;
  QPushButton *OKBtn;
  QPushButton *CancelBtn;

  bool UnitListMode() const { return unitListMode_; }
  const TAddUnitResult &Result() const { return result_; }
  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  taskmodel::TTask &task_;
  IAddUnitHost &host_;
  std::string btype_;
  bool unitListMode_ = false;
  TAddUnitResult result_;
};

// The dialog's answer as name=value lines; empty when cancelled.
std::string RunAddUnitDialog(taskmodel::TTask &task, IAddUnitHost &host, const std::string &btype,
                             QWidget *parent = nullptr);

} // namespace units::forms
