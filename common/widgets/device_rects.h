// Rectangles between a painter's logical units and device pixels.
#pragma once

class QPainter;
class QRect;

namespace common::widgets {

// A rectangle in the painter's logical units converted to device pixels,
// and back.
QRect RectToDevice(const QPainter &painter, const QRect &rect);
QRect RectToLogical(const QPainter &painter, const QRect &rect);

} // namespace common::widgets
