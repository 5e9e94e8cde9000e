// The three small dialogs around rounding balance: the task's settings
// (factor, decimals kept, unit text), the report's header cell for the
// balance and the factor every report's data is divided by. The rules live
// in plain functions so they are tested without widgets; every field is
// checked before any is stored, so a refused dialog leaves the task and the
// report as they were.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace sheet {

inline constexpr const char *BalanceFactorNotNumberText = "计量单位调整数量级必须为数字!";
inline constexpr const char *ScaleNotNumberText = "请输入数值！";
inline constexpr const char *ScaleZeroText = "怎么可以是0？";

// The task's rounding-balance settings as the dialog shows them.
struct TBalanceSettings {
  std::string FactorText;
  int Decimals = 0; // 0..8, as the spin box allows
  std::string UnitText;
};

TBalanceSettings LoadBalanceSettings(const taskmodel::TTask &task);
// Stores all three settings and marks the task's header changed; returns
// the refusal's message, and then nothing is stored.
std::string StoreBalanceSettings(taskmodel::TTask &task, const TBalanceSettings &values);

// The header list: the report's floating label cells in order, their
// texts, and the item the stored setting selects (-1 none).
struct TBalanceHeaderChoice {
  std::vector<taskmodel::THeadMainCell *> Cells;
  std::vector<std::string> Texts;
  int Selected = -1;
};
TBalanceHeaderChoice BalanceHeaderChoice(const taskmodel::TReport &report);
// Stores the chosen cell's name, or empties the setting for -1.
void StoreBalanceHeader(taskmodel::TReport &report, const TBalanceHeaderChoice &choice, int index);

// The factor list's items, largest first.
const std::vector<std::string> &ScaleFactorItems();
// The message refusing a factor text; empty when it is accepted.
std::string CheckScaleText(std::string_view text);
std::string ScaleQuestion(std::string_view text);

// "舍位平衡设置". LoadFields is called once before showing; StoreFields on
// "确定" and the dialog closes only when it returns true.
class TBalanceSettingsForm : public QDialog {
  Q_OBJECT
public:
  TBalanceSettingsForm(taskmodel::TTask &task, QWidget *owner = nullptr);

  virtual void LoadFields();
  virtual bool StoreFields();
  void accept() override;

  QLineEdit *FactorEdit() const { return factor_; }
  QSpinBox *DecimalsBox() const { return decimals_; }
  QLineEdit *UnitEdit() const { return unit_; }
  QPushButton *OkButton() const { return ok_; }

private:
  taskmodel::TTask &task_;
  QLineEdit *factor_;
  QSpinBox *decimals_;
  QLineEdit *unit_;
  QPushButton *ok_;
};

// "舍位平衡表头设置".
class TBalanceHeaderForm : public QDialog {
  Q_OBJECT
public:
  TBalanceHeaderForm(taskmodel::TReport &report, QWidget *owner = nullptr);

  void accept() override;
  QListWidget *HeaderList() const { return list_; }
  QPushButton *OkButton() const { return ok_; }

private:
  taskmodel::TReport &report_;
  TBalanceHeaderChoice choice_;
  QListWidget *list_;
  QPushButton *ok_;
};

// "数量级调整": the factor in an editable list; "确定" closes only for an
// accepted factor the user confirms.
class TScaleForm : public QDialog {
  Q_OBJECT
public:
  explicit TScaleForm(QWidget *owner = nullptr);

  void accept() override;
  QComboBox *FactorBox() const { return factor_; }
  QPushButton *OkButton() const { return ok_; }
  std::string FactorText() const;

private:
  QComboBox *factor_;
  QPushButton *ok_;
};

bool ShowBalanceSettings(taskmodel::TTask &task, QWidget *owner = nullptr);
// True when closed with "确定".
bool ChooseBalanceHeader(taskmodel::TReport &report, QWidget *owner = nullptr);
// Runs "数量级调整" on its first item; on "确定" the factor is returned.
bool AskScaleFactor(double &factor, QWidget *owner = nullptr);

} // namespace sheet
