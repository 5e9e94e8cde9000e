// The ruler of the template editor: three markers over the paragraph at
// the caret, the first-line indent, the left indent of the lines after it
// and the right indent. Indents are in points, four thirds of a pixel
// each; the first-line indent counts from the left edge and the left
// indent from the first-line indent, as the ruler shows them.
#pragma once

class QTextBlockFormat;

namespace reports {

struct TParagraphIndents {
  int First = 0, Left = 0, Right = 0;
};

// The markers' left edges (pixels) on a ruler of that width.
struct TRulerMarkers {
  int First = 0, Left = 0, Right = 0;
};

TRulerMarkers RulerMarkersOf(const TParagraphIndents &indents, int rulerWidth);

// A marker dropped with its left edge at `markerLeft`, grabbed `offset`
// pixels into it: the indent it sets. The left marker's indent counts
// from the first-line indent given.
int FirstIndentAt(int markerLeft, int offset);
int LeftIndentAt(int markerLeft, int offset, int firstIndent);
int RightIndentAt(int rulerWidth, int markerLeft, int offset);

// The indents of a paragraph format and back (its margins are pixels).
TParagraphIndents IndentsOf(const QTextBlockFormat &format);
void SetIndents(QTextBlockFormat &format, const TParagraphIndents &indents);

} // namespace reports
