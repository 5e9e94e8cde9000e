/*
 * Builds a report's grid, derives its cell lists and finds cells by reference, field, title or id.
 * SetGridSize makes the positions, a reader fills them, and AfterLoad then links covered positions
 * to their main cells and rebuilds the lists that the lookups walk. Those lists hold plain
 * pointers to cells owned elsewhere, so they must be emptied or told through ForgetDataCell before
 * a cell goes. Questions about the task are passed on to it, with a default answer when the report
 * has none.
 */
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/missing_values.h"

#include <algorithm>

#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_cell_rules.h"

namespace taskmodel {

namespace {

// Indexed by the report kind's number, so the order must follow the kind codes; ReportKindCaption
// relies on there being eight.
const char *const kKindCaptions[] = {"基本表",   "变长表",     "固定统计分析表", "清单列表",
                                     "横向列表", "浮动分析表", "视图表",         "多维分析表"};

TReportFactory &Factory() {
  // Made at the first call, so a factory can be installed before this unit's own statics would
  // have been set up.
  static TReportFactory factory;
  return factory;
}

} // namespace

std::string ReportKindCaption(int kind) {
  return kind >= 0 && kind < 8 ? kKindCaptions[kind] : std::string();
}

void SetReportFactory(TReportFactory factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<TReport> CreateReport(IReportTask *task) {
  // With no factory installed, or an empty one, a plain TReport is made.
  if (Factory())
    return Factory()(task);
  return std::make_unique<TReport>(task);
}

TReport::TReport(IReportTask *task) : Task(task), cellStore_(TCellStore::Create()) {}

TReport::~TReport() {
  // Main cells tell the report when their data cell goes; the lists go
  // first so that nothing is looked up while the grid is freed.
  DataCells.clear();
  FormulaCells.clear();
  KeyCells.clear();
  MainKeyCellList.clear();
  cellStore_->StopReuse();
  HeadCells.clear();
  Positions.clear();
  // The grid's cells were allocated from this store, so it is closed after they are freed.
  cellStore_->Close();
}

// --- Kind and titles ---------------------------------------------------------------

bool TReport::IsUnitReportName() const {
  return Task && gbk::SameText(Name, Task->UnitReportName());
}

bool TReport::IsAuditDetailReport() const {
  // The name test keeps a nameless report from matching a task that names no such report.
  return Kind == rkPlanar && Task && !Name.empty() &&
         gbk::SameText(Name, Task->AuditDetailReportName());
}

std::string TReport::GroupName() const {
  if (IsDataReport())
    return DataReportGroupName;
  return Groupname.empty() ? AnalysisReportGroupName : Groupname;
}

std::string TReport::TitleByMode(int mode) const {
  std::string title = mode == 1 ? Alias : mode == 2 ? DetailName : Name;
  // A title of blanks falls back to Name, as does a mode other than 1 or 2; a title that is used
  // comes back untrimmed.
  return rtl::Trim(title).empty() ? Name : title;
}

std::string TReport::DisplayTitle(bool withName) const {
  // Just an empty alias gives way to the detail name here; one made of blanks is returned, unlike
  // in TitleByMode.
  if (!Alias.empty())
    return Alias;
  if (!DetailName.empty())
    return DetailName;
  return withName ? Name : std::string();
}

bool TReport::IsBalancing() const {
  if (!NeedAdjust || !Task)
    return false;
  // Bit 0 speaks for data reports and bit 1 for reports without a table: with a value of 2 the
  // former are not balancing and the latter are, provided NeedAdjust is set.
  const int bits = Task->BalanceStateBits();
  if (IsDataReport())
    return (bits & 1) != 0;
  return HasNoTable() && (bits & 2) != 0;
}

// --- Grid --------------------------------------------------------------------------

void TReport::SetGridSize(int rows, int cols, int rowHeight, int colWidth) {
  // These lists point into the cells freed below, so they go first, and so does KeyCodeCell.
  DataCells.clear();
  FormulaCells.clear();
  KeyCells.clear();
  MainKeyCellList.clear();
  KeyCodeCell = nullptr;
  Positions.clear();
  RowCount = static_cast<std::uint16_t>(rows);
  ColCount = static_cast<std::uint16_t>(cols);
  // Heights, widths and positions are sized from the stored 16-bit counts, not from the arguments,
  // so that they agree with RowCount and ColCount.
  RowHeights.assign(RowCount, rowHeight);
  ColWidths.assign(ColCount, colWidth);
  Positions.resize(RowCount);
  for (int r = 0; r < RowCount; ++r) {
    Positions[r].reserve(ColCount);
    for (int c = 0; c < ColCount; ++c) {
      std::unique_ptr<TCell> cell(new (cellStore_) TCell(this));
      cell->Row = r;
      cell->Col = c;
      // With every edge flag set each position is a block of its own: BlockEnd stops at the next
      // row and the next column. A reader makes merged blocks by storing other flags.
      cell->Flags = cfBottomRow | cfTopRow | cfRightCol | cfLeftCol;
      Positions[r].push_back(std::move(cell));
    }
  }
}

bool TReport::IsMainCellAt(int row, int col) const {
  TCell *cell = CellAt(row, col);
  return cell && cell->IsMaincell();
}

TMainCell *TReport::CoveringMainCellAt(int row, int col) const {
  TCell *cell = CellAt(row, col);
  return cell ? cell->LinkedMaincell() : nullptr;
}

// The ends are exclusive. From the main position it walks down the first column to the next top
// edge and along the first row to the next left edge; positions inside the block are not looked
// at. For a block starting at row 2 where row 3 has no top flag and row 4 has one, endRow is 4.
void TReport::BlockEnd(int row, int col, int &endRow, int &endCol) const {
  endRow = row + 1;
  while (endRow < RowCount) {
    TCell *cell = CellAt(endRow, col);
    if (!cell || (cell->Flags & cfTopRow))
      break;
    ++endRow;
  }
  endCol = col + 1;
  while (endCol < ColCount) {
    TCell *cell = CellAt(row, endCol);
    if (!cell || (cell->Flags & cfLeftCol))
      break;
    ++endCol;
  }
}

TReport *TReport::SiblingReport(std::string_view name) const {
  // An empty name means this report itself, which needs no task; another name gives null without
  // one.
  if (name.empty())
    return const_cast<TReport *>(this);
  return Task ? Task->ReportByName(name) : nullptr;
}

bool ParseGridAddress(std::string_view text, int &row, int &col) {
  // The letters are counted before they are added up: a reference from a
  // file may hold any number of them.
  std::size_t letters = 0;
  while (letters < text.size() && text[letters] >= 'A' && text[letters] <= 'Z')
    ++letters;
  if (letters < 1 || letters > 2)
    return false;
  col = 0;
  // "AB12" gives column 1 * 26 + 2 = 28 and row 12, returned from zero as 27 and 11. Two letters
  // and four digits at most keep the sums small.
  for (std::size_t i = 0; i < letters; ++i)
    col = col * 26 + (text[i] - 'A' + 1);
  std::string_view digits = text.substr(letters);
  if (digits.empty() || digits.size() > 4 || !common::IsDigitsOnly(digits))
    return false;
  row = 0;
  for (char c : digits)
    row = row * 10 + (c - '0');
  --row;
  --col;
  // "A0" comes to row -1 and is refused. Whether the grid reaches that far is not tested here, and
  // row and col may have been changed even when the result is false.
  return row >= 0;
}

TCell *TReport::CellByRef(std::string_view ref) const {
  // ParseGridAddress takes capitals alone, so "b3" is found because of this.
  std::string text = gbk::UpperCase(ref);
  const TReport *report = this;
  std::string part = text;
  std::size_t arrow = gbk::Find(text, "->");
  // "R1->B3" looks for B3 in report R1. With nothing before the arrow, as in "->B3", the text
  // stays whole and is refused below, as is a second arrow.
  if (arrow != std::string::npos && arrow > 0) {
    report = SiblingReport(text.substr(0, arrow));
    if (!report)
      return nullptr;
    part = text.substr(arrow + 2);
  }
  if (part.empty() || gbk::Find(part, "->") != std::string::npos)
    return nullptr;
  // Head/tail names are tried before grid addresses, so a head cell named like an address hides
  // that grid position.
  if (THeadCell *head = report->Labels().HeadCellByName(part))
    return head;
  int row = 0, col = 0;
  if (!ParseGridAddress(part, row, col))
    return nullptr;
  return report->CellAt(row, col);
}

// --- Data cells ---------------------------------------------------------------------------

void TReport::ForgetDataCell(TDataCell *cell) {
  // A closing report has emptied its lists before its cells go.
  if (DataCells.empty() && FormulaCells.empty() && KeyCells.empty() && MainKeyCellList.empty())
    return;
  auto drop = [cell](std::vector<TDataCell *> &list) {
    // Removes every occurrence: a cell can stand in several lists, and twice in KeyCells when it
    // is named as both an auxiliary and a main key.
    list.erase(std::remove(list.begin(), list.end(), cell), list.end());
  };
  drop(DataCells);
  drop(FormulaCells);
  drop(KeyCells);
  drop(MainKeyCellList);
}

void TReport::CollectDataCells(const std::string &names, std::vector<TDataCell *> &cells) const {
  // Appends to what the caller's list holds. Names that lead to no data cell are passed over and
  // repeats are kept, whereas RowKeyCells raises for the first and drops the second.
  for (const std::string &name : common::SplitToArray(names, ",")) {
    if (TDataCell *cell = DataCellByRef(rtl::Trim(name)))
      cells.push_back(cell);
  }
}

// Rebuilds what is derived from the stored cells, so it can be run again after the grid was
// changed. The order matters: the grid pass sets the covering cells and fills the lists, the sort
// follows once the head/tail cells have joined, and the key cells are looked up by reference after
// that.
void TReport::AfterLoad() {
  FormulaCells.clear();
  DataCells.clear();
  LinkedObjects.clear();
  MaxCellId = -1;
  FirstDataRow = -1;
  // A position or head/tail cell adds at most one entry, so the list does not grow again while it
  // is filled.
  DataCells.reserve(static_cast<std::size_t>(RowCount) * ColCount + HeadCells.size());
  // One pass: a block's covered positions lie after its main position.
  const int rows = std::min<int>(RowCount, static_cast<int>(Positions.size()));
  for (int r = 0; r < rows; ++r) {
    const std::vector<std::unique_ptr<TCell>> &row = Positions[r];
    const int cols = std::min<int>(ColCount, static_cast<int>(row.size()));
    for (int c = 0; c < cols; ++c) {
      TCell *cell = row[c].get();
      if (!cell)
        continue;
      cell->Row = r;
      cell->Col = c;
      if (!cell->IsMaincell())
        continue;
      TMainCell *main = cell->MainCell();
      int endRow = 0, endCol = 0;
      BlockEnd(r, c, endRow, endCol);
      // Lines inside the grid are drawn by the neighbour's left or top
      // border.
      if (endRow < RowCount)
        main->Borders[bdBottom].Style = 5;
      if (endCol < ColCount)
        main->Borders[bdRight].Style = 5;
      if (TDataCell *data = main->Kind == ckData ? main->DataCell() : nullptr) {
        // Rows are walked downwards, so the first data cell met fixes this; it stays -1 when the
        // grid has none.
        if (FirstDataRow < 0)
          FirstDataRow = r;
        DataCells.push_back(data);
        MaxCellId = std::max(MaxCellId, data->Id);
        if (data->LinkedObject)
          LinkedObjects.push_back(data->LinkedObject.get());
        // A formula of blanks and control bytes only is none.
        if (std::any_of(data->FormulaZz.begin(), data->FormulaZz.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) > ' '; }))
          FormulaCells.push_back(data);
      }
      // Most blocks are the one position.
      if (endRow == r + 1 && endCol == c + 1)
        cell->CoveringMainCell = main;
      else
        for (int rr = r; rr < endRow; ++rr)
          for (int cc = c; cc < endCol; ++cc)
            if (TCell *covered = CellAt(rr, cc))
              covered->CoveringMainCell = main;
    }
  }
  // Head/tail data cells join DataCells, while MaxCellId, FirstDataRow, FormulaCells and
  // LinkedObjects are taken from the grid.
  for (const auto &head : HeadCells) {
    TMainCell *main = head->MainCell();
    head->CoveringMainCell = main;
    if (main->Kind == ckData)
      DataCells.push_back(main->DataCell());
  }
  // Ids mostly follow the grid: sorted already.
  const auto byId = [](const TDataCell *a, const TDataCell *b) { return a->Id < b->Id; };
  // The stable sort leaves cells with equal ids in the order they were collected: the grid row by
  // row, then the head/tail cells.
  if (!std::is_sorted(DataCells.begin(), DataCells.end(), byId))
    std::stable_sort(DataCells.begin(), DataCells.end(), byId);

  // Reports that are not planar keep these lists empty and the key code cell null.
  KeyCells.clear();
  MainKeyCellList.clear();
  KeyCodeCell = nullptr;
  if (IsPlanar()) {
    if (!D2HZCodeCellName.empty())
      if (TCell *cell = CellByRef(D2HZCodeCellName))
        KeyCodeCell = cell->LinkedMaincell();
    const int dataRow = DataRowIndex();
    // Without a data row the saved height stays what it was.
    if (dataRow >= 0 && static_cast<std::size_t>(dataRow) < RowHeights.size())
      SavedDataRowHeight = RowHeights[dataRow];
    CollectDataCells(AuxKeyCells, KeyCells);
    // KeyCells holds the auxiliary keys and then the main ones; MainKeyCellList gets the main ones
    // by themselves.
    CollectDataCells(MainKeyCells, KeyCells);
    CollectDataCells(MainKeyCells, MainKeyCellList);
    if (KeyCodeCell && KeyCodeCell->Kind == ckData) {
      TDataCell *key = KeyCodeCell->DataCell();
      // The key code cell leads the main keys unless it is named among them already, when it keeps
      // its place: A3 with main keys "B3,C3" gives A3, B3, C3.
      if (std::find(MainKeyCellList.begin(), MainKeyCellList.end(), key) == MainKeyCellList.end())
        MainKeyCellList.insert(MainKeyCellList.begin(), key);
    }
  }
  labels_.AlignHeadCells();
  KeyCellNames.clear();
  // These are names as text, not looked up, and they are kept for reports of other kinds too: "A3"
  // with "B3;C3" becomes "A3,B3,C3" before it is split.
  std::string names = D2HZCodeCellName + "," + common::ReplaceAllText(AuxKeyCells, ";", ",");
  for (const std::string &name : common::SplitToArray(names, ","))
    KeyCellNames.push_back(name);
  // The task is handed null when its reference leads to no data cell.
  if (IsUnitReportName() && Task)
    Task->SetUnitNameDataCell(DataCellByRef(Task->UnitNameCell()));
}

TDataCell *TReport::DataCellByRef(std::string_view ref) const {
  TCell *cell = CellByRef(ref);
  // Goes through the linked main cell, so a reference need not name a block's main position; a
  // block that is not a data cell gives null.
  TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
  return main && main->Kind == ckData ? main->DataCell() : nullptr;
}

TDataCell *TReport::DataCellByField(std::string_view field) const {
  // After AfterLoad the list is in id order, so of several cells with the same field the lowest id
  // wins.
  for (TDataCell *cell : DataCells)
    if (gbk::SameText(cell->FieldName(), field))
      return cell;
  return nullptr;
}

TDataCell *TReport::DataCellByTitle(std::string_view title) const {
  for (TDataCell *cell : DataCells)
    if (gbk::SameText(cell->TitleOrFieldName(), title))
      return cell;
  return nullptr;
}

std::string TReport::CellValueText(std::string_view ref) const {
  TCell *cell = CellByRef(ref);
  TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
  if (!main)
    return std::string();
  // A block that holds no data answers with its fixed text.
  if (main->Kind != ckData)
    return main->Text;
  return main->DataCell()->Value();
}

int TReport::CellIdOf(std::string_view ref) const {
  if (ref.empty())
    return -1;
  TDataCell *cell = DataCellByRef(ref);
  return cell ? cell->Id : -1;
}

std::string TReport::CellNameById(std::string_view id) const {
  if (IsAnalysisReport())
    return std::string();
  for (int r = 0; r < RowCount; ++r)
    for (int c = 0; c < ColCount; ++c) {
      TCell *cell = CellAt(r, c);
      if (!cell || !cell->IsMaincell() || cell->MainCell()->Kind != ckData)
        continue;
      // The id is compared as text, so "07" does not find the cell with id 7.
      if (gbk::SameText(std::to_string(cell->MainCell()->DataCell()->Id), id))
        return cell->MainCell()->GetName();
    }
  return std::string();
}

int TReport::MaxCellNumber() const {
  // Walks the grid afresh, where MaxCellId holds what AfterLoad found; -1 means no data cell in
  // the grid.
  int highest = -1;
  for (int r = 0; r < RowCount; ++r)
    for (int c = 0; c < ColCount; ++c) {
      TCell *cell = CellAt(r, c);
      if (cell && cell->IsMaincell() && cell->MainCell()->Kind == ckData)
        highest = std::max(highest, cell->MainCell()->DataCell()->Id);
    }
  return highest;
}

int TReport::DataRowIndex() const {
  for (int r = 0; r < RowCount; ++r) {
    // The first column alone decides, unlike FirstDataRow, which counts a data cell in whichever
    // column it stands.
    TCell *cell = CellAt(r, 0);
    if (cell && cell->IsMaincell() && cell->MainCell()->Kind == ckData)
      return r;
  }
  return -1;
}

bool TReport::HasPlanarSumRow() const {
  const int dataRow = DataRowIndex();
  // Something must lie below the data row: with 5 rows, a data row at index 3 has a sum row and
  // one at index 4 has none.
  return IsPlanar() && dataRow >= 0 && dataRow < RowCount - 1;
}

std::vector<TDataCell *> TReport::RowKeyCells() const {
  std::vector<std::string> names = common::SplitToArray(MainKeyCells, ",");
  // The code cell goes in front, and a later repeat is dropped below: code cell A3 with main keys
  // "A3,B3" gives A3, B3.
  if (!rtl::Trim(D2HZCodeCellName).empty())
    names.insert(names.begin(), D2HZCodeCellName);
  std::vector<TDataCell *> cells;
  for (const std::string &name : names) {
    if (rtl::Trim(name).empty())
      continue;
    TDataCell *cell = DataCellByRef(rtl::Trim(name));
    // A key name that leads nowhere stops the caller, since rows would otherwise be told apart by
    // fewer keys than defined.
    if (!cell)
      throw rtl::Exception(RowKeyDefinitionErrorText);
    if (std::find(cells.begin(), cells.end(), cell) == cells.end())
      cells.push_back(cell);
  }
  return cells;
}

std::vector<std::pair<std::string, std::string>>
MissingValues(const TReport &report, const std::function<bool(TDataCell &)> &isEmptyDocument) {
  std::vector<std::pair<std::string, std::string>> missing;
  for (TDataCell *cell : report.DataCells) {
    if (cell->AllowNull)
      continue;
    const bool empty = cell->DataType == dtDocument ? isEmptyDocument && isEmptyDocument(*cell)
                                                    : cell->Value().empty();
    if (empty)
      missing.emplace_back(cell->Owner ? cell->Owner->CellName() : std::string(), cell->DetailName);
  }
  return missing;
}

bool TReport::MissingValue(std::string &cellName, std::string &detailName,
                           const std::function<bool(TDataCell &)> &isEmptyDocument) const {
  const std::vector<std::pair<std::string, std::string>> missing =
      MissingValues(*this, isEmptyDocument);
  // The two output texts are left untouched when nothing is missing.
  if (missing.empty())
    return false;
  cellName = missing.front().first;
  detailName = missing.front().second;
  return true;
}

void TReport::RecalcDisplay() {
  for (TDataCell *cell : DataCells)
    cell->RefreshDisplay();
}

// --- IDataCellReport ------------------------------------------------------------------------

std::string TReport::DataSetName() const {
  return Task ? Task->DataSetName() : std::string("main");
}

std::string TReport::CurrentBbq() const {
  return Task ? Task->CurrentBbq() : std::string();
}

std::string TReport::UnitNameCell() const {
  return Task ? Task->UnitNameCell() : std::string();
}

std::string TReport::DataPageCellName() const {
  return Task ? Task->DataPageCellName() : std::string();
}

const ICellCodeGroup *TReport::CodeGroup(std::string_view name) const {
  return Task ? Task->CodeGroup(name) : nullptr;
}

const ICellCodeGroup *TReport::KeyCodeGroup() const {
  // AfterLoad sets KeyCodeCell whatever kind of block the reference meets, so kind and data are
  // both tested before the code name is read.
  if (!KeyCodeCell || KeyCodeCell->Kind != ckData || !KeyCodeCell->Data)
    return nullptr;
  return CodeGroup(KeyCodeCell->Data->CodeName);
}

void TReport::ValuesChanged() {
  RecordChanged = true;
  ValuesDirty = true;
  DependentsDirty = true;
}

void TReport::NotifyCellModified(TDataCell &cell) {
  if (Task)
    Task->NotifyCellModified(cell);
}

void TReport::RepaintDependents(TDataCell &cell) {
  // Dependents by style are repainted within this report first, then the task is told. An owner
  // that is not a main cell, or none, skips the first step.
  if (auto *main = dynamic_cast<TMainCell *>(cell.Owner))
    RepaintStyleDependents(*this, *main);
  if (Task)
    Task->RepaintDependents(cell);
}

std::string TReport::CompileFormula(std::string_view caption, std::string_view source) {
  return Task ? Task->CompileFormula(caption, source) : std::string();
}

std::string TReport::EvaluateFormula(std::string_view compiled) {
  // Without a task conditions hold: this answers "TRUE" and CompilesAsCondition accepts the text,
  // while CompileFormula gives an empty result.
  return Task ? Task->EvaluateFormula(compiled) : std::string("TRUE");
}

bool TReport::CompilesAsCondition(std::string_view condition) {
  return !Task || Task->CompilesAsCondition(condition);
}

} // namespace taskmodel
