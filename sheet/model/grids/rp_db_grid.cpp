/*
 * Edits the variable rows of a report as a grid over a dataset and keeps their sums and group
 * subtotals in step. Records share the unit key from KeyPrefix: "0" after it marks the listed
 * rows, "1" the single totals record, and an option field starting with "1" marks a subtotal among
 * the rows. Input changes the data view's texts and sums_ first; SaveRow then writes the record,
 * has the host run its formulas and passes the difference up the subtotals. Deleting and pasting
 * follow the same path with whole values. sums_ runs parallel to columns_, and WriteTotalsRecord
 * stores it when totalsChanged_ is set, so Bind or ShowRowsOf has to set up columns and dataset
 * first.
 */
#include "sheet/model/grids/rp_db_grid.h"

#include <algorithm>
#include <functional>
#include <set>

#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/check_group.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/task_tools/code_cell_editing.h"

namespace sheet::model {

using taskmodel::TDataCell;
using taskmodel::TMainCell;
using taskmodel::TRpDataset;

namespace {

// Text that does not parse, blank text included, counts as 0, so sums and comparisons need no
// separate check for empty fields.
double VarGridNumber(const std::string &text) {
  double value = 0;
  return rtl::TryStrToFloat(rtl::Trim(text), value) ? value : 0;
}

// A missing field (null) counts as not numeric, so callers can pass the result of FieldByName
// straight in.
bool VarGridIsNumericField(const xbase::Field4 *field) {
  return field &&
         (field->type == 'N' || field->type == 'B' || field->type == 'I' || field->type == 'F');
}

} // namespace

// Runs fill between the append or lock and the post. If fill, Post or Flush throws, the table is
// unlocked and the exception goes on to the caller; a throw in fill means that Post is not
// reached. Without append, the record the table stands on is the one overwritten, so callers must
// position it first.
void VarGridWriteRecord(TRpDataset &table, bool append, const std::function<void()> &fill) {
  if (append)
    table.BeginAppend();
  else
    table.RecordLock();
  try {
    fill();
    table.Post();
    table.Flush();
  } catch (...) {
    table.Unlock();
    throw;
  }
  table.Unlock();
}

// Lifts the data rows' scope for seeks of the totals record and puts the
// scope, tag and record back on every way out.
class TRpDBGrid::TScopeLift {
public:
  // keep_ is built in the initializer list, before the body clears the scope, so it takes the
  // position while the data rows' scope still applies.
  explicit TScopeLift(TRpDBGrid &grid) : grid_(grid), table_(*grid.GetDataset()), keep_(table_) {
    table_.SetScope(std::string(), std::string());
  }
  // The body runs before keep_ is destroyed, so the scope is back in place when the position is
  // restored. The range is built anew from KeyPrefix, so the host's current key must not change
  // while the lift is alive.
  ~TScopeLift() {
    const std::string range = grid_.KeyPrefix() + "0";
    table_.SetScope(range, range);
  }
  // A copy would restore scope and position a second time, at some later moment.
  TScopeLift(const TScopeLift &) = delete;
  TScopeLift &operator=(const TScopeLift &) = delete;

private:
  TRpDBGrid &grid_;
  TRpDataset &table_;
  // Must stay below table_, since members are initialized in order of declaration and this one is
  // built from table_.
  taskmodel::TRpPositionScope keep_;
};

TRpDBGrid::TRpDBGrid(taskmodel::TReport &report, IVarGridHost &host)
    : report_(report), host_(host) {
  BuildColumns();
  // Rows posted through the data view get their unit key here. Code that appends records directly
  // (totals, subtotals, pasted rows) calls SetDefaultRowFields itself.
  Dataview().OnBeforePost = [this](TRpDataview &view) { SetDefaultRowFields(*view.Dataset()); };
}

// The record filter captures this grid, so it has to come off the table before the grid is gone;
// the scope goes with it, leaving the table open to its next user.
TRpDBGrid::~TRpDBGrid() {
  if (TRpDataset *table = GetDataset(); table && table->Active()) {
    table->OnFilterRecord = nullptr;
    table->SetScope(std::string(), std::string());
  }
}

// Reports that are not data reports keep their rows under the fixed template key; data reports use
// the host's current key, read at each call. Callers append "0" for the rows or "1" for the totals
// record.
std::string TRpDBGrid::KeyPrefix() const {
  if (!report_.IsDataReport())
    return taskmodel::MakeUnitKey(taskmodel::TemplateBbq, taskmodel::TemplateUnitId,
                                  taskmodel::TemplateBtype, host_.UnitCodeWidth());
  const taskmodel::TReportRecordKey key = host_.CurrentKey();
  return taskmodel::MakeUnitKey(key.Bbq, key.UnitId, key.Btype, host_.UnitCodeWidth());
}

// Tag, scope and filter are set before SetDataset hands the table to the base grid, so the view is
// built on the restricted rows. A null or inactive table is still handed over, and RefreshSums
// then shows zero sums.
void TRpDBGrid::Bind(TRpDataset *table) {
  BuildColumns();
  if (table && table->Active()) {
    const bool listing = report_.Kind == taskmodel::rkPlanar && report_.D2GatherType == 1 &&
                         host_.CurrentKey().Btype == "9";
    table->SetTag(listing ? taskmodel::HzIndexTag : taskmodel::MainIndexTag);
    const std::string range = KeyPrefix() + "0";
    table->SetScope(range, range);
    table->OnFilterRecord = RecordFilter();
    // Remembered because IsReadOnly refuses changes while a filter hides rows.
    filtered_ = static_cast<bool>(table->OnFilterRecord);
  }
  SetDataset(table);
  RefreshSums();
}

// Returns an empty function when no filter applies, which Bind takes as unfiltered. The cases are
// tried in order: display by code level or validity, then the row condition of a list, then the
// gathered listing under type "9". The lambdas hold copies of the field and group names but ask
// for the dataset at each call.
std::function<bool(xbase::TCBTable &)> TRpDBGrid::RecordFilter() {
  TDataCell *keyCell = GroupKeyCell();
  const std::string group = GroupCodeName();
  if (keyCell && report_.D2SubHJ && report_.CodeDispMode != 0 && host_.CodeLevelCount(group) > 0) {
    const std::string field = keyCell->FieldName();
    if (report_.CodeDispMode == 1) {
      // Only the codes above the display level, where the group reaches it.
      if (host_.CodeLevelCount(group) < report_.CodeDispLevel)
        return nullptr;
      // With a display level of 3, codes of levels 1 and 2 pass. A group that has just 2 levels
      // has returned above without a filter, since 2 < 3.
      return [this, field, group](xbase::TCBTable &) {
        return host_.CodeLevel(group, rtl::Trim(GetDataset()->GetFieldText(field))) <
               report_.CodeDispLevel;
      };
    }
    // Any other nonzero display mode keeps the rows whose code the host accepts as valid in the
    // group.
    return [this, field, group](xbase::TCBTable &) {
      return host_.IsCodeValid(group, rtl::Trim(GetDataset()->GetFieldText(field)));
    };
  }
  // A list query shows the rows its row condition holds for; its subtotal
  // rows always.
  const std::string rowCondition = report_.RowDisplayexp.hzexp;
  if (report_.Kind == taskmodel::rkList && rowCondition.starts_with('L'))
    return [this, rowCondition](xbase::TCBTable &) {
      // Tested before the condition, so the condition is not evaluated on subtotal records at all.
      if (GetDataset()->GetFieldText(taskmodel::OptionField).starts_with('1'))
        return true;
      const std::string result = rtl::Trim(host_.EvaluateOnRecord(report_, rowCondition));
      // Any other result hides the row, an empty one included.
      return result == "T" || result == "TRUE";
    };
  if (report_.Kind == taskmodel::rkPlanar && report_.D2GatherType == 1 &&
      host_.CurrentKey().Btype == "9")
    return [this](xbase::TCBTable &) {
      return taskmodel::GatherRowFilter(
          report_, rtl::Trim(GetDataset()->GetFieldText(taskmodel::TotalRowField)),
          rtl::Trim(GetDataset()->GetFieldText(taskmodel::OptionField)));
    };
  return nullptr;
}

// --- Columns ---------------------------------------------------------------------------

void TRpDBGrid::BuildColumns() {
  // Grid columns are positions in columns_, not report columns: positions of the data row that are
  // no main data cell are skipped. With a label in report column 0 and data cells in 1 and 2, the
  // grid has columns 0 and 1. Use cell->Position->Col to get back to the report column.
  columns_.clear();
  const int dataRow = report_.DataRowIndex();
  if (dataRow >= 0)
    for (int c = 0; c < report_.ColCount; ++c) {
      taskmodel::TCell *position = report_.CellAt(dataRow, c);
      if (position && position->IsMaincell() && position->MainCell()->Kind == taskmodel::ckData)
        columns_.push_back(position->MainCell());
    }
  // Keeps sums_ the same length as columns_, which the index accesses elsewhere rely on. The old
  // sums are lost, so callers have to read or compute them again.
  sums_.assign(columns_.size(), 0.0);
}

// An index out of range gives null, and ColumnDataCell passes that on, so callers can test the
// cell instead of the index.
TMainCell *TRpDBGrid::ColumnCell(int column) const {
  return column >= 0 && column < static_cast<int>(columns_.size())
             ? columns_[static_cast<std::size_t>(column)]
             : nullptr;
}

TDataCell *TRpDBGrid::ColumnDataCell(int column) const {
  TMainCell *cell = ColumnCell(column);
  return cell ? cell->DataCell() : nullptr;
}

// The note belongs to the column's cell and not to a record, so it is offered on the first row and
// nowhere else.
std::string TRpDBGrid::NoteHintText(int row, int column) {
  TDataCell *data = ColumnDataCell(column);
  if (row != 0 || !data || !host_.CellNotesShown() || data->Extras().Note.Count() == 0)
    return {};
  return NoteBalloonText(data->Extras().Note.Text(), host_.NoteLinefeedNum(), false);
}

bool TRpDBGrid::BindCheckGroup(int column, TCheckGroup &group) {
  TDataCell *data = ColumnDataCell(column);
  return data && group.BindCell(*data);
}

// Cells shown as check boxes have no drop-down, nor do code cells while the host offers no code
// task. For the rest the editor kind decides, together with whether the cell can be edited.
bool TRpDBGrid::ShowsDropDown(int row, int column) {
  TDataCell *data = ColumnDataCell(column);
  taskmodel::ICodeCellTask *task = host_.CodeCellTask();
  if (!data || TCheckGroup::AcceptsCell(*data) || (data->IsCodeCell() && !task))
    return false;
  bool editable = false;
  try {
    // CanEdit throws for a cell locked by condition instead of returning false. Painting a button
    // must not fail over that, so the exception leaves editable at false.
    editable = CanEdit(row, column);
  } catch (const rtl::Exception &) {
    // A cell the task's condition locks shows no button.
  }
  return taskmodel::UsesPickEditor(
      taskmodel::EditorKindForCell(*data, task ? task->CodeDictionary() : nullptr), editable,
      *data);
}

// The result counts from 1, as FieldAt does, and 0 means no such field. Texts in the data view
// count from 0, so users of this index subtract 1.
int TRpDBGrid::FieldIndexOfColumn(int column) const {
  TDataCell *cell = ColumnDataCell(column);
  TRpDataset *table = GetDataset();
  if (!cell || !table || !table->Active())
    return 0;
  const std::string name = cell->FieldName();
  for (int i = 1; i <= table->FieldCount(); ++i)
    if (rtl::SameText(table->FieldAt(i)->name, name))
      return i;
  return 0;
}

// The total of a column sits in the report row just below the data row, in the same report column.
// LinkedMaincell is used since that position need not be a main cell itself.
TMainCell *TRpDBGrid::TotalCell(int column) const {
  TMainCell *cell = ColumnCell(column);
  if (!cell || !report_.HasPlanarSumRow())
    return nullptr;
  taskmodel::TCell *below = report_.CellAt(report_.DataRowIndex() + 1, cell->Position->Col);
  return below ? below->LinkedMaincell() : nullptr;
}

// A label "-" in the total's place switches the sum off for that column. Otherwise a numeric
// column is summed if it is marked for automatic sums or has a formula.
bool TRpDBGrid::IsSumColumn(int column) const {
  TDataCell *cell = ColumnDataCell(column);
  TMainCell *total = TotalCell(column);
  if (!cell || !total || !cell->IsNumeric())
    return false;
  if (total->IsLabel() && rtl::Trim(total->Text) == "-")
    return false;
  return cell->IsAutoSum() || !rtl::Trim(cell->FormulaHz).empty();
}

// --- Rows ------------------------------------------------------------------------------

std::string TRpDBGrid::RowField(int row, const std::string &field) {
  // Reads the row as the grid holds it, with input not yet saved, and not the stored record. A row
  // out of range or an unknown field gives an empty string. Field i has its text at i - 1.
  TRpDataset *table = GetDataset();
  if (!table || !table->Active() || row < 0 || row >= Dataview().Count())
    return std::string();
  const std::vector<std::string> &texts = Dataview().Record(row).Texts;
  for (int i = 1; i <= table->FieldCount() && i <= static_cast<int>(texts.size()); ++i)
    if (rtl::SameText(table->FieldAt(i)->name, field))
      return texts[static_cast<std::size_t>(i - 1)];
  return std::string();
}

bool TRpDBGrid::IsSubtotalRow(int row) {
  return RowField(row, taskmodel::OptionField).starts_with('1');
}

// RecalcRows leaves these rows out of the column sums, just as it does subtotals.
bool TRpDBGrid::IsMarkedRow(int row) {
  return RowField(row, taskmodel::OptionField).starts_with('A');
}

TDataCell *TRpDBGrid::GroupKeyCell() const {
  return report_.KeyCodeCell && report_.KeyCodeCell->Kind == taskmodel::ckData
             ? report_.KeyCodeCell->DataCell()
             : nullptr;
}

bool TRpDBGrid::IsGroupSubtotalsOn() const {
  return GroupKeyCell() != nullptr && report_.D2SubHJ;
}

std::string TRpDBGrid::GroupCodeName() const {
  TDataCell *cell = GroupKeyCell();
  return cell ? cell->CodeName : std::string();
}

std::string TRpDBGrid::GroupKeyOfRow(int row) {
  TDataCell *cell = GroupKeyCell();
  return cell ? rtl::Trim(RowField(row, cell->FieldName())) : std::string();
}

// Rows under a listed special code take part in neither the column sums nor the subtotals. An
// empty key is not excluded, so rows of a report without a group key do count.
bool TRpDBGrid::IsExcludedKey(const std::string &key) const {
  return !key.empty() && report_.Specialcodelist.IndexOf(key) >= 0;
}

// Seeks also match on the front part of a key, so the code is filled with blanks to the field's
// length: in a field of 6, "01" becomes "01" and four blanks and no longer matches "0101". Without
// a field the code stays as it is.
std::string TRpDBGrid::PaddedGroupKey(const std::string &code) const {
  TDataCell *cell = GroupKeyCell();
  TRpDataset *table = GetDataset();
  const xbase::Field4 *field = cell && table ? table->FieldByName(cell->FieldName()) : nullptr;
  return common::PadRightText(code, field ? field->len : static_cast<int>(code.size()), ' ');
}

TDataCell *UnitCodeCellOf(const taskmodel::TReport &report) {
  return taskmodel::FindUserIdCell(report);
}

// --- Values ----------------------------------------------------------------------------

void TRpDBGrid::ReadRecordValues(bool negate, bool add, std::vector<double> &values) {
  // Reads the record the table stands on, one value per column. With negate, a stored 5 gives -5;
  // with add, that goes onto what values already holds, so 8 becomes 3. The dataset must not be
  // null.
  TRpDataset &table = *GetDataset();
  values.resize(columns_.size(), 0.0);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    TDataCell *cell = columns_[i]->DataCell();
    const xbase::Field4 *field = table.FieldByName(cell->FieldName());
    // Cell and field must both be numeric. Otherwise the column yields 0, which keeps positions
    // aligned with columns_ and changes no sum.
    double value = cell->IsNumeric() && VarGridIsNumericField(field)
                       ? VarGridNumber(table.GetFieldText(cell->FieldName()))
                       : 0;
    if (negate)
      value = -value;
    values[i] = add ? values[i] + value : value;
  }
}

// The counterpart of ReadRecordValues for the texts in the grid, so edits not yet saved are
// included. CancelRowChanges needs exactly this to know what typing has added to the sums.
void TRpDBGrid::ReadRowValues(int row, bool negate, std::vector<double> &values, bool add) {
  values.resize(columns_.size(), 0.0);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const int column = static_cast<int>(i);
    double value =
        ColumnDataCell(column)->IsNumeric() ? VarGridNumber(GetCellText(row, column)) : 0;
    if (negate)
      value = -value;
    values[i] = add ? values[i] + value : value;
  }
}

// Takes differences, not totals. A zero difference or a column without a sum does not set
// totalsChanged_, so the totals record is not rewritten for nothing.
void TRpDBGrid::AddSums(const std::vector<double> &deltas) {
  for (std::size_t i = 0; i < sums_.size() && i < deltas.size(); ++i)
    if (IsSumColumn(static_cast<int>(i)) && deltas[i] != 0) {
      sums_[i] += deltas[i];
      totalsChanged_ = true;
    }
}

// --- Totals ----------------------------------------------------------------------------

void TRpDBGrid::ZeroSums() {
  sums_.assign(columns_.size(), 0.0);
}

void TRpDBGrid::ReadTotalsRecord() {
  TRpDataset *table = GetDataset();
  if (!table || !table->Active()) {
    ZeroSums();
    return;
  }
  // The normal scope covers the "0" records alone, so the totals record under "1" could not be
  // found without lifting it.
  TScopeLift lift(*this);
  if (!table->Seek(KeyPrefix() + "1")) {
    ZeroSums();
    return;
  }
  ReadRecordValues(false, false, sums_);
}

// Does nothing until some sum has changed. It writes sums_ as it stands, so all adjustments have
// to be made before the call.
void TRpDBGrid::WriteTotalsRecord() {
  TRpDataset *table = GetDataset();
  if (!totalsChanged_ || !table || !table->Active() || !report_.HasPlanarSumRow())
    return;
  TScopeLift lift(*this);
  // The seek both decides and positions: if the totals record is found it is overwritten in place,
  // otherwise a new one is appended.
  VarGridWriteRecord(*table, !table->Seek(KeyPrefix() + "1"), [&] {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      TDataCell *cell = columns_[i]->DataCell();
      if (cell->IsNumeric() && VarGridIsNumericField(table->FieldByName(cell->FieldName())))
        table->SetFieldText(cell->FieldName(), common::FormatNumberPlain(cell->Dec, sums_[i]));
    }
    SetDefaultRowFields(*table);
    // Has to follow SetDefaultRowFields, which writes "0" into this field for ordinary rows; with
    // "0" the record would turn up among the data rows.
    table->SetFieldText(taskmodel::TotalRowField, "1");
  });
  // Reached when the write has succeeded; after an exception the flag stays set and the next call
  // tries again.
  totalsChanged_ = false;
}

void TRpDBGrid::ShowSums() {
  for (int i = 0; i < ColumnCount(); ++i)
    if (IsSumColumn(i))
      ShowColumnSum(i, sums_[static_cast<std::size_t>(i)]);
    else
      ClearColumnSum(i);
}

// A data cell takes the plain number, any other total cell the text formatted as the column shows
// it. Comparing first means that totalsChanged_ is raised by a real change, not by each repaint of
// the sums.
void TRpDBGrid::ShowColumnSum(int column, double value) {
  TMainCell *total = TotalCell(column);
  TDataCell *cell = ColumnDataCell(column);
  if (!total || !cell)
    return;
  const std::string text = common::FormatNumberPlain(cell->Dec, value);
  if (total->Kind == taskmodel::ckData) {
    if (total->DataCell()->Value() != text) {
      total->DataCell()->SetValue(text);
      totalsChanged_ = true;
    }
  } else if (total->Text != cell->FormatValue(text)) {
    total->Text = cell->FormatValue(text);
    totalsChanged_ = true;
  }
}

// Clears a leftover number below a column that is no longer summed. Text that does not parse as a
// number, such as a caption or "-", stays.
void TRpDBGrid::ClearColumnSum(int column) {
  TMainCell *total = TotalCell(column);
  TDataCell *cell = ColumnDataCell(column);
  if (!total || !cell || !cell->IsNumeric() || cell->IsAutoSum())
    return;
  double value = 0;
  if (total->Kind == taskmodel::ckData) {
    if (rtl::TryStrToFloat(total->DataCell()->Value(), value)) {
      total->DataCell()->SetValue(std::string());
      totalsChanged_ = true;
    }
  } else if (rtl::TryStrToFloat(total->Text, value)) {
    total->Text.clear();
    totalsChanged_ = true;
  }
}

void TRpDBGrid::AdjustColumnSum(int column, double delta) {
  if (column < 0 || column >= static_cast<int>(sums_.size()) || !IsSumColumn(column))
    return;
  sums_[static_cast<std::size_t>(column)] += delta;
  totalsChanged_ = true;
  // A column summed because of its formula has its sum adjusted here but shown at the next
  // ShowSums.
  if (ColumnDataCell(column)->IsAutoSum())
    ShowColumnSum(column, sums_[static_cast<std::size_t>(column)]);
}

// Turns an edit into a difference: from "10" to "12.5" adds 2.5, and clearing a "10" takes 10
// away, since blank text counts as 0.
void TRpDBGrid::AdjustSumByText(int column, const std::string &oldText,
                                const std::string &newText) {
  AdjustColumnSum(column, VarGridNumber(newText) - VarGridNumber(oldText));
}

void TRpDBGrid::RefreshSums() {
  ReadTotalsRecord();
  ShowSums();
  // ShowSums may have raised the flag just by filling the total cells. What they show came from
  // the stored record, so nothing is left to write.
  totalsChanged_ = false;
  Changed();
}

// Replaces sums_ with the stored totals. PasteRows and the methods that delete several rows
// therefore call the base version, as their new sums are not written yet at that point.
void TRpDBGrid::Refresh() {
  TMyDBGrid::Refresh();
  RefreshSums();
}

void TRpDBGrid::ListLowerUnitRows() {
  if (report_.D2GatherType != 1)
    return;
  TRpDataset *rows = host_.LowerUnitRows(report_);
  if (rows && rows->Active())
    ShowRowsOf(*rows);
}

// On false the grid keeps the dataset it had.
bool TRpDBGrid::ShowBalancedRows() {
  TRpDataset *rows = host_.BalancedRows(report_);
  if (!rows || !rows->Active())
    return false;
  ShowRowsOf(*rows);
  return true;
}

// Binds other rows much as Bind does, but with no filter. The sums are then computed from these
// rows without running the row formulas, because the totals stored for them need not match.
void TRpDBGrid::ShowRowsOf(TRpDataset &rows) {
  BuildColumns();
  rows.SetTag(taskmodel::MainIndexTag);
  const std::string range = KeyPrefix() + "0";
  rows.SetScope(range, range);
  rows.OnFilterRecord = nullptr;
  filtered_ = false;
  SetDataset(&rows);
  RecalcRows(false, true);
  Refresh();
}

// Computes the column sums from the records instead of from differences, stores them and reads
// them back. recalcRows also runs each row's formulas first; showSums puts the result into the
// total cells.
void TRpDBGrid::RecalcRows(bool recalcRows, bool showSums) {
  TRpDataset *table = GetDataset();
  ZeroSums();
  if (!table || !table->Active())
    return;
  // Record numbers are collected before any work, since running formulas on a record can move the
  // table and would upset a scan in progress.
  std::vector<long> records;
  {
    taskmodel::TRpPositionScope keep(*table);
    for (table->First(); !table->Eof(); table->Next())
      records.push_back(table->RecordNumber());
  }
  TDataCell *keyCell = GroupKeyCell();
  for (long recNo : records) {
    if (!table->GotoRecNo(recNo))
      continue;
    const std::string option = table->GetFieldText(taskmodel::OptionField);
    // Subtotals repeat values of the rows below them and would be counted twice; marked rows and
    // rows flagged as totals are left out as well.
    if (option.starts_with('1') || option.starts_with('A') ||
        table->GetFieldText(taskmodel::TotalRowField) == "1")
      continue;
    if (recalcRows) {
      host_.CalcRecord(report_);
      // The calculation may leave the table on another record, and the values below must come from
      // this one.
      table->GotoRecNo(recNo);
    }
    // Stands after the calculation: rows under an excluded key still have their formulas run, but
    // add nothing to the sums.
    if (keyCell && IsExcludedKey(rtl::Trim(table->GetFieldText(keyCell->FieldName()))))
      continue;
    std::vector<double> values;
    ReadRecordValues(false, false, values);
    for (std::size_t i = 0; i < sums_.size(); ++i)
      if (IsSumColumn(static_cast<int>(i)))
        sums_[i] += values[i];
  }
  // Forces the write even if the sums have not changed, so that a missing totals record is
  // created.
  totalsChanged_ = true;
  WriteTotalsRecord();
  {
    TScopeLift lift(*this);
    // Formulas of the totals record can use the sums just written, so they run after the write.
    // ReadTotalsRecord then fetches their results into sums_.
    if (table->Seek(KeyPrefix() + "1"))
      host_.RecalcCellsOnRecord(report_, false);
  }
  ReadTotalsRecord();
  totalsChanged_ = false;
  if (showSums)
    ShowSums();
  Changed();
}

void TRpDBGrid::Reload(bool recalculate) {
  if (IsReadOnly())
    return;
  bool rebuilt = false;
  if (IsGroupSubtotalsOn() && (host_.CurrentKey().Btype != "9" || report_.D2GatherType == 3)) {
    RebuildSubtotals();
    rebuilt = true;
  }
  // RebuildSubtotals already ran the formulas of each row, so they are not run again here when it
  // was called.
  RecalcRows(!rebuilt, recalculate);
  if (recalculate)
    Refresh();
}

// --- Group subtotals -----------------------------------------------------------------------

bool TRpDBGrid::SeekSubtotalRecord(const std::string &code) {
  // A data row may carry the same code as a subtotal, so records with an equal key are walked
  // until one is marked as a subtotal. On true the table stands on that record, and
  // UpdateSubtotalsWalk writes to it without a further seek; on false the position is not defined.
  TRpDataset &table = *GetDataset();
  const std::string key = KeyPrefix() + "0" + PaddedGroupKey(code);
  for (bool found = table.Seek(key); found; found = table.SeekNext(key))
    if (table.GetFieldText(taskmodel::OptionField).starts_with('1'))
      return true;
  return false;
}

void TRpDBGrid::UpdateSubtotals(const std::string &key, const std::vector<double> &deltas) {
  UpdateSubtotalsWalk(key, deltas, nullptr, nullptr);
}

// Adds deltas to the subtotal of each level above key, creating missing ones and removing those
// left without rows. With both lists null it adds to the stored sums, for a single changed row. In
// a rebuild, written holds the subtotals already set anew and toDelete the old ones no row has led
// to so far.
void TRpDBGrid::UpdateSubtotalsWalk(const std::string &key, const std::vector<double> &deltas,
                                    std::vector<long> *written, std::vector<long> *toDelete) {
  TRpDataset *table = GetDataset();
  TDataCell *keyCell = GroupKeyCell();
  if (!IsGroupSubtotalsOn() || !table || key.empty() || IsExcludedKey(key))
    return;
  taskmodel::TRpPositionScope keep(*table);
  const std::string group = GroupCodeName();
  // A valid code starts at its parent, since the row itself holds that level's values; a code the
  // group does not know is its own first level. If A11 belongs to A1 and A1 to A, a row under A11
  // changes A1 and then A.
  std::string level = host_.IsCodeValid(group, key) ? host_.ParentCode(group, key) : key;
  // A code structure that leads back to itself ends the walk.
  std::set<std::string> seen;
  while (!level.empty() && seen.insert(level).second) {
    bool fresh = !SeekSubtotalRecord(level);
    const bool append = fresh;
    if (!fresh) {
      const long recNo = table->RecordNumber();
      // A row leads to this subtotal, so the rebuild must not remove it at the end.
      if (toDelete)
        toDelete->erase(std::remove(toDelete->begin(), toDelete->end(), recNo), toDelete->end());
      if (written && std::find(written->begin(), written->end(), recNo) == written->end())
        fresh = true; // the first row of a rebuild overwrites the old sums
    }
    VarGridWriteRecord(*table, append, [&] {
      if (append)
        table->SetFieldText(keyCell->FieldName(), level);
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        TDataCell *cell = columns_[i]->DataCell();
        const xbase::Field4 *field = table->FieldByName(cell->FieldName());
        // Columns without automatic sum are not added up; their cells are left to
        // RecalcCellsOnRecord below.
        if (!cell->IsAutoSum() || !field ||
            (field->type != 'B' && field->type != 'I' && field->type != 'N'))
          continue;
        // In a rebuild, a subtotal holding 100 with rows of 5 and 7 below it becomes 5 at the
        // first row, where base is 0, and 12 at the second. Outside a rebuild, the same 100 with a
        // difference of 5 becomes 105.
        const double base = fresh ? 0 : VarGridNumber(table->GetFieldText(cell->FieldName()));
        table->SetFieldText(
            cell->FieldName(),
            common::FormatNumberPlain(cell->Dec, base + (i < deltas.size() ? deltas[i] : 0)));
      }
      SetDefaultRowFields(*table);
      table->SetFieldText(AuditStateField, host_.AuditRecord(report_, nullptr));
      // This mark is what SeekSubtotalRecord looks for; without it the next change would append a
      // second subtotal for the level.
      table->SetFieldText(taskmodel::OptionField, "1");
    });
    const long recNo = table->RecordNumber();
    if (written && std::find(written->begin(), written->end(), recNo) == written->end())
      written->push_back(recNo);
    // The subtotal stays while a row or lower subtotal follows it.
    bool keepIt = false;
    // Relies on the index placing a level's rows right behind its subtotal. Behind the subtotal
    // A1, a record with code A1 or with a code whose parent is A1 keeps it; another code or the
    // end of the rows means that it is empty and goes.
    if (table->GotoRecNo(recNo) && table->Next() && !table->Eof()) {
      const std::string next = rtl::Trim(table->GetFieldText(keyCell->FieldName()));
      keepIt = next == level || host_.ParentCode(group, next) == level;
    }
    table->GotoRecNo(recNo);
    if (keepIt) {
      host_.RecalcCellsOnRecord(report_, true);
    } else {
      table->Delete();
      // A deleted record must not count as already set, or a later record with that number would
      // be added to instead of started from 0.
      if (written)
        written->erase(std::remove(written->begin(), written->end(), recNo), written->end());
    }
    level = host_.ParentCode(group, level);
  }
}

// Treats each existing subtotal as outdated, then lets every other row add its full values up the
// levels. Subtotals reached on the way are reused, and the rest is deleted at the end.
void TRpDBGrid::RebuildSubtotals() {
  TRpDataset *table = GetDataset();
  TDataCell *keyCell = GroupKeyCell();
  if (!keyCell || !table || !table->Active())
    return;
  std::vector<long> subtotals, rows;
  {
    taskmodel::TRpPositionScope keep(*table);
    for (table->First(); !table->Eof(); table->Next())
      (table->GetFieldText(taskmodel::OptionField).starts_with('1') ? subtotals : rows)
          .push_back(table->RecordNumber());
  }
  std::vector<long> written;
  std::vector<long> toDelete = subtotals;
  for (long recNo : rows) {
    if (!table->GotoRecNo(recNo))
      continue;
    host_.CalcRecord(report_);
    // The calculation may have moved the table or removed the record, so it is looked up again
    // before its values are read.
    if (!table->GotoRecNo(recNo))
      continue;
    std::vector<double> values;
    ReadRecordValues(false, false, values);
    UpdateSubtotalsWalk(rtl::Trim(table->GetFieldText(keyCell->FieldName())), values, &written,
                        &toDelete);
  }
  for (long recNo : toDelete)
    if (table->GotoRecNo(recNo) && table->IsValidRecord())
      table->Delete();
  table->Flush();
}

// --- Saving ----------------------------------------------------------------------------------

void TRpDBGrid::SetDefaultRowFields(TRpDataset &table) {
  // Gives a record its unit key, which puts it inside the grid's scope. The totals field becomes
  // "1" for the gathered listing under type "9" and "0" otherwise; callers that need another value
  // there set it after this call.
  taskmodel::TReportRecordKey key = host_.CurrentKey();
  if (!report_.IsDataReport())
    key = {taskmodel::TemplateBbq, taskmodel::TemplateUnitId, taskmodel::TemplateBtype, "", ""};
  table.SetFieldText(taskmodel::BbqField, key.Bbq);
  table.SetFieldText(taskmodel::UnitIdField, key.UnitId);
  table.SetFieldText(taskmodel::BtypeField, key.Btype);
  const bool listing = report_.D2GatherType == 1 && key.Btype == "9";
  table.SetFieldText(taskmodel::TotalRowField, listing ? "1" : "0");
}

// Checks the texts in the grid before anything is written and throws on the first failure. With a
// group key, the key and all key cells must be filled and the key must be free; a temporary
// indicator also needs a unit code no other row has.
void TRpDBGrid::ValidateRow(int row) {
  TDataCell *keyCell = GroupKeyCell();
  if (keyCell) {
    const std::string key = GroupKeyOfRow(row);
    if (key.empty())
      throw rtl::Exception(EmptyGroupKeyText);
    for (TDataCell *cell : report_.KeyCells)
      if (rtl::Trim(RowField(row, cell->FieldName())).empty())
        throw rtl::Exception(std::string(KeyCellText) + cell->Owner->CellName() +
                             MustNotBeEmptyText);
    if (IsGroupKeyTaken(key, RecordNoOfRow(row)))
      throw rtl::Exception(GroupKeyExistsText);
  }
  if (TDataCell *unitCell = report_.IsTempIndicator ? UnitCodeCellOf(report_) : nullptr) {
    const std::string code = rtl::Trim(RowField(row, unitCell->FieldName()));
    if (code.empty())
      throw rtl::Exception(std::string(UnitCodeCellText) + unitCell->Owner->CellName() +
                           MustNotBeEmptyText);
    // One row per unit: no other record of the table may hold the code.
    // The rows are walked, since the index need not lead with the code.
    TRpDataset &table = *GetDataset();
    taskmodel::TRpPositionScope keep(table);
    // The row's own record is told apart by its number, so saving a row with its code unchanged is
    // not taken for a duplicate.
    const long own = RecordNoOfRow(row);
    const std::string rows = KeyPrefix() + "0";
    for (bool found = table.Seek(rows); found; found = table.SeekNext(rows))
      if (table.RecordNumber() != own &&
          rtl::Trim(table.GetFieldText(unitCell->FieldName())) == code)
        throw rtl::Exception(UnitCodeText + code + AlreadyExistsText);
  }
}

// Pass -1 as own for rows not stored yet, so that each record found counts. A subtotal with the
// same code does not make the key taken.
bool TRpDBGrid::IsGroupKeyTaken(const std::string &key, long own) {
  // The rows before and after the row's own record in the index are both
  // looked at.
  TRpDataset &table = *GetDataset();
  taskmodel::TRpPositionScope keep(table);
  const std::string seek = KeyPrefix() + "0" + PaddedGroupKey(key);
  for (bool found = table.Seek(seek); found; found = table.SeekNext(seek))
    if (table.RecordNumber() != own && !table.GetFieldText(taskmodel::OptionField).starts_with('1'))
      return true;
  return false;
}

// Compares the stored record with the grid's texts, so it has to run before the row is written.
// New rows have no record to compare with and are not logged.
void TRpDBGrid::LogRowChanges(int row) {
  TRpDataset &table = *GetDataset();
  const long recNo = RecordNoOfRow(row);
  if (recNo <= 0)
    return;
  taskmodel::TRpPositionScope keep(table);
  if (!table.GotoRecNo(recNo) || !table.IsValidRecord())
    return;
  TDataCell *codeCell = GroupKeyCell();
  for (int column = 0; column < ColumnCount(); ++column) {
    TDataCell *cell = ColumnDataCell(column);
    const std::string stored = rtl::Trim(table.GetFieldText(cell->FieldName()));
    const std::string now = rtl::Trim(GetCellText(row, column));
    // Numbers are compared by value, so "1.50" against "1.5" is no change, and "NULL" counts as 0.
    // Other cells are compared as trimmed text.
    const bool same = cell->IsNumeric() ? VarGridNumber(stored == "NULL" ? "0" : stored) ==
                                              VarGridNumber(now == "NULL" ? "0" : now)
                                        : stored == now;
    if (same)
      continue;
    TVarRowChange change{cell->Owner->CellName(), now, stored,
                         codeCell ? rtl::Trim(table.GetFieldText(codeCell->FieldName()))
                                  : std::string()};
    host_.LogChange(report_, change);
  }
}

// Saves in a fixed order: check, log, take the old values, write, run formulas and checks, then
// update subtotals and totals. The old values and key can be read from the record just until the
// base class writes it. Returns the row's index after the save, which can differ from the one
// passed in.
int TRpDBGrid::SaveRow(int row) {
  ValidateRow(row);
  LogRowChanges(row);
  TRpDataset &table = *GetDataset();
  const bool subtotals = IsGroupSubtotalsOn();
  std::vector<double> oldValues(columns_.size(), 0.0), newValues;
  std::string oldKey;
  const bool isNew = RecordNoOfRow(row) <= 0;
  if (subtotals && !isNew) {
    taskmodel::TRpPositionScope keep(table);
    if (!table.GotoRecNo(RecordNoOfRow(row)) || !table.IsValidRecord())
      throw rtl::Exception(RecordVanishedText);
    // Read with negative sign, so adding the new values later gives the difference directly.
    ReadRecordValues(true, false, oldValues);
    oldKey = rtl::Trim(table.GetFieldText(GroupKeyCell()->FieldName()));
  }
  const std::string newKey = GroupKeyOfRow(row);
  int at = TMyDBGrid::SaveRow(row);
  long recNo = at >= 0 ? RecordNoOfRow(at) : -1;
  // Formulas of the row and its checks run on the written record.
  if (recNo > 0 && table.GotoRecNo(recNo)) {
    host_.CalcRecord(report_);
    if (table.GotoRecNo(recNo)) {
      const std::string state = host_.AuditRecord(report_, nullptr);
      // Written just when the state differs, which spares a second write for rows whose checks
      // come out as before.
      if (table.GetFieldText(AuditStateField) != state)
        VarGridWriteRecord(table, false, [&] { table.SetFieldText(AuditStateField, state); });
      // The subtotals take the values as written, formulas included.
      ReadRecordValues(false, false, newValues);
    }
    if (subtotals) {
      // When the key has changed, the levels above the old key lose the old values and those above
      // the new key gain the full new ones. With the same key one pass is enough: old 10 and new
      // 15 give -10 + 15 = 5. For a new row the old values are zeros, so its full values are
      // added.
      if (!isNew && oldKey != newKey) {
        UpdateSubtotals(oldKey, oldValues);
      } else {
        for (std::size_t i = 0; i < newValues.size(); ++i)
          newValues[i] += oldValues[i];
      }
      UpdateSubtotals(newKey, newValues);
    }
    // Subtotal records may have come or gone around the row.
    if (subtotals)
      Dataview().ReloadAround(recNo, at);
    else
      Dataview().ReloadRow(recNo, at);
    at = Dataview().IndexOfRecNo(recNo);
  }
  // SetCellValue already adjusted the column sums while the cells changed, so here they are just
  // stored.
  WriteTotalsRecord();
  if (report_.IsPivotReport)
    report_.RecordChanged = true;
  host_.RowWritten();
  return at;
}

// --- Editing ---------------------------------------------------------------------------------

bool TRpDBGrid::IsReadOnly() {
  // Sums and keys concern all rows, so a grid with a filter on allows no changes.
  if (host_.IsReadOnly() || filtered_)
    return true;
  if (report_.IsAnalysisReport())
    return !(report_.IsTempIndicator || report_.IsPivotReport);
  // Under type "9" a data report is locked, apart from unit report names and query input. The
  // balance state is let through here too, but the last line then makes it read-only.
  if (report_.IsDataReport() && !report_.IsUnitReportName() && host_.CurrentKey().Btype == "9" &&
      !report_.IsQueryInputMode() && !report_.BalanceStateOn())
    return true;
  return report_.BalanceStateOn();
}

bool TRpDBGrid::CanInsert() {
  return !report_.IsPivotReport && !report_.IsAuditDetailReport() && !IsReadOnly();
}

std::string TRpDBGrid::GetCellText(int row, int column) {
  const int field = FieldIndexOfColumn(column);
  if (row < 0 || row >= Dataview().Count() || field <= 0)
    return std::string();
  const std::vector<std::string> &texts = Dataview().Record(row).Texts;
  return field <= static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(field - 1)]
                                                 : std::string();
}

// A row without a stored record evaluates to an empty string, so nothing is hidden on a new row
// until it is saved.
bool TRpDBGrid::IsHiddenOnRow(int row, int column) {
  TMainCell *cell = ColumnCell(column);
  if (!cell || cell->Expressions().NonVisibleHzExp.empty())
    return false;
  const std::string result = rtl::Trim(EvaluateOnRow(row, cell->Expressions().NonVisibleHzExp));
  return result == "T" || result == "TRUE";
}

// Moves the table to the row's record for the evaluation and puts the position back afterwards. A
// new, vanished or deleted record gives an empty string.
std::string TRpDBGrid::EvaluateOnRow(int row, const std::string &compiled) {
  TRpDataset *table = GetDataset();
  const long recNo = RecordNoOfRow(row);
  if (!table || recNo <= 0)
    return std::string();
  taskmodel::TRpPositionScope keep(*table);
  if (!table->GotoRecNo(recNo) || !table->IsValidRecord())
    return std::string();
  return host_.EvaluateOnRecord(report_, compiled);
}

// The order decides: query conditions come before all else, then the substitute text of a hidden
// cell, then the subtotal caption, and the formatted value last.
std::string TRpDBGrid::GetDisplayText(int row, int column) {
  TDataCell *cell = ColumnDataCell(column);
  if (cell && report_.IsQueryInputMode())
    return cell->Extras().QueryText; // every row shows the conditions
  if (!cell || row >= Dataview().Count())
    return std::string();
  if (IsHiddenOnRow(row, column))
    return EvaluateOnRow(row, ColumnCell(column)->Expressions().NonVisibleTextHzExp);
  // Under gather type 1, a total row that belongs to another unit than the current one shows a
  // caption in its first column, provided that column holds text.
  if (column == 0 && report_.D2GatherType == 1 && cell->DataType == taskmodel::dtChar &&
      IsTotalRow(row) && RowField(row, taskmodel::UnitIdField) != host_.CurrentKey().UnitId)
    return SubtotalCaptionText;
  const std::string text = cell->FormatValue(GetCellText(row, column));
  // A list's grouping column marks each level with an "@": shown indented.
  if (report_.Kind == taskmodel::rkList &&
      dynamic_cast<const taskmodel::TGroupDefCell *>(cell->LinkedObject.get()))
    return common::ReplaceCharBy(text, '@', "    ");
  return text;
}

// Changes the view's text and, for columns with automatic sums, the running sum; the record is
// written at SaveRow. Equal text returns early, so repeating a value neither shifts the sum nor
// marks the data as changed.
void TRpDBGrid::SetCellValue(int row, int column, const std::string &text) {
  if (row < 0 || row >= Dataview().Count())
    return;
  const std::string old = GetCellText(row, column);
  if (text == old)
    return;
  const int field = FieldIndexOfColumn(column);
  std::vector<std::string> &texts = Dataview().Record(row).Texts;
  if (field > 0 && field <= static_cast<int>(texts.size()))
    texts[static_cast<std::size_t>(field - 1)] = text;
  TDataCell *cell = ColumnDataCell(column);
  if (cell && cell->IsAutoSum() && !IsExcludedKey(GroupKeyOfRow(row)))
    AdjustSumByText(column, old, text);
  host_.MarkReturnedDataChanged();
}

// Has three outcomes: true, false, and an exception for a cell locked by condition, so that the
// user learns the reason. Callers have to be ready for the exception.
bool TRpDBGrid::CanEdit(int row, int column) {
  TMainCell *cell = ColumnCell(column);
  if (!cell || IsReadOnly())
    return false;
  if (host_.IsLockedByCondition(report_, *cell))
    throw rtl::Exception(ConditionLockedText);
  if (!taskmodel::CanEditCell(report_, *cell) || IsSubtotalRow(row))
    return false;
  return !cell->IsHidden() && !IsHiddenOnRow(row, column);
}

// Text that is not a number comes back unchanged and is left for ValidateText to judge. In balance
// state the report's own number of decimals replaces the cell's.
std::string TRpDBGrid::NormalizeText(int row, int column, const std::string &text) {
  (void)row;
  TDataCell *cell = ColumnDataCell(column);
  double value = 0;
  if (cell && cell->DataType == taskmodel::dtNumeric && rtl::TryStrToFloat(rtl::Trim(text), value))
    return common::FormatNumberPlain(report_.BalanceStateOn() ? report_.ReservedDec() : cell->Dec,
                                     value);
  return text;
}

bool TRpDBGrid::ValidateText(int row, int column, const std::string &text) {
  (void)row;
  TDataCell *cell = ColumnDataCell(column);
  return !cell || cell->IsValidValue(text);
}

void TRpDBGrid::CellTextChanged(int row, int column) {
  TDataCell *cell = ColumnDataCell(column);
  if (!cell || report_.BalanceStateOn())
    return;
  // The row's formulas read and write the row typed in, which need not be
  // the current one (a pasted value).
  taskmodel::TScopedValue<int> changing(changingRow_, row);
  // During this call the host reads and writes cells through PublishedCellValue and
  // SetPublishedCellValue, which use changingRow_ to find the row.
  host_.CellChanged(report_, *cell);
}

// Defaults go in through SetCellValue, so a numeric default counts in the column sum at once. The
// Inserted mark is set so that IsRowEmpty can tell defaults from input.
void TRpDBGrid::RowInserted(int row) {
  for (int column = 0; column < ColumnCount(); ++column)
    if (TDataCell *cell = ColumnDataCell(column))
      SetCellValue(row, column, host_.DefaultText(report_, *cell));
  if (row >= 0 && row < Dataview().Count())
    Dataview().Record(row).Inserted = true;
}

bool TRpDBGrid::IsRowEmpty(int row) {
  if (row < 0 || row >= Dataview().Count())
    return true;
  const bool fresh = Dataview().Record(row).Inserted && Dataview().Record(row).IsNew();
  for (int column = 0; column < ColumnCount(); ++column) {
    const std::string text = rtl::Trim(GetCellText(row, column));
    if (text.empty())
      continue;
    // A new row holding only its defaults counts as empty.
    TDataCell *cell = ColumnDataCell(column);
    if (fresh && cell && text == rtl::Trim(host_.DefaultText(report_, *cell)))
      continue;
    return false;
  }
  return true;
}

// Returns true for a subtotal row but leaves it unselected.
bool TRpDBGrid::SetRowSelected(int row, bool selected) {
  if (IsSubtotalRow(row))
    return true;
  return TMyDBGrid::SetRowSelected(row, selected);
}

// --- Deleting --------------------------------------------------------------------------------

int TRpDBGrid::DeleteRow(int row) {
  // A stored row of a grouped report is deleted directly, because its subtotals have to follow;
  // other rows go through the base class. Both ways take the values negated and before the
  // deletion, so a row holding 5 lowers its column sum by 5.
  TRpDataset *table = GetDataset();
  std::vector<double> values;
  const long recNo = RecordNoOfRow(row);
  int result = row;
  if (GroupKeyCell() && recNo > 0 && table->GotoRecNo(recNo) && table->IsValidRecord()) {
    ReadRecordValues(true, false, values);
    const std::string key = rtl::Trim(table->GetFieldText(GroupKeyCell()->FieldName()));
    table->Delete();
    table->Flush();
    UpdateSubtotals(key, values);
    Dataview().Refresh();
  } else {
    ReadRowValues(row, true, values, false);
    result = TMyDBGrid::DeleteRow(row);
  }
  if (!IsExcludedKey(GroupKeyOfRow(row)))
    AddSums(values);
  ShowSums();
  WriteTotalsRecord();
  SetRowModified(false);
  ClampCurrentRow();
  Changed();
  return result;
}

// A new row is removed entirely. For a stored row, typing has already moved the sums, so the
// difference is taken back: with 12 typed over a stored 10, 10 - 12 = -2 is added. The edited
// values must be read before ReloadRowRecord replaces them.
void TRpDBGrid::CancelRowChanges(int row) {
  if (row < 0 || row >= Dataview().Count())
    return;
  if (Dataview().Record(row).IsNew()) {
    DeleteRow(row);
    return;
  }
  std::vector<double> edited;
  ReadRowValues(row, false, edited, false);
  if (!ReloadRowRecord(row))
    return;
  std::vector<double> stored;
  ReadRowValues(row, false, stored, false);
  for (std::size_t i = 0; i < stored.size(); ++i)
    stored[i] -= edited[i];
  AddSums(stored);
  Dataview().Refresh();
  ShowSums();
  SetRowModified(false);
  Changed();
}

bool TRpDBGrid::ConfirmDeleteCurrentRow() {
  if (!HasCurrentCell())
    return false;
  if (IsGroupSubtotalsOn() && IsSubtotalRow(CurrentRow())) {
    ShowMessage(SubtotalNotDeletableText);
    return false;
  }
  return TMyDBGrid::ConfirmDeleteCurrentRow();
}

void TRpDBGrid::DeleteSelectedRows() {
  if (IsReadOnly())
    return;
  Guarded([&] {
    // With no or one selected row, the current row is meant and gets its own confirmation.
    const int count = static_cast<int>(SelectedRecords().size());
    if (count > 1) {
      if (AskYesNo(DeleteSelectedText + std::to_string(count) + DeleteSelectedTail,
                   GridConfirmCaption))
        DeleteMarkedRows();
    } else {
      ConfirmDeleteCurrentRow();
    }
  });
}

void TRpDBGrid::DeleteMarkedRows() {
  TRpDataset *table = GetDataset();
  if (!table || IsReadOnly())
    return;
  const std::vector<long> records = SelectedRecords();
  for (long recNo : records) {
    // UpdateSubtotals may already have removed a selected subtotal along with the last row under
    // it, so each record is checked again.
    if (!table->GotoRecNo(recNo) || !table->IsValidRecord())
      continue;
    std::vector<double> values;
    ReadRecordValues(true, false, values);
    const bool subtotal = table->GetFieldText(taskmodel::OptionField).starts_with('1');
    const std::string key =
        GroupKeyCell() ? rtl::Trim(table->GetFieldText(GroupKeyCell()->FieldName())) : "";
    table->Delete();
    table->Flush();
    // A deleted subtotal changes no sums, since the rows it adds up are still there.
    if (!subtotal && !IsExcludedKey(key)) {
      AddSums(values);
      UpdateSubtotals(key, values);
    }
  }
  TMyDBGrid::Refresh();
  ShowSums();
  WriteTotalsRecord();
  Changed();
}

void TRpDBGrid::DeleteAllRows() {
  TRpDataset *table = GetDataset();
  if (!table || IsReadOnly())
    return;
  std::vector<long> records;
  // The scan stays in the grid's scope: rows and subtotals are deleted, while the totals record
  // remains and receives zeros below.
  for (table->First(); !table->Eof(); table->Next())
    records.push_back(table->RecordNumber());
  for (long recNo : records)
    if (table->GotoRecNo(recNo) && table->IsValidRecord())
      table->Delete();
  table->Flush();
  SetRowModified(false);
  TMyDBGrid::Refresh();
  ZeroSums();
  ShowSums();
  // Set by hand because ShowSums raises the flag just when a displayed total changes, and the
  // zeros must be stored in any case.
  totalsChanged_ = true;
  WriteTotalsRecord();
  Changed();
}

// --- Clipboard rows and row selection ---------------------------------------------------------

std::string TRpDBGrid::CopyRowsText() {
  // Copies the selected rows, or the current cell if none is selected. Each value is followed by a
  // tab, then comes "1" for a subtotal or "0", then a line break: the values 5 and empty give 5,
  // tab, blank, tab, 0. PasteRows relies on this layout.
  TRpDataset *table = GetDataset();
  if (SelectedRecords().empty() || !table || !table->Active())
    return HasCurrentCell() ? GetCellText(CurrentRow(), CurrentColumn()) : std::string();
  // The keys of this copy are kept for PasteRows, which checks them before it reads the text.
  CopiedKeys.clear();
  TDataCell *keyCell = GroupKeyCell();
  taskmodel::TRpPositionScope keep(*table);
  std::string text;
  for (long recNo : SelectedRecords()) {
    if (!table->GotoRecNo(recNo) || !table->IsValidRecord())
      continue;
    for (TMainCell *column : columns_) {
      // A line break inside a value would split the row in two when it is pasted.
      std::string value =
          WithoutBytes(table->GetFieldText(column->DataCell()->FieldName()), "\r\n");
      text += (value.empty() ? std::string(" ") : value) + "\t";
    }
    text += table->GetFieldText(taskmodel::OptionField).starts_with('1') ? "1" : "0";
    text += "\r\n";
    if (keyCell)
      CopiedKeys.push_back(rtl::Trim(table->GetFieldText(keyCell->FieldName())));
  }
  return text;
}

void TRpDBGrid::CheckCopiedKeys(const std::vector<std::string> &keys) {
  for (const std::string &key : keys)
    if (!rtl::Trim(key).empty() && IsGroupKeyTaken(rtl::Trim(key), -1))
      throw rtl::Exception(GroupKeyExistsText);
}

namespace {

// One pasted line: the accepted values by column (empty where a value was
// refused or missing).
struct VarGridPastedLine {
  // Has one entry per grid column, in the order of columns_.
  std::vector<std::string> Values;
  bool HasData = false;
};

} // namespace

// Text without a line break goes into the current cell; anything else is read as rows. All lines
// are parsed and their keys checked before the first record is appended, so a refused key leaves
// no half-pasted block behind.
void TRpDBGrid::PasteRows(const std::string &text) {
  TRpDataset *table = GetDataset();
  if (text.empty() || !table || !table->Active() || IsReadOnly())
    return;
  if (report_.IsAuditDetailReport())
    throw rtl::Exception(AuditDetailPasteText);
  if (text.find("\r\n") == std::string::npos) {
    if (!HasCurrentCell() || !CanEdit(CurrentRow(), CurrentColumn()))
      return;
    std::string value;
    if (ColumnDataCell(CurrentColumn())->ParseInput(text, value))
      SetCellText(CurrentRow(), CurrentColumn(), value);
    Changed();
    return;
  }
  TDataCell *keyCell = GroupKeyCell();
  if (keyCell)
    CheckCopiedKeys(CopiedKeys);
  // What was typed into the grid is written first, so that the rows read
  // again afterwards lose nothing.
  PostRow();
  // Without a group key the search ends at columns_.size(), which no column index equals, so the
  // leaf check below is not applied.
  const int keyColumn = static_cast<int>(
      std::find_if(columns_.begin(), columns_.end(),
                   [keyCell](TMainCell *cell) { return keyCell && cell->DataCell() == keyCell; }) -
      columns_.begin());
  std::vector<VarGridPastedLine> lines;
  for (const std::string &line : common::SplitToArray(text, "\r\n")) {
    if (line.empty())
      continue;
    VarGridPastedLine pasted;
    pasted.Values.resize(columns_.size());
    std::size_t at = 0;
    bool dropped = false;
    for (int column = 0; column < ColumnCount() && at < line.size(); ++column) {
      const std::size_t tab = line.find('\t', at);
      const std::string field =
          rtl::Trim(line.substr(at, tab == std::string::npos ? line.npos : tab - at));
      at = tab == std::string::npos ? line.size() : tab + 1;
      TDataCell *cell = ColumnDataCell(column);
      // In a key column that accepts leaf codes alone, a code the host does not accept drops the
      // whole line, not just this value.
      if (column == keyColumn && cell->OnlyAcceptLeaf &&
          !host_.IsCodeValid(GroupCodeName(), field)) {
        dropped = true;
        break;
      }
      std::string value;
      // A refused value stays empty in the line and its field is not written. The line is still
      // pasted as long as one other value was accepted.
      if (cell->ParseInput(field, value) && cell->IsValidValue(value) && !value.empty()) {
        pasted.Values[static_cast<std::size_t>(column)] = value;
        pasted.HasData = true;
      }
    }
    // Copied subtotal rows carry the mark "1" after their values.
    const std::string rest = line.substr(std::min(at, line.size()));
    // After the last column, a copied data row leaves "0" as the rest and a subtotal "1". The test
    // for a tab before the mark covers lines with more columns than this grid has.
    if (dropped || !pasted.HasData || rest == "1" || rest.ends_with("\t1"))
      continue;
    lines.push_back(std::move(pasted));
  }
  // The keys the grid demands of a typed row hold for pasted rows too:
  // present, and not already taken by a row of the unit or another line.
  if (keyCell) {
    std::set<std::string> keys;
    for (const VarGridPastedLine &line : lines) {
      const std::string key = rtl::Trim(line.Values[static_cast<std::size_t>(keyColumn)]);
      if (key.empty())
        throw rtl::Exception(EmptyGroupKeyText);
      // insert returns false in second if an earlier line of the same text already has the key.
      if (!keys.insert(key).second || IsGroupKeyTaken(key, -1))
        throw rtl::Exception(GroupKeyExistsText);
    }
  }
  for (const VarGridPastedLine &line : lines) {
    VarGridWriteRecord(*table, true, [&] {
      for (std::size_t i = 0; i < columns_.size(); ++i)
        if (!line.Values[i].empty())
          table->SetFieldText(columns_[i]->DataCell()->FieldName(), line.Values[i]);
      SetDefaultRowFields(*table);
      // For the gathered listing the default would be "1"; pasted rows are marked as ordinary rows
      // in any case.
      table->SetFieldText(taskmodel::TotalRowField, "0");
    });
    std::vector<double> values;
    // Read back from the record just appended, so the sums take the values as the table stored
    // them.
    ReadRecordValues(false, false, values);
    const std::string key = keyCell ? rtl::Trim(table->GetFieldText(keyCell->FieldName())) : "";
    if (!IsExcludedKey(key)) {
      AddSums(values);
      UpdateSubtotals(key, values);
    }
  }
  TMyDBGrid::Refresh();
  ShowSums();
  WriteTotalsRecord();
  host_.MarkReturnedDataChanged();
  Changed();
}

void TRpDBGrid::SelectAllRows() {
  TRpDataset *table = GetDataset();
  if (!table || !table->Active())
    return;
  // A list query that groups its rows and a table under the template key
  // show their subtotal records as rows of their own.
  const bool groupedList =
      report_.Kind == taskmodel::rkList &&
      std::any_of(report_.DataCells.begin(), report_.DataCells.end(), [](TDataCell *cell) {
        return dynamic_cast<const taskmodel::TGroupDefCell *>(cell->LinkedObject.get()) != nullptr;
      });
  const bool skipSubtotals = !groupedList && report_.IsDataReport() && IsGroupSubtotalsOn();
  std::vector<long> records;
  taskmodel::TRpPositionScope keep(*table);
  for (table->First(); !table->Eof(); table->Next())
    if (!skipSubtotals || !table->GetFieldText(taskmodel::OptionField).starts_with('1'))
      records.push_back(table->RecordNumber());
  // Sets the list directly and bypasses SetRowSelected, which is why subtotals have to be left out
  // above.
  SetSelectedRecords(std::move(records));
}

// --- Row checks ------------------------------------------------------------------------------

std::string TRpDBGrid::AuditRows(bool refresh) {
  // Runs the checks on all rows but subtotals and stores each result in its record. Returns the
  // keys of the failed checks, each once and in order of first appearance, joined as in "K1,K2";
  // the result is empty if none failed or the table is not active.
  TRpDataset *table = GetDataset();
  if (!table || !table->Active())
    return std::string();
  std::vector<long> records;
  {
    taskmodel::TRpPositionScope keep(*table);
    for (table->First(); !table->Eof(); table->Next())
      if (!table->GetFieldText(taskmodel::OptionField).starts_with('1'))
        records.push_back(table->RecordNumber());
  }
  std::vector<std::string> keys;
  for (long recNo : records) {
    if (!table->GotoRecNo(recNo))
      continue;
    std::vector<std::string> failed;
    const std::string state = host_.AuditRecord(report_, &failed);
    // The checks may have moved the table, and the state has to be written to the record it
    // belongs to.
    if (!table->GotoRecNo(recNo))
      continue;
    VarGridWriteRecord(*table, false, [&] { table->SetFieldText(AuditStateField, state); });
    for (const std::string &key : failed)
      if (std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
  }
  table->Flush();
  if (refresh)
    Refresh();
  std::string joined;
  for (const std::string &key : keys)
    joined += (joined.empty() ? "" : ",") + key;
  return joined;
}

void TRpDBGrid::SetRowAuditState(int row, const std::string &state) {
  TRpDataset *table = GetDataset();
  const long recNo = RecordNoOfRow(row);
  if (!table || recNo <= 0)
    return;
  {
    taskmodel::TRpPositionScope keep(*table);
    if (!table->GotoRecNo(recNo) || !table->IsValidRecord())
      return;
    VarGridWriteRecord(*table, false, [&] { table->SetFieldText(AuditStateField, state); });
  }
  // Called after the block above has ended, so the table is back at its old position before the
  // row is read again.
  ReloadRowRecord(row);
  Changed();
}

// --- Showing ---------------------------------------------------------------------------------

std::int32_t TRpDBGrid::CellBackColor(int row, int column) {
  // The first rule that applies wins: marked row, subtotal, highlighted record, alternating rows,
  // and finally the cell's own colour.
  if (IsMarkedRow(row))
    return VarSilverColor;
  if (IsSubtotalRow(row)) {
    TRpDataset *table = GetDataset();
    if (report_.Kind == taskmodel::rkList && table && table->FieldByName(ColorIndexField)) {
      const int index = static_cast<int>(VarGridNumber(rtl::Trim(RowField(row, ColorIndexField))));
      // Brings any number into 0 to 9, negative ones included: 23 gives 3, and -3 gives -3 + 10 =
      // 7.
      return VarRowColors[((index % 10) + 10) % 10];
    }
    return report_.IsDataReport() ? VarTooltipColor : VarSilverColor;
  }
  if (HighlightRecNo > 0 && RecordNoOfRow(row) == HighlightRecNo)
    if (TMainCell *cell = ColumnCell(column); cell && cell->Mark != 0)
      return VarRedColor;
  // Silver falls on rows with the same parity as the report's data row: with data row index 3,
  // rows 1, 3 and 5 are silver.
  if (report_.ColorRow)
    return (row % 2) == (report_.DataRowIndex() % 2) ? VarSilverColor : VarWhiteColor;
  TMainCell *cell = ColumnCell(column);
  return cell ? cell->BkColor : VarWhiteColor;
}

void TRpDBGrid::SetHighlight(long record) {
  HighlightRecNo = record;
  Changed();
}

// Keys that leave the cell finish the edit first; if EndEdit throws, the move is skipped and the
// input stays open. The result tells the caller whether the key was used up here.
bool TRpDBGrid::KeyDown(TGridKey key, bool ctrl) {
  if (!HasCurrentCell())
    return false;
  bool handled = true;
  Guarded([&] {
    if (key == TGridKey::Tab || key == TGridKey::Enter || key == TGridKey::Right ||
        key == TGridKey::Left || key == TGridKey::Up || key == TGridKey::Down)
      EndEdit(false);
    switch (key) {
    case TGridKey::Tab:
    case TGridKey::Right:
    case TGridKey::Left: {
      // The next editable column in that direction; nothing at the row's end.
      const int step = key == TGridKey::Left ? -1 : 1;
      for (int c = CurrentColumn() + step; c >= 0 && c < ColumnCount(); c += step)
        if (CanEdit(CurrentRow(), c)) {
          MoveTo(CurrentRow(), c);
          break;
        }
      break;
    }
    case TGridKey::Up:
    case TGridKey::Down:
      TMyDBGrid::KeyDown(key, ctrl);
      break;
    case TGridKey::Escape:
      if (Editing()) {
        // The first Escape just drops the edit; another one, with no edit open, ends query input
        // and is passed on.
        EndEdit(true);
        break;
      }
      if (report_.IsQueryInputMode())
        host_.QueryInputFinished(true);
      handled = false; // goes on to the main window
      break;
    case TGridKey::Enter:
      if (report_.IsQueryInputMode())
        host_.QueryInputFinished(false);
      break;
    default:
      handled = TMyDBGrid::KeyDown(key, ctrl);
      break;
    }
  });
  Changed();
  return handled;
}

void TRpDBGrid::ClickCell(int row, int column, bool ctrl) {
  if (!IsValidCell(row, column))
    return;
  const int old = CurrentRow();
  // The row being left is posted before the move, so if saving throws, the current cell stays on
  // the row with the problem.
  Guarded([&] {
    if (row != old)
      PostRow();
    MoveTo(row, column);
    EditorShown();
    if (!ctrl) {
      ClearSelection();
      return;
    }
    // Ctrl on another row starts a selection with the row left.
    if (row != old && SelectedRecords().empty())
      SetRowSelected(old, true);
    // Toggles the clicked row. With row 2 current and nothing selected, Ctrl on row 5 selects both
    // 2 and 5, and a second Ctrl click on 5 takes it out again.
    SetRowSelected(row, !IsRowSelected(row));
  });
  Changed();
}

void TRpDBGrid::EditorShown() {
  PublishedRecNo = HasCurrentCell() ? RecordNoOfRow(CurrentRow()) : -1;
}

// The row being changed takes precedence over the current one, which matters while pasted values
// run formulas on another row. Gives -1 if there is no such row or it lies past the last one.
int TRpDBGrid::PublishedRow() {
  const int row = changingRow_ >= 0 ? changingRow_ : (HasCurrentCell() ? CurrentRow() : -1);
  return row < Dataview().Count() ? row : -1;
}

std::string TRpDBGrid::PublishedCellValue(TDataCell &cell) {
  const int row = PublishedRow();
  for (int column = 0; row >= 0 && column < ColumnCount(); ++column)
    if (ColumnDataCell(column) == &cell)
      return GetCellText(row, column);
  return std::string();
}

void TRpDBGrid::SetPublishedCellValue(TDataCell &cell, const std::string &text) {
  const int row = PublishedRow();
  for (int column = 0; row >= 0 && column < ColumnCount(); ++column)
    if (ColumnDataCell(column) == &cell) {
      // Not SetCellText: a computed value raises no change, or the row's
      // formulas would run again inside their own run.
      const std::string normal = NormalizeText(row, column, text);
      // A result equal to the present text leaves the row unmodified, so a recalculation without
      // effect does not cause a save.
      if (normal == GetCellText(row, column))
        continue;
      SetCellValue(row, column, normal);
      SetRowModified(true);
      Changed();
    }
}

bool TRpDBGrid::BeginEditCell(int row, int column) {
  // Check boxes take their clicks themselves: no editor over them, except
  // for a condition typed in query input.
  if (TCheckGroup group; !report_.IsQueryInputMode() && BindCheckGroup(column, group)) {
    MoveTo(row, column);
    return false;
  }
  if (!TMyDBGrid::BeginEditCell(row, column))
    return false;
  // In query input the editor opens on the column's condition instead of the row's value.
  if (report_.IsQueryInputMode())
    SetEditText(ColumnDataCell(column)->Extras().QueryText);
  return true;
}

// In query input the text goes to the column's cell as a condition and not into a row; otherwise
// the base class handles it.
bool TRpDBGrid::EndEdit(bool cancel) {
  if (!Editing() || !report_.IsQueryInputMode())
    return TMyDBGrid::EndEdit(cancel);
  if (!cancel) {
    try {
      ColumnDataCell(CurrentColumn())->SetInput(EditText());
    } catch (const rtl::Exception &e) {
      // As with values: the edit stays open on the refused condition.
      if (!e.Message.empty())
        ShowMessage(e.Message);
      // The message has been shown by now. The exception with empty text still stops the caller
      // from moving on, without a second message.
      throw rtl::Exception(std::string());
    }
  }
  // Closes the editor as cancelled even after accepted input, so the condition is not also stored
  // as a value of the row.
  return TMyDBGrid::EndEdit(true);
}

} // namespace sheet::model
