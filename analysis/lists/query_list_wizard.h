// The rules of the query-list wizard ("定义清单列表") without a window: a
// list query's columns (indicator, caption, statistic method), its source
// report or a variable-length table copied as its layout, sort indicators
// and the top-N limit, the totals row, serial and row-number columns,
// primary and secondary grouping and the title, with the reactions of the
// wizard's boxes and the checks of "确定". The list query changes only in
// ApplyToQuery; what the report builder needs besides goes into a
// TQueryListDefinition.
//
// Invariants: Rows holds at least one row; SourceIndex indexes Sources
// (or is 0 while there is none); a pressed template is the report of one
// source entry; the working grouping basis always has a next level.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/lists/query_list_report.h"
#include "analysis/lists/query_list_task.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TGroupDefCell;
class TListQuery;
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *QueryListWizardCaption = "定义清单列表";
inline constexpr const char *QueryListSortCaption = "排序设定";
inline constexpr const char *NotPlanarReportText = "当前报表不是变长表!";
inline constexpr const char *BadSortIndicatorText = "非法排序指标:";
inline constexpr const char *AllFromUnitReportText = "全部来自基本表";
inline constexpr const char *UnitCodeRowName = "ID()";
inline constexpr const char *UnitCodeRowCaption = "单位代码";
inline constexpr const char *UnitNameRowCaption = "单位名称";
// The cell types the indicator picker offers, and those a selection on the
// sheets gives a new list.
inline constexpr const char *ListPickLetters = "CDILNPZ";
inline constexpr const char *ListSelectionLetters = "CDHILN";
inline constexpr int MaxListTopRows = 999999;

// One row of the indicator grid: the method is one of the nine names of
// the list statistics, empty for 求和.
struct TWizardColumn {
  std::string Name;
  std::string Caption;
  std::string Method;
};

class TQueryListWizard {
public:
  // `report`: the list report edited (edit mode) or the report whose
  // sheet was shown (new mode; may be null). `query` is what is edited; a
  // new list takes the cells selected on the sheets as its columns.
  // `task` is the task the list belongs to (the runtime's or the design
  // program's); it outlives the wizard.
  TQueryListWizard(IQueryListTask &task, taskmodel::TReport *report, taskmodel::TListQuery &query,
                   bool isNew);
  TQueryListWizard(calc::TTaskCalc &calc, taskmodel::TReport *report, taskmodel::TListQuery &query,
                   bool isNew);
  ~TQueryListWizard();
  TQueryListWizard(const TQueryListWizard &) = delete;
  TQueryListWizard &operator=(const TQueryListWizard &) = delete;

  IQueryListTask &TaskSource() const { return task_; }
  // The runtime's calculation; nullptr in the design program.
  calc::TTaskCalc *Calc() const { return task_.Calc(); }
  taskmodel::TListQuery &Query() const { return query_; }
  bool IsNew() const { return isNew_; }

  // --- "定义指标" -------------------------------------------------------
  const std::vector<TWizardColumn> &Rows() const { return rows_; }
  // Hidden when the edited report's data row is row 2 or further down.
  bool IndicatorPageVisible = true;
  // The rows as the picker takes them ("name<2>caption<2>method"), rows
  // without a name left out.
  std::vector<std::string> PickerLines() const;
  // The picker's confirmed rows replace the grid.
  void TakePickerLines(const std::vector<std::string> &lines);
  // A row dragged to another place: the list's column order changes.
  void MoveRow(int from, int to);
  bool HasCodeRow() const;
  bool HasNameRow() const;
  // "自动加上代码" and "自动加上名称".
  void SetNeedCode(bool on);
  void SetNeedName(bool on);

  // The source entries: the unit report ("全部来自基本表") and every
  // variable-length table of the task, "name (title)".
  struct TSourceEntry {
    taskmodel::TReport *Report = nullptr;
    std::string Caption;
  };
  const std::vector<TSourceEntry> &Sources() const { return sources_; }
  int SourceIndex = 0;
  bool SourcesVisible() const { return sources_.size() > 1; }
  taskmodel::TReport *SelectedReport() const;

  // "复制当前变长表" pressed with the workbook showing `shown`: the refusal
  // (the button springs back), else empty and the grid holds the table's
  // data-row cells. Released: the table is forgotten.
  std::string PressTemplate(taskmodel::TReport *shown);
  void ReleaseTemplate() { template_ = nullptr; }
  taskmodel::TReport *Template() const { return template_; }
  // "编辑指标", "自动加上代码" and "自动加上名称" while no template is pressed.
  bool PickingEnabled() const { return template_ == nullptr; }
  // In edit mode the sheet the workbook shows while the wizard is open, so
  // that cells can be picked there: the list's source, or for the unit
  // report the task's second report (the unit report when it has no other).
  taskmodel::TReport *PickingReport() const;

  // --- "高级设置" -------------------------------------------------------
  std::string SortText;
  bool Descending = false;
  bool ShowAll = true;
  int TopRows = 50;
  bool HideSmallGroups = false; // "少于 .. 行不显示"
  int SmallGroupLimit = 0;
  bool NeedTotalRow = true;
  bool NeedSerial = false;
  bool NeedGroup = false;
  bool NeedSubGroup = false;
  bool NeedRowNumber = false;
  bool OnlySubtotals = false;
  bool IgnoreNullRows = true;
  std::string Title;

  // The sort menu: (row, "n caption") for each row with a name.
  std::vector<std::pair<int, std::string>> SortMenu() const;
  // An entry of the menu: its row's name appended to the sort text.
  void AddSortIndicator(int row);
  void SetSortText(const std::string &text);
  void SetShowAll(bool on);
  void SetTopRows(int rows);
  bool TopRowsEnabled() const { return !ShowAll && !SortText.empty(); }
  bool SmallGroupsEnabled() const { return TopRowsEnabled(); }
  bool SmallGroupLimitEnabled() const { return TopRowsEnabled() && HideSmallGroups; }
  // 主分组设置, 需要次分组, 需要行次, 只列小计 and 忽略空数据行.
  bool GroupControlsEnabled() const { return NeedGroup; }
  bool SubGroupButtonEnabled() const { return NeedGroup && NeedSubGroup; }
  // True when the grouping dialog is to open at once.
  bool SetNeedGroup(bool on);
  bool SetNeedSubGroup(bool on);
  void SetNeedTotalRow(bool on);

  // The grouping dialogs work on a copy of one level; Take puts an
  // accepted copy back, Cancelled clears the box that opened the dialog.
  std::unique_ptr<taskmodel::TGroupDefCell> GroupCopy(bool secondary) const;
  void TakeGroup(bool secondary, const taskmodel::TGroupDefCell &edited);
  void GroupDialogCancelled(bool secondary, bool fromCheckBox);
  const taskmodel::TGroupDefCell &WorkGroup() const { return *workGroup_; }

  // Set when the columns were edited (and for a new list).
  bool Redefined = false;

  // The reports the wizard refers to are still the task's: the window
  // leaves the workbook usable, so a report may go while it is open.
  bool ReportsStillOpen() const;

  // "确定": empty when the form may close, else the message of the error
  // box.
  std::string CheckForm() const;
  // The form into the list query (and what the builder needs besides).
  void ApplyToQuery(TQueryListDefinition &definition);

private:
  void Start();
  void CheckInvariants() const;
  void FollowSortRule();
  void InsertRow(int at, TWizardColumn row);
  void DeleteRow(int at);
  int CodeRowIndex() const;
  int NameRowIndex() const;
  std::string UnitNameCellName() const;
  void FillSources();
  void SelectSource(const taskmodel::TReport *report);
  std::vector<TQueryListColumn> GridToIndicators() const;

  std::unique_ptr<IQueryListTask> own_;
  IQueryListTask &task_;
  taskmodel::TReport *report_;
  taskmodel::TListQuery &query_;
  bool isNew_;
  std::vector<TWizardColumn> rows_;
  std::vector<TSourceEntry> sources_;
  taskmodel::TReport *template_ = nullptr;
  std::unique_ptr<taskmodel::TGroupDefCell> workGroup_;
};

} // namespace analysis
