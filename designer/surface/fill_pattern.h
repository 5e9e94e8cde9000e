// Hatch patterns: a rectangle filled with a background colour and one of
// 18 pixel patterns laid over it in a pattern colour. The rules work on
// canvas coordinates, not on positions inside the rectangle, so
// neighbouring rectangles continue one another's pattern.
#pragma once

#include <QColor>

#include "taskmodel/model/model_stream.h"

class QPainter;

namespace designer::surface {

inline constexpr int PatternCount = 18;

// Whether the pattern sets the pixel (x, y) of the rectangle (right and
// bottom exclusive). Patterns 6 and 8 may also set the row below or the
// column right of the rectangle; nothing else outside it is ever set.
bool PatternPixel(int pattern, int x, int y, const taskmodel::TRect &rect);

// Sets the painter's brush to the background colour and its pen to the
// pattern colour (both stay so), fills the rectangle, then sets the
// pattern's pixels. A pattern outside 0 to 17 gives the plain fill; an
// empty rectangle gets nothing.
void FillPattern(QPainter &canvas, const taskmodel::TRect &rect, int pattern,
                 const QColor &background, const QColor &patternColor);

} // namespace designer::surface
