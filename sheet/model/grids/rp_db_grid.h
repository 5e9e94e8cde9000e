// The variable-length table grid: laid over the data row's band of a
// variable-length report, it shows every record of the report's table
// that belongs to the current period, unit and unit type as one row, in
// index order, with the data row's cells as columns. It edits, inserts,
// deletes, colours and sums those rows, and keeps three kinds of derived
// records in the table:
//
//   key prefix + "0" ...           data rows (ISHJ "0"), in MAININDEX order
//   key prefix + "0" + group key   group subtotal records (OPTION "1")
//   key prefix + "1"               the totals record (ISHJ "1")
//
// where the key prefix is period + unit code padded to the unit-code width
// + unit type. The table's scope is the data rows' prefix while the grid
// shows it; seeks of the totals record lift the scope and put it back.
//
// Invariants. ColumnSums hold the totals of the summed columns of the rows
// in the table plus the edits of the row being changed; the totals record
// and the total row's cells are written from them. A stored row whose
// record is gone is never written over another record: the save raises
// "error:1111" and the row stays modified.
//
// The grid reaches the formula engine, the checks and the change log
// through IVarGridHost, which the workbook provides (var_grid_task_host.h holds
// the one over an open task); tests give small fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sheet/model/grids/my_db_grid.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"

namespace taskmodel {
class ICodeCellTask;
}

namespace sheet::model {

inline constexpr const char *SubtotalCaptionText = "小计";
inline constexpr const char *EmptyGroupKeyText = "代码表元不能为空！";
inline constexpr const char *GroupKeyExistsText = "代码已存在！";
inline constexpr const char *KeyCellText = "关键字表元";
inline constexpr const char *MustNotBeEmptyText = "不能为空！";
inline constexpr const char *SubtotalNotDeletableText = "小计行不能被删除！";
inline constexpr const char *DeleteSelectedText = "你确实要删除选择的";
inline constexpr const char *DeleteSelectedTail = "条记录吗?";
inline constexpr const char *InsertRowHintText = "单击插入新的数据行";
inline constexpr const char *ConditionLockedText = "设置了编辑、显示条件，此表元不可编辑！";
inline constexpr const char *UnitCodeCellText = "单位代码表元";
inline constexpr const char *UnitCodeText = "单位代码:";
inline constexpr const char *AlreadyExistsText = "已存在！";
inline constexpr const char *AuditDetailPasteText = "审核情况说明表不允许粘贴！";
inline constexpr const char *AuditStateField = "SHTAG";
inline constexpr const char *ColorIndexField = "COLORINDEX";

// Writes the table's current record (or a new one) under its lock; the
// lock goes on every way out.
void VarGridWriteRecord(taskmodel::TRpDataset &table, bool append,
                        const std::function<void()> &fill);

// Row colours, as Windows colour numbers (0x00BBGGRR).
inline constexpr std::int32_t VarRowColors[10] = {0xCCFFFF, 0xCECFFF, 0x9CCFFF, 0xFFCFFF, 0xFFCFCE,
                                                  0xFFFFCE, 0xCEFF63, 0xCECFCE, 0xFF9AFF, 0xCECF63};
inline constexpr std::int32_t VarRedColor = 0x0000FF;
inline constexpr std::int32_t VarYellowColor = 0x00FFFF;
inline constexpr std::int32_t VarWhiteColor = 0xFFFFFF;
inline constexpr std::int32_t VarSilverColor = 0xC0C0C0;
// The system's tooltip background.
inline constexpr std::int32_t VarTooltipColor = 0xE1FFFF;

// One changed field of a stored row, for the change log.
struct TVarRowChange {
  std::string CellName;
  std::string Value;
  std::string OldValue;
  std::string Code; // the row's code cell value, when the report has one
};

// What the grid needs of the open task. The defaults suit a report
// without formulas, checks or change log.
class IVarGridHost {
public:
  virtual ~IVarGridHost() = default;
  // Period, unit and unit type of the rows shown.
  virtual taskmodel::TReportRecordKey CurrentKey() const = 0;
  virtual int UnitCodeWidth() const { return 18; }
  // Both evaluation phases on the table's current record (formulas read
  // the record, not the sheet's cells).
  virtual void CalcRecord(taskmodel::TReport &report) { (void)report; }
  // The report's formula cells on the table's current record (the totals
  // record: numeric ones only).
  virtual void RecalcCellsOnRecord(taskmodel::TReport &report, bool allTypes) {
    (void)report;
    (void)allTypes;
  }
  // The report's checks on the table's current record: SHTAG "1" passed,
  // "2" only reasonableness checks failed, "0" others; the failed checks'
  // keys go to `keys`.
  virtual std::string AuditRecord(taskmodel::TReport &report, std::vector<std::string> *keys) {
    (void)report;
    (void)keys;
    return "1";
  }
  // A new row's text of the column (the data cell's default value).
  virtual std::string DefaultText(taskmodel::TReport &report, taskmodel::TDataCell &cell) {
    (void)report;
    (void)cell;
    return std::string();
  }
  // A cell of a row changed (dependent cells are recalculated).
  virtual void CellChanged(taskmodel::TReport &report, taskmodel::TDataCell &cell) {
    (void)report;
    (void)cell;
  }
  virtual void LogChange(taskmodel::TReport &report, const TVarRowChange &change) {
    (void)report;
    (void)change;
  }
  // The group's parent of a code ("" at the top), and whether the group
  // holds the code; a group the task lacks holds none.
  virtual std::string ParentCode(const std::string &group, const std::string &code) {
    (void)group;
    (void)code;
    return std::string();
  }
  virtual bool IsCodeValid(const std::string &group, const std::string &code) {
    (void)group;
    (void)code;
    return false;
  }
  // Levels of the code group (0 when the task has no such group) and the
  // 1-based level of a code in it (0 when it holds no such code).
  virtual int CodeLevelCount(const std::string &group) {
    (void)group;
    return 0;
  }
  virtual int CodeLevel(const std::string &group, const std::string &code) {
    (void)group;
    (void)code;
    return 0;
  }
  // The task's edit or display condition locks the cell.
  virtual bool IsLockedByCondition(taskmodel::TReport &report, taskmodel::TMainCell &cell) {
    (void)report;
    (void)cell;
    return false;
  }
  // Query-by-example input ended in the grid: Enter finishes it, Escape
  // drops every condition (cleared).
  virtual void QueryInputFinished(bool cleared) { (void)cleared; }
  // A value of the unit's return was typed (the unit's returned-data mark).
  virtual void MarkReturnedDataChanged() {}
  // The rows must not be changed (no current unit, a protected task, a
  // read-only login).
  virtual bool IsReadOnly() const { return false; }
  // The view's cell-note switch and the task's note line width
  // ("NoteLinefeedNum"; 0 keeps the note whole).
  virtual bool CellNotesShown() const { return false; }
  // Rows whose checks failed are marked (the main window's switch).
  virtual bool AuditMarksShown() const { return true; }
  virtual int NoteLinefeedNum() const { return 0; }
  // The task's code groups for the cell editors' lists and trees; without
  // them code cells are typed in as text.
  virtual taskmodel::ICodeCellTask *CodeCellTask() { return nullptr; }
  // A compiled formula of the report on the table's current record
  // (formulas read the record, not the sheet's cells).
  virtual std::string EvaluateOnRecord(taskmodel::TReport &report, const std::string &compiled) {
    (void)report;
    (void)compiled;
    return std::string();
  }
  // A row was written: the tax-office data sets follow the unit's flags.
  virtual void RowWritten() {}
  // The report's totals table made afresh, holding the rows of every lower
  // unit of the current unit for the current period under the current
  // key (the totals side); nullptr without one.
  virtual taskmodel::TRpDataset *LowerUnitRows(taskmodel::TReport &report) {
    (void)report;
    return nullptr;
  }
  // The current unit's rows as the rounding balance left them, in a table
  // of the report's layout (the totals side); nullptr outside the balance
  // state or without a balance of the unit.
  virtual taskmodel::TRpDataset *BalancedRows(taskmodel::TReport &report) {
    (void)report;
    return nullptr;
  }
};

// The data cell of a temporary indicator table that holds the unit code:
// the first one linked to the indicator ID() or USERID(); nullptr when none.
taskmodel::TDataCell *UnitCodeCellOf(const taskmodel::TReport &report);

class TRpDBGrid : public TMyDBGrid {
public:
  TRpDBGrid(taskmodel::TReport &report, IVarGridHost &host);
  // Takes its range and filter off the table, which outlives the grid.
  ~TRpDBGrid() override;

  taskmodel::TReport &Report() const { return report_; }
  // Binds the grid to the table (the report's main table): tag, the
  // current unit's range, the rows from the first, the totals from the
  // totals record.
  void Bind(taskmodel::TRpDataset *table);
  // The current key again (the unit, period or type changed).
  void Rebind() { Bind(GetDataset()); }
  std::string KeyPrefix() const;
  // A record filter is installed: the rows shown are not all the unit's
  // rows, so none may be changed.
  bool IsFiltered() const { return filtered_; }

  // --- Columns -----------------------------------------------------------------------
  void BuildColumns();
  taskmodel::TMainCell *ColumnCell(int column) const;
  taskmodel::TDataCell *ColumnDataCell(int column) const;
  // 1-based field position of the column in the table; 0 when none.
  int FieldIndexOfColumn(int column) const;
  // The total row's cell under the column; nullptr without one.
  taskmodel::TMainCell *TotalCell(int column) const;
  bool IsSumColumn(int column) const;

  // --- Rows --------------------------------------------------------------------------
  std::string RowField(int row, const std::string &field);
  std::string RowAuditState(int row) { return RowField(row, AuditStateField); }
  bool IsTotalRow(int row) { return RowField(row, taskmodel::TotalRowField) == "1"; }
  bool IsSubtotalRow(int row);
  bool IsMarkedRow(int row);
  bool IsGroupSubtotalsOn() const;
  std::string GroupKeyOfRow(int row);
  bool IsExcludedKey(const std::string &key) const;

  // --- Sums, totals record -------------------------------------------------------------
  const std::vector<double> &ColumnSums() const { return sums_; }
  void Reload(bool recalculate);
  void RecalcRows(bool recalcRows, bool showSums);
  void ZeroSums();
  void ReadTotalsRecord();
  void WriteTotalsRecord();
  void ShowSums();
  void ShowColumnSum(int column, double value);
  void ClearColumnSum(int column);
  void AdjustColumnSum(int column, double delta);
  void AdjustSumByText(int column, const std::string &oldText, const std::string &newText);

  // --- Group subtotals ------------------------------------------------------------------
  void RebuildSubtotals();
  // Adds the deltas (one per column) to the subtotal records above the key.
  void UpdateSubtotals(const std::string &key, const std::vector<double> &deltas);

  // --- Deleting ------------------------------------------------------------------------
  void DeleteSelectedRows();
  void DeleteMarkedRows();
  void DeleteAllRows();
  // Totals mode 1 on a summary unit: shows the lower units' rows with their
  // sums in place of the unit's own.
  void ListLowerUnitRows();
  // In the rounding-balance state: shows the unit's balanced rows with
  // their sums in place of the stored ones; false when there are none.
  bool ShowBalancedRows();

  // --- Clipboard rows and row selection --------------------------------------------------
  // The selected rows as text: per row each column's value and a tab, then
  // the subtotal mark ("1" or "0") and CR LF; without selected rows the
  // current cell's text. The rows' group keys become CopiedKeys.
  std::string CopyRowsText();
  // Appends rows from text holding CR LF (lines of tab-separated values);
  // other text is one value for the current cell. Raises before anything is
  // written when a key is taken or missing.
  void PasteRows(const std::string &text);
  // Raises GroupKeyExistsText when a key has a record of the unit.
  void CheckCopiedKeys(const std::vector<std::string> &keys);
  std::vector<std::string> CopiedKeys;
  // Marks every row of the unit (subtotal records only where they are
  // ordinary rows of the table).
  void SelectAllRows();

  // --- Row checks ----------------------------------------------------------------------
  // Runs the checks on every data row, writes each row's SHTAG and gives
  // the failed checks' keys joined by ",".
  std::string AuditRows(bool refresh);
  void SetRowAuditState(int row, const std::string &state);

  // --- Showing -------------------------------------------------------------------------
  std::int32_t CellBackColor(int row, int column);
  // The row of the record the audit pane shows (-1 none): its cells that
  // carry the selected check's mark are drawn red. Repaints.
  void SetHighlight(long record);
  long HighlightRecNo = -1;
  // Reloads the rows and the totals (keepRows: only the totals).
  void Refresh() override;
  void RefreshSums();

  // --- Row grid operations -----------------------------------------------------------------
  bool IsReadOnly() override;
  void CancelRowChanges(int row) override;
  std::string GetDisplayText(int row, int column) override;
  std::string GetCellText(int row, int column) override;
  void SetCellValue(int row, int column, const std::string &text) override;
  int ColumnCount() override { return static_cast<int>(columns_.size()); }
  bool CanEdit(int row, int column) override;
  std::string NormalizeText(int row, int column, const std::string &text) override;
  bool ValidateText(int row, int column, const std::string &text) override;
  void CellTextChanged(int row, int column) override;
  void RowInserted(int row) override;
  bool IsRowEmpty(int row) override;
  bool SetRowSelected(int row, bool selected) override;
  int DeleteRow(int row) override;
  int SaveRow(int row) override;
  bool ConfirmDeleteCurrentRow() override;
  bool CanInsert() override;
  bool KeyDown(TGridKey key, bool ctrl) override;
  // In query-by-example input the edit holds the column's condition;
  // check-box columns open no editor otherwise.
  bool BeginEditCell(int row, int column) override;
  bool EndEdit(bool cancel) override;
  void ClickCell(int row, int column, bool ctrl) override;
  // Publishes the current row for the message hub's row values.
  void EditorShown() override;
  // Notes show over the first row only.
  std::string NoteHintText(int row, int column) override;
  bool BindCheckGroup(int column, TCheckGroup &group) override;
  // A refusal of the cell counts as not editable: no button; nor for a
  // code cell without the task's code groups.
  bool ShowsDropDown(int row, int column) override;
  IVarGridHost &Host() const { return host_; }
  // The record of the row last made current by the mouse (-1: none).
  long PublishedRecNo = -1;
  // The hub's row values (formulas in cells mode): the data cell's column
  // in the row whose change is being handled, else in the current row;
  // empty without a row. Setting one writes a computed value into the row
  // (marked changed, written with it) without raising a change again.
  std::string PublishedCellValue(taskmodel::TDataCell &cell);
  void SetPublishedCellValue(taskmodel::TDataCell &cell, const std::string &text);

private:
  class TScopeLift;
  // Shows the unit's data rows of another table of the report's layout,
  // with their sums.
  void ShowRowsOf(taskmodel::TRpDataset &rows);
  // The row of the hub's row values (-1: none loaded).
  int PublishedRow();
  // The before-post hook: key fields, the row's check state, ISHJ.
  void SetDefaultRowFields(taskmodel::TRpDataset &table);
  void ValidateRow(int row);
  void LogRowChanges(int row);
  // Numeric values of the columns from the table's current record or a
  // buffer row, negated when asked, added to `values` when asked.
  void ReadRecordValues(bool negate, bool add, std::vector<double> &values);
  void ReadRowValues(int row, bool negate, std::vector<double> &values, bool add);
  void AddSums(const std::vector<double> &deltas);
  bool SeekSubtotalRecord(const std::string &code);
  void UpdateSubtotalsWalk(const std::string &key, const std::vector<double> &deltas,
                           std::vector<long> *written, std::vector<long> *toDelete);
  std::string PaddedGroupKey(const std::string &code) const;
  // Another record of the unit than `own` carries the group key (subtotal
  // records do not count).
  bool IsGroupKeyTaken(const std::string &key, long own);
  // The column's cell is hidden on the row by its hide expression.
  bool IsHiddenOnRow(int row, int column);
  // A compiled formula on the row's record; empty for a row not stored.
  std::string EvaluateOnRow(int row, const std::string &compiled);
  std::string GroupCodeName() const;
  taskmodel::TDataCell *GroupKeyCell() const;
  // The record filter of the binding, or none.
  std::function<bool(xbase::TCBTable &)> RecordFilter();

  taskmodel::TReport &report_;
  IVarGridHost &host_;
  std::vector<taskmodel::TMainCell *> columns_;
  std::vector<double> sums_;
  // The row whose typed change the host is handling (-1: none).
  int changingRow_ = -1;
  bool totalsChanged_ = false;
  bool filtered_ = false;
};

} // namespace sheet::model
