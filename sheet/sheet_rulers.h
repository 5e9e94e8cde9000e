// Rulers beside a sheet: a column ruler above it and a row ruler left of
// it, filled from the report's column widths and row heights (the leading
// box is the grid's offset), scrolled with the sheet, and applied back to
// the report when the user drags a divider. Headless over the rulers'
// strips; the embedded sheet (TAdvSheet) lays the windows out.
#pragma once

#include <QWidget>

#include "controls/header/header_strip.h"
#include "taskmodel/reports/report.h"
#include "sheet/model/sheet/sheet_model.h"

namespace controls {
class TRowColHeader;
}

namespace sheet {

class TRpSheet;

void FillColumnRuler(const taskmodel::TReport &report, controls::THeaderStrip &ruler);
void FillRowRuler(const taskmodel::TReport &report, controls::THeaderStrip &ruler);

// A divider of a ruler was dragged: the report takes the ruler's sizes
// (hidden lines keep theirs, and the ruler is filled again); a moved
// leading divider moves the head and tail cells with the grid unless Ctrl
// is held, and cells below a grid that grew or shrank follow its bottom.
void ApplyRulerResize(taskmodel::TReport &report, controls::THeaderStrip &ruler, bool columnRuler,
                      bool ctrl);

// The size a cell's text needs on the sheet: its lines in the cell's font
// at the report's zoom, 12 pixels more each way.
taskmodel::TPoint CellTextSize(taskmodel::TMainCell &cell);
// A double-click on a ruler's divider n (the one after item n - 1): that
// column or row takes the size its cells' texts need, at least 15 pixels,
// and cells below a grid that grew or shrank follow its bottom. False,
// changing nothing, for the leading divider and where a merged cell
// crosses the line's edges.
bool RulerItemAutoFit(taskmodel::TReport &report, bool columnRuler, int divider);

// Moves the head and tail cells whose top lies at or below the pixel
// line by the pixel distance (through the zoom).
void ShiftHeadCellsBelow(taskmodel::TReport &report, int pixelLine, int dy);

// A sheet with rulers for tool windows: the sheet fills the window but for
// a 20-pixel band at the top and at the left, where the rulers stand; the
// sheet is shown at 100 %.
class TAdvSheet : public QWidget {
public:
  static constexpr int RulerSize = 20;

  TAdvSheet(sheet::model::ISheetHost &host, QWidget *parent = nullptr);
  ~TAdvSheet() override;

  // Shows the report (the previous one is released first).
  void ShowReport(taskmodel::TReport *report);
  void ReleaseSheet();
  TRpSheet *Sheet() const { return sheet_.get(); }
  sheet::model::TSheetModel *Model() const { return model_.get(); }
  controls::TRowColHeader *ColumnRuler() const { return columnRuler_; }
  controls::TRowColHeader *RowRuler() const { return rowRuler_; }
  void LayoutSheet();
  void SyncRulers();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void FillRulers();
  void RulerResized(controls::THeaderStrip &ruler, bool columnRuler);
  void RulerAutoFit(bool columnRuler, int divider);

  sheet::model::ISheetHost &host_;
  std::unique_ptr<sheet::model::TSheetModel> model_;
  std::unique_ptr<TRpSheet> sheet_;
  controls::TRowColHeader *columnRuler_ = nullptr;
  controls::TRowColHeader *rowRuler_ = nullptr;
};

} // namespace sheet
