/*
 * Gives callers a read view of one report of an open task: its cells, its data sets, its
 * properties and its display condition. The report object walks the sheet once when made, and the
 * resulting list of data cells fixes the index that later lookups by number, id or name share.
 * Cell objects are made per request and hold just references, so each getter asks the model again.
 * Values come from the data object of the main set, while other sets get their data object on
 * first request and keep it. A display condition runs through the task's unit report object, not
 * through the report that carries it.
 */
#include "exchange/access/report_access.h"

#include "exchange/access/net_task.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/task_text_definition.h"

namespace exchange {

namespace {

// Both an empty name and "main" in any letter case mean the main set, so DataOfSet gives them one
// shared data object.
bool ReportAccessIsMainSet(const std::string &set) {
  return set.empty() || rtl::SameText(set, "main");
}

std::string ReportAccessJoin(const std::vector<std::string> &names) {
  std::string joined;
  for (const std::string &name : names) {
    if (!joined.empty())
      joined += ',';
    joined += name;
  }
  return joined;
}

// A sheet position: what it reports comes from the main cell covering it.
class TRpNetCell : public ICell {
public:
  // Keeps references to the report object and the sheet position, so both must outlive the cell
  // object.
  TRpNetCell(TRpSombrin &report, taskmodel::TCell &position)
      : report_(report), position_(position) {}
  std::string GetName() override { return Main() ? Main()->GetName() : std::string(); }
  std::string GetText() override;
  int GetRow() override { return position_.Row; }
  int GetCol() override { return position_.Col; }
  // The span is a plain difference: a main cell starting at row 3 whose EndRow is 5 gives 2. A
  // position without a main cell gives 0.
  int GetRowSpan() override { return Main() ? Main()->EndRow() - Main()->CellRange().Row : 0; }
  int GetColSpan() override { return Main() ? Main()->EndCol() - Main()->CellRange().Col : 0; }
  int GetEndRow() override { return Main() ? Main()->EndRow() : 0; }
  int GetEndCol() override { return Main() ? Main()->EndCol() : 0; }
  std::string GetValueText() override;
  std::string GetPrefix() override { return Data() ? Data()->Extras().Prefix : std::string(); }
  std::string GetSuffix() override { return Data() ? Data()->Extras().Suffix : std::string(); }
  TRpCellLayout GetLayout() override;
  std::uint8_t GetHeadAlign() override;
  const taskmodel::TCellFont *GetFont() override { return Main() ? &Main()->Font : nullptr; }
  bool IsMainPosition() override { return position_.IsMaincell(); }
  bool IsHeadCell() override { return position_.IsHeadCell(); }
  bool IsHeadAboveGrid() override;
  // A head cell without a main cell counts as below the grid top, because IsHeadAboveGrid answers
  // false for it.
  bool IsHeadBelowGridTop() override { return IsHeadCell() && !IsHeadAboveGrid(); }
  taskmodel::TRect GetPixelRect() override {
    return Main() ? Main()->PixelRect() : taskmodel::TRect{};
  }
  bool IsHidden() override { return Main() && Main()->IsHidden(); }
  bool IsDataCell() override { return Data() != nullptr; }
  // Also true for a position that no main cell covers, so a true answer does not promise that
  // there is text.
  bool IsLabel() override { return Data() == nullptr; }
  TRpCellBorder GetBorder(std::uint8_t side) override;
  std::array<TRpCellBorder, 4> GetBorders() override;
  // Just the main position of a merged area reports lines; the other positions it covers report
  // none, so a caller walking the sheet meets each line once.
  bool HasBiasLines() override { return Slanted() && !Slanted()->SlantLines.empty(); }
  int GetBiasLineCount() override {
    return Slanted() ? static_cast<int>(Slanted()->SlantLines.size()) : 0;
  }
  TRpBiasLine GetBiasLine(int index) override;
  // Labels count only together with lines: a cell with labels but no slant lines reports 0.
  int GetBiasLabelCount() override {
    return HasBiasLines() ? static_cast<int>(Slanted()->SlantLabels.size()) : 0;
  }
  taskmodel::TBiasLabelInfo GetBiasLabel(int index) override;
  int GetWidth() override { return Data() ? Data()->Len : 0; }
  int GetDecimals() override { return Data() ? Data()->Dec : 0; }
  // -1 marks a position without a data cell, which keeps it apart from a real setting of 0
  // decimals.
  int GetShownDecimals() override { return Data() ? Data()->ShownDecimals() : -1; }
  // The range test comes before TypeLetter, so a type beyond dtGraphic gives '\0', as does a
  // position without a data cell.
  char GetDataType() override {
    return Data() && Data()->DataType <= taskmodel::dtGraphic ? Data()->TypeLetter() : '\0';
  }
  int GetCellId() override { return Data() ? Data()->Id : 0; }
  std::string GetFieldName() override { return Data() ? Data()->FieldName() : std::string(); }
  // Hands out a pointer into the model: the data cell where there is one, else the position
  // itself. The cell object owns neither.
  TRpCellObject GetCellObject() override {
    if (Data())
      return Data();
    return &position_;
  }
  std::string GetProperty(const std::string &name) override;
  int GetIntProperty(const std::string &name) override;
  bool GetBoolProperty(const std::string &name) override;

private:
  taskmodel::TMainCell *Main() { return position_.LinkedMaincell(); }
  // Tests IsLabel before asking for the data cell, so label cells and uncovered positions both
  // come back as null. The getters above rely on that null for their defaults.
  taskmodel::TDataCell *Data() {
    taskmodel::TMainCell *main = Main();
    return main && !main->IsLabel() ? main->DataCell() : nullptr;
  }
  // The main cell of a main position: the one diagonal lines belong to.
  taskmodel::TMainCell *Slanted() {
    return position_.IsMaincell() ? position_.MainCell() : nullptr;
  }
  bool IsTotalRowCell();

  TRpSombrin &report_;
  taskmodel::TCell &position_;
};

// A null position gives a null cell, so callers can pass the result of a model lookup straight in.
std::unique_ptr<ICell> ReportAccessCellOf(TRpSombrin &report, taskmodel::TCell *position) {
  return position ? std::make_unique<TRpNetCell>(report, *position) : nullptr;
}

// The label test comes first, so a head cell that is a label shows its text. A head cell with data
// shows its name, and a grid data cell shows its DetailName.
std::string TRpNetCell::GetText() {
  taskmodel::TMainCell *main = Main();
  if (!main)
    return std::string();
  if (main->IsLabel())
    return main->Text;
  if (IsHeadCell())
    return main->GetName();
  return Data() ? Data()->DetailName : std::string();
}

TRpCellLayout TRpNetCell::GetLayout() {
  TRpCellLayout layout;
  if (taskmodel::TMainCell *main = Main()) {
    // The five parts are passed on by position, so their order must stay that of the fields of
    // TRpCellLayout.
    const std::array<std::uint8_t, 5> parts = taskmodel::TLayout(main->Flags).GetParts();
    layout = {parts[0], parts[1], parts[2], parts[3], parts[4]};
  }
  return layout;
}

std::uint8_t TRpNetCell::GetHeadAlign() {
  if (!IsHeadCell())
    return 0;
  auto *head = dynamic_cast<taskmodel::THeadMainCell *>(Main());
  // A main cell of another class, or an option above 3, falls back to 0.
  return head && head->HoriAlignOption <= 3 ? head->HoriAlignOption : 0;
}

bool TRpNetCell::IsHeadAboveGrid() {
  if (!IsHeadCell() || !Main())
    return false;
  // Allows five pixels of overlap: with a grid offset of 40, a head cell whose top is at 45 is
  // still above the grid, and one at 46 is not.
  return Main()->PixelRect().Top <= report_.Model().Geometry().GridOffsetPixels().Y + 5;
}

TRpCellBorder TRpNetCell::GetBorder(std::uint8_t side) {
  taskmodel::TMainCell *main = Main();
  // The side is unsigned, so this one upper bound keeps the index into Borders within 0 to 3.
  // Outside it, or without a main cell, the caller gets a default border.
  if (!main || side > 3)
    return {};
  const taskmodel::TLineRecord &line = main->Borders[side];
  return {line.Color, line.Width, line.Style};
}

std::array<TRpCellBorder, 4> TRpNetCell::GetBorders() {
  return {GetBorder(0), GetBorder(1), GetBorder(2), GetBorder(3)};
}

TRpBiasLine TRpNetCell::GetBiasLine(int index) {
  TRpBiasLine line;
  // The count is 0 when Slanted() is null, so passing this check also makes the dereference below
  // valid.
  if (index < 0 || index >= GetBiasLineCount())
    return line;
  const taskmodel::TSlantLine &slant = Slanted()->SlantLines[static_cast<std::size_t>(index)];
  line.Color = slant.Line.Color;
  line.Width = slant.Line.Width;
  line.Style = slant.Line.Style;
  line.EndPoint = slant.Position;
  return line;
}

taskmodel::TBiasLabelInfo TRpNetCell::GetBiasLabel(int index) {
  // GetBiasLabelCount is 0 unless the position has slant lines, so Slanted() is not null past this
  // point.
  if (index < 0 || index >= GetBiasLabelCount())
    return {};
  return Slanted()->SlantLabels[static_cast<std::size_t>(index)];
}

// Property names match in any letter case. An unknown name gives the same empty text as a position
// without a data cell.
std::string TRpNetCell::GetProperty(const std::string &name) {
  taskmodel::TDataCell *data = Data();
  if (!data)
    return std::string();
  if (rtl::SameText(name, "code"))
    return data->CodeBound ? data->CodeName : std::string();
  // Enum input wins: a cell that is both EnumInput and CodeBound reports "enum".
  if (rtl::SameText(name, "type"))
    return data->EnumInput ? "enum" : data->CodeBound ? "code" : std::string();
  if (rtl::SameText(name, "DataType"))
    return std::string(1, data->TypeLetter());
  if (rtl::SameText(name, "Prefix"))
    return data->Extras().Prefix;
  if (rtl::SameText(name, "Suffix"))
    return data->Extras().Suffix;
  return std::string();
}

int TRpNetCell::GetIntProperty(const std::string &name) {
  taskmodel::TDataCell *data = Data();
  if (!data)
    return 0;
  if (rtl::SameText(name, "CodeStrNo"))
    return data->CodeIndex;
  if (rtl::SameText(name, "CodeDisplayfmt"))
    return data->CodeDisplayFormat;
  return 0;
}

bool TRpNetCell::GetBoolProperty(const std::string &name) {
  taskmodel::TDataCell *data = Data();
  if (!data)
    return false;
  if (rtl::SameText(name, "allowkey"))
    return data->CodeBound;
  if (rtl::SameText(name, "onlyleaf"))
    return data->OnlyAcceptLeaf;
  if (rtl::SameText(name, "kiloseparator"))
    return data->Havesprt;
  return false;
}

// The cell in the row after a variable-length table's data row whose
// data-row cell sums by itself.
bool TRpNetCell::IsTotalRowCell() {
  taskmodel::TReport &model = report_.Model();
  const int dataRow = model.DataRowIndex();
  // A negative index means there is no data row. With the data row at 4, just grid positions in
  // row 5 pass; head cells are turned away whatever their Row holds.
  if (dataRow < 0 || position_.IsHeadCell() || position_.Row != dataRow + 1)
    return false;
  // Looks straight up in the same column, then goes through the linked main cell, so a data-row
  // cell that spans columns answers for each column it covers.
  taskmodel::TCell *above = model.CellAt(dataRow, position_.Col);
  taskmodel::TMainCell *main = above ? above->LinkedMaincell() : nullptr;
  taskmodel::TDataCell *data = main && !main->IsLabel() ? main->DataCell() : nullptr;
  return data && data->IsAutoSum();
}

// Picks one of three sources in order: the current row of the main data set for planar reports,
// the model's displayed text for labels, balanced tasks and analysis reports, and last the
// report's own table. Without an open table the last case gives empty text.
std::string TRpNetCell::GetValueText() {
  taskmodel::TReport &model = report_.Model();
  taskmodel::TMainCell *main = Main();
  if (!main)
    return std::string();
  // A total cell has no data cell of its own. IsPlanar also admits rkList, so the type name is
  // tested too, and the model lookup in IsTotalRowCell runs last.
  const bool totalRow =
      report_.IsPlanar() && !Data() && report_.GetReportType() == "planar" && IsTotalRowCell();
  if (report_.IsPlanar() && (Data() || totalRow)) {
    // A total cell borrows the field and format of the data row: with the data row at 4, position
    // (5, 2) reads the field of the main cell covering (4, 2).
    taskmodel::TCell *rowCell =
        totalRow ? model.CellAt(model.DataRowIndex(), position_.Col) : &position_;
    taskmodel::TMainCell *rowMain = rowCell ? rowCell->LinkedMaincell() : nullptr;
    taskmodel::TDataCell *data = rowMain ? rowMain->DataCell() : nullptr;
    if (!data)
      return std::string();
    TRpSombrinData &rows = report_.DataOfSet("");
    // The row the data object stands on may be another unit's or an ordinary one. Unless it is the
    // current unit's and GetIshj gives "1", the total shows a formatted zero instead of that row's
    // value.
    if (totalRow && (rows.GetUserId() != report_.NetTask().Task().Context().CurrentUnitId ||
                     rows.GetIshj() != "1"))
      return data->FormatValue("0");
    return data->FormatValue(rows.GetFieldValue(rowMain->GetName()));
  }
  if (main->IsLabel() || (model.Task && model.Task->BalanceStateOn()) || model.IsAnalysisReport()) {
    // DisplayedText is refreshed before it is read below, so the text follows the cell's present
    // state. Labels have no data cell to refresh.
    if (!main->IsLabel())
      main->DataCell()->RefreshDisplay();
    return main->IsLabel() ? main->Text : main->DataCell()->DisplayedText;
  }
  // Labels have returned by now, so the main cell here is one that holds data.
  if (report_.FileReport().Table())
    return Data()->FormatValue(report_.DataOfSet("").GetFieldValue(main->GetName()));
  return std::string();
}

} // namespace

// Collects the data cells, builds both indexes and then makes the main data object. The list holds
// raw pointers into the model, so this object must go before the model's cells do.
TRpSombrin::TRpSombrin(TRpNetTask &task, taskmodel::TFileTaskReport &report)
    : task_(task), report_(report) {
  taskmodel::TReport &model = Model();
  // Sheet order: the grid row by row, then the head cells.
  for (auto &row : model.Positions)
    for (auto &position : row) {
      // Takes a merged cell at its main position alone: an area of 2 by 3 positions adds one
      // entry, not six.
      if (!position || !position->IsMaincell())
        continue;
      taskmodel::TMainCell *main = position->MainCell();
      if (main && !main->IsLabel())
        dataCells_.push_back(main->DataCell());
    }
  for (auto &head : model.HeadCells) {
    taskmodel::TMainCell *main = head->MainCell();
    if (main && !main->IsLabel())
      dataCells_.push_back(main->DataCell());
  }
  for (std::size_t i = 0; i < dataCells_.size(); ++i) {
    fieldNames_.push_back(dataCells_[i]->FieldName());
    // emplace keeps the first entry, so when an id or name occurs twice, the lookup finds the cell
    // that comes first in sheet order.
    indexById_.emplace(std::to_string(dataCells_[i]->Id), static_cast<int>(i));
    // Keys are stored in upper case because IndexOfCellName looks them up that way. A cell without
    // an owner is entered under its field name.
    indexByName_.emplace(rtl::UpperCase(dataCells_[i]->Owner ? dataCells_[i]->Owner->CellName()
                                                             : dataCells_[i]->FieldName()),
                         static_cast<int>(i));
  }
  // A table that is already open is kept, and a report that has no table by design is not asked to
  // open one.
  if (!report_.Table() && !model.HasNoTable())
    report_.OpenTable(task_.Task().Paths().DataSetPath());
  mainData_ = std::make_unique<TRpSombrinData>(*this, std::string());
}

TRpSombrin::~TRpSombrin() = default;

taskmodel::TReport &TRpSombrin::Model() {
  return report_.Report();
}

TRpSombrinData &TRpSombrin::DataOfSet(const std::string &dataSet) {
  if (ReportAccessIsMainSet(dataSet))
    return *mainData_;
  // Lower-casing the key makes "Plan" and "PLAN" share one data object, and so one table handle
  // from here.
  const std::string set = rtl::LowerCase(dataSet);
  auto found = dataBySet_.find(set);
  if (found != dataBySet_.end())
    return *found->second;
  auto data = std::make_unique<TRpSombrinData>(*this, set);
  // Done before the object is stored: if opening throws, nothing is kept and the next request
  // tries again.
  data->GetTable(); // opens or creates the set's table now
  return *dataBySet_.emplace(set, std::move(data)).first->second;
}

std::string TRpSombrin::GetName() {
  return Model().Name;
}
std::string TRpSombrin::GetDetailName() {
  return Model().DetailName;
}
std::string TRpSombrin::GetAlias() {
  return Model().Alias;
}

std::string TRpSombrin::GetReportType() {
  return taskmodel::TaskReportTypeName(Model().Kind, IsUnitReport());
}

bool TRpSombrin::IsPlanar() {
  return Model().Kind == taskmodel::rkPlanar || Model().Kind == taskmodel::rkList;
}
bool TRpSombrin::IsUnitReport() {
  return rtl::SameText(Model().Name, task_.Task().UnitReportName);
}
bool TRpSombrin::IsDataReport() {
  return IsPlanar() || IsUnitReport() || Model().Kind == taskmodel::rkFixed;
}

// Null for a report that is not planar, so callers must test the result. The same holds for
// GetData2Of, which may also open or create the set's table.
IRpReportData2 *TRpSombrin::GetData2() {
  return IsPlanar() ? mainData_.get() : nullptr;
}

IRpReportData2 *TRpSombrin::GetData2Of(const std::string &dataSet) {
  return IsPlanar() ? &DataOfSet(dataSet) : nullptr;
}

std::string TRpSombrin::GetStructureHash() {
  return Model().StructureHash();
}

TRpDataCellInfo TRpSombrin::Describe(taskmodel::TDataCell &cell) const {
  TRpDataCellInfo info;
  info.Id = cell.Id;
  info.FieldName = cell.FieldName();
  info.DataType = cell.DataType <= taskmodel::dtGraphic ? cell.TypeLetter() : '\0';
  info.Width = cell.Len;
  info.Decimals = cell.Dec;
  info.DataCell = &cell;
  return info;
}

// On a bad index the answer is false and info stays as the caller passed it.
bool TRpSombrin::GetDataCellInfo(int index, TRpDataCellInfo &info) {
  if (index < 0 || index >= GetDataCellCount())
    return false;
  info = Describe(*dataCells_[static_cast<std::size_t>(index)]);
  return true;
}

// Compares field names in sheet order and takes the first match. IndexOfCellName differs: it
// searches by the owner's cell name.
bool TRpSombrin::FindDataCellInfo(const std::string &fieldName, TRpDataCellInfo &info) {
  for (taskmodel::TDataCell *cell : dataCells_)
    if (rtl::SameText(cell->FieldName(), fieldName)) {
      info = Describe(*cell);
      return true;
    }
  return false;
}

bool TRpSombrin::IsBlobCell(int index) {
  if (index < 0 || index >= GetDataCellCount())
    return false;
  std::uint8_t type = dataCells_[static_cast<std::size_t>(index)]->DataType;
  return type == taskmodel::dtMemo || type == taskmodel::dtDocument;
}

int TRpSombrin::GetColCount() {
  return Model().ColCount;
}
int TRpSombrin::GetRowCount() {
  return Model().RowCount;
}

int TRpSombrin::GetHeadCellCount() {
  return Model().Labels().HeadCellCount();
}

std::unique_ptr<ICell> TRpSombrin::GetHeadCell(int index) {
  if (index < 0 || index >= GetHeadCellCount())
    return nullptr;
  return ReportAccessCellOf(*this, Model().Labels().HeadCellAt(index));
}

std::unique_ptr<ICell> TRpSombrin::GetCellAt(int row, int col) {
  return ReportAccessCellOf(*this, Model().CellAt(row, col));
}

// Numbers the grid row by row, then the head cells. With 4 columns and 12 grid cells, index 6 is
// row 1, column 2, and index 13 is head cell 1. A negative index reaches GetHeadCell still
// negative and gives null.
std::unique_ptr<ICell> TRpSombrin::GetCell(int index) {
  const int grid = GetGridCellCount();
  if (index >= 0 && index < grid)
    return GetCellAt(index / GetColCount(), index % GetColCount());
  return GetHeadCell(index - grid);
}

// Head cell names are tried first, as they may themselves contain "->". Any other name with an
// arrow gives null, and the rest are read as grid references in upper case.
std::unique_ptr<ICell> TRpSombrin::GetCellByName(const std::string &name) {
  if (taskmodel::THeadCell *head = Model().Labels().HeadCellByName(name))
    return ReportAccessCellOf(*this, head);
  if (name.find("->") != std::string::npos)
    return nullptr;
  return ReportAccessCellOf(*this, Model().CellByRef(rtl::UpperCase(name)));
}

std::unique_ptr<ICell> TRpSombrin::GetDataCell(int index) {
  if (index < 0 || index >= GetDataCellCount())
    return nullptr;
  // A missing owner, or one that is not a TMainCell, ends as null here and so gives a null cell.
  auto *owner =
      dynamic_cast<taskmodel::TMainCell *>(dataCells_[static_cast<std::size_t>(index)]->Owner);
  return ReportAccessCellOf(*this, owner ? owner->HeadCell() : nullptr);
}

std::string TRpSombrin::CompileFormula(const std::string &text) {
  return Model().CompileFormula(GetName(), text);
}

bool TRpSombrin::HasTotalRow() {
  return IsPlanar() && Model().HasPlanarSumRow();
}

ITask *TRpSombrin::GetTask() {
  return &task_;
}

std::string TRpSombrin::GetProperty(const std::string &name) {
  taskmodel::TReport &model = Model();
  const std::string prefix = "addprops.";
  // The name must be longer than the prefix, so a bare "addprops." is not looked up. The part
  // after the prefix keeps its letter case.
  if (name.size() > prefix.size() && rtl::SameText(name.substr(0, prefix.size()), prefix))
    return model.ExtProps.Values(name.substr(prefix.size()));
  if (rtl::SameText(name, "keycells"))
    return model.MainKeyCells;
  if (rtl::SameText(name, "planar.keycells") || rtl::SameText(name, "D2KeyCells"))
    return ReportAccessJoin(model.KeyCellNames);
  if (rtl::SameText(name, "CodeCell"))
    return model.D2HZCodeCellName;
  return std::string();
}

bool TRpSombrin::GetBoolProperty(const std::string &name) {
  if (rtl::SameText(name, "Isvisible"))
    return Model().IsVisible;
  if (rtl::SameText(name, "canDisplay"))
    return CanDisplay();
  if (rtl::SameText(name, "isAuditNote"))
    return rtl::SameText(Model().Name, taskmodel::AuditNoteReportName);
  if (rtl::SameText(name, "isAuditDetail"))
    return Model().IsAuditDetailReport();
  return false;
}

// The report's display condition for the current unit, on the unit
// report as the sheet tabs evaluate it.
bool TRpSombrin::CanDisplay() {
  // A blank condition shows the report, and so does a task without a unit report object. A
  // condition that does not compile hides it.
  const std::string &condition = Model().dispcondition;
  if (rtl::Trim(condition).empty())
    return true;
  TRpSombrin *unit = task_.UnitReportObject();
  if (!unit)
    return true;
  const std::string compiled = unit->CompileFormula(condition);
  // Both an empty result and the single character \x03 count as a failed compile, so neither is
  // evaluated.
  if (compiled.empty() || compiled == "\x03")
    return false;
  const std::string result = rtl::Trim(unit->EvaluateFormula(compiled));
  // The match is exact after trimming: " T " shows the report, while "true" or "1" hides it.
  return result == "T" || result == "TRUE";
}

std::string TRpSombrin::EvaluateFormula(const std::string &compiled) {
  // Formulas evaluated here read the stored values, not the balanced view.
  auto stored = task_.Task().Context().WithAdjustedValueView(false);
  return Model().EvaluateFormula(compiled);
}

int TRpSombrin::GetColWidth(int col) {
  return Model().Geometry().ColWidthPixels(col);
}
int TRpSombrin::GetRowHeight(int row) {
  return Model().Geometry().RowHeightPixels(row);
}
int TRpSombrin::GetDataRowHeight() {
  return Model().Planar_DataRowHeight;
}
// The scale is stored on the model, so it applies to whatever else reads this report's zoom, not
// just to this object.
void TRpSombrin::SetScaleX(float value) {
  Model().ZoomX = value;
}
float TRpSombrin::GetScaleX() {
  return Model().ZoomX;
}
void TRpSombrin::SetScaleY(float value) {
  Model().ZoomY = value;
}
float TRpSombrin::GetScaleY() {
  return Model().ZoomY;
}

// The id is compared as text with its plain decimal form: "17" finds cell 17, "017" gives -1.
int TRpSombrin::IndexOfCellId(const std::string &id) {
  auto found = indexById_.find(id);
  return found == indexById_.end() ? -1 : found->second;
}

int TRpSombrin::IndexOfCellName(const std::string &name) {
  std::string cell = name;
  std::size_t arrow = cell.find("->");
  // Drops everything through the first arrow without checking it against this report's name:
  // "Rep->b3" is looked up as "B3".
  if (arrow != std::string::npos)
    cell = cell.substr(arrow + 2);
  auto found = indexByName_.find(rtl::UpperCase(cell));
  return found == indexByName_.end() ? -1 : found->second;
}

std::string TRpSombrin::GetTitle() {
  return Model().TitleByMode(0);
}

std::uint8_t TRpSombrin::GetGatherType() {
  return Model().D2GatherType;
}

} // namespace exchange
