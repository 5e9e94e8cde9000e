// The analysis range dialog ("分析范围设定") and the plan dialog ("分析模板").
// Their rules live in analysis/filters/filter_range.h and analysis/filters/analysis_plans.h;
// these only show them and forward.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "analysis/filters/filter_range.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace analysis::forms {

class TfrmEditAnalyOption : public QDialog {
  Q_OBJECT
public:
  TfrmEditAnalyOption(TAnalyseRangeModel &model, QWidget *parent = nullptr);

  QListWidget *PageList = nullptr;
  QStackedWidget *Pages = nullptr;
  // Period page.
  std::vector<QRadioButton *> PeriodButtons; // by TAnalyseRangeModel::PeriodWords()
  QListWidget *FixedList = nullptr;
  QPushButton *CheckAllButton = nullptr, *UncheckAllButton = nullptr;
  QRadioButton *FromCurrentButton = nullptr, *SpecialButton = nullptr, *FromToButton = nullptr,
               *SameBbqButton = nullptr;
  QSpinBox *PreBbqEdit = nullptr;
  QComboBox *SpanBox = nullptr;
  QSpinBox *FromShiftEdit = nullptr, *ToShiftEdit = nullptr;
  QLineEdit *FromText = nullptr, *ToText = nullptr;
  // Filter page.
  QComboBox *FilterNameBox = nullptr;
  QLineEdit *ConditionEdit = nullptr;
  QToolButton *FormulaButton = nullptr, *InsertFilterButton = nullptr;
  QPushButton *ManagerButton = nullptr;
  // Range, unit type and rows pages, in the order of their display words.
  std::vector<QRadioButton *> RangeButtons; // by TAnalyseRangeModel::RangeOrder()
  std::vector<QRadioButton *> TypeButtons;
  std::vector<QRadioButton *> PlanarButtons;
  QCheckBox *MultiRowBox = nullptr;
  QPushButton *ApplyButton = nullptr, *PlanButton = nullptr, *OkButton = nullptr,
              *CancelButton = nullptr;
  QMenu *ApplyMenu = nullptr, *PlanMenu = nullptr, *TakePlanMenu = nullptr;

  // The model's values into the controls.
  void ShowModel();
  // The controls into the model.
  void StoreModel();
  void RebuildPlanMenu();
  // "确定": the model's checks; a failure shows its box and keeps the
  // dialog open.
  void accept() override;

private:
  QWidget *PeriodPage();
  QWidget *FilterPage();
  QWidget *RadioPage(const char *title, const std::vector<std::string> &words,
                     std::vector<QRadioButton *> &buttons);
  void EnableCustomControls();
  void ShowFromTo();
  void EditCondition();
  void ApplyToReports(const std::vector<taskmodel::TReport *> &reports);
  void SavePlan();
  void TakePlan(int index);

  TAnalyseRangeModel &model_;
};

class TfrmanalysisPlan : public QDialog {
  Q_OBJECT
public:
  TfrmanalysisPlan(TAnalysisPlanListModel &model, QWidget *parent = nullptr);

  QListWidget *PlanList = nullptr;
  QPushButton *AddButton = nullptr, *DeleteButton = nullptr, *EditButton = nullptr,
              *RenameButton = nullptr, *OkButton = nullptr, *CancelButton = nullptr;

  void ShowPlans();
  // "确定": writes the plans file.
  void accept() override;

private:
  // The selection into the model, the action (its message shown), the
  // list back from the model.
  void Run(const std::function<void()> &action);
  // The input box with the name check; false when cancelled.
  bool AskPlanName(const std::string &defaultName, int own, std::string &name);

  TAnalysisPlanListModel &model_;
};

// The dialog on the option; true when closed with "确定" and the option was
// written. The plan form leaves out "应用到..." and "分析模板".
bool EditAnalyseRange(IRangeTask &task, TFilterOption &option, QWidget *parent = nullptr);
bool EditAnalyseRange(taskmodel::TTask &task, calc::TTaskCalc &calc, TFilterOption &option,
                      QWidget *parent = nullptr);
bool EditAnalysePlanRange(taskmodel::TTask &task, calc::TTaskCalc &calc, TFilterOption &option,
                          QWidget *parent = nullptr);
// The plan dialog; true when closed with "确定" (the plans file written).
bool EditAnalysisPlans(taskmodel::TTask &task, calc::TTaskCalc &calc, QWidget *parent = nullptr);

} // namespace analysis::forms
