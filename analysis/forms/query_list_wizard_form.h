// The query-list wizard ("定义清单列表") and the main window's commands that
// define a new list ("新建清单列表") and edit the list of the shown report
// ("编辑清单列表"). The rules live in analysis/lists/query_list_wizard.h;
// this only shows them and forwards. The wizard stays beside the sheets
// while it is open, so that the user can switch sheets and pick cells.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/lists/query_list_wizard.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace runtime {
class TCommandRegistry;
}
namespace sheet::model {
class TBookModel;
}

namespace analysis::forms {

// The indicator picker the wizard's "编辑指标" opens over the wizard's
// task: the rows in and out as "name<2>caption<2>method" lines, the cell
// types offered; true when confirmed. Filled by each program at start-up
// (the runtime's data tools, the design program's structure commands);
// until then the button says which part is missing.
using TIndicatorPicker =
    std::function<bool(IQueryListTask &task, taskmodel::TReport &report,
                       std::vector<std::string> &lines, std::string_view letters, QWidget *owner)>;
void SetIndicatorPicker(TIndicatorPicker picker);

class TQueryListWizardForm : public QDialog {
  Q_OBJECT
public:
  TQueryListWizardForm(TQueryListWizard &model, QWidget *parent = nullptr);

  QTabWidget *Pages = nullptr;
  // Page "定义指标".
  QTableWidget *Grid = nullptr;
  QComboBox *RpfcomboBox = nullptr;
  QPushButton *SpAddCel = nullptr;
  QPushButton *SelectPlanarBtn = nullptr;
  QCheckBox *NeedIdCheckBox = nullptr, *NeedNameCheckBox = nullptr;
  // Page "高级设置".
  QLineEdit *SortZbEdit = nullptr;
  QToolButton *SpeedButton4 = nullptr;
  QPushButton *DescendBtn = nullptr;
  QCheckBox *showallCheckBox = nullptr;
  QSpinBox *toprowsSpinEdit = nullptr;
  QCheckBox *DisplayReturnRecordsCheckbox = nullptr;
  QSpinBox *DisplayReturnRecordsLimitSpinEdit = nullptr;
  QCheckBox *needhjCheckBox = nullptr, *needorderCheckBox = nullptr;
  QLineEdit *TitleEdit = nullptr;
  QPushButton *Button3 = nullptr;
  QCheckBox *needGroupcellCheckBox = nullptr, *needGroupcellCheckBox1 = nullptr,
            *needrowindexCheckBox = nullptr, *onlyxhrowCheckbox = nullptr,
            *IgnoreGroupNullRowCheck = nullptr;
  QPushButton *groupCellBtn = nullptr, *groupCellBtn1 = nullptr;
  QPushButton *OkButton = nullptr, *CancelButton = nullptr;

  // The model into the controls (their handlers held off meanwhile).
  void ShowModel();
  // "编辑指标": the picker on the selected source report.
  void PickIndicators();
  // The sort menu's entry of a grid row.
  void ChooseSortIndicator(int row);
  // 主分组设置 / 次分组设置; `fromCheckBox` when its box opened it.
  void EditGroup(bool secondary, bool fromCheckBox);
  // "分析范围设定".
  void EditRange();
  // "确定": the model's checks; a failure shows its box and keeps the
  // wizard open.
  void accept() override;
  // The form "排序设定" (TfrmSortzb): the sort indicators, their order and
  // the number of rows returned, without the indicator page, the title,
  // the grouping and the totals and serial-number options.
  void ShowSortSettingsOnly();

private:
  QWidget *IndicatorPage();
  QWidget *AdvancedPage();
  void ShowGrid();
  // The action, then the controls shown again.
  void Change(const std::function<void()> &action);
  void ShowError(const std::string &message);

  TQueryListWizard &model_;
  bool loading_ = false;
};

// A new list query on the report of the shown sheet (`report`, may be
// null) and what its report is built from; nullptr when cancelled. Without
// `show` the wizard's first state is taken as accepted.
std::unique_ptr<taskmodel::TListQuery> DefineQueryList(calc::TTaskCalc &calc,
                                                       taskmodel::TReport *report,
                                                       TQueryListDefinition &definition, bool show,
                                                       QWidget *parent = nullptr);
// The list query of a list report edited in the wizard, the workbook
// showing the list's source meanwhile and the list again afterwards; true
// when confirmed (`query` then holds the settings).
bool EditQueryList(calc::TTaskCalc &calc, sheet::model::TBookModel &book,
                   taskmodel::TReport &report, taskmodel::TListQuery &query,
                   TQueryListDefinition &definition, QWidget *parent = nullptr);

// The same over a task without the runtime's workbook (the design
// program's): no sheet is switched while the wizard is open; a new list
// needs `report` (its object's owner), else nullptr.
std::unique_ptr<taskmodel::TListQuery> DefineQueryList(IQueryListTask &task,
                                                       taskmodel::TReport *report,
                                                       TQueryListDefinition &definition, bool show,
                                                       QWidget *parent = nullptr);
bool EditQueryList(IQueryListTask &task, taskmodel::TReport &report, taskmodel::TListQuery &query,
                   TQueryListDefinition &definition, QWidget *parent = nullptr);

// The sort settings of a list report's query edited alone ("排序设定");
// true when confirmed (`query` then holds them).
bool EditQueryListSort(calc::TTaskCalc &calc, taskmodel::TReport &report,
                       taskmodel::TListQuery &query, TQueryListDefinition &definition,
                       QWidget *parent = nullptr);

// "新建清单列表" (aNewQueryList) and "编辑清单列表" (aeditListQuery): the
// wizard, then the list report built, shown and filled; "排序设定"
// (aeditquerylistsortzb) on a list report: its sort settings, then the list
// built again.
void InstallQueryListCommands(runtime::TCommandRegistry &registry);

} // namespace analysis::forms
