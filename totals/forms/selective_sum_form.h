// The windows of selective totals: the choice before a run
// ("选择汇总", rules in selective_sum_choice.h) and the code and name a
// result is saved under ("保存选择汇总结果"). Both stay open while "确定" is
// refused.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "totals/selective/selective_sum_choice.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace taskmodel {
class TReport;
}

namespace totals {

class TFmSelectiveSumOption : public QDialog {
  Q_OBJECT
public:
  // `unitReport`: the report the filter is compiled on.
  TFmSelectiveSumOption(TSelectiveSumChoice choice, taskmodel::TReport *unitReport,
                        QWidget *parent = nullptr);

  // The choice as the widgets hold it.
  TSelectiveSumChoice Choice() const;
  void accept() override;

  QComboBox *ComboBox1 = nullptr; // "起始报表期："
  QComboBox *ComboBox2 = nullptr; // "终止报表期："
  QGroupBox *PeriodGroup = nullptr;
  QListWidget *CheckListBox1 = nullptr;
  QCheckBox *CheckBox1 = nullptr;
  QGroupBox *UnitsGroup = nullptr;
  QLabel *FilterLabel = nullptr;
  QLineEdit *Edit1 = nullptr; // the filter
  QPushButton *FilterButton = nullptr;
  QLineEdit *Edit2 = nullptr; // "汇总后单位名称："

private:
  void ShowOnlySelected();
  void EditFilter();

  TSelectiveSumChoice choice_;
  taskmodel::TReport *unitReport_;
};

// The dialog; nothing when cancelled.
std::optional<TSelectiveSumOption> EditSelectiveSumOption(const TSelectiveSumChoice &choice,
                                                          taskmodel::TReport *unitReport,
                                                          QWidget *parent = nullptr);

class TFmSaveSelectiveSum : public QDialog {
  Q_OBJECT
public:
  TFmSaveSelectiveSum(const std::string &code, const std::string &name, QWidget *parent = nullptr);
  void accept() override;

  QLineEdit *Edit1 = nullptr; // "单位代码："
  QLineEdit *Edit2 = nullptr; // "单位名称："
};

} // namespace totals
