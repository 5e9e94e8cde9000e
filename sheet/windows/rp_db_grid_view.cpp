/*
 * Draws a variable-length table and joins it to its navigator. The view derives column edges and
 * row height from the report's geometry and zoom, and paints a cell in layers: ground, hatch,
 * frame, then check buttons or text. The pane owns the grid model and runs row operations on it,
 * then syncs the view, whose OnSynced callback places the navigator again. Post and Press catch
 * the model's refusals and sync the view on that path too.
 */
#include "sheet/windows/rp_db_grid_view.h"

#include <utility>

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"
#include "platform/rtl/exception.h"
#include "sheet/model/sheet/check_group.h"
#include "sheet/model/sheet/sheet_paint.h"

namespace sheet {

TRpDBGridView::TRpDBGridView(model::TRpDBGrid &grid, QWidget *parent)
    : TRowGridView(grid, parent), grid_(grid) {
  // Without tracking, move events arrive only while a button is held, and the hint would not
  // appear on hovering.
  setMouseTracking(true);
}

void TRpDBGridView::mouseMoveEvent(QMouseEvent *event) {
  const QRect button = InsertButtonRect().adjusted(-2, -2, 2, 2);
  if (ShowsInsertButton() && grid_.HasCurrentCell() && button.contains(event->position().toPoint()))
    QToolTip::showText(mapToGlobal(button.bottomRight() - QPoint(0, 2)),
                       gbk::ToQString(sheet::model::InsertRowHintText), this);
  else
    QToolTip::hideText();
  TRowGridView::mouseMoveEvent(event);
}

// Gives a column's left edge in pixels from the first column's left edge, taken from the end of
// the column before it. Passing ColumnCount therefore gives the whole width, which GridWidth uses.
// Larger indexes are clamped: with 3 columns, 5 is answered as 3.
int TRpDBGridView::ColumnLeft(int column) {
  if (column < 1)
    return 0;
  taskmodel::TReport &report = grid_.Report();
  taskmodel::TMainCell *cell = grid_.ColumnCell(std::min(column, grid_.ColumnCount()) - 1);
  // Without a cell a column counts as 80 pixels wide, so column 3 starts at 240.
  if (!cell)
    return column * 80;
  const int end = cell->EndCol();
  return report.Geometry().ColLeftPixels(end) -
         report.Geometry().ColLeftPixels(grid_.ColumnCell(0)->Position->Col);
}

int TRpDBGridView::RowHeight() {
  taskmodel::TReport &report = grid_.Report();
  // A stored height of 0 or less falls back to 30. At a ZoomY of 0.5 that gives 15 pixels;
  // fractions are dropped and the result is at least 1.
  const int stored = report.Planar_DataRowHeight > 0 ? report.Planar_DataRowHeight : 30;
  return std::max(1, static_cast<int>(stored * report.ZoomY));
}

bool TRpDBGridView::ShowsInsertButton() {
  return TRowGridView::ShowsInsertButton() && !grid_.Report().IsPivotReport &&
         !grid_.Report().IsQueryInputMode();
}

// Serves both painting and hit testing, so a click is tested against the same layout that was
// drawn. On false neither the group nor the area may be used.
bool TRpDBGridView::LayOutCheckGroup(int row, int column, sheet::model::TCheckGroup &group,
                                     taskmodel::TRect &area) {
  taskmodel::TMainCell *cell = grid_.ColumnCell(column);
  if (!cell || !grid_.BindCheckGroup(column, group))
    return false;
  const QRect rect = CellRect(row, column);
  // QRect::right() names the last pixel, while the area's right edge lies past it: a cell over
  // pixels 10 to 49 gives 12 to 48, which leaves 2 pixels free on both sides.
  area = {rect.left() + 2, rect.top() + 2, rect.right() - 1, rect.bottom() - 1};
  group.SetText(grid_.GetCellText(row, column));
  sheet::model::LayoutCheckGroupIn(group, *cell, area);
  return true;
}

int TRpDBGridView::CheckButtonAt(int row, int column, const QPoint &point) {
  sheet::model::TCheckGroup group;
  taskmodel::TRect area;
  if (!LayOutCheckGroup(row, column, group, area))
    return -1;
  // The group counts from the area's corner, so the view's point is shifted first.
  return group.ButtonAt(point.x() - area.Left, point.y() - area.Top);
}

void TRpDBGridView::PaintCell(QPainter &painter, int row, int column, const QRect &rect) {
  const bool selected = grid_.IsRowSelected(row);
  const QColor back =
      selected ? palette().highlight().color()
               : gui::ToQColor(static_cast<gui::TColor>(grid_.CellBackColor(row, column)));
  painter.fillRect(rect, back);
  taskmodel::TMainCell *cell = grid_.ColumnCell(column);
  // A column the report calculates is hatched, as its cell is on the sheet.
  if (cell && !grid_.Report().IsQueryInputMode() && sheet::model::IsComputedNow(*cell))
    painter.fillRect(rect,
                     QBrush(gui::ToQColor(static_cast<gui::TColor>(sheet::model::VarSilverColor)),
                            Qt::BDiagPattern));
  painter.setPen(selected ? Qt::white : Qt::black);
  // A one-pixel pen draws the right and bottom lines just past the rectangle's size; shrinking it
  // by 1 keeps the frame inside the cell.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  sheet::model::TCheckGroup group;
  taskmodel::TRect area;
  // True implies that the column has a cell, so *cell is valid here. The early return also leaves
  // out the audit line below.
  if (LayOutCheckGroup(row, column, group, area)) {
    // The row's value as ticked buttons in place of its text.
    sheet::model::PaintCheckGroupIn(painter, group, *cell, area);
    return;
  }
  const bool number = cell && cell->DataCell()->IsNumeric();
  painter.setPen(Qt::black);
  painter.drawText(rect.adjusted(2, 1, -2, -1),
                   (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   gbk::ToQString(grid_.GetDisplayText(row, column)));
  // Rows whose checks failed carry a line across the middle.
  const std::string state = grid_.Host().AuditMarksShown() ? grid_.RowAuditState(row) : "";
  if (state == "0" || state == "2") {
    painter.setPen(QPen(
        gui::ToQColor(state == "0" ? sheet::model::VarRedColor : sheet::model::VarYellowColor), 1));
    const int middle = rect.center().y();
    painter.drawLine(rect.left() + 2, middle, rect.right() - 2, middle);
  }
}

namespace {

// The navigator's buttons of a variable-length table and what they do.
constexpr std::pair<int, TNavigatorButton> kPaneNavigatorButtons[] = {
    {controls::nbFirst, TNavigatorButton::First},
    {controls::nbPrior, TNavigatorButton::Prior},
    {controls::nbNext, TNavigatorButton::Next},
    {controls::nbLast, TNavigatorButton::Last},
    {controls::nbDelete, TNavigatorButton::Delete}};

} // namespace

// grid_ is declared before view_, so the model exists when the view takes its reference.
TVarGridPane::TVarGridPane(taskmodel::TReport &report, sheet::model::IVarGridHost &host,
                           QWidget *parent)
    : QWidget(parent), grid_(std::make_unique<sheet::model::TRpDBGrid>(report, host)),
      view_(new TRpDBGridView(*grid_, this)), navigator_(new controls::TNavigator(this)) {
  navigator_->resize(kNavigatorWidth, kNavigatorHeight);
  navigator_->hide();
  navigator_->OnButtonClick = [this](controls::TNavigator *, int index) {
    for (const auto &[shown, button] : kPaneNavigatorButtons)
      if (shown == index) {
        Press(button);
        return;
      }
    common::widgets::ShowPlainMessage("not implemented!");
  };
  // Row changes reach the navigator this way: the operations below sync the view and need not
  // place the navigator themselves.
  view_->OnSynced = [this] { PlaceNavigator(); };
}

// Left to the QWidget base, the child view would be deleted after the members, and so after grid_.
TVarGridPane::~TVarGridPane() {
  delete view_; // before the grid it shows
  view_ = nullptr;
}

void TVarGridPane::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void TVarGridPane::LayOut() {
  // A pane 200 high gives the view 200 - 18 - 6 + 1 = 177 pixels; the navigator then starts at 180
  // and ends 2 pixels above the pane's bottom.
  view_->setGeometry(0, 0, width(),
                     std::max(0, height() - kNavigatorHeight - 2 * kNavigatorGap + 1));
  PlaceNavigator();
}

void TVarGridPane::PlaceNavigator() {
  if (!view_)
    return;
  // Whole rows count: a view 177 high with rows of 30 holds 5, so the navigator appears from 5
  // loaded rows on. The inner 1 prevents a division by zero; the outer 1 keeps an empty table from
  // filling a view lower than one row.
  const int visibleRows = std::max(1, view_->height() / std::max(1, view_->RowHeight()));
  const bool fills = grid_->Dataview().Count() >= visibleRows;
  navigator_->move(kNavigatorGap, view_->geometry().bottom() + 1 + kNavigatorGap);
  navigator_->setVisible(fills);
  if (!fills)
    return;
  // Set again so that the buttons are arranged and painted now.
  controls::TNavButtonSet buttons;
  for (const auto &[shown, button] : kPaneNavigatorButtons)
    buttons.set(static_cast<std::size_t>(shown));
  navigator_->SetVisibleButtons({});
  navigator_->SetVisibleButtons(buttons);
}

void TVarGridPane::Bind(taskmodel::TRpDataset *table) {
  // The grid's height decides how many rows are loaded.
  LayOut();
  grid_->Bind(table);
  view_->Sync();
}

bool TVarGridPane::ShowBalancedRows() {
  LayOut();
  if (!grid_->ShowBalancedRows())
    return false;
  view_->Sync();
  return true;
}

bool TVarGridPane::Post() {
  try {
    grid_->PostRow();
  } catch (const rtl::Exception &) {
    view_->Sync();
    return false; // shown by the grid; the row stays as typed
  }
  view_->Sync();
  return true;
}

void TVarGridPane::Reload(bool recalculate) {
  grid_->Reload(recalculate);
  grid_->Refresh();
  view_->Sync();
}

// The four moves post the edited row first. A refusal throws before the rows move, so the position
// stays where it was, and the focus is not moved either.
void TVarGridPane::Press(TNavigatorButton button) {
  sheet::model::TRpDBGrid &grid = *grid_;
  sheet::model::TRpDataview &rows = grid.Dataview();
  try {
    switch (button) {
    case TNavigatorButton::First:
      grid.PostRow();
      rows.First();
      break;
    case TNavigatorButton::Prior:
      grid.PostRow();
      rows.Scroll(-1);
      break;
    case TNavigatorButton::Next:
      grid.PostRow();
      rows.Scroll(1);
      break;
    case TNavigatorButton::Last:
      grid.PostRow();
      rows.Last();
      break;
    case TNavigatorButton::Delete:
      grid.DeleteSelectedRows();
      break;
    }
  } catch (const rtl::Exception &) {
    // Shown by the grid; the rows are painted as they stand.
    view_->Sync();
    return;
  }
  view_->Sync();
  view_->setFocus();
}

} // namespace sheet
