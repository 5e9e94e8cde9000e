// The unit-code change dialog "修改" + the unit-code caption over the
// rules of unit_code_edit.h: the current unit's parent code, taxpayer
// number and credit code, each old (read-only) beside its new value. OK
// runs the rules' checks; a refusal keeps the dialog open.
#pragma once

#include <QDialog>

#include "units/codes/unit_code_edit.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace calc {
class TTaskCalc;
}

namespace units {
class IRegEditorHost;
}

namespace units::forms {

class TFormModifyUserInfo : public QDialog {
public:
  TFormModifyUserInfo(TModifyUnitCodeForm &form, IModifyUnitCodeHost &host,
                      const std::string &unitCodeCaption, const std::string &unitNameCaption,
                      const std::string &ownCode, const std::string &ownParent,
                      QWidget *parent = nullptr);

  QLabel *NameLabel;
  QLineEdit *OldParent, *NewParent;
  QLineEdit *OldTaxpayer, *NewTaxpayer;
  QLineEdit *OldCredit, *NewCredit;
  QPushButton *OKBtn, *CancelBtn;

  void accept() override;

private:
  TModifyUnitCodeForm &form_;
  IModifyUnitCodeHost &host_;
  std::string caption_, ownCode_, ownParent_;
};

// "修改单位代码" on the task's current unit: the dialog, the warning
// question, then the change in the current data set for every period.
// True when a change was applied; the task's current unit then has the new
// code and parent. Failures of the tables are raised.
bool RunModifyUnitCode(calc::TTaskCalc &calc, IRegEditorHost &regHost, QWidget *parent = nullptr);

} // namespace units::forms
