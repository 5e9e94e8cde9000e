// The choices of selective calculation ("选择计算") and of accumulated
// values ("计算累计值"): pages of check lists of reports and periods and
// the choice between every unit and the units chosen in the unit list.
// "确定" keeps the dialog open while a choice is refused.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "totals/selective/select_calc.h"
#include "totals/sums/accumulate_calc.h"

class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;

namespace taskmodel {
class TTask;
}

namespace totals {

class TBBQCheckListBox;

// The refusal of a choice of selective calculation; empty when accepted.
std::string CheckSelectCalcInfo(const TSelectCalcinfor &info);

class TfrmSelectCalc : public QDialog {
  Q_OBJECT
public:
  // `selectedMany`: more than one unit chosen in the list.
  TfrmSelectCalc(const taskmodel::TTask &task, bool selectedMany, QWidget *parent = nullptr);
  TSelectCalcinfor Info() const;
  void accept() override;

  QTabWidget *Pages = nullptr;
  QListWidget *ReportList = nullptr; // "name (caption)", the name as data
  TBBQCheckListBox *PeriodList = nullptr;
  QRadioButton *AllUnits = nullptr;
  QRadioButton *SelectedUnits = nullptr;
};

// The dialog; nothing when cancelled.
std::optional<TSelectCalcinfor> ShowSelectCalc(const taskmodel::TTask &task, bool selectedMany,
                                               QWidget *parent = nullptr);

class TfmcalcAccum : public QDialog {
  Q_OBJECT
public:
  TfmcalcAccum(const taskmodel::TTask &task, const TcalcAccum &accum,
               const TAccumulateSettings &settings, bool selectedMany, QWidget *parent = nullptr);
  TAccumulateSettings Settings() const;
  void accept() override;

  QTabWidget *Pages = nullptr;
  QLineEdit *EdtThis = nullptr;
  QLineEdit *EdtAccum = nullptr;
  QLineEdit *EdtThis1 = nullptr;
  QLineEdit *EdtAvg = nullptr;
  TBBQCheckListBox *PeriodList = nullptr;
  QRadioButton *AllUnits = nullptr;
  QRadioButton *SelectedUnits = nullptr;

private:
  const TcalcAccum &accum_;
  int settingsPage_ = 0;
};

} // namespace totals
