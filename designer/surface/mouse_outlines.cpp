/*
 * Draws in three layers on one painter: the line and frame objects from bottom to top, then the
 * handles of marked objects, then the drag outlines in an inverting raster mode. The object list
 * is synchronised before it is walked, and the painter's state is saved and restored around the
 * whole, so pens, brushes and the raster mode do not leak to the caller.
 */
#include "designer/surface/mouse_outlines.h"

#include <QPen>

#include "designer/surface/mouse_editing.h"

namespace designer::surface {

namespace {

// QRect's second corner is inclusive, TRect's is not: Left 10 and Right 20 become columns 10 to
// 19, a width of 10.
QRect ToQRect(const taskmodel::TRect &r) {
  return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
}

// A 5 by 5 rectangle with a one-pixel pen covers 6 by 6 pixels, x - 3 to x + 2, which is the
// square InHandle tests.
void PaintHandle(QPainter &painter, int x, int y, const QColor &frame) {
  painter.setPen(QPen(frame, 1));
  painter.setBrush(Qt::white);
  painter.drawRect(x - 3, y - 3, 5, 5);
}

void PaintHandles(QPainter &painter, const THeadObject &object, const QColor &frame) {
  if (const model::TRPLine *line = object.Line()) {
    PaintHandle(painter, line->X1, line->Y1, frame);
    PaintHandle(painter, line->X2, line->Y2, frame);
    return;
  }
  const taskmodel::TRect r = object.Bounds();
  const int midX = (r.Left + r.Right) / 2, midY = (r.Top + r.Bottom) / 2;
  for (const auto &[x, y] : {std::pair{r.Left, r.Top},
                             {r.Right, r.Bottom},
                             {r.Right, r.Top},
                             {r.Left, r.Bottom},
                             {r.Left, midY},
                             {midX, r.Top},
                             {r.Right, midY},
                             {midX, r.Bottom}})
    PaintHandle(painter, x, y, frame);
}

// The lowest byte is red: 0x000080FF gives red 255, green 128, blue 0. The top byte is ignored.
QColor ColorOf(std::int32_t value) {
  // Stored colours are 0x00BBGGRR.
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

void PaintMouseMarks(QPainter &painter, TSurfaceMouse &mouse) {
  painter.save();
  THeadObjects &objects = mouse.Objects();
  // A whole-sheet undo may have read the report anew since the last event.
  objects.Sync();
  // Bottom first: the topmost object is painted last.
  for (int i = objects.Count() - 1; i >= 0; --i) {
    const THeadObject &object = objects.At(i);
    if (const model::TRPLine *line = object.Line()) {
      painter.setPen(QPen(ColorOf(line->Line.Color), std::max<int>(1, line->Line.Width)));
      painter.drawLine(line->X1, line->Y1, line->X2, line->Y2);
    } else if (const model::TRPRectFrame *frame = object.Frame()) {
      painter.setPen(QPen(ColorOf(frame->Line.Color), std::max<int>(1, frame->Line.Width)));
      painter.setBrush(ColorOf(frame->FillColor));
      painter.drawRect(ToQRect(frame->Rect));
    }
  }
  // A second pass, so that no object painted later covers a handle. An object with both marks gets
  // the black handles.
  for (int i = objects.Count() - 1; i >= 0; --i) {
    const THeadObject &object = objects.At(i);
    if (object.Selected())
      PaintHandles(painter, object, Qt::black);
    else if (object.Grouped())
      PaintHandles(painter, object, Qt::gray);
  }
  // Black inverts what lies below, and red shows as red on white. The brush is cleared because
  // frames and handles left theirs set, which would fill the outlines.
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  painter.setBrush(Qt::NoBrush);
  for (const TOutline &outline : mouse.Outlines()) {
    const taskmodel::TRect &r = outline.At;
    switch (outline.Kind) {
    case TOutline::Rect:
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      painter.drawRect(ToQRect(r));
      break;
    case TOutline::Line:
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      painter.drawLine(r.Left, r.Top, r.Right, r.Bottom);
      break;
    case TOutline::Highlight:
      painter.setPen(QPen(Qt::red, 4));
      painter.drawLine(r.Left, r.Top, r.Right, r.Bottom);
      break;
    }
  }
  painter.restore();
}

} // namespace designer::surface
