#include "exchange/access/report_access.h"

#include "exchange/access/net_task.h"
#include "platform/rtl/text_utils.h"
#include "share/api/cells/sheet_cell.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/task/task.h"
#include "share/api/task/task_text_definition.h"

namespace exchange {

namespace {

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
  explicit TRpNetCell(share::api::TCell &position) : position_(position) {}
  std::string GetName() override { return Main() ? Main()->GetName() : std::string(); }
  int GetRow() override { return position_.Row; }
  int GetCol() override { return position_.Col; }
  int GetRowSpan() override { return Main() ? Main()->EndRow() - Main()->CellRange().Row : 0; }
  int GetColSpan() override { return Main() ? Main()->EndCol() - Main()->CellRange().Col : 0; }
  int GetEndRow() override { return Main() ? Main()->EndRow() : 0; }
  int GetEndCol() override { return Main() ? Main()->EndCol() : 0; }
  bool IsMainPosition() override { return position_.IsMaincell(); }
  bool IsHeadCell() override { return position_.IsHeadCell(); }
  bool IsHidden() override { return Main() && Main()->IsHidden(); }
  bool IsDataCell() override { return Data() != nullptr; }
  bool IsLabel() override { return Data() == nullptr; }
  int GetWidth() override { return Data() ? Data()->Len : 0; }
  int GetDecimals() override { return Data() ? Data()->Dec : 0; }
  char GetDataType() override {
    return Data() && Data()->DataType <= share::api::dtGraphic ? Data()->TypeLetter() : '\0';
  }
  int GetCellId() override { return Data() ? Data()->Id : 0; }
  std::string GetFieldName() override { return Data() ? Data()->FieldName() : std::string(); }

private:
  share::api::TMainCell *Main() { return position_.LinkedMaincell(); }
  share::api::TDataCell *Data() {
    share::api::TMainCell *main = Main();
    return main && !main->IsLabel() ? main->DataCell() : nullptr;
  }
  share::api::TCell &position_;
};

std::unique_ptr<ICell> ReportAccessCellOf(share::api::TCell *position) {
  return position ? std::make_unique<TRpNetCell>(*position) : nullptr;
}

} // namespace

TRpSombrin::TRpSombrin(TRpNetTask &task, share::api::TFileTaskReport &report)
    : task_(task), report_(report) {
  share::api::TReport &model = Model();
  // Sheet order: the grid row by row, then the head cells.
  for (auto &row : model.Positions)
    for (auto &position : row) {
      if (!position || !position->IsMaincell())
        continue;
      share::api::TMainCell *main = position->MainCell();
      if (main && !main->IsLabel())
        dataCells_.push_back(main->DataCell());
    }
  for (auto &head : model.HeadCells) {
    share::api::TMainCell *main = head->MainCell();
    if (main && !main->IsLabel())
      dataCells_.push_back(main->DataCell());
  }
  for (std::size_t i = 0; i < dataCells_.size(); ++i) {
    fieldNames_.push_back(dataCells_[i]->FieldName());
    indexById_.emplace(std::to_string(dataCells_[i]->Id), static_cast<int>(i));
    indexByName_.emplace(rtl::UpperCase(dataCells_[i]->Owner ? dataCells_[i]->Owner->CellName()
                                                             : dataCells_[i]->FieldName()),
                         static_cast<int>(i));
  }
  if (!report_.Table() && !model.HasNoTable())
    report_.OpenTable(task_.Task().Paths().DataSetPath());
  mainData_ = std::make_unique<TRpSombrinData>(*this, std::string());
}

TRpSombrin::~TRpSombrin() = default;

share::api::TReport &TRpSombrin::Model() {
  return report_.Report();
}

TRpSombrinData &TRpSombrin::DataOfSet(const std::string &dataSet) {
  if (ReportAccessIsMainSet(dataSet))
    return *mainData_;
  const std::string set = rtl::LowerCase(dataSet);
  auto found = dataBySet_.find(set);
  if (found != dataBySet_.end())
    return *found->second;
  auto data = std::make_unique<TRpSombrinData>(*this, set);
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
  return share::api::TaskReportTypeName(Model().Kind, IsUnitReport());
}

bool TRpSombrin::IsPlanar() {
  return Model().Kind == share::api::rkPlanar || Model().Kind == share::api::rkList;
}
bool TRpSombrin::IsUnitReport() {
  return rtl::SameText(Model().Name, task_.Task().UnitReportName);
}
bool TRpSombrin::IsDataReport() {
  return IsPlanar() || IsUnitReport() || Model().Kind == share::api::rkFixed;
}

IRpReportData2 *TRpSombrin::GetData2() {
  return IsPlanar() ? mainData_.get() : nullptr;
}

IRpReportData2 *TRpSombrin::GetData2Of(const std::string &dataSet) {
  return IsPlanar() ? &DataOfSet(dataSet) : nullptr;
}

std::string TRpSombrin::GetStructureHash() {
  return Model().StructureHash();
}

TRpDataCellInfo TRpSombrin::Describe(share::api::TDataCell &cell) const {
  TRpDataCellInfo info;
  info.Id = cell.Id;
  info.FieldName = cell.FieldName();
  info.DataType = cell.DataType <= share::api::dtGraphic ? cell.TypeLetter() : '\0';
  info.Width = cell.Len;
  info.Decimals = cell.Dec;
  info.DataCell = &cell;
  return info;
}

bool TRpSombrin::GetDataCellInfo(int index, TRpDataCellInfo &info) {
  if (index < 0 || index >= GetDataCellCount())
    return false;
  info = Describe(*dataCells_[static_cast<std::size_t>(index)]);
  return true;
}

bool TRpSombrin::FindDataCellInfo(const std::string &fieldName, TRpDataCellInfo &info) {
  for (share::api::TDataCell *cell : dataCells_)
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
  return type == share::api::dtMemo || type == share::api::dtDocument;
}

int TRpSombrin::GetColCount() {
  return Model().ColCount;
}
int TRpSombrin::GetRowCount() {
  return Model().RowCount;
}

int TRpSombrin::GetHeadCellCount() {
  return Model().HeadCellCount();
}

std::unique_ptr<ICell> TRpSombrin::GetHeadCell(int index) {
  if (index < 0 || index >= GetHeadCellCount())
    return nullptr;
  return ReportAccessCellOf(Model().HeadCellAt(index));
}

std::unique_ptr<ICell> TRpSombrin::GetCellAt(int row, int col) {
  return ReportAccessCellOf(Model().CellAt(row, col));
}

std::unique_ptr<ICell> TRpSombrin::GetCell(int index) {
  const int grid = GetGridCellCount();
  if (index >= 0 && index < grid)
    return GetCellAt(index / GetColCount(), index % GetColCount());
  return GetHeadCell(index - grid);
}

std::unique_ptr<ICell> TRpSombrin::GetCellByName(const std::string &name) {
  if (share::api::THeadCell *head = Model().HeadCellByName(name))
    return ReportAccessCellOf(head);
  if (name.find("->") != std::string::npos)
    return nullptr;
  return ReportAccessCellOf(Model().CellByRef(rtl::UpperCase(name)));
}

std::unique_ptr<ICell> TRpSombrin::GetDataCell(int index) {
  if (index < 0 || index >= GetDataCellCount())
    return nullptr;
  auto *owner =
      dynamic_cast<share::api::TMainCell *>(dataCells_[static_cast<std::size_t>(index)]->Owner);
  return ReportAccessCellOf(owner ? owner->HeadCell() : nullptr);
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
  share::api::TReport &model = Model();
  const std::string prefix = "addprops.";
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
  if (rtl::SameText(name, "isAuditDetail"))
    return Model().IsAuditDetailReport();
  return false;
}

std::string TRpSombrin::EvaluateFormula(const std::string &compiled) {
  return Model().EvaluateFormula(compiled);
}

int TRpSombrin::IndexOfCellId(const std::string &id) {
  auto found = indexById_.find(id);
  return found == indexById_.end() ? -1 : found->second;
}

int TRpSombrin::IndexOfCellName(const std::string &name) {
  std::string cell = name;
  std::size_t arrow = cell.find("->");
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
