// "分析区定义": one analysis area of a sheet with its conditions, indicators
// and macros in grids, the object sheet the indicators come from, the
// orientation and the analysis range switch. Its rules are
// designer/formula/area_definition.h; this window shows them. Closing asks
// whether a changed area is stored; a failed check keeps it open.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/formula/area_definition.h"
#include "designer/formula/area_grid_commands.h"
#include "designer/formula/area_templates.h"
#include "taskmodel/hub/messenger.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace designer::model {
class TRPForm;
}

namespace designer::formula::forms {

class TFxqReplaceDialog;

inline constexpr const char *DefineIndicatorFirstText = "请先正确定义指标!";

// "自定义填充": the sheet editor's fill dialog on a grid column's texts,
// filling from row `current` on with `text` under `caption`; true when
// confirmed.
using TFxqColumnFill = std::function<bool(std::vector<std::string> &column, int current,
                                          const std::string &text, const std::string &caption)>;
// "分析范围设定": the analysis range dialog on the area's filter option
// (the area's exprpf is the object sheet's code meanwhile); true when
// confirmed.
using TFxqRangeEditor = std::function<bool(taskmodel::TFXQ &area, QWidget *owner)>;

class TFxqDefForm : public QDialog {
public:
  TFxqDefForm(TDesignCompiler &compiler, model::TRPForm &sheet, QWidget *parent = nullptr);
  ~TFxqDefForm() override;

  // Chooses the area and fills the window; false (the message shown,
  // nothing of the sheet changed) when there is none to edit.
  bool InitArea();
  // Checks and stores; false keeps the window open with its values.
  bool StoreArea();
  // Asks for a changed area; whether the window may close.
  bool CloseQuery();

  // A cell clicked on a sheet: into the indicator column's current row
  // when that shows, the indicator checked first; the row moves down.
  void CellPicked(taskmodel::TReport &clicked, const taskmodel::TCellRange &block);

  taskmodel::TFXQ *Area() const { return area_; }
  bool IsNew() const { return isNew_; }
  bool Modified = false;
  bool Cancelled = true;

  // --- Grid commands (the pop-up menus of the two grids) ---
  bool AddCondition();
  bool AddIndicator();
  // Ctrl+Insert; the current row when none is given.
  bool InsertGridRow(QTableWidget *grid, int row);
  // Asks first; the only row stays.
  bool DeleteGridRow(QTableWidget *grid, int row);
  bool ClearGrid(QTableWidget *grid);
  void SaveGridToText(QTableWidget *grid, const std::string &path);
  void LoadGridFromText(QTableWidget *grid, const std::string &path);
  // Rows first..last (0-based) of the indicator grid.
  void ApplyPeriodTemplate(TPeriodTemplate kind, int first, int last);
  void ShiftColumns(int direction, int first, int last);
  void ApplyTemplate(int column, int first, int last, const std::string &model);
  // "自定义": a new template, kept in the store, applied to every row.
  void CustomTemplate();
  // "下级单位列表": conditions from the lower units' codes into the condition
  // grid from data row `row` (0-based) down.
  void FillLowerUnits(int row);
  QMenu *ConditionMenu = nullptr, *IndicatorMenu = nullptr;
  // The lower units as "code TAB name" lines; the entry is offered only
  // while the task's database structure is fixed.
  std::function<std::vector<std::string>()> LowerUnits;
  bool DbStructureFixed = false;
  // The indicator templates offered in the menu; none without a store.
  TFxqmodelfactory *Templates = nullptr;
  int PeriodType = 1;

  // "自定义填充" on the grid's current column (row and column put right
  // first as the grid asks).
  void FillGrid(QTableWidget *grid);
  TFxqColumnFill ColumnFill;
  // The button editor of a formula cell: the formula editor on the object
  // sheet; an accepted text replaces the cell.
  void FormulaButton(QTableWidget *grid, int row, int column);
  // "操 作": the current tab's menu (conditions unless the indicators show).
  QMenu *OperationMenu() const;
  QPushButton *OperateButton = nullptr;

  // --- Analysis range ---
  // The five texts of the range in force (the sheet's when the box is
  // ticked, else the area's); the fifth only for a variable-length object.
  std::vector<std::string> RangeTexts() const;
  void RefreshRange();
  // "分析范围设定"; false when not confirmed.
  bool EditAnalysisRange();
  TFxqRangeEditor RangeEditor;
  QPushButton *RangeButton = nullptr;
  std::vector<QLabel *> RangeLabels;

  // --- Text pages ---
  void ShowIndicatorText();
  bool ApplyIndicatorText(bool messages);
  void ShowConditionText();
  void ApplyConditionText();
  QStackedWidget *Pages = nullptr;
  QPlainTextEdit *ZbTitleMemo = nullptr, *ZbMemo = nullptr;
  QPlainTextEdit *conditionTitleMemo = nullptr, *conditionMemo = nullptr;
  // "查找替换" on the shown page's memo.
  void OpenReplaceDialog();
  TFxqReplaceDialog *ReplaceDialog = nullptr;

  QTabWidget *Tabs = nullptr;
  QTableWidget *ConditionGrid = nullptr, *ZbGrid = nullptr, *MacroGrid = nullptr;
  QComboBox *ObjectCombo = nullptr;
  QCheckBox *RowisConditionBox = nullptr, *DefaultOptionBox = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void reject() override;

private:
  void SizeGrids(bool rowIsCondition);
  void PlaceTitles();
  void ObjectChanged();
  void OrientationClicked(bool on);
  void ReadGrids();
  TGridRows RowsOf(QTableWidget *grid) const;
  void SetRows(QTableWidget *grid, const TGridRows &rows);
  bool Ask(const char *question);
  void BuildMenus();
  void FillTemplateEntries();
  void UpdateCaption();
  std::string captionBase_;

  TDesignCompiler &compiler_;
  model::TRPForm &sheet_;
  TAreaDefinition definition_;
  TAreaChoice choice_;
  std::unique_ptr<taskmodel::TFXQ> backup_;
  std::vector<TObjectEntry> objects_;
  taskmodel::TFXQ *area_ = nullptr;
  bool isNew_ = false;
  bool initialised_ = false;
  bool closing_ = false;
  taskmodel::TMessenger::TCellsPicked previousPick_;
};

// Opens the dialog on the sheet and waits for it; true when the area was
// stored (the sheet modified).
struct TFxqDefOptions {
  TFxqmodelfactory *Templates = nullptr;
  std::function<std::vector<std::string>()> LowerUnits;
  bool DbStructureFixed = false;
  TFxqColumnFill ColumnFill;
  TFxqRangeEditor RangeEditor;
};
bool ShowFxqDefForm(TDesignCompiler &compiler, model::TRPForm &sheet, const TFxqDefOptions &options,
                    QWidget *parent = nullptr);

} // namespace designer::formula::forms
