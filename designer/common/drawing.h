// Drawing helpers of the design program: cell border lines (single or
// double), the diagonal lines of split head cells, a cell's text laid out in
// its rectangle (the runtime's cell painting, sheet/model/sheet/cell_paint.h),
// the selection handles of header and footer objects with their hit test,
// and scaling. They paint on a QPainter and keep no state except the two
// switches printing sets: FontRescaleOff and PrintLineScale, each changed
// only by a scope that restores it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "taskmodel/model/model_stream.h"

namespace taskmodel {
class ITextMeasure;
class THeadMainCell;
} // namespace taskmodel

namespace designer::common {

using taskmodel::TPoint;
using taskmodel::TRect;

// One side of a cell, a diagonal line or the table-line tool's style.
struct TBorderLine {
  std::int32_t Color = 0;
  std::uint8_t Width = 0;  // 0 none, 1 thin, 2 medium, 3 thick
  std::uint8_t Style = 5;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
  std::uint8_t Double = 0; // 1 double line
  std::uint8_t Spare = 0;
};

// Width 0, no line.
TBorderLine InitBorderLine();
// Colour, width and style (not the double byte).
bool SameBorderLine(const TBorderLine &a, const TBorderLine &b);
// The runtime's line code: 8 double, 7 width 3, 6 width 2, else the style.
int BorderLineStyleCode(const TBorderLine &line);

bool FontRescaleOff();
int PrintLineScale();
class TPrintDrawingScope {
public:
  TPrintDrawingScope(int lineScale, bool fontRescaleOff);
  ~TPrintDrawingScope();
  TPrintDrawingScope(const TPrintDrawingScope &) = delete;
  TPrintDrawingScope &operator=(const TPrintDrawingScope &) = delete;

private:
  int lineScale_;
  bool fontRescaleOff_;
};

// The source font, its pixel height scaled from the screen's dots per inch
// to 96 unless FontRescaleOff or the screen has 96.
QFont AssignFontScaled(const QFont &source, int screenDpi);
// Left and top rounded, right and bottom truncated.
TRect ScaleRect(const TRect &rect, double xFactor, double yFactor);
TPoint ScalePoint(const TPoint &point, double xFactor, double yFactor);

// Edge types 1 and 2 are the left and right sides (vertical lines), 3 and 4
// top and bottom. A double line is two 1-pixel strokes, halfGapX to either
// side of a vertical line, halfGapY above and below a horizontal one.
// Solid single lines are drawn PrintLineScale times wider.
void DrawBorderLine(bool black, QPainter &painter, int edgeType, double halfGapY, double halfGapX,
                    const TBorderLine &line, TPoint endPoint, TPoint startPoint);
// Button face grown one pixel right and down, with white inner lines where
// the top and left borders exist.
void DrawCellHighlight(const TRect &rect, QPainter &painter, const TBorderLine &leftLine,
                       const TBorderLine &topLine);

// A diagonal code: start edge, start position, end edge, end position, four
// bits each from the top.
constexpr std::uint16_t BiasCode(int startEdge, int startPos, int endEdge, int endPos) {
  return static_cast<std::uint16_t>((startEdge & 15) << 12 | (startPos & 15) << 8 |
                                    (endEdge & 15) << 4 | (endPos & 15));
}
// A point on the border, clockwise: edge 0 up the left side from the
// bottom-left, 1 along the top from the top-left, 2 down the right side, 3
// along the bottom from the bottom-right; positions 0 corner, 1 a third, 2
// half, 3 two thirds.
TPoint BiasEndPoint(int edge, int position, const TRect &rect);
void DrawBiasLine(QPainter &painter, const TRect &rect, std::uint16_t code,
                  const TBorderLine &line);

// Vertical alignment 4 top, 5 centre, 6 bottom; horizontal 0 left, 1
// centre, 2 right. Without word wrap the font shrinks until the text fits.
// Drawn with the painter's font and pen colour, clipped to the rectangle.
void DrawCellText(QPainter &painter, std::string_view text, const TRect &rect, bool wordWrap,
                  bool vertical, int vAlign, int hAlign);
void DrawTextInRect(QPainter &painter, std::string_view text, const TRect &rect, int hAlign);
// Characters, a double-byte character counted once.
int CharCount(std::string_view text);

TRect HandleRect(int x, int y);
void DrawHandle(QPainter &painter, int x, int y);
// Eight handles, or for a line its two ends.
void DrawObjectHandles(QPainter &painter, const TRect &rect, bool allEight, bool grey);
// 1 top-left, 2 bottom-right, 3 top-right, 4 bottom-left, 5 left middle,
// 6 right middle, 7 top middle, 8 bottom middle, 10 the border band, 9
// inside, 0 outside.
int HandleZoneAt(int x, int y, const TRect &rect);
bool RectsIntersect(const TRect &a, const TRect &b);
bool PointInRectInclusive(int x, int y, const TRect &rect);
// The picture centred in the rectangle, stretched to it along a direction
// where it does not fit.
void DrawPickImage(QPainter &painter, const TRect &rect, const QImage &picture);
// The rectangle a header or footer object needs: a label or data item as
// high as "啊Ag外y" in its font plus 4 and widened (never narrowed) to its
// text followed by "但是"; any other object its stored rectangle. The same
// rule the sheet file's writer refits by.
TRect HeadObjectRect(const taskmodel::THeadMainCell &object,
                     const taskmodel::ITextMeasure &measure);

} // namespace designer::common
