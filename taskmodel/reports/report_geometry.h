// The geometry of a report's grid (TReport::Geometry()): stored sizes to
// zoomed pixels and back, pixel rectangles of ranges, pixels to positions
// and blocks, the frozen part.
//
// Sizes and head-cell rectangles are stored in unzoomed pixels. Screen
// pixels are stored values times the zoom of their axis, rounded half away
// from zero; only the grid offset is floored; pixels convert back by
// dividing and rounding half away from zero. A hidden row or column is 0
// pixels. The sizes, zoom, offset and hidden marks stay members of the
// report, which its file reads and writes; this class only reckons with
// them.
#pragma once

#include <vector>

#include "taskmodel/cells/sheet_cell.h"

namespace taskmodel {

class TReport;

class TReportGeometry {
public:
  explicit TReportGeometry(TReport &report) : r_(report) {}
  TReportGeometry(const TReportGeometry &) = delete;
  TReportGeometry &operator=(const TReportGeometry &) = delete;

  float ZoomFactor() const;
  bool IsColHidden(int col) const;
  bool IsRowHidden(int row) const;
  int ColWidthPixels(int col) const;
  int RowHeightPixels(int row) const;
  void SetColWidthPixels(int col, int pixels);
  void SetRowHeightPixels(int row, int pixels);
  int ColLeftPixels(int n) const;
  int RowTopPixels(int n) const;
  TPoint GridExtent() const;
  TPoint GridOffsetPixels() const;
  void SetGridOffset(TPoint pixels);
  void SetGridOffsetX(int pixels);
  void SetGridOffsetY(int pixels);
  TPoint SheetExtent() const;
  int RowHeightSum() const { return GridExtent().Y; }
  int ColWidthSum() const { return GridExtent().X; }
  int StoredColWidthSum() const;
  TPoint RangePixelSize(const TCellRange &range) const;
  TRect RangePixelRect(const TCellRange &range) const;
  int ColAtPixel(int x) const;
  int RowAtPixel(int y) const;
  TPoint CellPosAtPixel(TPoint pixel) const; // (column, row)
  bool PixelRectToRange(const TRect &rect, TCellRange &range) const;
  bool PixelRectToBlockRange(const TRect &rect, TCellRange &range) const;
  // Grows a range until it consists of whole blocks.
  TCellRange BlockRange(const TCellRange &range) const;
  THeadMainCell *HeadCellAtPixel(TPoint pixel) const;
  TMainCell *MainCellAtPixel(TPoint pixel, bool includeHead) const;
  void HeadCellsInPixelRect(const TRect &rect, std::vector<THeadCell *> &cells) const;
  bool IsBlockAligned(const TCellRange &range) const;
  bool RangeNotOneCell(const TCellRange &range) const;
  static TCellRange UnionRanges(const TCellRange &a, const TCellRange &b);
  static bool IntersectRanges(const TCellRange &a, const TCellRange &b, TCellRange &common);
  bool HasFrozenRowsCols() const;
  TCellRange ScrollRange() const;
  void OffsetHeadCell(THeadMainCell &cell, int dx, int dy);
  // The covering main cells of a range, once each, in painting order.
  std::vector<TMainCell *> MainCellsInPaintOrder(const TCellRange &range) const;

private:
  TReport &r_;
};

} // namespace taskmodel
