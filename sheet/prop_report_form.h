// The report property form ("报表属性设置") of the runtime: names, printing
// and totals flags, rounding balance, the display condition, the colour
// scheme and the settings of variable-length tables, list queries and
// horizontal lists. The report's code, unit-name cell, key cells and kind
// are shown here but not changed.
//
// The rules live in TReportPropertyRules, which needs no display: the form
// loads its values from the report, the controls edit the values, and OK
// checks every page before it stores any, so a refused value leaves the
// report as it was (the form stays open with the error). The buttons that
// run their own dialogs (balance header, code display levels, codes left
// out of totals) store what those dialogs accept at once, as they always
// did; EditReportProperty records the report for undo before the form
// opens, so one undo puts all of it back.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "taskmodel/task/task.h"
#include "sheet/properties/prop_scheme_dialogs.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace controls {
class TRegComboBox;
}

namespace sheet {

inline constexpr const char *DispConditionCaption = "显示条件";
inline constexpr const char *IllegalDefinitionText = "定义非法!";
inline constexpr const char *RowDisplayConditionCaption = "行显示条件";
inline constexpr const char *RowConditionNotLogicalText = "行显示条件必须为逻辑性表达式!";
inline constexpr const char *ReportPropertyOperation = "报表属性";
// Where the display conditions typed before are kept.
inline constexpr const char *DispConditionHistoryKey = "\\Software\\dispcondition";
inline constexpr int kDispConditionHistoryItems = 20;

// The pages in the order they show and store.
enum TReportPropertyPage { rpBasic, rpUnit, rpPlanar, rpQueryList, rpHoriList, rpAnalysis };

// What the controls hold.
struct TReportPropertyValues {
  std::string Alias;
  std::string DetailName;
  bool NeedSum = false;
  bool NotPrintZero = false;
  bool NeedAdjust = false;
  bool ColorRow = false; // kept by no report in this program
  std::string DispCondition;
  TColorPlan Colors;
  // Variable-length tables.
  int SumMode = 0;
  bool NeedSubtotals = false;
  bool MultiLevelTotals = false;
  int DataRowHeight = 30;
  bool AutoAddCode = false;
  bool AutoCopyPrior = false;
  // List queries.
  int ListRowHeight = 30;
  std::string RowDisplayCondition;
  // Horizontal lists.
  int StartCol = 2;
  std::string GroupCell;
  bool NeedTotal = true;
};

class TReportPropertyRules {
public:
  // The task gives the unit-name title; it may be null.
  TReportPropertyRules(taskmodel::TReport &report, const taskmodel::TTask *task);

  taskmodel::TReport &Report() const { return report_; }
  // The pages the report's kind shows.
  std::vector<TReportPropertyPage> Pages() const;
  void Load();
  TReportPropertyValues Values;

  bool IsUnitReport() const { return report_.IsUnitReportName(); }
  bool HasCodeCell() const { return !report_.D2HZCodeCellName.empty(); }
  // The code group of the code cell; nullptr when it has none.
  const taskmodel::TCode *CodeCellGroup() const;
  bool NeedAdjustEnabled() const;
  // The totals modes offered: modes 3 and 4 need a code cell.
  std::vector<std::string> SumModeItems() const;
  static const char *SumModeDescription(int mode);
  // The head cell named as the balance header, when its text holds "元".
  std::string AdjustHeadText() const;
  std::string UnitNameCaption() const;
  std::string UnitNameNote() const;
  std::string UnitNameCell() const;

  // Checks every page, then stores them in the order basic,
  // variable-length, list query, horizontal list; the refusal's text, and
  // then nothing is stored.
  std::string Apply();

private:
  struct TChecked {
    std::string DispRefs;
    taskmodel::TExp RowDisplay;
  };
  std::string Check(TChecked &checked);

  taskmodel::TReport &report_;
  const taskmodel::TTask *task_;
};

// The dialogs the form's buttons open that belong to later parts of the
// program (analysis ranges, initialisation plans of variable-length
// tables); the buttons are enabled while one is registered. True when the
// report's definition changed.
using TReportDialogHook = std::function<bool(taskmodel::TReport &report, QWidget *owner)>;
void SetAnalyseRangeEditor(TReportDialogHook editor);
void SetInitPlanEditor(TReportDialogHook editor);

class TRpPropertyForm : public QDialog {
  Q_OBJECT
public:
  TRpPropertyForm(taskmodel::TReport &report, const taskmodel::TTask *task,
                  QWidget *owner = nullptr);

  TReportPropertyRules &Rules() { return rules_; }
  // Fills the controls from the report; the first page is selected.
  void LoadReport();
  // The controls' values into the rules.
  void ReadControls();
  void accept() override;
  // Closing, with any answer, saves the display condition's history.
  void done(int result) override;

  QTabWidget *Pages() const { return pages_; }
  QWidget *Page(TReportPropertyPage page) const {
    return pageWidgets_[static_cast<std::size_t>(page)];
  }
  QLineEdit *AliasEdit() const { return alias_; }
  QLineEdit *DetailNameEdit() const { return detailName_; }
  QCheckBox *NeedSumCheck() const { return needSum_; }
  QCheckBox *NotPrintZeroCheck() const { return notPrintZero_; }
  QCheckBox *NeedAdjustCheck() const { return needAdjust_; }
  // The editor of the display condition's history box.
  QLineEdit *DispConditionEdit() const;
  controls::TRegComboBox *DispConditionBox() const { return dispCondition_; }
  QPushButton *DispConditionButton() const { return dispButton_; }
  QPushButton *ColorButton() const { return colorButton_; }
  QPushButton *AdjustHeadButton() const { return adjustHeadButton_; }
  QLabel *AdjustHeadLabel() const { return adjustHead_; }
  QComboBox *SumModeList() const { return sumMode_; }
  QLabel *SumModeNote() const { return sumNote_; }
  QCheckBox *SubtotalsCheck() const { return subtotals_; }
  QCheckBox *MultiLevelCheck() const { return multiLevel_; }
  QSpinBox *DataRowHeightBox() const { return rowHeight_; }
  QCheckBox *TransposeCheck() const { return transpose_; }
  QSpinBox *TransposeMinColsBox() const { return transposeMinCols_; }
  QCheckBox *AutoAddCodeCheck() const { return autoAddCode_; }
  QCheckBox *AutoCopyPriorCheck() const { return autoCopyPrior_; }
  QPushButton *CodeLevelButton() const { return codeLevelButton_; }
  QPushButton *AddCodeLevelButton() const { return addCodeLevelButton_; }
  QSpinBox *ListRowHeightBox() const { return listRowHeight_; }
  QLineEdit *RowConditionEdit() const { return rowCondition_; }
  QSpinBox *StartColBox() const { return startCol_; }
  QLineEdit *GroupCellEdit() const { return groupCell_; }
  QCheckBox *NeedTotalCheck() const { return needTotal_; }
  QPushButton *OkButton() const { return ok_; }

private:
  QWidget *BuildBasicPage();
  QWidget *BuildUnitPage();
  QWidget *BuildPlanarPage();
  QWidget *BuildQueryListPage();
  QWidget *BuildHoriListPage();
  QWidget *BuildAnalysisPage();
  // "分析范围设定" at the foot of an analysis page.
  void AddRangeButton(QWidget &page, QBoxLayout &layout);
  void UpdateStates();
  // Hides the form while another dialog runs.
  void RunHidden(const std::function<void()> &dialog);
  // The formula editor on a condition box, the formula on `on`.
  void EditCondition(QLineEdit &box, taskmodel::TReport &on, const char *caption);
  void EditCodeLevel(bool addition);
  void EditTotalCodes();

  TReportPropertyRules rules_;
  QTabWidget *pages_;
  std::array<QWidget *, 6> pageWidgets_{};
  QLineEdit *alias_, *detailName_;
  QCheckBox *needSum_, *notPrintZero_, *needAdjust_, *colorRow_;
  controls::TRegComboBox *dispCondition_;
  QPushButton *dispButton_, *colorButton_, *adjustHeadButton_;
  QLabel *adjustHead_;
  QGroupBox *unitGroup_ = nullptr;
  QLabel *unitNote_ = nullptr;
  QLineEdit *unitCell_ = nullptr;
  QComboBox *kindList_;
  QGroupBox *sumGroup_ = nullptr;
  QComboBox *sumMode_ = nullptr;
  QLabel *sumNote_ = nullptr;
  QCheckBox *subtotals_ = nullptr, *multiLevel_ = nullptr, *autoAddCode_ = nullptr,
            *autoCopyPrior_ = nullptr;
  QLineEdit *codeCell_ = nullptr, *keyCells_ = nullptr;
  QSpinBox *rowHeight_ = nullptr;
  // Transposed editing keeps no setting: the check box only enables its count.
  QCheckBox *transpose_ = nullptr;
  QSpinBox *transposeMinCols_ = nullptr;
  QPushButton *codeLevelButton_ = nullptr, *addCodeLevelButton_ = nullptr,
              *totalCodesButton_ = nullptr, *initPlansButton_ = nullptr;
  QSpinBox *listRowHeight_ = nullptr;
  QLineEdit *rowCondition_ = nullptr;
  QSpinBox *startCol_ = nullptr;
  QLineEdit *groupCell_ = nullptr;
  QCheckBox *needTotal_ = nullptr;
  std::vector<QPushButton *> rangeButtons_;
  QPushButton *ok_;
};

// Shows the form for the report; true when it was closed with OK.
bool ShowReportProperties(taskmodel::TReport &report, const taskmodel::TTask *task,
                          QWidget *owner = nullptr);
// The main window's command: the report is recorded for undo around the
// form (operation "报表属性"), and marked changed on OK.
bool EditReportProperty(taskmodel::TReport &report, const taskmodel::TTask *task,
                        QWidget *owner = nullptr);

} // namespace sheet
