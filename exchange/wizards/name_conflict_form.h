// The unit-name conflict dialog: a loaded unit is in the unit list under
// another name, and the user keeps one of the two names (or types a third)
// or drops the unit's data. The load host calls it through its
// ResolveNameConflict hook (NameConflictDialog).
#pragma once

#include <QDialog>

#include <string>

#include "exchange/load/load_host.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace exchange::wizards {

inline constexpr const char *NameConflictCaption = "单位名称冲突";
inline constexpr const char *NoUnitNameText = "请输入单位名称！";
inline constexpr const char *NoUnitCodeText = "请输入单位代码！";

class TfrmDataPackageConflict : public QDialog {
  Q_OBJECT
public:
  // The result of "终止".
  static constexpr int AbortResult = 3;

  TfrmDataPackageConflict(ITask &task, IUserList &list, const load::TLoadUnit &unit,
                          QWidget *owner = nullptr);

  QLabel *Prompt() const { return prompt_; }
  QComboBox *NameBox() const { return name_; }
  QComboBox *CodeBox() const { return code_; }
  QRadioButton *LoadChoice() const { return load_; }
  QRadioButton *DropChoice() const { return drop_; }
  QCheckBox *DontAskBox() const { return dontAsk_; }
  QPushButton *OkButton() const { return ok_; }
  QPushButton *StopButton() const { return stop_; }

  // The trimmed name and the code up to its first blank.
  std::string Name() const;
  std::string Code() const;
  // The name's place among the offered names; 0 for a typed one.
  int ChoiceIndex() const;

  // "确定": a name and a code must be given and the task's unit-code rule
  // accept the code; else the message shows and the dialog stays.
  void accept() override;

private:
  void ChoiceChanged();

  ITask &task_;
  std::string parent_;
  QLabel *prompt_ = nullptr;
  QLabel *nameLabel_ = nullptr;
  QLabel *codeLabel_ = nullptr;
  QComboBox *name_ = nullptr;
  QComboBox *code_ = nullptr;
  QComboBox *upId_ = nullptr;
  QRadioButton *load_ = nullptr;
  QRadioButton *drop_ = nullptr;
  QCheckBox *dontAsk_ = nullptr;
  QCheckBox *summary_ = nullptr;
  QPushButton *ok_ = nullptr;
  QPushButton *stop_ = nullptr;
};

// The decision for one conflicting unit: without `ask` the remembered
// choice, else the dialog. True loads the unit (its code and name as
// chosen); "终止" raises an exception with an empty message, which stops
// the whole load silently.
bool ResolveNameConflict(ITask &task, IUserList &list, load::TLoadUnit &unit, bool &ask,
                         int &choice, QWidget *owner = nullptr);
// ResolveNameConflict as the load host's hook.
load::TNameConflictEvent NameConflictDialog(QWidget *owner = nullptr);

} // namespace exchange::wizards
