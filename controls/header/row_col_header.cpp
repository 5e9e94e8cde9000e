/*
 * Puts the header strip's rules on screen: the widget is its own strip's view, hands mouse events
 * to the strip, and answers the strip's requests with Qt updates, scrolling, cursors and a guide
 * line. That line is a child of another window, so its position is converted between the two
 * widgets. Painting draws the visible items in content positions, in one of five styles, and then
 * the close button in client positions. Within an item the order is fill, edges, text and, in two
 * styles, an inversion over the result.
 */
#include "controls/header/row_col_header.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "common/system/program_runs.h"
#include "controls/bitmaps/bitmaps.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace controls {

namespace {

using gui::RGB;

// Edges in pixels, right and bottom excluded, as the drawing rules count.
struct TBox {
  int l, t, r, b;
};

// Callers shrink their boxes without checking, so a box of an item one pixel wide can end up
// empty; such a box draws nothing.
void Fill(QPainter &painter, const TBox &box, const QColor &color) {
  if (box.r > box.l && box.b > box.t)
    painter.fillRect(QRect(box.l, box.t, box.r - box.l, box.b - box.t), color);
}
// A line is a filled box one pixel high, so x2 is excluded and the painter's pen plays no part.
void HLine(QPainter &painter, int x1, int x2, int y, const QColor &color) {
  Fill(painter, {x1, y, x2, y + 1}, color);
}
void VLine(QPainter &painter, int x, int y1, int y2, const QColor &color) {
  Fill(painter, {x, y1, x + 1, y2}, color);
}

QColor Or(gui::TColor color, gui::TColor fallback) {
  return gui::ToQColor(color != gui::kColorNone ? color : fallback);
}

// The classic 3-D edges: a raised outer edge is dark below and right, a
// raised inner edge is light above and left.
struct TEdgeColors {
  QColor Light;  // inner, top and left
  QColor Shadow; // outer, bottom and right
};

void EdgeBottomRight(QPainter &painter, const TBox &box, const QColor &color) {
  HLine(painter, box.l, box.r, box.b - 1, color);
  VLine(painter, box.r - 1, box.t, box.b, color);
}

// The second pair of raised edges that marks an item of the highlight
// range; the box shrinks inside it.
void HighlightEdges(QPainter &painter, TBox &box, const TEdgeColors &edges) {
  // The shadow goes on the last row and column; the box then gives these up, so the light edges
  // stop short of them.
  EdgeBottomRight(painter, box, edges.Shadow);
  --box.r;
  --box.b;
  HLine(painter, box.l, box.r, box.t, edges.Light);
  VLine(painter, box.l, box.t, box.b, edges.Light);
}

// XOR with white flips every colour channel of what is already drawn, so this has to come after
// the text, and a second call on the same box would undo it.
void Invert(QPainter &painter, const TBox &box) {
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  Fill(painter, box, Qt::white);
  painter.restore();
}

// The guide line: a dashed blue line one pixel wide laid over the grid.
class TGuideLine : public QWidget {
public:
  TGuideLine(QWidget *grid, bool vertical) : QWidget(grid), vertical_(vertical) {
    // The line lies under the mouse during a drag; with this attribute the mouse events pass
    // through it to what is below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a background of its own, the line lets the grid show through the gaps between its
    // dashes.
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    // Width 0 makes a cosmetic pen, one pixel wide whatever the painter's scale.
    QPen pen(QColor(0, 0, 255), 0, Qt::DashLine);
    painter.setPen(pen);
    if (vertical_)
      painter.drawLine(0, 0, 0, height() - 1);
    else
      painter.drawLine(0, 0, width() - 1, 0);
  }

private:
  bool vertical_;
};

} // namespace

TRowColHeader::TRowColHeader(QWidget *parent, bool horizontal)
    : TWindow(parent), THeaderStrip(horizontal), SizeCursor(horizontal ? IDC_SIZEWE : IDC_SIZENS) {
  BackColor = gui::ToColorValue(palette().color(QPalette::Button));
  IsXPOrLater = common::system::IsWinXPOrLater();
  ThemeActive = common::system::ThemesActive();
  // Qt otherwise sends moves only while a button is down, and the resize cursor and the hot close
  // button depend on moves without one.
  setMouseTracking(true);
  SetView(this);
  show();
}

TRowColHeader::~TRowColHeader() {
  // The view is still set here, so clearing the items may ask for repaints, and OnSelectionChanged
  // is raised if something was selected.
  SetItemCount(0);
  SetView(nullptr);
  // The line is the grid window's child, not this widget's, so it would stay behind on the grid;
  // deleting null does nothing.
  delete guideLine_.data();
}

void TRowColHeader::SetGuideWindow(QWidget *grid) {
  if (grid == guideWindow_)
    return;
  // The old line belongs to the old window. MoveGuide makes a new one in the new window when it is
  // next needed.
  delete guideLine_.data();
  guideWindow_ = grid;
}

QWidget *TRowColHeader::GuideLine() const {
  // A finished drag only hides the line and keeps it for the next one, so existing is not enough:
  // it has to be visible too.
  return guideLine_ && guideLine_->isVisible() ? guideLine_.data() : nullptr;
}

void TRowColHeader::InvalidateAll() {
  update();
}

void TRowColHeader::InvalidateSpan(int from, int to) {
  if (to <= from)
    return;
  update(Horizontal() ? QRect(from, 0, to - from, height()) : QRect(0, from, width(), to - from));
}

void TRowColHeader::ScrollBy(int delta) {
  // Qt moves the pixels already drawn and asks for a repaint only of the part uncovered, which is
  // cheaper than drawing every item again.
  if (Horizontal())
    scroll(delta, 0);
  else
    scroll(0, delta);
}

void TRowColHeader::ShowSizeCursor(bool on) {
  SetCursor(on ? SizeCursor : 0);
}

void TRowColHeader::MoveGuide(int pos) {
  if (!guideWindow_)
    return;
  if (pos == -1) {
    if (guideLine_)
      guideLine_->hide();
    return;
  }
  if (!guideLine_)
    guideLine_ = new TGuideLine(guideWindow_, Horizontal());
  // The strip's content position in the grid window's coordinates.
  const QPoint shift = mapToGlobal(QPoint(0, 0)) - guideWindow_->mapToGlobal(QPoint(0, 0));
  if (Horizontal())
    guideLine_->setGeometry(pos + ScrollOffset() + shift.x(), 0, 1, guideWindow_->height());
  else
    guideLine_->setGeometry(0, pos + ScrollOffset() + shift.y(), guideWindow_->width(), 1);
  // Raised on every move, so that the grid's other child widgets don't cover it.
  guideLine_->raise();
  guideLine_->show();
}

void TRowColHeader::Paint(TWinCanvas &canvas) {
  PaintStrip(canvas.Painter(), size());
}

void TRowColHeader::PaintStrip(QPainter &painter, QSize client) const {
  painter.save();
  painter.fillRect(QRect(QPoint(0, 0), client), gui::ToQColor(BackColor));
  const bool across = Horizontal();
  const int length = across ? client.width() : client.height();
  const int thickness = across ? client.height() : client.width();
  // Content positions from here on.
  if (across)
    painter.translate(ScrollOffset(), 0);
  else
    painter.translate(0, ScrollOffset());
  // The visible part in content positions: offset -100 and length 300 give 100 to 400, the end
  // excluded.
  const int first = -ScrollOffset();
  const int last = length - ScrollOffset();
  for (int i = 0; i < ItemCount(); ++i) {
    const int start = ItemStart(i);
    const int end = start + GetItemSize(i);
    // Starts and ends only grow along the strip, so items before the visible part are skipped and
    // the first one beyond it ends the loop. Hidden items have no length and are not painted.
    if (end <= first)
      continue;
    if (start >= last)
      break;
    if (end > start)
      PaintItem(painter, i,
                across ? QRect(start, 0, end - start, thickness)
                       : QRect(0, start, thickness, end - start));
  }
  // Flat and grid styles underline the areas without items.
  if (PaintStyle == kStyleFlat || PaintStyle == kStyleGrid) {
    const gui::TColor fallback = PaintStyle == kStyleFlat ? RGB(172, 168, 153)
                                 : ThemeActive            ? RGB(128, 146, 169)
                                                          : RGB(192, 192, 192);
    const QColor line = Or(LineColor, fallback);
    const int itemsEnd = ItemStart(ItemCount());
    // The leading area and the space after the last item, each cut to what is visible: leading
    // size 30 at offset -10 leaves 10 to 30. A part scrolled out of sight has its end at or before
    // its start and is skipped below.
    const std::pair<int, int> fillers[] = {{std::max(first, 0), std::min(GetLeadingSize(), last)},
                                           {std::max(itemsEnd, first), last}};
    for (const auto &[from, to] : fillers) {
      if (to <= from)
        continue;
      if (across)
        HLine(painter, from, to, thickness - 1, line);
      else
        VLine(painter, thickness - 1, from, to, line);
    }
  }
  // This also drops the translation, which the close button needs, as its rectangle is in client
  // positions and doesn't scroll.
  painter.restore();
  if (ShowCloseButton) {
    const QImage &face = CloseButtonHot() ? CloseHotBitmap : CloseBitmap;
    const QRect button = CloseButtonRect();
    DrawTransparentBitmap(painter, face, button.x(), button.y(), GetBitmapPixel(face, 1, 1));
  }
}

void TRowColHeader::PaintItem(QPainter &painter, int index, const QRect &rect) const {
  const bool across = Horizontal();
  TBox box{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
  // box shrinks as edges are drawn; the inversion still needs the item's original corner.
  const TBox whole = box;
  const bool highlighted = InHighlight(index);
  const bool selected = IsSelected(index);
  const TEdgeColors edges{palette().color(QPalette::Light), palette().color(QPalette::Shadow)};

  // The fill leaves the 2 pixels after the start edge alone.
  const gui::TColor fill = selected && SelectionColor != gui::kColorNone      ? SelectionColor
                           : highlighted && HighlightColor != gui::kColorNone ? HighlightColor
                                                                              : gui::kColorNone;
  // A selected item in the highlight range takes SelectionColor if that is set, otherwise
  // HighlightColor; with neither, the strip's background shows.
  if (fill != gui::kColorNone)
    Fill(painter,
         across ? TBox{box.l + 2, box.t, box.r, box.b} : TBox{box.l, box.t + 2, box.r, box.b},
         gui::ToQColor(fill));

  // The themed look needs active themes and otherwise turns into the raised one, as does a value
  // the switch doesn't know.
  const int style =
      PaintStyle == kStyleThemed && !ThemeActive ? int(kStyleRaised) : int(PaintStyle);
  switch (style) {
  case kStyleRaised:
  default:
    EdgeBottomRight(painter, box, edges.Shadow);
    --box.r;
    --box.b;
    if (across)
      VLine(painter, box.l, box.t, box.b, edges.Light);
    else
      HLine(painter, box.l, box.r, box.t, edges.Light);
    if (highlighted)
      HighlightEdges(painter, box, edges);
    PaintItemText(painter, index, QRect(box.l, box.t, box.r - box.l, box.b - box.t));
    // For an item from 0,0 to 50,20, box has shrunk to 49,19, so the area from 1,1 to 49,19 is
    // inverted and the outer edges keep their colours.
    if (selected)
      Invert(painter, {whole.l + 1, whole.t + 1, box.r, box.b});
    break;
  case kStyleFlat: {
    const QColor edge = Or(EdgeColor, RGB(172, 168, 153));
    const QColor line = Or(LineColor, RGB(172, 168, 153));
    if (across) {
      VLine(painter, box.r - 1, box.t, box.b, edge);
      HLine(painter, box.l, box.r, box.b - 1, line);
      // Each item draws the edge at its end, which also serves as the next one's start; only the
      // first has no neighbour to do this for it.
      if (index == 0)
        VLine(painter, box.l, box.t, box.b, edge);
    } else {
      HLine(painter, box.l, box.r, box.b - 1, edge);
      VLine(painter, box.r - 1, box.t, box.b, line);
      if (index == 0)
        HLine(painter, box.l, box.r, box.t, edge);
    }
    // Nothing is inverted in this style, so a selection shows only through the fill, when
    // SelectionColor is set. The themed and grid styles do the same.
    PaintItemText(painter, index, rect);
    break;
  }
  case kStyleFramed: {
    const QColor edge = Or(EdgeColor, RGB(172, 168, 153));
    // The frame starts one pixel in, so neighbours don't share a line: for items meeting at 50 the
    // lines stand at 49 and 51.
    const TBox frame =
        across ? TBox{box.l + 1, box.t, box.r, box.b} : TBox{box.l, box.t + 1, box.r, box.b};
    HLine(painter, frame.l, frame.r, frame.t, edge);
    HLine(painter, frame.l, frame.r, frame.b - 1, edge);
    VLine(painter, frame.l, frame.t, frame.b, edge);
    VLine(painter, frame.r - 1, frame.t, frame.b, edge);
    // The box has not been shrunk here, so the highlight's shadow covers the frame's bottom and
    // right lines.
    if (highlighted)
      HighlightEdges(painter, box, edges);
    PaintItemText(painter, index, rect);
    if (selected)
      Invert(painter, {whole.l + 1, whole.t + 1, box.r, box.b});
    break;
  }
  case kStyleThemed: {
    if (EdgeColor == gui::kColorNone) {
      const QColor bands[] = {gui::ToQColor(RGB(203, 199, 184)), gui::ToQColor(RGB(214, 210, 194)),
                              gui::ToQColor(RGB(226, 222, 205))};
      // Band 0 is the outermost line, and the next two get lighter towards the inside. An
      // EdgeColor of the owner's replaces all three.
      for (int k = 0; k < 3; ++k) {
        if (across)
          HLine(painter, box.l, box.r, box.b - 1 - k, bands[k]);
        else
          VLine(painter, box.r - 1 - k, box.t, box.b, bands[k]);
      }
    }
    if (index < ItemCount() - 1) {
      // Highlighted items take the active colour; without one, the usual.
      const gui::TColor usual = EdgeColor != gui::kColorNone ? EdgeColor : RGB(202, 198, 175);
      const QColor separator = gui::ToQColor(
          highlighted && ActiveEdgeColor != gui::kColorNone ? ActiveEdgeColor : usual);
      // The inset of 3 pixels at both ends also keeps the separator off the three bands. The last
      // item has none, as nothing follows it.
      if (across)
        VLine(painter, box.r - 1, box.t + 3, box.b - 3, separator);
      else
        HLine(painter, box.l + 3, box.r - 3, box.b - 1, separator);
    }
    PaintItemText(painter, index, rect);
    break;
  }
  case kStyleGrid: {
    const gui::TColor fallback = ThemeActive ? RGB(128, 146, 169) : RGB(192, 192, 192);
    const QColor edge = Or(EdgeColor, fallback);
    const QColor line = Or(LineColor, fallback);
    // Unlike the flat style, every item draws both its start and its end edge, so two lines lie
    // side by side where items meet.
    if (across) {
      VLine(painter, box.l, box.t, box.b, edge);
      VLine(painter, box.r - 1, box.t, box.b, edge);
      HLine(painter, box.l, box.r, box.b - 1, line);
    } else {
      HLine(painter, box.l, box.r, box.t, edge);
      HLine(painter, box.l, box.r, box.b - 1, edge);
      VLine(painter, box.r - 1, box.t, box.b, line);
    }
    PaintItemText(painter, index, rect);
    break;
  }
  }
}

void TRowColHeader::PaintItemText(QPainter &painter, int index, const QRect &box) const {
  // Bold italic marks that hidden rows or columns follow.
  const bool hiddenNext = index + 1 < ItemCount() && GetItemSize(index + 1) == 0;
  painter.save();
  painter.setFont(gui::MakeFont(
      {FontName, FontSize,
       hiddenNext ? std::uint8_t(gui::kFontBold | gui::kFontItalic) : std::uint8_t(0)}));
  painter.setPen(gui::ToQColor(FontColor));
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, gbk::ToQString(ItemText(index)));
  painter.restore();
}

void TRowColHeader::mousePressEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton)
    LeftButtonDown(at, event->modifiers().testFlag(Qt::ShiftModifier));
  else if (event->button() == Qt::RightButton)
    RightButtonDown(at);
}

void TRowColHeader::mouseMoveEvent(QMouseEvent *event) {
  MouseMove(event->position().toPoint());
}

void TRowColHeader::mouseReleaseEvent(QMouseEvent *event) {
  // Only the left button ends a drag; releasing the right one during it changes nothing.
  if (event->button() == Qt::LeftButton)
    LeftButtonUp(event->position().toPoint());
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so no drag
// starts, and the release that follows reaches LeftButtonUp untracked.
void TRowColHeader::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    DoubleClick(event->position().toPoint());
}

void TRowColHeader::changeEvent(QEvent *event) {
  // Both flags are kept from construction and steer the painting, so they are read again when the
  // look changes, before the repaint is asked for.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
    IsXPOrLater = common::system::IsWinXPOrLater();
    ThemeActive = common::system::ThemesActive();
    update();
  }
  TWindow::changeEvent(event);
}

} // namespace controls
