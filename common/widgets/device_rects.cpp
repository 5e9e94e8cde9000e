#include "common/widgets/device_rects.h"

#include <QPainter>

namespace common::widgets {

namespace {

// The two corners mapped; the bottom right as the edge past the rectangle.
QRect MapRectCorners(const QTransform &t, const QRect &rect) {
  const QPoint a = t.map(rect.topLeft());
  const QPoint b = t.map(rect.bottomRight() + QPoint(1, 1));
  return QRect(a, b - QPoint(1, 1)).normalized();
}

} // namespace

QRect RectToDevice(const QPainter &painter, const QRect &rect) {
  return MapRectCorners(painter.deviceTransform(), rect);
}

QRect RectToLogical(const QPainter &painter, const QRect &rect) {
  return MapRectCorners(painter.deviceTransform().inverted(), rect);
}

} // namespace common::widgets
