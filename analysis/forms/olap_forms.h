// The dialogs of multi-dimensional analyses: the indicator dialog
// ("编辑指标"), the dimension dialog ("编辑分析维") and the definition dialog
// ("多维分析定义"). Their rules live in analysis/olap/olap_indicator_edit.h,
// olap_dimension_edit.h and olap_definition_edit.h; these only show them
// and forward. Each stays open beside the sheets (the indicator dialog
// takes a cell clicked on a sheet as its formula) while the caller waits.
#pragma once

#include <QDialog>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/olap/olap_definition_edit.h"
#include "analysis/olap/olap_dimension_edit.h"
#include "analysis/olap/olap_indicator_edit.h"
#include "taskmodel/hub/messenger.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace calc {
class TTaskCalc;
}
namespace calc::forms {
struct TFormulaEditRequest;
}
namespace taskmodel {
class TTask;
}

namespace analysis::forms {

// The handler of cells clicked on the sheets while a picking dialog is
// open: installed for the scope's life, the one found put back after.
class TSheetPickScope {
public:
  using TPicked = std::function<void(taskmodel::TReport &report, taskmodel::TCellRange block)>;
  explicit TSheetPickScope(TPicked picked);
  ~TSheetPickScope();
  TSheetPickScope(const TSheetPickScope &) = delete;
  TSheetPickScope &operator=(const TSheetPickScope &) = delete;

private:
  taskmodel::TMessenger::TCellsPicked previous_;
};

class Teditzbform : public QDialog {
  Q_OBJECT
public:
  Teditzbform(TOlapIndicatorEdit &model, QWidget *parent = nullptr);

  QLineEdit *captionedit = nullptr, *nameedit = nullptr;
  QToolButton *FormulaButton = nullptr;
  QComboBox *calcmethodcombo = nullptr;
  std::vector<QCheckBox *> ComparisonBoxes; // by flag bit
  QCheckBox *HideZbCheckBox = nullptr;
  QPushButton *Button3 = nullptr, *Button1 = nullptr, *Button2 = nullptr;
  QWidget *advPanel = nullptr;

  void ShowModel();
  void accept() override;

private:
  void StoreTexts();
  void EditFormula();

  TOlapIndicatorEdit &model_;
  std::unique_ptr<TSheetPickScope> picking_;
  bool loading_ = false;
};

class Teditolapform : public QDialog {
  Q_OBJECT
public:
  Teditolapform(TOlapDimensionEdit &model, QWidget *parent = nullptr);

  QLineEdit *captionedit = nullptr, *objEdit = nullptr, *expolap = nullptr;
  QToolButton *FormulaButton = nullptr;
  QComboBox *calcmethodcombo = nullptr;
  QLineEdit *biasedit = nullptr, *FieldsEdit = nullptr;
  QCheckBox *needxjCheckBox = nullptr, *xiposcheckbox = nullptr, *needIncrementCheckBox = nullptr,
            *needIncrerateCheckBox = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;

  void ShowModel();
  void accept() override;

private:
  void StoreModel();
  void EditFormula();

  TOlapDimensionEdit &model_;
  QWidget *formulaRow_ = nullptr;
  bool loading_ = false;
};

// A list whose lines are dragged within it or onto another such list; the
// drop goes to `OnDrop` (source list, dragged line, target line or -1 for
// empty space), which rebuilds the lists.
class TOlapDragList : public QTreeWidget {
  Q_OBJECT
public:
  explicit TOlapDragList(QWidget *parent = nullptr);
  std::function<void(TOlapDragList *source, int from, int to)> OnDrop;

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
};

class Tdefolapfrom : public QDialog {
  Q_OBJECT
public:
  Tdefolapfrom(TOlapDefinitionEdit &model, QWidget *parent = nullptr);

  QTabWidget *Pages = nullptr;
  TOlapDragList *zbListview = nullptr, *olapListView = nullptr;
  QToolBar *ZbTools = nullptr, *OlapTools = nullptr;
  QToolButton *ToolButton1 = nullptr; // "新增 " of the dimensions, its menu olapmenu
  QMenu *olapmenu = nullptr, *PopupMenu1 = nullptr;
  TOlapDragList *tAxisLstV = nullptr, *lAxislstV = nullptr;
  QPushButton *BitBtn1 = nullptr;
  QLineEdit *titleEdit = nullptr, *zbbiasedit = nullptr;
  QCheckBox *hjCheckBox = nullptr, *xjCheckBox = nullptr, *isontopCheckBox = nullptr,
            *AutonameCEllCheckBox = nullptr, *rowiszbcheckbox = nullptr,
            *fullspanCheckBox = nullptr;
  QComboBox *zbstyleComboBox = nullptr, *ReportComboBox = nullptr;
  QPushButton *Button5 = nullptr, *Button1 = nullptr, *Button2 = nullptr;

  // The lists and pages from the model.
  void ShowIndicators();
  void ShowDimensions();
  void ShowLayout();
  void ShowOptions();
  void RebuildDimensionMenu();

  // The page actions, as the buttons and menus run them.
  void NewIndicator();
  void EditIndicator();
  void DeleteIndicator();
  void AddDimension(const std::string &expression, const std::string &caption);
  void NewIntervalDimension();
  void EditDimension();
  void DeleteDimension();
  void Rotate();
  void EditRange();
  void accept() override;

private:
  void StoreOptions();
  // The indicator dialog on the sheet indicators are picked from.
  bool RunIndicatorDialog(TolapZb &indicator);
  void ShowAll();
  // The selected line of a list of `count`; -1 for none.
  int CurrentLine(QTreeWidget *list, std::size_t count) const;
  // "确定要删除..." about the selected line; yes removes it.
  void DeleteLine(QTreeWidget *list, std::size_t count,
                  const std::function<std::string(int)> &caption,
                  const std::function<void(int)> &remove);

  TOlapDefinitionEdit &model_;
  bool loading_ = false;
};

// The indicator dialog; true when confirmed (the indicator then holds
// the values). NewOlapIndicator makes the indicator and frees it again
// when cancelled.
bool EditOlapIndicator(calc::TTaskCalc &calc, taskmodel::TReport &report, TolapZb &indicator,
                       const TRuleSet &rules, bool methodAllowed, QWidget *parent = nullptr);
bool NewOlapIndicator(calc::TTaskCalc &calc, taskmodel::TReport &report,
                      std::unique_ptr<TolapZb> &indicator, const TRuleSet &rules,
                      bool methodAllowed, QWidget *parent = nullptr);
// The dimension dialog; true when confirmed.
bool EditOlapDimension(calc::TTaskCalc &calc, TOLAP &dimension, bool subtotalLocked,
                       QWidget *parent = nullptr);

// The definition dialog on a new analysis (the presets of the main
// window's commands, or an empty one): the analysis when confirmed,
// nullptr when cancelled.
std::unique_ptr<TOlapAnalyseObj> DefineOlapWith(calc::TTaskCalc &calc,
                                                std::unique_ptr<TOlapAnalyseObj> preset,
                                                QWidget *parent = nullptr);
// The definition dialog on an analysis of the task; when confirmed its
// definition file is written and the answer is true.
bool EditOlapAnalysis(calc::TTaskCalc &calc, TOlapAnalyseObj &analysis, QWidget *parent = nullptr);

// The formula editor on the request's report, which the workbook shows
// meanwhile (the sheet shown before comes back), with the window hidden;
// true when a formula was accepted.
bool EditFormulaOnSheet(QWidget &window, const calc::forms::TFormulaEditRequest &request,
                        std::string &formula);

// A refusal of a dialog's checks in an error box; false (nothing shown)
// when there is none, so the dialog may close.
bool ShowRefusal(const std::string &refusal, QWidget *owner);

// "计算指标" of the definition dialog's tool bars: the task's calculated
// indicators of the types, the one chosen handed to `onPick`. The
// indicator tools, built later, give it; without it the button says
// which part is missing.
using TOlapCalcItemsButton =
    std::function<void(taskmodel::TTask &task, QToolBar &toolBar, const std::string &types,
                       const std::function<void(const std::string &name)> &onPick)>;
void SetOlapCalcItemsButton(TOlapCalcItemsButton maker);

} // namespace analysis::forms
