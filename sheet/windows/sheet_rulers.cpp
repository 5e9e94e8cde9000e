/*
 * Carries sizes between a report and the two header strips that act as its rulers. The fill
 * functions copy pixel sizes from the report's geometry into a strip; ApplyRulerResize brings them
 * back after a drag, and RulerItemAutoFit computes one from the cell texts. Both of the latter
 * also move head cells when the grid's lower edge moves. TAdvSheet owns a model, a sheet view and
 * two rulers for one report and routes the rulers' events to these functions. After a change it
 * syncs the view, whose OnSynced hook passes the scroll position on to the rulers.
 */
#include "sheet/windows/sheet_rulers.h"

#include <QGuiApplication>

#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "controls/header/row_col_header.h"
#include "platform/gui/font_service.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/windows/rp_sheet.h"

namespace sheet {

namespace {

int GridBottom(const taskmodel::TReport &report) {
  return report.Geometry().GridExtent().Y + report.Geometry().GridOffsetPixels().Y;
}

// What a fitted cell keeps round its text, and the smallest fitted line.
constexpr int kCellTextMargin = 12;
constexpr int kAutoFitMinimum = 15;

int Unzoomed(int pixels, float zoom) {
  return static_cast<int>(common::RoundHalfAwayInt(pixels / static_cast<double>(zoom)));
}

} // namespace

void FillColumnRuler(const taskmodel::TReport &report, controls::THeaderStrip &ruler) {
  ruler.SetItemCount(report.ColCount);
  ruler.SetLeadingSize(report.Geometry().GridOffsetPixels().X);
  for (int c = 0; c < report.ColCount; ++c)
    ruler.SetItemSize(c, report.Geometry().ColWidthPixels(c));
}

void FillRowRuler(const taskmodel::TReport &report, controls::THeaderStrip &ruler) {
  ruler.SetItemCount(report.RowCount);
  ruler.SetLeadingSize(report.Geometry().GridOffsetPixels().Y);
  for (int r = 0; r < report.RowCount; ++r)
    ruler.SetItemSize(r, report.Geometry().RowHeightPixels(r));
}

// Both pixelLine and dy are screen pixels: the line is compared with each cell's PixelRect, while
// OffsetHeadCell gets the distance with the zoom taken out. A cell whose top lies exactly on the
// line moves too.
void ShiftHeadCellsBelow(taskmodel::TReport &report, int pixelLine, int dy) {
  const int unzoomed = Unzoomed(dy, report.ZoomY);
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i) {
    taskmodel::THeadMainCell *cell = report.Labels().HeadCellAt(i)->HeadMainCell();
    if (cell->PixelRect().Top >= pixelLine)
      report.Geometry().OffsetHeadCell(*cell, 0, unzoomed);
  }
}

// The widest line sets the width and the number of lines the height: two lines at a line height of
// 14 need 2 * 14 + 12 = 40. Line ends are unified first so that no carriage return is measured,
// and text that splits into nothing still counts as one line.
taskmodel::TPoint CellTextSize(taskmodel::TMainCell &cell) {
  const QFont font = sheet::model::CellFont(cell);
  int width = 0, lines = 0;
  for (const std::string &line : common::SplitToArray(
           common::ReplaceAllText(sheet::model::CellDisplayText(cell), "\r\n", "\n"), "\n")) {
    width = std::max(width, gui::TextWidth(font, line));
    ++lines;
  }
  return {width + kCellTextMargin, std::max(1, lines) * gui::LineHeight(font) + kCellTextMargin};
}

bool RulerItemAutoFit(taskmodel::TReport &report, bool columnRuler, int divider) {
  // Dividers count from 1 and lie after their item: divider 3 fits item 2, while divider 0, the
  // edge before the first item, gives -1 and is refused.
  const int line = divider - 1;
  if (line < 0 || line >= (columnRuler ? report.ColCount : report.RowCount))
    return false;
  const taskmodel::TCellRange range = columnRuler
                                          ? taskmodel::TCellRange{line, 0, report.RowCount, 1}
                                          : taskmodel::TCellRange{0, line, 1, report.ColCount};
  if (!report.Geometry().IsBlockAligned(range))
    return false;
  // Must be read before the new size is set, since the head cells are later shifted by the
  // difference between the two bottoms.
  const int oldBottom = GridBottom(report);
  int size = kAutoFitMinimum;
  const int count = columnRuler ? report.RowCount : report.ColCount;
  for (int i = 0; i < count; ++i) {
    const int row = columnRuler ? i : line, col = columnRuler ? line : i;
    if (!report.IsMainCellAt(row, col))
      continue;
    const taskmodel::TPoint need = CellTextSize(*report.CellAt(row, col)->MainCell());
    size = std::max(size, columnRuler ? need.X : need.Y);
  }
  if (columnRuler)
    report.Geometry().SetColWidthPixels(line, size);
  else
    report.Geometry().SetRowHeightPixels(line, size);
  report.DefinitionChanged = true;
  report.Labels().AlignHeadCells();
  const int newBottom = GridBottom(report);
  if (newBottom != oldBottom)
    ShiftHeadCellsBelow(report, oldBottom, newBottom - oldBottom);
  return true;
}

void ApplyRulerResize(taskmodel::TReport &report, controls::THeaderStrip &ruler, bool columnRuler,
                      bool ctrl) {
  // The old bottom and the old offset are kept before anything is written, because every shift
  // below is a difference from them.
  const int oldBottom = GridBottom(report);
  const taskmodel::TPoint origin = report.Geometry().GridOffsetPixels();
  int dx = 0, dy = 0;
  bool anyHidden = false;
  if (columnRuler) {
    dx = ruler.GetLeadingSize() - origin.X;
    report.Geometry().SetGridOffsetX(ruler.GetLeadingSize());
    for (int c = 0; c < report.ColCount && c < ruler.ItemCount(); ++c) {
      // A hidden column keeps its stored width instead of taking the strip's size. The strip may
      // then differ from the report, so it is filled again after the loop.
      if (report.Geometry().IsColHidden(c))
        anyHidden = true;
      else
        report.Geometry().SetColWidthPixels(c, ruler.GetItemSize(c));
    }
    if (anyHidden)
      FillColumnRuler(report, ruler);
  } else {
    dy = ruler.GetLeadingSize() - origin.Y;
    report.Geometry().SetGridOffsetY(ruler.GetLeadingSize());
    for (int r = 0; r < report.RowCount && r < ruler.ItemCount(); ++r) {
      if (report.Geometry().IsRowHidden(r))
        anyHidden = true;
      else
        report.Geometry().SetRowHeightPixels(r, ruler.GetItemSize(r));
    }
    if (anyHidden)
      FillRowRuler(report, ruler);
  }
  // Without Ctrl the head cells follow the grid's offset: a leading size dragged from 40 to 55 at
  // zoom 1 moves each of them by 15. With Ctrl they stay where they are.
  if (!ctrl && (dx != 0 || dy != 0))
    for (int i = 0; i < report.Labels().HeadCellCount(); ++i)
      report.Geometry().OffsetHeadCell(*report.Labels().HeadCellAt(i)->HeadMainCell(),
                                       Unzoomed(dx, report.ZoomX), Unzoomed(dy, report.ZoomY));
  const int newBottom = GridBottom(report);
  // When dy is not zero the loop above has already moved every head cell down or up, and a second
  // shift here would move the lower ones twice.
  if (!ctrl && dy == 0 && newBottom != oldBottom)
    ShiftHeadCellsBelow(report, oldBottom, newBottom - oldBottom);
  report.DefinitionChanged = true;
  report.Labels().AlignHeadCells();
}

TAdvSheet::TAdvSheet(model::ISheetHost &host, QWidget *parent) : QWidget(parent), host_(host) {}

TAdvSheet::~TAdvSheet() {
  ReleaseSheet();
}

// The view was built on *model_, so it goes before the model. Safe to call with nothing shown, as
// deleting null does nothing.
void TAdvSheet::ReleaseSheet() {
  delete columnRuler_;
  delete rowRuler_;
  columnRuler_ = rowRuler_ = nullptr;
  sheet_.reset();
  model_.reset();
}

// Replaces whatever was shown. The rulers have to exist before the first sync, because SyncRulers
// checks the model but not the ruler pointers.
void TAdvSheet::ShowReport(taskmodel::TReport *report) {
  ReleaseSheet();
  model_ = std::make_unique<sheet::model::TSheetModel>(host_);
  model_->SetReport(report);
  sheet_ = std::make_unique<TRpSheet>(*model_, this);
  sheet_->OnSynced = [this] { SyncRulers(); };
  columnRuler_ = new controls::TRowColHeader(this, true);
  rowRuler_ = new controls::TRowColHeader(this, false);
  for (controls::TRowColHeader *ruler : {columnRuler_, rowRuler_}) {
    ruler->SetGuideWindow(sheet_->viewport());
    ruler->OnResized = [this](controls::THeaderStrip &strip, bool horizontal) {
      RulerResized(strip, horizontal);
    };
    ruler->OnBorderDblClick = [this, ruler](controls::THeaderStrip &, int border) {
      RulerAutoFit(ruler == columnRuler_, border);
    };
    ruler->show();
  }
  sheet_->show();
  FillRulers();
  LayoutSheet();
}

// The new size comes from the texts and not from the strip, so the rulers are refilled here; after
// a drag the strip holds the sizes already.
void TAdvSheet::RulerAutoFit(bool columnRuler, int divider) {
  if (!model_ || !model_->Report() || !RulerItemAutoFit(*model_->Report(), columnRuler, divider))
    return;
  FillRulers();
  sheet_->Sync();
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
  model_->Geometry().SetSheetZoom(sheet::model::DefaultZoomIndex, width(), height());
  // The rulers get a fixed length of 10000 and are clipped at the widget's edge, so only their
  // thickness follows the layout.
  columnRuler_->setGeometry(RulerSize, 0, 10000, RulerSize);
  rowRuler_->setGeometry(0, RulerSize, RulerSize, 10000);
  FillRulers();
  sheet_->Sync();
}

// The strips take the scroll position negated: a sheet scrolled by 120 gives an offset of -120.
void TAdvSheet::SyncRulers() {
  if (!model_)
    return;
  columnRuler_->SetScrollOffset(
      -model_->Geometry().ScrollPos(sheet::model::TScrollBar::Horizontal));
  rowRuler_->SetScrollOffset(-model_->Geometry().ScrollPos(sheet::model::TScrollBar::Vertical));
}

void TAdvSheet::RulerResized(controls::THeaderStrip &ruler, bool columnRuler) {
  if (!model_ || !model_->Report())
    return;
  const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  ApplyRulerResize(*model_->Report(), ruler, columnRuler, ctrl);
  sheet_->Sync();
}

void TAdvSheet::resizeEvent(QResizeEvent *) {
  LayoutSheet();
}

} // namespace sheet
