// The workbook's grid of a variable-length report: the variable-length
// grid's pane over the report's table, made when the sheet's window first
// shows it and laid over the data row's band. Until then (and in the
// workbook without a window) the grid has no rows of its own and every
// call is a no-op: nothing can have been typed into it.
#pragma once

#include <QPointer>

#include <memory>

#include "sheet/model/book/book_seams.h"
#include "sheet/windows/rp_db_grid_view.h"

namespace sheet {

namespace model {
class TVarGridTaskHost;
}

class TBookVarGrid : public sheet::model::IPlanarGrid {
public:
  explicit TBookVarGrid(sheet::model::TPlanarGridContext &context);
  ~TBookVarGrid() override;

  QWidget *Widget(QWidget *parent) override;
  void ReloadRows() override;
  bool IsBound() const override { return !pane_.isNull(); }
  void Reload(bool recalc) override;
  // A refused row was shown by the grid; raises a silent exception.
  void PostRow() override;
  void WriteTotalsRecord() override;
  bool IsModified() const override;
  void DropChanges() override;
  long CurrentRecord() override;
  std::string AuditRows() override;
  void SetCurrentRowAuditState(const std::string &state) override;
  void HighlightRow(long record) override;
  taskmodel::TMainCell *CurrentCell() override;
  std::string RowCellValue(taskmodel::TDataCell &cell) override;
  void SetRowCellValue(taskmodel::TDataCell &cell, const std::string &text) override;
  std::string CopyRowsText() override;
  void PasteRows(const std::string &text) override;
  bool HasSelectedRows() const override;
  void SelectAllRows() override;
  void ClearRowSelection() override;
  TVarGridPane *Pane() const { return pane_; }

private:
  class TSheetSelectionFilter;
  taskmodel::TReport &report_;
  sheet::model::TSheetModel &sheet_;
  std::unique_ptr<TSheetSelectionFilter> filter_;
  taskmodel::TReportTable &table_;
  std::unique_ptr<sheet::model::TVarGridTaskHost> host_;
  QPointer<TVarGridPane> pane_;
};

class TRpSheet;

// Lays the grid's widget over the data row's band of the report the view
// shows (down to the view's bottom at least); hides it when the report has
// no data row.
void PlaceDataRowGrid(QWidget &grid, TRpSheet &view);

// Makes this grid the one every variable-length table of a workbook gets
// (SetPlanarGridFactory); the program does so at start.
void InstallBookVarGrid();

} // namespace sheet
