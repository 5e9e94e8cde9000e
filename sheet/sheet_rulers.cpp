/*
 * Copies a report's column widths and row heights into header strips and writes dragged sizes
 * back, moving head cells along with the grid. TAdvSheet ties this to a window: ShowReport builds
 * the model, the view and two rulers, and LayoutSheet places them. From then on, each Sync of the
 * view scrolls the rulers through OnSynced, and a ruler drag comes back through RulerResized,
 * which changes the report and syncs the view again.
 */
#include "sheet/sheet_rulers.h"

#include <QGuiApplication>

#include "common/text/numeral_text.h"
#include "controls/header/row_col_header.h"
#include "sheet/sheet_view.h"

namespace sheet {

namespace {

int GridBottom(const shareapi::TReport &report) {
  return report.GridExtent().Y + report.GridOffsetPixels().Y;
}

// Turns a screen distance into the report's unzoomed units: 15 pixels at zoom 1.5 give 10.
int Unzoomed(int pixels, float zoom) {
  return static_cast<int>(RoundHalfAwayInt(pixels / static_cast<double>(zoom)));
}

} // namespace

void FillColumnRuler(const shareapi::TReport &report, controls::THeaderStrip &ruler) {
  ruler.SetItemCount(report.ColCount);
  ruler.SetLeadingSize(report.GridOffsetPixels().X);
  for (int c = 0; c < report.ColCount; ++c)
    ruler.SetItemSize(c, report.ColWidthPixels(c));
}

void FillRowRuler(const shareapi::TReport &report, controls::THeaderStrip &ruler) {
  ruler.SetItemCount(report.RowCount);
  ruler.SetLeadingSize(report.GridOffsetPixels().Y);
  for (int r = 0; r < report.RowCount; ++r)
    ruler.SetItemSize(r, report.RowHeightPixels(r));
}

void ShiftHeadCellsBelow(shareapi::TReport &report, int pixelLine, int dy) {
  const int unzoomed = Unzoomed(dy, report.ZoomY);
  for (int i = 0; i < report.HeadCellCount(); ++i) {
    shareapi::THeadMainCell *cell = report.HeadCellAt(i)->HeadMainCell();
    // Tops are compared in zoomed pixels, while the move itself takes unzoomed units.
    if (cell->PixelRect().Top >= pixelLine)
      report.OffsetHeadCell(*cell, 0, unzoomed);
  }
}

void ApplyRulerResize(shareapi::TReport &report, controls::THeaderStrip &ruler, bool columnRuler,
                      bool ctrl) {
  // Bottom and origin are read before any size is written; the differences below depend on the old
  // values.
  const int oldBottom = GridBottom(report);
  const shareapi::TPoint origin = report.GridOffsetPixels();
  int dx = 0, dy = 0;
  bool anyHidden = false;
  if (columnRuler) {
    dx = ruler.GetLeadingSize() - origin.X;
    report.SetGridOffsetX(ruler.GetLeadingSize());
    for (int c = 0; c < report.ColCount && c < ruler.ItemCount(); ++c) {
      if (report.IsColHidden(c))
        anyHidden = true;
      else
        report.SetColWidthPixels(c, ruler.GetItemSize(c));
    }
    // The strip may hold a dragged size for a hidden line that the report did not take, so it is
    // filled again from the report.
    if (anyHidden)
      FillColumnRuler(report, ruler);
  } else {
    dy = ruler.GetLeadingSize() - origin.Y;
    report.SetGridOffsetY(ruler.GetLeadingSize());
    for (int r = 0; r < report.RowCount && r < ruler.ItemCount(); ++r) {
      if (report.IsRowHidden(r))
        anyHidden = true;
      else
        report.SetRowHeightPixels(r, ruler.GetItemSize(r));
    }
    if (anyHidden)
      FillRowRuler(report, ruler);
  }
  // A leading box dragged from 40 to 55 gives 15 pixels; at zoom 1.5 the head cells move by 10.
  if (!ctrl && (dx != 0 || dy != 0))
    for (int i = 0; i < report.HeadCellCount(); ++i)
      report.OffsetHeadCell(*report.HeadCellAt(i)->HeadMainCell(), Unzoomed(dx, report.ZoomX),
                            Unzoomed(dy, report.ZoomY));
  const int newBottom = GridBottom(report);
  // Skipped when dy is not 0, because the loop above has then already moved the head cells with
  // the grid. If rows grow the bottom from 300 to 320, cells whose top is at 300 or lower move
  // down 20.
  if (!ctrl && dy == 0 && newBottom != oldBottom)
    ShiftHeadCellsBelow(report, oldBottom, newBottom - oldBottom);
  report.DefinitionChanged = true;
  report.AlignHeadCells();
}

TAdvSheet::TAdvSheet(ISheetHost &host, QWidget *parent) : QWidget(parent), host_(host) {}

TAdvSheet::~TAdvSheet() {
  ReleaseSheet();
}

// The order matters: the rulers use the sheet's viewport as guide window, and the sheet holds a
// reference to the model, so the model goes last. Safe to call again, as the pointers are left
// null.
void TAdvSheet::ReleaseSheet() {
  delete columnRuler_;
  delete rowRuler_;
  columnRuler_ = rowRuler_ = nullptr;
  sheet_.reset();
  model_.reset();
}

void TAdvSheet::ShowReport(shareapi::TReport *report) {
  ReleaseSheet();
  model_ = std::make_unique<TSheetModel>(host_);
  model_->SetReport(report);
  sheet_ = std::make_unique<TRpSheet>(*model_, this);
  // SyncRulers uses both rulers unchecked, so they must be created before the first Sync, which
  // LayoutSheet runs at the end.
  sheet_->OnSynced = [this] { SyncRulers(); };
  columnRuler_ = new controls::TRowColHeader(this, true);
  rowRuler_ = new controls::TRowColHeader(this, false);
  for (controls::TRowColHeader *ruler : {columnRuler_, rowRuler_}) {
    ruler->SetGuideWindow(sheet_->viewport());
    ruler->OnResized = [this](controls::THeaderStrip &strip, bool horizontal) {
      RulerResized(strip, horizontal);
    };
    ruler->show();
  }
  sheet_->show();
  FillRulers();
  LayoutSheet();
}

void TAdvSheet::FillRulers() {
  if (!model_ || !model_->Report())
    return;
  FillColumnRuler(*model_->Report(), *columnRuler_);
  FillRowRuler(*model_->Report(), *rowRuler_);
}

void TAdvSheet::LayoutSheet() {
  if (!sheet_)
    return;
  sheet_->setGeometry(RulerSize, RulerSize, std::max(0, width() - RulerSize),
                      std::max(0, height() - RulerSize));
  // The zoom is set before the rulers are filled, since they take pixel sizes.
  model_->Geometry().SetSheetZoom(DefaultZoomIndex, width(), height());
  columnRuler_->setGeometry(RulerSize, 0, 10000, RulerSize);
  rowRuler_->setGeometry(0, RulerSize, RulerSize, 10000);
  FillRulers();
  sheet_->Sync();
}

void TAdvSheet::SyncRulers() {
  if (!model_)
    return;
  // The strips take the negated position: scrolled 120 to the right, the column ruler gets -120.
  columnRuler_->SetScrollOffset(-model_->Geometry().ScrollPos(TScrollBar::Horizontal));
  rowRuler_->SetScrollOffset(-model_->Geometry().ScrollPos(TScrollBar::Vertical));
}

void TAdvSheet::RulerResized(controls::THeaderStrip &ruler, bool columnRuler) {
  if (!model_ || !model_->Report())
    return;
  const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  ApplyRulerResize(*model_->Report(), ruler, columnRuler, ctrl);
  sheet_->Sync();
}

// Does nothing until ShowReport has made a sheet.
void TAdvSheet::resizeEvent(QResizeEvent *) {
  LayoutSheet();
}

} // namespace sheet
