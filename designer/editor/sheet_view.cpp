/*
 * Shows one sheet surface in a scrolling viewport. A paint copies the scroll bars into the
 * surface, draws in sheet coordinates shifted by them, and then sets the scroll ranges from the
 * sheet's extent. Urgent repaints pass their rectangle to the paint through the surface's
 * PendingRepaint, which is set only for the length of that call.
 */
#include "designer/editor/sheet_view.h"

#include "designer/editor/cell_view_edit.h"
#include "designer/editor/sheet_menus.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/mouse_outlines.h"
#include "designer/surface/surface_paint.h"
#include "platform/gui/color_values.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace designer::editor {

TRPForm::TRPForm(std::unique_ptr<surface::TSheetSurface> surface, QWidget *parent)
    : QAbstractScrollArea(parent), surface_(std::move(surface)) {
  setObjectName(QStringLiteral("workshop"));
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(true);
  ShowBackground();
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
  setFocusPolicy(Qt::StrongFocus);
  mouse_ = std::make_unique<surface::TSurfaceMouse>(*surface_);
  // Without tracking, Qt sends moves only while a button is held.
  viewport()->setMouseTracking(true);
  // A double click on a selected cell edits it in place.
  connect(this, &TRPForm::CellEditRequested, this,
          [this](int row, int col) { StartCellEdit(row, col, QString()); });
  // The scroll bars and the wheel may scroll again after an editor held
  // scrolling back.
  for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()})
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [] { surface::SetScrollChangeAllowed(true); });
}

void TRPForm::ShowBackground() {
  // A system colour (high byte set) reads as the window's white.
  const auto colour = static_cast<gui::TColor>(Sheet().Report().Color);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window,
                   (colour & 0xFF000000u) != 0 ? QColor(Qt::white) : gui::ToQColor(colour));
  viewport()->setPalette(palette);
  viewport()->update();
}

// Members are destroyed in reverse order of declaration, and mouse_ is declared before surface_,
// so left alone it would outlive the surface it refers to.
TRPForm::~TRPForm() {
  // The mouse's object list refers to the sheet the surface may own.
  mouse_.reset();
}

void TRPForm::contextMenuEvent(QContextMenuEvent *event) {
  QMenu menu(this);
  // menuHidden_ outlives this menu, so what the lock hid carries over to the next opening.
  BuildBlockMenu(*this, menu, menuHidden_);
  menu.exec(event->globalPos());
}

void TRPForm::SetScrollRanges(int horizontal, int vertical) {
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
  // The range is what does not fit: 1500 wide in a 600 viewport scrolls 0 to 900, and a sheet that
  // fits gets 0.
  horizontalScrollBar()->setRange(0, std::max(0, horizontal - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, vertical - viewport()->height()));
}

void TRPForm::paintEvent(QPaintEvent *event) {
  surface::TSheetSurface &s = *surface_;
  s.ScrollX = horizontalScrollBar()->value();
  s.ScrollY = verticalScrollBar()->value();
  QPainter painter(viewport());
  painter.translate(-s.ScrollX, -s.ScrollY);
  const QRect dirty = event->rect().translated(s.ScrollX, s.ScrollY);
  taskmodel::TRect rect = surface::PaintRectOf(s, viewport()->width(), viewport()->height());
  // No pending rectangle means an ordinary paint event, so the exposed area is used instead.
  // QRect's right and bottom are inclusive, hence 4 there against 3 on the near sides.
  if (surface::IsEmptyRect(s.PendingRepaint))
    rect = {dirty.left() - 3, dirty.top() - 3, dirty.right() + 4, dirty.bottom() + 4};
  if (!surface::PaintSurface(painter, s, rect, surface::TaskOpening(), ListQuerySources)) {
    // A refused paint draws no mouse marks and leaves the scroll ranges alone.
    ++skippedPaints_;
    return;
  }
  surface::PaintMouseMarks(painter, *mouse_);
  const surface::TScrollRanges ranges = surface::ScrollRangesFor(
      surface::SheetExtent(s), viewport()->width(), viewport()->height(), width(), height());
  SetScrollRanges(ranges.Horizontal, ranges.Vertical);
}

void TRPForm::RepaintArea(const taskmodel::TRect &rect) {
  surface::TSheetSurface &s = *surface_;
  s.PendingRepaint = {rect.Left - 5, rect.Top - 5, rect.Right + 5, rect.Bottom + 5};
  const QRect client(s.PendingRepaint.Left - horizontalScrollBar()->value(),
                     s.PendingRepaint.Top - verticalScrollBar()->value(),
                     s.PendingRepaint.Right - s.PendingRepaint.Left,
                     s.PendingRepaint.Bottom - s.PendingRepaint.Top);
  // repaint runs paintEvent before it returns, which is why the pending rectangle can be cleared
  // next; a queued update would find it gone. For a rectangle from 200 to 260 scrolled by 100, the
  // client part starts at 95 and is 70 wide.
  viewport()->repaint(client);
  s.PendingRepaint = surface::NoRect;
}

bool TRPForm::HasPendingRepaint() const {
  return !surface::IsEmptyRect(surface_->PendingRepaint);
}

void TRPForm::scrollContentsBy(int dx, int dy) {
  // The surface learns the new position before the base class refreshes the viewport.
  surface_->ScrollX = horizontalScrollBar()->value();
  surface_->ScrollY = verticalScrollBar()->value();
  QAbstractScrollArea::scrollContentsBy(dx, dy);
}

void TRPForm::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // The ranges depend on the viewport's size, so they are worked out again without waiting for a
  // paint.
  const surface::TScrollRanges ranges =
      surface::ScrollRangesFor(surface::SheetExtent(*surface_), viewport()->width(),
                               viewport()->height(), width(), height());
  SetScrollRanges(ranges.Horizontal, ranges.Vertical);
}

} // namespace designer::editor
