// The windows of value ranges: the list of every range
// ("取值范围设置", rules in data_range_settings.h) and the editor of one
// range ("指标范围编辑"). Both stay open while "确定" is refused, and say
// why.
#pragma once

#include <QDialog>

#include "totals/indicators/data_range_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace totals {

class TFrmEditZbDataRange : public QDialog {
  Q_OBJECT
public:
  // An existing range (`reference` given) keeps its indicator.
  TFrmEditZbDataRange(const std::string &reference, const std::string &caption,
                      const std::string &range, QWidget *parent = nullptr);
  void accept() override;

  QLineEdit *EdtZb = nullptr;    // "指    标："
  QLineEdit *EdtName = nullptr;  // "指 标 名："
  QLineEdit *EdtRange = nullptr; // "指标范围："
};

class TFrmZbDataRangeSet : public QDialog {
  Q_OBJECT
public:
  TFrmZbDataRangeSet(TDataRangeSettings settings, calc::TDataRangeSelect &select,
                     QWidget *parent = nullptr);
  // The settings as the window holds them.
  const TDataRangeSettings &Settings();
  void AddRange();
  void EditRange();
  void DeleteRange();
  void accept() override;

  QTreeWidget *List = nullptr;
  QCheckBox *TakesPart = nullptr; // "取值范围参与审核"
  QRadioButton *Logical = nullptr;
  QRadioButton *Reasonable = nullptr;
  QPushButton *BtnAdd = nullptr;
  QPushButton *BtnEdit = nullptr;
  QPushButton *BtnDelete = nullptr;

private:
  void Fill();
  void Take();
  TDataRangeSettings settings_;
  calc::TDataRangeSelect &select_;
};

// The settings window on the task; true when confirmed.
bool EditZbDataRanges(taskmodel::TTask &task, calc::TDataRangeSelect &select,
                      QWidget *parent = nullptr);

} // namespace totals
