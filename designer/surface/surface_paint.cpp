/*
 * Measures a sheet and paints it, for the window and for any other painter in sheet coordinates.
 * SheetExtent gives the size from which ScrollRangesFor derives the scroll ranges, and PaintRectOf
 * chooses the part to repaint. PaintSurface draws in layers, with the drag outline last so that it
 * lies over the grid. The surface carries the state between these calls: scroll positions, drag
 * points, edit state and the pending repaint.
 */
#include "designer/surface/surface_paint.h"

#include "designer/model/model_grid_paint.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"
#include "sheet/model/sheet/cell_paint.h"
#include "taskmodel/cells/data_cell.h"

#include <algorithm>

namespace designer::surface {

namespace {

// Only the text is raised to upper case; the needle must come in upper case already.
bool HoldsText(const std::string &text, const std::string &needle) {
  return gbk::UpperCase(text).find(needle) != std::string::npos;
}

// A drag may run in any direction: from (50, 10) to (20, 40) gives the rectangle 20, 10, 50, 40.
taskmodel::TRect Normalised(taskmodel::TPoint a, taskmodel::TPoint b) {
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

} // namespace

bool IsSelfNamedVariable(taskmodel::THeadMainCell &cell) {
  if (gbk::UpperCase(cell.Name) == "HH100")
    return true;
  taskmodel::TDataCell *data = cell.Kind == taskmodel::ckData ? cell.DataCell() : nullptr;
  if (!data || cell.Name.empty())
    return false;
  // The "@" on both sides makes the match a whole name: "A1" is not found in "@A10@".
  const std::string needle = "@" + gbk::UpperCase(cell.Name) + "@";
  return HoldsText(data->FormulaZz, needle) || HoldsText(data->Extras().DBFieldName, needle) ||
         HoldsText(data->Extras().DefaultValueZz, needle);
}

taskmodel::TRect SheetExtent(const TSheetSurface &surface) {
  const model::TRPdatagrid &grid = surface.Sheet().Grid();
  const taskmodel::TRect gridRect = grid.GridRect();
  // Left and top stay 0; objects can only push the right and bottom edges out.
  taskmodel::TRect extent{0, 0, gridRect.Right, gridRect.Bottom};
  for (const auto &head : surface.Report().HeadCells) {
    taskmodel::THeadMainCell *cell = head ? head->HeadMainCell() : nullptr;
    if (!cell || IsSelfNamedVariable(*cell))
      continue;
    extent.Right = std::max(extent.Right, cell->Rect.Right);
    extent.Bottom = std::max(extent.Bottom, cell->Rect.Bottom);
  }
  // Added once, after the widest edge is known: a grid to 600, an object to 640 and an origin of
  // 20 give 660.
  extent.Right += grid.Origin().X;
  extent.Bottom += 3;
  return extent;
}

// With a client 800 wide and a form 820 wide, an extent of 1000 gives 1400 (1000 + 400), and one
// of 200 gives 870 (820 + 50).
TScrollRanges ScrollRangesFor(const taskmodel::TRect &extent, int clientWidth, int clientHeight,
                              int formWidth, int formHeight) {
  const int width = extent.Right - extent.Left;
  const int height = extent.Bottom - extent.Top;
  return {std::max(width + clientWidth / 2, formWidth + 50),
          std::max(height + clientHeight / 2, formHeight + 50)};
}

taskmodel::TRect PaintRectOf(const TSheetSurface &surface, int clientWidth, int clientHeight) {
  // A pending rectangle is returned as it stands, without the margin of 3.
  if (!IsEmptyRect(surface.PendingRepaint))
    return surface.PendingRepaint;
  return {surface.ScrollX - 3, surface.ScrollY - 3, surface.ScrollX + clientWidth + 3,
          surface.ScrollY + clientHeight + 3};
}

bool PaintSurface(QPainter &painter, TSheetSurface &surface, const taskmodel::TRect &paintRect,
                  bool taskLoading, const std::string &sources,
                  const model::TGridPaintOptions &objects) {
  // Leaves before the pending repaint is emptied, so it still stands for the next paint.
  if (taskLoading && surface.SheetKind() != model::skInfoTable)
    return false;
  if (surface.SheetKind() == model::skListQuery) {
    // Saved and restored so that the note's font, pen and opaque background do not reach the
    // grid's painting.
    painter.save();
    QFont font = painter.font();
    font.setPointSize(13);
    font.setItalic(true);
    painter.setFont(font);
    painter.setPen(Qt::blue);
    painter.setBackground(Qt::white);
    painter.setBackgroundMode(Qt::OpaqueMode);
    const std::string note =
        sources.empty() ? std::string(ListQueryAllSheetsText) : ListQuerySourcesText + sources;
    // drawText places the baseline, so the ascent is added to put the top of the text at 5.
    painter.drawText(QPoint(3, 5 + painter.fontMetrics().ascent()), gbk::ToQString(note));
    painter.restore();
  }
  model::PaintGrid(painter, surface.Sheet().Grid(), paintRect, objects);
  // Each end uses the scroll position of its own moment, which keeps the start fixed to the sheet
  // while it scrolls. Pressed at 100 with scroll 0 and now at 120 with scroll 50, the drag runs
  // from 100 to 170.
  const taskmodel::TPoint from{surface.DragOrigin.X + surface.ScrollAtDown.X,
                               surface.DragOrigin.Y + surface.ScrollAtDown.Y};
  const taskmodel::TPoint to{surface.DragPoint.X + surface.ScrollX,
                             surface.DragPoint.Y + surface.ScrollY};
  if (surface.EditState == esBandGrid || surface.EditState == esBandObjects) {
    const gui::TColor colour =
        surface.EditState == esBandGrid ? gui::RGB(0, 0, 255) : gui::RGB(128, 128, 128);
    sheet::model::DrawXorFrame(painter, Normalised(from, to), colour, 2);
  } else if (surface.EditState == esDrawTableLines && surface.RubberBandActive) {
    painter.save();
    // With a black pen this mode inverts the pixels beneath, so the line shows on light and dark
    // ground.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawLine(from.X, from.Y, to.X, to.Y);
    painter.restore();
  }
  // From here PaintRectOf falls back to the whole client area until a new rectangle is set.
  surface.PendingRepaint = NoRect;
  return true;
}

} // namespace designer::surface
