// The registration editor's windows: the dialog "任务注册信息" over the
// rules of TRegEditor (units/registration_editor.h) and the task
// administrator dialog "任务管理员". They show the form and forward every
// change to the rules; what is allowed and what is stored is the rules'.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "units/registry/reg_editor.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace taskmodel {
class TTask;
}
namespace calc {
class TTaskCalc;
}
namespace xbase {
class Code4;
}
namespace controls {
class TIPEdit;
}

namespace units::forms {

// The editor's boxes through the program's message boxes; the unit-code
// rules and the propagation keep the host's defaults unless a caller
// derives and fills them.
class TRegEditorBoxes : public IRegEditorHost {
public:
  bool Ask(const std::string &text, const std::string &caption, TRegBox box) override;
  bool CheckUnitCodeRule(const std::string &, const std::string &, const std::string &) override {
    return true;
  }
};

// The host of the running program: the unit-code rules through the task's
// formula engine, credit codes and organ levels by the unit-code rules,
// other units through the main data set's unit list.
class TTaskRegEditorHost : public TRegEditorBoxes {
public:
  TTaskRegEditorHost(calc::TTaskCalc &calc, xbase::Code4 &engine) : calc_(calc), engine_(engine) {}
  bool CheckUnitCodeRule(const std::string &rule, const std::string &code,
                         const std::string &parent) override;
  bool HasOtherUnits(const std::string &unitId) override;
  std::string AreaCodeOf(const std::string &code) override;
  bool IsUscc(const std::string &code) override;
  bool UsccCheckCharOk(const std::string &code) override;
  bool IsProvinceLevelOrgan(const std::string &code) override;
  // Into the open data set's report tables and the task's unit list.
  void PropagateOwnUnitChange(const TOwnUnitChange &change) override;

private:
  calc::TTaskCalc &calc_;
  xbase::Code4 &engine_;
};

// "任务管理员": account, password and its confirmation (the same length,
// digits and ASCII letters only); OK stays refused with a message while
// the account is empty or the passwords differ.
class TfmTaskAdmin : public QDialog {
public:
  explicit TfmTaskAdmin(QWidget *parent = nullptr);
  QLineEdit *Edit1;
  QLineEdit *Edit2;
  QLineEdit *Edit3;
  void accept() override;
};

class TReginfoEditor : public QDialog {
public:
  TReginfoEditor(TRegEditor &rules, taskmodel::TTask &task, QWidget *parent = nullptr);

  QLineEdit *UpId;
  // The unit code in the task's segments, the credit code in its five.
  controls::TIPEdit *UnitCodeEditor;
  QLineEdit *username;
  controls::TIPEdit *CreditEditor;
  QPushButton *SpeedButton1; // IDC of the unit code
  QPushButton *SpeedButton2; // IDC of the credit code
  QWidget *PanelTYSHXYM;
  QGroupBox *RadioGroup1;
  QRadioButton *KindButtons[2];
  QGroupBox *GDTYPE_RadioGroup;
  QRadioButton *TaxOfficeButtons[4];
  QLabel *Label1;
  QLabel *Label3;
  QLabel *Label5;
  QLineEdit *Edit5;
  QCheckBox *CheckBox1;
  QPushButton *OKBtn;
  QPushButton *CancelBtn;

  // OK runs the rules' close check; a refusal keeps the dialog open.
  void accept() override;

private:
  // The rules' form onto the controls and back.
  void ShowForm();
  void TakeForm();
  void PasswordBoxClicked(bool checked);
  void UnitCodeEdited();
  void Changed(void (TRegEditor::*rule)());

  TRegEditor &rules_;
  bool showing_ = false;
};

// Runs the dialog on the task; true when it was confirmed and stored.
// The host answers the rules' questions (TRegEditorBoxes by default).
bool EditTaskRegInfo(taskmodel::TTask &task, IRegEditorHost &host, QWidget *parent = nullptr);

} // namespace units::forms
