/*
 * Converts paragraph indents in whole points to marker positions and to the pixel margins of a
 * text format, and back again. Marker positions are truncated to whole pixels or points, while
 * margins keep their fractions and are rounded on reading.
 */
#include "reports/templates/templet_ruler.h"

#include <cmath>

#include <QTextBlockFormat>

namespace reports {

namespace {

constexpr double kRulerPixelsPerPoint = 4.0 / 3.0;

int RulerPixels(int points) {
  return static_cast<int>(std::trunc(points * kRulerPixelsPerPoint));
}

int RulerPoints(double pixels) {
  return static_cast<int>(std::trunc(pixels / kRulerPixelsPerPoint));
}

} // namespace

TRulerMarkers RulerMarkersOf(const TParagraphIndents &indents, int rulerWidth) {
  return {RulerPixels(indents.First) + 2, RulerPixels(indents.First + indents.Left) + 2,
          rulerWidth - RulerPixels(indents.Right + 6) - 6};
}

// Undoes RulerMarkersOf for a grab 4 pixels in: 24 points put the marker at 32 + 2 = 34, and 34 +
// 4 - 6 = 32 pixels give 24 points again.
int FirstIndentAt(int markerLeft, int offset) {
  return RulerPoints(markerLeft + offset - 6);
}

int LeftIndentAt(int markerLeft, int offset, int firstIndent) {
  return RulerPoints(markerLeft + offset - 6) - firstIndent;
}

int RightIndentAt(int rulerWidth, int markerLeft, int offset) {
  return RulerPoints(rulerWidth + offset - markerLeft - 2) - 12;
}

TParagraphIndents IndentsOf(const QTextBlockFormat &format) {
  // Later lines start at the left margin, the first one textIndent
  // further on.
  const double first = format.leftMargin() + format.textIndent();
  // A left margin of 48 with a text indent of -16 gives First 24 and Left 12.
  return {static_cast<int>(std::lround(first / kRulerPixelsPerPoint)),
          static_cast<int>(std::lround(-format.textIndent() / kRulerPixelsPerPoint)),
          static_cast<int>(std::lround(format.rightMargin() / kRulerPixelsPerPoint))};
}

void SetIndents(QTextBlockFormat &format, const TParagraphIndents &indents) {
  format.setLeftMargin((indents.First + indents.Left) * kRulerPixelsPerPoint);
  format.setTextIndent(-indents.Left * kRulerPixelsPerPoint);
  format.setRightMargin(indents.Right * kRulerPixelsPerPoint);
}

} // namespace reports
