/*
 * Draws borders, diagonal lines, cell text, pictures and selection handles with a QPainter, and
 * does the matching geometry for scaling and mouse hits. Two switches shared by the whole program,
 * the line scale and the font rescale flag, adjust the drawing for print; a TPrintDrawingScope
 * sets them and puts the old values back. Handles are drawn and hit-tested from the same
 * HandleRect, so both must change together. Several routines leave their pen or brush set on the
 * painter, so callers should not count on the earlier one.
 */
#include "designer/common/drawing.h"

#include "platform/gbk/gbk.h"
#include "platform/gui/color_values.h"
#include "platform/gui/pen_styles.h"
#include "sheet/model/sheet/cell_paint.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/report_files/report_file_rules.h"

#include <QPalette>
#include <QPen>

#include <cmath>

namespace designer::common {

namespace {

// The defaults apply outside any print scope: line widths unchanged and fonts rescaled.
struct TDrawSwitches {
  int lineScale = 1;
  bool fontRescaleOff = false;
};

TDrawSwitches &Switches() {
  static TDrawSwitches switches;
  return switches;
}

int Rnd(double value) {
  return sheet::model::RoundEven(value);
}

// Flat caps end the line at its end points; square or round caps would extend a thick line past
// them. With black set, the line's own colour is ignored.
QPen LinePen(const TBorderLine &line, int width, bool black) {
  QPen pen(black ? QColor(Qt::black) : gui::ToQColor(static_cast<gui::TColor>(line.Color)));
  pen.setStyle(gui::ToQtPenStyle(line.Style));
  pen.setWidth(width);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

QPoint ToQPoint(TPoint p) {
  return QPoint(p.X, p.Y);
}

} // namespace

TBorderLine InitBorderLine() {
  return TBorderLine{};
}

bool SameBorderLine(const TBorderLine &a, const TBorderLine &b) {
  return a.Color == b.Color && a.Width == b.Width && a.Style == b.Style;
}

// The order of the tests decides: a double line gives 8 whatever its width, and a line of width 2
// gives 6 whatever its style. The style counts only for the remaining widths.
int BorderLineStyleCode(const TBorderLine &line) {
  if (line.Double == 1)
    return 8;
  if (line.Width == 3)
    return 7;
  if (line.Width == 2)
    return 6;
  return line.Style;
}

bool FontRescaleOff() {
  return Switches().fontRescaleOff;
}
int PrintLineScale() {
  return Switches().lineScale;
}

// The old values are read in the initialisers, before the body overwrites them. Scopes may nest,
// provided they end in the reverse order of their start.
TPrintDrawingScope::TPrintDrawingScope(int lineScale, bool fontRescaleOff)
    : lineScale_(Switches().lineScale), fontRescaleOff_(Switches().fontRescaleOff) {
  Switches().lineScale = lineScale;
  Switches().fontRescaleOff = fontRescaleOff;
}

TPrintDrawingScope::~TPrintDrawingScope() {
  Switches().lineScale = lineScale_;
  Switches().fontRescaleOff = fontRescaleOff_;
}

// Brings the pixel size back to 96 dpi: 20 pixels at 120 dpi become 20 * 96 / 120 = 16. A font set
// in points has a pixel size of -1 in Qt and is returned as it is.
QFont AssignFontScaled(const QFont &source, int screenDpi) {
  QFont font(source);
  if (FontRescaleOff() || screenDpi == 96 || screenDpi <= 0 || source.pixelSize() <= 0)
    return font;
  font.setPixelSize(source.pixelSize() * 96 / screenDpi);
  return font;
}

// Left and top are rounded but right and bottom are cut off: with factor 0.9, a left of 3 gives
// 2.7 and becomes 3, while a right of 13 gives 11.7 and becomes 11.
TRect ScaleRect(const TRect &rect, double xFactor, double yFactor) {
  return {Rnd(rect.Left * xFactor), Rnd(rect.Top * yFactor),
          static_cast<int>(std::trunc(rect.Right * xFactor)),
          static_cast<int>(std::trunc(rect.Bottom * yFactor))};
}

TPoint ScalePoint(const TPoint &point, double xFactor, double yFactor) {
  return {Rnd(point.X * xFactor), Rnd(point.Y * yFactor)};
}

// The end point comes before the start point in the arguments. A Double value above 1 draws
// nothing.
void DrawBorderLine(bool black, QPainter &painter, int edgeType, double halfGapY, double halfGapX,
                    const TBorderLine &line, TPoint endPoint, TPoint startPoint) {
  if (line.Double > 1)
    return;
  // Only a single line of style 0 grows with the print scale; other lines keep their own width.
  const bool scaled = line.Style == 0 && line.Double == 0;
  const int width = scaled ? line.Width * PrintLineScale() : line.Width;
  if (line.Double == 0) {
    painter.setPen(LinePen(line, width, black));
    painter.drawLine(ToQPoint(startPoint), ToQPoint(endPoint));
    return;
  }
  painter.setPen(LinePen(line, 1, black));
  // Edge types 1 and 2 are shifted sideways and all others up and down. A vertical line at x = 100
  // with a half gap of 2 becomes two one-pixel lines at 98 and 102.
  const bool vertical = edgeType == 1 || edgeType == 2;
  const int dx = vertical ? Rnd(halfGapX) : 0;
  const int dy = vertical ? 0 : Rnd(halfGapY);
  for (int side : {-1, 1}) {
    const QPoint shift(side * dx, side * dy);
    painter.drawLine(ToQPoint(startPoint) + shift, ToQPoint(endPoint) + shift);
  }
}

void DrawCellHighlight(const TRect &rect, QPainter &painter, const TBorderLine &leftLine,
                       const TBorderLine &topLine) {
  // A QRect built from two points includes both, so the right column and the bottom row are filled
  // too.
  painter.fillRect(QRect(QPoint(rect.Left, rect.Top), QPoint(rect.Right, rect.Bottom)),
                   QPalette().color(QPalette::Button));
  painter.setPen(QPen(Qt::white, 1));
  // A line of width 0 or style 5 counts as absent and gets no white edge.
  auto exists = [](const TBorderLine &line) { return line.Width != 0 && line.Style != 5; };
  if (exists(topLine))
    painter.drawLine(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Top + 1);
  if (exists(leftLine))
    painter.drawLine(rect.Left + 1, rect.Top + 1, rect.Left + 1, rect.Bottom - 1);
}

// Positions 0 to 3 stand for 0, 1/3, 1/2 and 2/3 of the edge, measured clockwise: up the left
// edge, right along the top, down the right edge and left along the bottom. In a rectangle 60
// high, edge 0 with position 1 lies 20 above the bottom left corner.
TPoint BiasEndPoint(int edge, int position, const TRect &rect) {
  const int w = rect.Right - rect.Left;
  const int h = rect.Bottom - rect.Top;
  auto part = [position](int length) {
    switch (position) {
    case 0:
      return 0;
    case 1:
      return Rnd(length / 3.0);
    case 2:
      return Rnd(length / 2.0);
    case 3:
      return Rnd(length * 2 / 3.0);
    default:
      // Marks a position outside 0 to 3; the coordinate along the edge then becomes 0.
      return -1;
    }
  };
  const int dw = part(w);
  const int dh = part(h);
  switch (edge) {
  case 0:
    return {rect.Left, dh < 0 ? 0 : rect.Bottom - dh};
  case 1:
    return {dw < 0 ? 0 : rect.Left + dw, rect.Top};
  case 2:
    return {rect.Right, dh < 0 ? 0 : rect.Top + dh};
  case 3:
    return {dw < 0 ? 0 : rect.Right - dw, rect.Bottom};
  default:
    return {0, 0};
  }
}

void DrawBiasLine(QPainter &painter, const TRect &rect, std::uint16_t code,
                  const TBorderLine &line) {
  painter.setPen(LinePen(line, line.Width * PrintLineScale(), false));
  // The code holds four 4-bit fields: start edge, start position, end edge, end position. 0x1030
  // starts on edge 1 at 0, the top left corner, and ends on edge 3 at 0, the bottom right corner.
  const TPoint from = BiasEndPoint(code >> 12 & 15, code >> 8 & 15, rect);
  const TPoint to = BiasEndPoint(code >> 4 & 15, code & 15, rect);
  painter.drawLine(ToQPoint(from), ToQPoint(to));
}

// Font and colour come from the painter, so the caller sets its font and pen first. Vertical codes
// other than 5 and 6 mean top, and horizontal codes other than 1 and 2 mean left.
void DrawCellText(QPainter &painter, std::string_view text, const TRect &rect, bool wordWrap,
                  bool vertical, int vAlign, int hAlign) {
  if (text.empty())
    return;
  taskmodel::TLayout layout;
  layout.WordWrap = wordWrap;
  layout.HorizontalText = !vertical;
  layout.VAlign = vAlign == 6   ? taskmodel::TLayout::vaBottom
                  : vAlign == 5 ? taskmodel::TLayout::vaCenter
                                : taskmodel::TLayout::vaTop;
  layout.HAlign = hAlign == 2   ? taskmodel::TLayout::haRight
                  : hAlign == 1 ? taskmodel::TLayout::haCenter
                                : taskmodel::TLayout::haLeft;
  const QColor color = painter.pen().color();
  // The platform colour keeps red in the lowest byte and blue in the third, the reverse of QRgb:
  // pure blue is 255 << 16 = 16711680.
  const gui::TColor platformColor =
      static_cast<gui::TColor>(color.red() | color.green() << 8 | color.blue() << 16);
  sheet::model::DrawCellText(painter, rect, text, layout, painter.font(), platformColor);
}

void DrawTextInRect(QPainter &painter, std::string_view text, const TRect &rect, int hAlign) {
  DrawCellText(painter, text, rect, true, false, 4, hAlign);
}

int CharCount(std::string_view text) {
  return sheet::model::CharCount(text);
}

TRect HandleRect(int x, int y) {
  return {x - 3, y - 3, x + 3, y + 3};
}

void DrawHandle(QPainter &painter, int x, int y) {
  const TRect r = HandleRect(x, y);
  const QBrush brush = painter.brush();
  // QRect includes its last pixel, hence the - 1: the white fill covers x - 3 to x + 2, the same
  // six pixels that InRect accepts for this handle.
  const QRect area(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
  painter.fillRect(area, Qt::white);
  // Without this the outline call would fill the square with the caller's brush. The outline
  // itself uses the caller's pen.
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
  painter.setBrush(brush);
}

void DrawObjectHandles(QPainter &painter, const TRect &rect, bool allEight, bool grey) {
  const QColor color = grey ? QColor(Qt::gray) : QColor(Qt::black);
  painter.setPen(QPen(color, 1));
  painter.setBrush(color);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const int midX = (rect.Left + rect.Right) / 2;
  const int midY = (rect.Top + rect.Bottom) / 2;
  if (allEight) {
    for (const QPoint p :
         {QPoint(rect.Left, rect.Top), QPoint(rect.Right, rect.Top), QPoint(rect.Left, rect.Bottom),
          QPoint(rect.Right, rect.Bottom), QPoint(midX, rect.Top), QPoint(midX, rect.Bottom),
          QPoint(rect.Left, midY), QPoint(rect.Right, midY)})
      DrawHandle(painter, p.x(), p.y());
    return;
  }
  // With allEight off, only a rectangle without width or height gets handles, one at each end of
  // the line it forms. Any other rectangle gets none.
  if (rect.Left == rect.Right) {
    DrawHandle(painter, midX, rect.Top);
    DrawHandle(painter, midX, rect.Bottom);
  } else if (rect.Top == rect.Bottom) {
    DrawHandle(painter, rect.Left, midY);
    DrawHandle(painter, rect.Right, midY);
  }
}

namespace {

// Right and bottom are excluded, so a rectangle without width or height contains no point.
bool InRect(int x, int y, const TRect &r) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

} // namespace

// Gives 1 to 8 for a handle, 9 for the inside, 10 for the three-pixel rim and 0 elsewhere. For a
// rectangle from (0,0) to (100,60), the point (-2,-2) gives 1, (2,20) gives 10 and (50,30) gives
// 9.
int HandleZoneAt(int x, int y, const TRect &rect) {
  const int midX = (rect.Left + rect.Right) / 2;
  const int midY = (rect.Top + rect.Bottom) / 2;
  const struct {
    int zone;
    int x;
    int y;
  } handles[] = {{1, rect.Left, rect.Top},  {2, rect.Right, rect.Bottom},
                 {3, rect.Right, rect.Top}, {4, rect.Left, rect.Bottom},
                 {5, rect.Left, midY},      {7, midX, rect.Top},
                 {6, rect.Right, midY},     {8, midX, rect.Bottom}};
  // Handles are tested before the body because they reach outside the rectangle. On a small object
  // they overlap, and the first in the table wins, so corners go before edge middles.
  for (const auto &handle : handles)
    if (InRect(x, y, HandleRect(handle.x, handle.y)))
      return handle.zone;
  if (!InRect(x, y, rect))
    return 0;
  const TRect inner{rect.Left + 3, rect.Top + 3, rect.Right - 3, rect.Bottom - 3};
  return InRect(x, y, inner) ? 9 : 10;
}

// Corner tests alone miss two rectangles that form a cross, such as (0,10)-(30,20) and
// (10,0)-(20,30), where neither holds a corner of the other. The crosses test covers that case, in
// both directions.
bool RectsIntersect(const TRect &a, const TRect &b) {
  auto cornerIn = [](const TRect &r, const TRect &other) {
    return InRect(r.Left, r.Top, other) || InRect(r.Right, r.Top, other) ||
           InRect(r.Left, r.Bottom, other) || InRect(r.Right, r.Bottom, other);
  };
  auto crosses = [](const TRect &wide, const TRect &tall) {
    return wide.Left <= tall.Left && wide.Right >= tall.Right && tall.Top <= wide.Top &&
           tall.Bottom >= wide.Bottom;
  };
  return cornerIn(a, b) || cornerIn(b, a) || crosses(a, b) || crosses(b, a);
}

// Unlike InRect this counts the right and bottom borders, so a rectangle without width or height
// can still be hit.
bool PointInRectInclusive(int x, int y, const TRect &rect) {
  return rect.Left <= x && x <= rect.Right && rect.Top <= y && y <= rect.Bottom;
}

void DrawPickImage(QPainter &painter, const TRect &rect, const QImage &picture) {
  if (picture.isNull())
    return;
  const int width = rect.Right - rect.Left;
  const int height = rect.Bottom - rect.Top;
  // Each side is limited separately and never enlarged, so a large picture can lose its
  // proportions. A 200 x 20 picture in a 100 x 40 rectangle is drawn 100 x 20, 10 below the top.
  const int w = picture.width() > width ? width : picture.width();
  const int h = picture.height() > height ? height : picture.height();
  const QRect target(rect.Left + (width - w) / 2, rect.Top + (height - h) / 2, w, h);
  painter.drawImage(target, picture);
}

TRect HeadObjectRect(const taskmodel::THeadMainCell &object,
                     const taskmodel::ITextMeasure &measure) {
  return taskmodel::FittedHeadRect(object, measure);
}

} // namespace designer::common
