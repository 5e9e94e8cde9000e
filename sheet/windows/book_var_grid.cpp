/*
 * Adapts the variable-length grid's pane to the interface through which a workbook drives a planar
 * grid. InstallBookVarGrid registers the factory; Widget later builds the pane, binds the table
 * and attaches the selection filter. The other overrides forward to the pane or its grid and do
 * nothing, or answer empty or zero, while there is no pane. PlaceDataRowGrid stands apart: it
 * positions a grid widget over the data row of the report a sheet view shows.
 */
#include "sheet/windows/book_var_grid.h"

#include <QEvent>

#include "platform/rtl/exception.h"
#include "sheet/model/grids/var_grid_task_host.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "sheet/windows/rp_sheet.h"
#include "taskmodel/tables/report_table.h"

namespace sheet {

namespace {

// The grid takes the cell-note switch, the note width and the code groups
// from what the workbook hands the sheet it lies on.
class BookVarGridHost : public sheet::model::TVarGridTaskHost {
public:
  explicit BookVarGridHost(sheet::model::TPlanarGridContext &context)
      : TVarGridTaskHost(context.Task, context.Calc, context.Audit), sheet_(context.Sheet.Host()) {}
  // Read from the sheet's edit state at the time of the call, so a switch changed there counts
  // from the next query on.
  bool CellNotesShown() const override { return sheet_.EditState().CellNotes; }
  bool AuditMarksShown() const override { return sheet_.EditState().AuditMarks; }
  int NoteLinefeedNum() const override { return sheet_.EditState().NoteLinefeedNum; }
  taskmodel::ICodeCellTask *CodeCellTask() override { return sheet_.CodeCellTask(); }

private:
  sheet::model::ISheetHost &sheet_;
};

} // namespace

// A press in the rows takes the sheet's selection away, so that the
// sheet's commands (copy, paste, select-all) act on the rows.
class TBookVarGrid::TSheetSelectionFilter : public QObject {
public:
  explicit TSheetSelectionFilter(sheet::model::TSheetModel &sheet) : sheet_(sheet) {}
  // Watches the press without consuming it: QObject::eventFilter answers false, so the event still
  // goes on to the view.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonPress && sheet_.Report() &&
        sheet_.Report()->Selection.RowSpan > 0) {
      try {
        sheet_.SetCurrentCell(nullptr);
      } catch (const rtl::Exception &) {
        // The sheet's open edit refused its value: the sheet keeps it.
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  sheet::model::TSheetModel &sheet_;
};

void InstallBookVarGrid() {
  sheet::model::SetPlanarGridFactory([](sheet::model::TPlanarGridContext &context) {
    return std::unique_ptr<sheet::model::IPlanarGrid>(std::make_unique<TBookVarGrid>(context));
  });
}

// Keeps references and builds the host; the pane waits for Widget. The report, sheet and table
// must outlive this object.
TBookVarGrid::TBookVarGrid(model::TPlanarGridContext &context)
    : report_(context.Report), sheet_(context.Sheet), table_(context.Table),
      host_(std::make_unique<BookVarGridHost>(context)) {}

TBookVarGrid::~TBookVarGrid() {
  // The pane goes first because its grid was given *host_ and its view carries filter_, and both
  // members are destroyed after this body. If a parent widget has already deleted the pane, the
  // QPointer is null and the delete does nothing.
  delete pane_.data();
}

// Builds the pane on the first call; later calls return the same pane and ignore the parent
// passed.
QWidget *TBookVarGrid::Widget(QWidget *parent) {
  if (!pane_) {
    pane_ = new TVarGridPane(report_, *host_, parent);
    pane_->Bind(&table_.Table());
    filter_ = std::make_unique<TSheetSelectionFilter>(sheet_);
    pane_->View().installEventFilter(filter_.get());
  }
  return pane_;
}

void TBookVarGrid::ReloadRows() {
  if (!pane_)
    return;
  // The balance state shows the unit's rows as balanced.
  if (report_.IsBalancing() && pane_->ShowBalancedRows())
    return;
  // Also reached while balancing when there are no balanced rows: the rows then come from the
  // table.
  pane_->Bind(&table_.Table());
}

void TBookVarGrid::Reload(bool recalc) {
  if (pane_)
    pane_->Reload(recalc);
}

void TBookVarGrid::PostRow() {
  if (pane_ && !pane_->Post())
    throw rtl::Exception(std::string());
}

void TBookVarGrid::WriteTotalsRecord() {
  if (pane_)
    pane_->Grid().WriteTotalsRecord();
}

bool TBookVarGrid::IsModified() const {
  return pane_ && pane_->Grid().RowModified();
}

void TBookVarGrid::DropChanges() {
  if (pane_ && pane_->Grid().RowModified())
    pane_->Grid().CancelRowChanges(pane_->Grid().CurrentRow());
}

long TBookVarGrid::CurrentRecord() {
  if (!pane_)
    return 0;
  const long record = pane_->Grid().RecordNoOfRow(pane_->Grid().CurrentRow());
  // Record numbers below 1 become 0, the same answer as without a pane.
  return record > 0 ? record : 0;
}

// Audits the rows first, then folds their states into one string. State "0" anywhere gives "1",
// "2" anywhere gives "0", both give "1,0" and neither gives an empty string; rows with "", "2" and
// "0" thus answer "1,0".
std::string TBookVarGrid::AuditRows() {
  if (!pane_)
    return std::string();
  sheet::model::TRpDBGrid &grid = pane_->Grid();
  grid.AuditRows(true);
  bool graded = false, reasonable = false;
  for (int row = 0; row < grid.RowCount(); ++row) {
    const std::string state = grid.RowAuditState(row);
    graded = graded || state == "0";
    reasonable = reasonable || state == "2";
  }
  if (graded && reasonable)
    return "1,0";
  return graded ? "1" : (reasonable ? "0" : "");
}

void TBookVarGrid::SetCurrentRowAuditState(const std::string &state) {
  if (pane_)
    pane_->Grid().SetRowAuditState(pane_->Grid().CurrentRow(), state);
}

void TBookVarGrid::HighlightRow(long record) {
  if (pane_)
    pane_->Grid().SetHighlight(record);
}

taskmodel::TMainCell *TBookVarGrid::CurrentCell() {
  if (!pane_)
    return nullptr;
  sheet::model::TRpDBGrid &grid = pane_->Grid();
  const int row = grid.CurrentRow();
  // A row index at or past the loaded count has no record behind it, so no cell is answered.
  if (!grid.HasCurrentCell() || row >= grid.Dataview().Count())
    return nullptr;
  return grid.ColumnCell(grid.CurrentColumn());
}

std::string TBookVarGrid::RowCellValue(taskmodel::TDataCell &cell) {
  return pane_ ? pane_->Grid().PublishedCellValue(cell) : std::string();
}

void TBookVarGrid::SetRowCellValue(taskmodel::TDataCell &cell, const std::string &text) {
  if (pane_)
    pane_->Grid().SetPublishedCellValue(cell, text);
}

std::string TBookVarGrid::CopyRowsText() {
  return pane_ ? pane_->Grid().CopyRowsText() : std::string();
}

void TBookVarGrid::PasteRows(const std::string &text) {
  if (pane_)
    pane_->Grid().PasteRows(text);
}

bool TBookVarGrid::HasSelectedRows() const {
  return pane_ && !pane_->Grid().SelectedRecords().empty();
}

void TBookVarGrid::SelectAllRows() {
  if (pane_)
    pane_->Grid().SelectAllRows();
}

void TBookVarGrid::ClearRowSelection() {
  if (pane_)
    pane_->Grid().ClearSelection();
}

void PlaceDataRowGrid(QWidget &grid, TRpSheet &view) {
  const taskmodel::TReport *report = view.Model().Report();
  // A missing report becomes -1 and takes the same hiding path as an index outside the report's
  // rows.
  const int row = report ? report->DataRowIndex() : -1;
  if (row < 0 || row >= report->RowCount) {
    grid.hide();
    return;
  }
  const sheet::model::TSheetGeometry &geometry = view.Model().Geometry();
  const taskmodel::TRect band =
      geometry.ToDevice(report->Geometry().RangePixelRect({0, row, 1, report->ColCount}));
  const taskmodel::TPoint frozen = geometry.FrozenOffset();
  const int top = band.Top + frozen.Y;
  // With a band from 100 to 130 and a frozen offset of 20, top is 120; in a viewport 400 high the
  // height is max(30, 280) = 280. A band starting below the viewport's bottom keeps its own
  // height, as the difference is negative there.
  grid.setGeometry(band.Left + frozen.X, top, band.Right - band.Left,
                   std::max(band.Bottom - band.Top, view.viewport()->height() - top));
  grid.show();
}

} // namespace sheet
