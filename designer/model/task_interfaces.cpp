/*
 * Answers the shared task, report and cell interfaces from the designer's sheets. TTaskImpl keeps
 * an ordered list of sheets and wraps a requested one in a new TReportImpl, which copies the names
 * and definition pointers of the sheet's cells when it is made. Cell requests then hand out small
 * TCellImpl objects, each with its own copy of one entry. Reports belong to the task object, cells
 * to the caller, and the sheets and cell definitions stay with the model, which must outlive the
 * objects that point to them.
 */
#include "designer/model/task_interfaces.h"

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"

namespace designer::model {

namespace task_intf {

// One cell as the report lists it: its name and the model objects behind.
struct TCellEntry {
  // A copy taken when the report object was made; renaming the cell later does not change it.
  std::string Name;
  // Not owned, and null for a cell without a data definition.
  taskmodel::TDataCell *Data = nullptr;
};

// Holds its own entry, so it does not depend on the report object that made it. The name is the
// copied one, but the id is read from the definition at each call, so that definition must still
// exist.
class TCellImpl : public exchange::ICell {
public:
  explicit TCellImpl(TCellEntry entry) : entry_(std::move(entry)) {}

  std::string GetName() override { return entry_.Name; }
  // -1 for a cell that is no data cell.
  int GetCellId() override { return entry_.Data ? entry_.Data->Id : -1; }

  // Inert.
  std::string GetText() override { return {}; }
  // The empty braces give the neutral value of each return type: 0, false, null or an empty text.
  // A caller cannot tell a 0 here from a real position.
  int GetRow() override { return {}; }
  int GetCol() override { return {}; }
  int GetRowSpan() override { return {}; }
  int GetColSpan() override { return {}; }
  int GetEndRow() override { return {}; }
  int GetEndCol() override { return {}; }
  std::string GetValueText() override { return {}; }
  std::string GetPrefix() override { return {}; }
  std::string GetSuffix() override { return {}; }
  exchange::TRpCellLayout GetLayout() override { return {}; }
  std::uint8_t GetHeadAlign() override { return {}; }
  const taskmodel::TCellFont *GetFont() override { return {}; }
  bool IsMainPosition() override { return {}; }
  bool IsHeadCell() override { return {}; }
  bool IsHeadAboveGrid() override { return {}; }
  bool IsHeadBelowGridTop() override { return {}; }
  taskmodel::TRect GetPixelRect() override { return {}; }
  bool IsHidden() override { return {}; }
  bool IsDataCell() override { return {}; }
  bool IsLabel() override { return {}; }
  exchange::TRpCellBorder GetBorder(std::uint8_t) override { return {}; }
  std::array<exchange::TRpCellBorder, 4> GetBorders() override { return {}; }
  bool HasBiasLines() override { return {}; }
  int GetBiasLineCount() override { return {}; }
  exchange::TRpBiasLine GetBiasLine(int) override { return {}; }
  int GetBiasLabelCount() override { return {}; }
  taskmodel::TBiasLabelInfo GetBiasLabel(int) override { return {}; }
  int GetWidth() override { return {}; }
  int GetDecimals() override { return {}; }
  char GetDataType() override { return {}; }
  std::string GetFieldName() override { return {}; }
  exchange::TRpCellObject GetCellObject() override { return {}; }
  std::string GetProperty(const std::string &) override { return {}; }
  int GetIntProperty(const std::string &) override { return {}; }
  bool GetBoolProperty(const std::string &) override { return {}; }

private:
  TCellEntry entry_;
};

// The base is a parameter so that the same stubs serve both drawing interfaces.
template <class TBase> class TInertDraw : public TBase {
public:
  void SetScaleX(float) override {}
  float GetScaleX() override { return 0.0f; }
  void SetScaleY(float) override {}
  float GetScaleY() override { return 0.0f; }
  void SetFirstRow(int) override {}
  void SetFirstCol(int) override {}
  void SetCurrentCell(int) override {}
  // -1 says that no cell lies at the point; 0 could be taken for the first cell.
  int CellIndexAt(int, int) override { return -1; }

  // Kept for the callers' scale; the designer draws nothing for them.
  float ScaleX = 1.0f, ScaleY = 1.0f;
};

class TReportDrawImpl : public TInertDraw<exchange::IReportDraw> {};

class TReportDraw2Impl : public TInertDraw<exchange::IReportDraw2> {
public:
  // Zero rows keeps a caller that loops over the shown rows from entering its loop.
  int GetShownRowCount() override { return 0; }
  void SetCurrentRow(int) override {}
  int GetCurrentRow() override { return 0; }
};

// The one comparison for sheet codes, cell names and property names, so case is treated alike in
// all lookups.
bool SameCode(std::string_view a, std::string_view b) {
  return rtl::SameText(a, b);
}

} // namespace task_intf

using namespace task_intf;

// A report over one sheet. The cell lists are fixed at construction, while the code, the kind and
// the group name are read from the sheet at each call, so the two can differ after an edit.
class TReportImpl : public exchange::IRpReport {
public:
  TReportImpl(TTaskImpl &owner, TRPForm &sheet) : owner_(&owner), sheet_(&sheet) {
    TRPdatagrid &grid = sheet.Grid();
    // Grid positions count from 1. The row-by-row order becomes the index order of GetCell and
    // GetDataCell.
    for (int row = 1; row <= grid.Rows(); ++row)
      for (int col = 1; col <= grid.Cols(); ++col) {
        TRPCell *cell = grid.Cell(row, col);
        // A merged area is listed once, through its main cell; the positions it covers are
        // skipped.
        if (!cell || !cell->IsMainCell())
          continue;
        TCellEntry entry{cell->CellName(), cell->Data().Def()};
        // The copy for dataCells_ must be taken before the entry is moved into cells_, or its name
        // could be empty.
        if (cell->Kind() == ckDataCell)
          dataCells_.push_back(entry);
        cells_.push_back(std::move(entry));
      }
    // Header and footer data cells follow the grid's data cells and enter dataCells_ alone, so
    // GetCellCount and GetCell leave them out.
    for (const auto &head : sheet.Report().HeadCells) {
      taskmodel::THeadMainCell *main = head->HeadMainCell();
      if (main && main->Kind == taskmodel::ckData)
        dataCells_.push_back({main->Name, main->DataCell()});
    }
  }

  TRPForm &Sheet() const { return *sheet_; }

  std::string GetName() override { return sheet_->SheetCode(); }
  // Answers one property, "GroupName" in any case; other names give an empty text.
  std::string GetProperty(const std::string &name) override {
    return SameCode(name, "GroupName") ? sheet_->Report().Groupname : std::string();
  }
  bool IsPlanar() override { return sheet_->SheetKind() == skVarLength; }
  int GetDataCellCount() override { return static_cast<int>(dataCells_.size()); }
  // Each call makes a new object that the caller owns; an index outside the list gives null.
  std::unique_ptr<exchange::ICell> GetDataCell(int index) override {
    if (index < 0 || index >= GetDataCellCount())
      return nullptr;
    return std::make_unique<TCellImpl>(dataCells_[static_cast<std::size_t>(index)]);
  }
  std::unique_ptr<exchange::ICell> GetCellByName(const std::string &name) override {
    // Accepts a bare name or one qualified by a sheet code. For "B01->A5" the arrow is at 3, so
    // "B01" is compared with this sheet's code and the name sought starts at 5, "A5". Another
    // sheet's code gives null, not a search of that sheet.
    std::string_view bare = name;
    const std::size_t arrow = bare.find("->");
    if (arrow != std::string_view::npos) {
      if (!SameCode(bare.substr(0, arrow), sheet_->SheetCode()))
        return nullptr;
      bare = bare.substr(arrow + 2);
    }
    // The grid's cells come first, so a grid cell wins over a header or footer cell of the same
    // name. The second list is needed to find those header and footer cells at all.
    for (const auto *list : {&cells_, &dataCells_})
      for (const TCellEntry &entry : *list)
        if (SameCode(entry.Name, bare))
          return std::make_unique<TCellImpl>(entry);
    return nullptr;
  }
  int GetCellCount() override { return static_cast<int>(cells_.size()); }
  std::unique_ptr<exchange::ICell> GetCell(int index) override {
    if (index < 0 || index >= GetCellCount())
      return nullptr;
    return std::make_unique<TCellImpl>(cells_[static_cast<std::size_t>(index)]);
  }
  // Hands out the live report, not a copy: changes made through it reach the sheet.
  taskmodel::TReport *GetReportObject() override { return &sheet_->Report(); }
  exchange::ITask *GetTask() override { return owner_; }
  // A variable-length table's two drawing interfaces are one object.
  exchange::IReportDraw *GetDraw() override {
    if (IsPlanar())
      return GetDraw2();
    // Made at the first request and then reused. The pointer stays owned by this report, so the
    // caller must not delete it.
    if (!draw_)
      draw_ = std::make_unique<TReportDrawImpl>();
    return draw_.get();
  }
  exchange::IReportDraw2 *GetDraw2() override {
    if (!draw2_)
      draw2_ = std::make_unique<TReportDraw2Impl>();
    return draw2_.get();
  }

  // Inert.
  std::string GetDetailName() override { return {}; }
  std::string GetAlias() override { return {}; }
  std::string GetReportType() override { return {}; }
  bool IsUnitReport() override { return {}; }
  bool IsDataReport() override { return {}; }
  exchange::IRpReportData *GetData() override { return {}; }
  exchange::IRpReportData2 *GetData2() override { return {}; }
  exchange::IRpReportData *GetDataOf(const std::string &) override { return {}; }
  exchange::IRpReportData2 *GetData2Of(const std::string &) override { return {}; }
  std::string GetStructureHash() override { return {}; }
  bool GetDataCellInfo(int, exchange::TRpDataCellInfo &) override { return {}; }
  bool FindDataCellInfo(const std::string &, exchange::TRpDataCellInfo &) override { return {}; }
  bool IsBlobCell(int) override { return {}; }
  int GetGridCellCount() override { return {}; }
  std::unique_ptr<exchange::ICell> GetHeadCell(int) override { return {}; }
  int GetHeadCellCount() override { return {}; }
  int GetColWidth(int) override { return {}; }
  int GetRowHeight(int) override { return {}; }
  int GetDataRowHeight() override { return {}; }
  int GetColCount() override { return {}; }
  int GetRowCount() override { return {}; }
  std::unique_ptr<exchange::ICell> GetCellAt(int, int) override { return {}; }
  void SetScaleX(float) override {}
  float GetScaleX() override { return {}; }
  void SetScaleY(float) override {}
  float GetScaleY() override { return {}; }
  std::string CompileFormula(const std::string &) override { return {}; }
  bool HasTotalRow() override { return {}; }
  bool GetBoolProperty(const std::string &) override { return {}; }
  std::string EvaluateFormula(const std::string &) override { return {}; }
  int IndexOfCellId(const std::string &) override { return {}; }
  int IndexOfCellName(const std::string &) override { return {}; }
  std::string GetTitle() override { return {}; }
  std::uint8_t GetGatherType() override { return {}; }

private:
  // A plain back pointer; the task object owns this report and so outlives it.
  TTaskImpl *owner_;
  TRPForm *sheet_;
  std::vector<TCellEntry> cells_, dataCells_;
  std::unique_ptr<TReportDrawImpl> draw_;
  std::unique_ptr<TReportDraw2Impl> draw2_;
};

TTaskImpl::TTaskImpl(TRpProject &task) : task_(&task) {
  RebuildReports();
}

// Defined here because made_ holds TReportImpl objects, and the header has just a forward
// declaration of that type, which is not enough to destroy them.
TTaskImpl::~TTaskImpl() = default;

// Splits the sheets into two groups and keeps the task's order within each. Sheets in the order
// list query, basic, variable-length become basic, variable-length, list query, with a data report
// count of 2.
void TTaskImpl::RebuildReports() {
  std::vector<TRPForm *> others;
  reports_.clear();
  for (int i = 0; i < task_->SheetCount(); ++i) {
    TRPForm *sheet = task_->Sheet(i);
    // Empty places are dropped, so an index into Reports() is not an index into the task's sheets.
    if (!sheet)
      continue;
    const int kind = sheet->SheetKind();
    (kind == skBasic || kind == skVarLength || kind == skInfoTable ? reports_ : others)
        .push_back(sheet);
  }
  // Has to be taken before the other sheets are appended, as it marks where the first group ends.
  dataReportCount_ = static_cast<int>(reports_.size());
  reports_.insert(reports_.end(), others.begin(), others.end());
}

// Two requests for one sheet give two separate objects, and both are kept until the task object
// goes. The objects are held by pointer, so adding more does not move those already handed out.
exchange::IRpReport *TTaskImpl::Keep(TRPForm &sheet) {
  made_.push_back(std::make_unique<TReportImpl>(*this, sheet));
  return made_.back().get();
}

// Uses the list as last built, so that a loop up to GetReportCount sees steady positions. A sheet
// added since then is not found here.
exchange::IRpReport *TTaskImpl::GetReport(int index) {
  if (index < 0 || index >= GetReportCount())
    return nullptr;
  return Keep(*reports_[static_cast<std::size_t>(index)]);
}

exchange::IRpReport *TTaskImpl::GetReportByName(const std::string &code) {
  // The rebuild lets sheets added or recoded since the last call be found. It can also shift
  // positions, so an index obtained earlier may name another sheet afterwards.
  RebuildReports();
  for (TRPForm *sheet : reports_)
    if (SameCode(sheet->SheetCode(), code))
      return Keep(*sheet);
  return nullptr;
}

// Made at the first request, when the sheet list is first built; later calls return the same
// object, which keeps earlier reports valid.
TTaskImpl &TRpProject::TaskIntf() {
  if (!taskIntf_)
    taskIntf_ = std::make_unique<TTaskImpl>(*this);
  return *taskIntf_;
}

} // namespace designer::model
