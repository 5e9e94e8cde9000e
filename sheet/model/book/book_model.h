// The workbook of an open task without its window: the sheets it made, the
// tabs of the current group, the current sheet, loading each sheet for the
// task's current unit and period, and posting: writing what was typed into
// the report tables when the user leaves the unit, the sheet or the period,
// before commands and at automatic saving. The unit-level commands
// (calculate, delete, the installation's own summary records) live here
// too. The Qt window (TTaskBook) only shows it and forwards.
//
// State. The task keeps the current position (period, unit, parent, type)
// and the report objects; the workbook owns one TBookSheet per report it
// showed, kept until the workbook goes or the sheet is closed. The tabs are
// the shown sheets of the current group in the task's order; at most one is
// current. Edits live in the reports' data cells (the report's
// RecordChanged mark) and a grid's rows until posted; a write that fails
// leaves its mark set, so the next posting tries again, and the reports
// already written stay written.
//
// Invariants (checked when a public operation that changes the sheets or
// tabs returns):
// - every sheet has its report and model, and no report has two sheets;
// - every tab is one of the sheets, each at most once;
// - the current tab is -1 exactly when there are no tabs, else one of them;
// - the only sheet marked shown is the current tab's, and the sheet last
//   switched to is one of the sheets.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/book/book_seams.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"

namespace lib {
class IProgress;
}

namespace taskmodel {
class TTask;
class TReportTable;
struct TReportRecordKey;
} // namespace taskmodel

namespace calc {
class TTaskAudit;
class TTaskCalc;
} // namespace calc

namespace sheet::model {

class TBookLinks;
class TBookSheetWiring;

inline constexpr const char *HideUnitReportText = "不能隐藏信息表!";
inline constexpr const char *DataChangedQuestionText = "数据已经修改，是否保存?";
inline constexpr const char *UnitLoopText = "发现上下级关系形成循环！";
inline constexpr const char *PlanFailedText = "在初始化变长表%s时发生以下错误:%s!";
inline constexpr const char *SaveFailedText = "保存报表%s时发生错误:%s";
inline constexpr const char *DeleteNewUnitText = "确定要删除新增用户的的全套报表吗？";
inline constexpr const char *DeleteButtonNoteText =
    "该按扭是用来删除全套报表的。如果要删除变长表的一行，\r\n请按键盘Ctrl+Delete。\r\n";
inline constexpr const char *NoteNotDocumentText = "填报说明不是可以打开的文档类型:";
inline constexpr const char *PromptCaption = "提示";
// Captions of the statistic kinds 0 to 5 in the status bar.
inline constexpr const char *StatisticCaptions[] = {"无",     "平均值", "最大值",
                                                    "最小值", "计数",   "合计"};
inline constexpr const char *ConfirmCaption = "确认";
inline constexpr const char *ReadonlyLoginText = "您是只读用户,";
inline constexpr const char *CannotSaveText = "将无法保存!";
inline constexpr const char *SaveTableQuestionText = "是否保存";
inline constexpr const char *CalculatingText = "正在计算...";
inline constexpr const char *CalculatingUnitsText = "正在计算(共有";
inline constexpr const char *CalculatingUnitsTail = "套报表)...";
inline constexpr const char *DeletingUnitsText = "正在删除...";
inline constexpr const char *DeletingCaption = "删除";
inline constexpr const char *AnalysisWaitCaption = "计算分析区";
inline constexpr const char *SureCaption = "请确定";

// One report's sheet in the workbook.
struct TBookSheet {
  taskmodel::TReport *Report = nullptr;
  std::unique_ptr<TSheetModel> Model;
  // The rows of a variable-length table, when a grid is registered.
  std::unique_ptr<IPlanarGrid> Grid;
  // Shown in the window (exactly the current tab's sheet).
  bool Shown = false;
};

// The answer to a question with Yes, No and Cancel.
enum class TBookAnswer { Yes, No, Cancel };

// The message hub knows sheets only as opaque pointers: the workbook's
// sheets travel as these.
taskmodel::TRpSheet *HubSheet(TBookSheet *sheet);
TBookSheet *BookSheetOf(taskmodel::TRpSheet *sheet);

// The sheet group of a report: 0 data reports, 1 analysis tables, 2
// dynamic analyses.
int SheetGroupOf(const taskmodel::TReport &report);
// The tab caption: the title by the mode (1 alias, 2 caption, else name),
// in 【】 on the selected tab, in 〖〗 on any other report that is not a
// data report.
std::string TabCaption(const taskmodel::TReport &report, int titleMode, bool selected);
// Empty when the fill-instructions file may be opened by the desktop (a
// plain document: text, PDF, Word, RTF or HTML); otherwise the refusal.
// The file comes with the task from other installations, so a program or
// script is never handed to the desktop.
std::string NoteFileRefusal(const std::string &path);

class TBookModel : public ISheetHost, public taskmodel::ITaskBook {
public:
  TBookModel(taskmodel::TTask &task, calc::TTaskCalc &calc);
  ~TBookModel() override;
  TBookModel(const TBookModel &) = delete;
  TBookModel &operator=(const TBookModel &) = delete;

  taskmodel::TTask &Task() const { return task_; }
  calc::TTaskCalc &Calc() const { return calc_; }

  // --- ISheetHost, ITaskBook ------------------------------------------------------------
  TSheetEditState EditState() const override;
  // A double-click on a linked-report cell shows that report's sheet.
  void OpenLinkedReport(taskmodel::TReport &linked) override { ShowReport(&linked); }
  taskmodel::ILinkWorkbook *LinkWorkbook() override;
  void RepaintCell(taskmodel::TReport &report, taskmodel::TMainCell &cell) override;
  void InvalidateCurrentSheet() override;
  void CellsPicked(const taskmodel::TCellRange &range) override;
  taskmodel::TReport *ShownReport() override { return CurrentReport(); }
  // Posts at once and builds the tabs again, so that a report shown on a
  // condition appears or goes.
  void ShowConditionInputChanged(taskmodel::TReport &shown) override;
  taskmodel::ICodeCellTask *CodeCellTask() override;
  TDocumentCell *DocumentOf(taskmodel::TDataCell &cell) override;
  IPlanarGrid *PlanarGridOf(const taskmodel::TReport &report) override;
  // Documents, cell notes and code groups handed to the sheets.
  TBookSheetWiring &Wiring() { return *wiring_; }

  // --- Sheets -------------------------------------------------------------------------
  // One sheet per data report in the task's order, then the tabs.
  void BuildSheets();
  // Opens the report's table (created when missing) and makes its sheet.
  TBookSheet *CreateSheet(taskmodel::TReport *report, bool recreate);
  TBookSheet *FindSheet(taskmodel::TReport *report, bool create);
  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  TBookSheet *Sheet(int index) const { return sheets_.at(static_cast<std::size_t>(index)).get(); }
  // Hiding refuses the unit report; the report's shown flag is cleared.
  void HideCurrentSheet();
  void HideSheet(TBookSheet *sheet);
  void CloseSheet(TBookSheet *sheet);
  // The report's table (nullptr for reports without one).
  taskmodel::TReportTable *TableOf(taskmodel::TReport &report);
  // The key range of the current unit's rows in a variable-length table.
  std::string CurrentRowsRange() const;

  // --- Tabs and switching ------------------------------------------------------------------
  int TabCount() const { return static_cast<int>(tabs_.size()); }
  TBookSheet *TabSheet(int index) const;
  std::vector<std::string> TabCaptions() const;
  int CurrentTab() const { return currentTab_; }
  // The selected tab's sheet, or the indicator adjust tool's sheet while
  // that tool is the active window: commands act on what the user sees.
  TBookSheet *CurrentSheet() const;
  taskmodel::TReport *CurrentReport() const;
  int SheetGroup() const { return sheetGroup_; }
  void RebuildTabs();
  // Asks to leave the current tab: ends the edit, checks the unit report
  // and posts. Raises with the message when the tab must stay.
  void TabChanging();
  // TabChanging, then the tab becomes current; a refusal raises and the
  // tab stays.
  void SelectTab(int index);
  // Makes the selected tab's sheet current and loads it.
  void SwitchSheet();
  void SwitchSheetWithoutLoad();
  void ActivateSheet(TBookSheet *sheet);
  void ShowReport(taskmodel::TReport *report) { ActivateSheet(FindSheet(report, true)); }
  void SetFrozenPanes(int rows, int cols);
  // The report's display condition, evaluated on the unit report, gives
  // "T"; true when it has none.
  bool IsDisplayConditionTrue(taskmodel::TReport &report);
  // Removes the report from the task with its sheet and table files.
  void DeleteRpt(taskmodel::TReport *report);
  // Tells the hub once that the current sheet changed, after the events
  // waiting now are handled; more calls until then add nothing.
  void PostSheetChanged();
  bool SheetChangedPostable() const { return sheetChangedPostable_; }

  // --- Loading -------------------------------------------------------------------------------
  // After the period, the unit or the data changed.
  void ReloadSheets(bool reloadData);
  // Binds the rows of every variable-length sheet again (after a balance
  // of the current unit: the balance state shows the balanced rows).
  void ReloadPlanarRows();
  void ReloadSheetData(TBookSheet &sheet, bool clear);
  void Recalculate(TBookSheet &sheet);
  void RefreshAnalysis(TBookSheet &sheet);
  // Writes the sheet's current record; raises when the table refuses it
  // (the report stays marked changed).
  void WriteRecord(TBookSheet &sheet);
  bool RunInitPlans(TBookSheet &sheet, const std::string &period, const std::string &unitId,
                    int occasion, const std::string &unitName, const std::string &unitType);

  // --- Posting --------------------------------------------------------------------------------
  void PostChanges(bool auditAfter, bool askFirst);
  // Posting at automatic saving: never asks, never offers the audit; a
  // later tab change offers it when something was written.
  void AutoSave();
  bool HasModifiedSheet() const;
  // Raises when the unit report lacks a value it must have.
  bool CheckUnitNameFilled(TBookSheet *sheet);
  // Posts, then shows another unit or period; nothing moves when posting
  // fails.
  void GoToUnit(const std::string &bbq, const std::string &unitId, const std::string &btype,
                const std::string &upid);

  // --- Selection statistic ---------------------------------------------------------------
  // The status bar's figure over the selected numeric cells of the tab
  // sheets: kind 1 average, 2 largest, 3 smallest, 4 count, 5 sum (0 or
  // another kind, or fewer than two cells: empty). The figure is a formula
  // over the cells evaluated on the unit report, at the first cell's
  // decimals.
  std::string SelectionStatistic(int kind);

  // --- Unit commands ----------------------------------------------------------------------------
  bool NoCurrentUnit() const;
  // The name in the unit report's name cell.
  std::string CurrentUnitName() const;
  void CalcCurrentSheet();
  // Calculates the selected units (the current one when none is selected);
  // afterEach, when given, is told after each unit is calculated and
  // written, the unit table standing on the unit's record.
  void CalcAll(const std::function<void()> &afterEach = {});
  // The report alone for each unit record (a variable-length table through
  // its grid's rows), under Progress when there are several; each unit is
  // written before the next, so a stop keeps the finished ones.
  void CalcReportForUnits(taskmodel::TReport &report, const std::vector<long> &records);
  std::vector<long> SelectedUnitRecords(bool allOfPeriod, bool sorted);
  bool OwnSummaryExists();
  void CreateOwnSummaryRecords();
  bool DeleteUnitsData();
  void DeleteUnitRecords(const std::vector<long> &records,
                         const std::vector<taskmodel::TReport *> &reports);

  // --- Hooks ------------------------------------------------------------------------------------
  // Questions (text, caption) answered yes or no; without one every
  // question is answered `fallback`.
  std::function<bool(const std::string &text, const std::string &caption)> AskYesNo;
  // Yes, No and Cancel; without one the answer is Yes (nothing is lost).
  std::function<TBookAnswer(const std::string &text, const std::string &caption)> AskYesNoCancel;
  std::function<void(const std::string &text)> ShowInfo;
  // A box with its caption and OK; without one ShowInfo shows the text.
  std::function<void(const std::string &text, const std::string &caption)> Inform;
  // Runs the call after the events waiting now (the window queues it);
  // without one it runs at once.
  std::function<void(std::function<void()> call)> PostDeferred;
  // The indicator adjust tool's sheet while the tool is the active
  // window; nullptr otherwise.
  std::function<TBookSheet *()> AdjustToolSheet;
  // The rounding balance of the current unit (the totals side), run after
  // reloading while the task is in balancing mode.
  std::function<void()> RoundBalanceUnit;
  // The progress of unit commands over several units (may stay null); a
  // stop asked there ends the command with rtl::ECancelException after
  // the position and the switches are put back.
  lib::IProgress *Progress = nullptr;
  // Runs the work under the program's wait window with Progress set to it;
  // without one runs that need a progress go without.
  std::function<void(const std::string &caption, const std::function<void()> &work)> RunUnderWait;
  // The window repaints the tabs and shows the current sheet.
  std::function<void()> OnTabsChanged;
  std::function<void(TBookSheet *)> OnSheetSwitched;
  std::function<void(TBookSheet &)> OnSheetRepaint;
  // A sheet is about to be freed: its window goes first.
  std::function<void(TBookSheet &)> OnSheetClosing;
  // The audit offered after posting (the audit pane's side); may raise a
  // silent exception to end the command.
  std::function<void()> OfferAuditAfterPost;
  // Totals over the unit tree for the current unit (the totals side).
  std::function<void(bool option1, bool option2)> SumUnitTree;
  // The audit pane empties when the position changes.
  std::function<void()> OnPositionChanged;

  bool PendingTotals = false;
  bool PendingTotalsOption1 = false;
  bool PendingTotalsOption2 = false;
  bool AutoSavedWhileModified = false;
  bool CalcAndAuditRunning = false;
  int TitleMode = 0;
  // The checks the grids of variable-length tables made from now on run.
  calc::TTaskAudit *Audit = nullptr;

private:
  void CheckInvariants() const;
  std::vector<taskmodel::TReport *> GroupReports(int group);
  taskmodel::TReport *UnitReport() const;
  TBookSheet *SelectedSheet() const { return TabSheet(currentTab_); }
  // Asks about each temporary analysis table among the tabs before the
  // group changes: kept, or removed with its sheet; Cancel raises a
  // silent exception.
  void SettleTemporaryTables();
  // DeleteRpt without rebuilding the tabs.
  void RemoveReport(taskmodel::TReport *report);
  taskmodel::TReportRecordKey CurrentKey() const;
  bool Ask(const std::string &text, const std::string &caption, bool fallback);
  void TabsChanged();
  void Repaint(TBookSheet &sheet);
  void FreeSheet(TBookSheet *sheet);
  // The unit table's record number of the current unit; 0 when none.
  long CurrentUnitRecord();
  // Every fixed data report and the shown variable-length tables (only:
  // that report) for each unit record.
  void CalcUnits(const std::vector<long> &records, taskmodel::TReport *only,
                 const std::function<void()> &afterEach = {});

  taskmodel::TTask &task_;
  calc::TTaskCalc &calc_;
  std::unique_ptr<TBookSheetWiring> wiring_;
  std::unique_ptr<TBookLinks> links_;
  std::vector<std::unique_ptr<TBookSheet>> sheets_;
  std::vector<TBookSheet *> tabs_;
  int currentTab_ = -1;
  TBookSheet *previous_ = nullptr;
  int sheetGroup_ = 0;
  taskmodel::TReport *lastDataReport_ = nullptr;
  bool skipSheetLoad_ = false;
  bool sheetChangedPostable_ = true;
};

} // namespace sheet::model
