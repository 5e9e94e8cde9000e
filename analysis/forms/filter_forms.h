// The windows of the filter library: the filter manager ("过滤条件管理器")
// and the condition editor ("过滤条件"). Their rules live in
// analysis/filters/filter_manager.h; these only show them and forward.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "analysis/filters/filter_manager.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace analysis::forms {

class Tfrmfiltercondition : public QDialog {
  Q_OBJECT
public:
  Tfrmfiltercondition(TFilterConditionModel &model, QWidget *parent = nullptr);

  QLineEdit *NameEdit = nullptr;
  QComboBox *ReportBox = nullptr;
  QLineEdit *ConditionEdit = nullptr;
  QToolButton *FormulaButton = nullptr;
  QLineEdit *GroupEdit = nullptr;
  QPushButton *OkButton = nullptr;

  // "确定": the model's checks; a failure shows its error box and the
  // dialog stays open.
  void accept() override;

private:
  void EditCondition();
  void StoreBoxes();

  TFilterConditionModel &model_;
};

class TfrmManageFilter2 : public QDialog {
  Q_OBJECT
public:
  TfrmManageFilter2(TFilterManagerModel &model, QWidget *parent = nullptr);

  QTreeWidget *Tree = nullptr;
  QGroupBox *JoinBox = nullptr; // "与或条件", pick mode only
  QRadioButton *AndButton = nullptr;
  QRadioButton *OrButton = nullptr;
  QPushButton *AddButton = nullptr, *EditButton = nullptr, *DeleteButton = nullptr,
              *ClearButton = nullptr, *ClearInvalidButton = nullptr, *CheckAllButton = nullptr,
              *UncheckAllButton = nullptr, *ImportButton = nullptr, *ExportButton = nullptr,
              *OkButton = nullptr, *CancelButton = nullptr;

  // Shows the model's tree again.
  void Rebuild();
  // "确定": replaces the library; a failed write is shown and the dialog
  // stays open.
  void accept() override;

private:
  // The tree's checks and selection into the model, the action, the tree
  // back from the model.
  void Run(const std::function<void()> &action);
  void FillItems(QTreeWidgetItem *parent, const std::vector<std::unique_ptr<TFilterNode>> &nodes);

  TFilterManagerModel &model_;
};

// The manager on the task's library; true when confirmed.
bool ManageFilters(taskmodel::TTask &task, calc::TTaskCalc &calc, QWidget *parent = nullptr);
// The same on another program's task (the design program's).
bool ManageFilters(IFilterSource &source, QWidget *parent = nullptr);
// The manager in pick mode; when confirmed, the picked conditions joined.
bool PickFilterConditions(taskmodel::TTask &task, calc::TTaskCalc &calc, std::string &condition,
                          QWidget *parent = nullptr);
bool PickFilterConditions(IFilterSource &source, std::string &condition, QWidget *parent = nullptr);
// The condition editor on the filter; true when closed with "确定" and the
// checks passed.
bool EditFilterCondition(
    taskmodel::TTask &task, calc::TTaskCalc &calc, TFilter2 &filter,
    const std::function<void(const TFilter2 &, const std::string &)> &nameCheck,
    QWidget *parent = nullptr);
bool EditFilterCondition(
    IFilterSource &source, TFilter2 &filter,
    const std::function<void(const TFilter2 &, const std::string &)> &nameCheck,
    QWidget *parent = nullptr);

// The main window's commands of the filter library and the analysis range
// ("过滤条件管理器", "分析范围设置", "分析模板"), the unit-list exports, and
// the mark captions configured beside the program; once per program.
void InstallAnalysisCommands();

} // namespace analysis::forms
