/*
 * Keeps the scroll position and window size of a sheet view and converts between sheet pixels
 * (logical) and window pixels (device). A scroll command becomes a target position, is snapped to
 * a row or column edge, and ends in ScrollTo, which limits it to the scroll range. Sizes come from
 * the report's geometry at the report's current zoom, so a change of zoom or window size is
 * followed by a new limit on the scroll position. Frozen rows and columns shift the origin, and
 * scroll positions are counted without them.
 */
#include "sheet/model/sheet/sheet_geometry.h"

#include <algorithm>

#include "common/text/numeral_text.h"

namespace sheet::model {

namespace {

// Entry 0 stands for fitting the window and is not used as a factor: SetSheetZoom computes that
// one, and ZoomFactorOf answers 1.0 for index 0.
constexpr double kZoomFactors[ZoomIndexCount] = {0, 0.25, 0.5, 0.75, 0.9, 1.0, 1.2, 1.5, 2.0, 4.0};
// The edge past the last line when snapping forward beyond the grid.
constexpr int kFarEdge = 65535;

} // namespace

// Stores the bare pointer without taking ownership. Null is accepted and gives an empty extent.
// The window size is kept, while scrolling starts again at the top left.
void TSheetGeometry::SetReport(taskmodel::TReport *report) {
  report_ = report;
  scrollX_ = scrollY_ = 0;
}

void TSheetGeometry::SetClientSize(int width, int height) {
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  // A larger window shortens the scroll range, so the old position may now lie beyond it.
  ClampScroll();
}

// The range is a fifth larger than the sheet, so that the view can go past its last row and
// column: 1000 pixels give 1200.
taskmodel::TPoint TSheetGeometry::ScrollExtent() const {
  if (!report_)
    return {};
  const taskmodel::TPoint extent = report_->Geometry().SheetExtent();
  return {static_cast<int>(common::RoundHalfAwayInt(extent.X * 1.2)),
          static_cast<int>(common::RoundHalfAwayInt(extent.Y * 1.2))};
}

taskmodel::TPoint TSheetGeometry::FrozenOffset() const {
  if (!report_ || !report_->Geometry().HasFrozenRowsCols())
    return {};
  return {report_->Geometry().ColLeftPixels(report_->FixCols),
          report_->Geometry().RowTopPixels(report_->FixRows)};
}

int TSheetGeometry::ScrollPos(TScrollBar bar) const {
  return bar == TScrollBar::Horizontal ? scrollX_ : scrollY_;
}

int TSheetGeometry::MaxScroll(TScrollBar bar) const {
  const taskmodel::TPoint extent = ScrollExtent();
  return bar == TScrollBar::Horizontal ? std::max(0, extent.X - clientWidth_)
                                       : std::max(0, extent.Y - clientHeight_);
}

// The logical point shown at device (0, 0). With a frozen column of 60 pixels and no scrolling,
// device x 0 is logical x 60, and the frozen column itself lies at negative device positions.
taskmodel::TPoint TSheetGeometry::Origin() const {
  const taskmodel::TPoint frozen = FrozenOffset();
  return {scrollX_ + frozen.X, scrollY_ + frozen.Y};
}

taskmodel::TPoint TSheetGeometry::ToLogical(taskmodel::TPoint device) const {
  const taskmodel::TPoint o = Origin();
  return {device.X + o.X, device.Y + o.Y};
}

taskmodel::TPoint TSheetGeometry::ToDevice(taskmodel::TPoint logical) const {
  const taskmodel::TPoint o = Origin();
  return {logical.X - o.X, logical.Y - o.Y};
}

taskmodel::TRect TSheetGeometry::ToDevice(const taskmodel::TRect &r) const {
  const taskmodel::TPoint o = Origin();
  return {r.Left - o.X, r.Top - o.Y, r.Right - o.X, r.Bottom - o.Y};
}

taskmodel::TRect TSheetGeometry::ToLogical(const taskmodel::TRect &r) const {
  const taskmodel::TPoint o = Origin();
  return {r.Left + o.X, r.Top + o.Y, r.Right + o.X, r.Bottom + o.Y};
}

taskmodel::TRect TSheetGeometry::VisibleRect() const {
  return ToLogical(taskmodel::TRect{0, 0, clientWidth_, clientHeight_});
}

void TSheetGeometry::ClampScroll() {
  scrollX_ = std::clamp(scrollX_, 0, MaxScroll(TScrollBar::Horizontal));
  scrollY_ = std::clamp(scrollY_, 0, MaxScroll(TScrollBar::Vertical));
}

// Returns old minus new position, which is how far the picture moves in the window: going from 100
// to 160 gives -60. The result is 0 when the limit leaves the position where it was.
int TSheetGeometry::ScrollTo(int position, TScrollBar bar) {
  const int target = std::clamp(position, 0, MaxScroll(bar));
  int &current = bar == TScrollBar::Horizontal ? scrollX_ : scrollY_;
  const int delta = current - target;
  current = target;
  return delta;
}

bool TSheetGeometry::VerticalScrollEnabled() const {
  const int range = ScrollExtent().Y;
  return range >= 0 && clientHeight_ < range;
}

// Finds the next row or column edge in the given direction. With row tops at 0, 20, 40 and 60 and
// nothing frozen, position 40 goes forward to 60 and back to 20. The tolerance matters outside the
// grid alone; inside it a step is as long as the line is. The answer may fall outside the scroll
// range, which ScrollTo corrects.
int TSheetGeometry::SnapScrollPosition(int position, TScrollBar bar, int tolerance,
                                       bool forward) const {
  if (!report_)
    return position;
  const bool horizontal = bar == TScrollBar::Horizontal;
  const taskmodel::TPoint frozen = FrozenOffset();
  const int frozenOffset = horizontal ? frozen.X : frozen.Y;
  const int count = horizontal ? report_->ColCount : report_->RowCount;
  const int base = position + frozenOffset;
  // One pixel into the chosen direction: a position exactly on an edge would otherwise find its
  // own line when going back and never leave it.
  const int moved = base + (forward ? 1 : -1);
  const int index =
      horizontal ? report_->Geometry().ColAtPixel(moved) : report_->Geometry().RowAtPixel(moved);
  // An index equal to count is valid and gives the far edge of the last line.
  auto edge = [&](int k) {
    if (k < 0)
      return 0;
    if (k > count)
      return kFarEdge;
    return horizontal ? report_->Geometry().ColLeftPixels(k) : report_->Geometry().RowTopPixels(k);
  };
  int answer = forward ? edge(index + 1) : edge(index);
  // Beyond the grid there is no real edge, so the step is cut to the tolerance. This also turns
  // kFarEdge into base + tolerance.
  if (index < 0 || index >= count)
    answer = std::clamp(answer, base - tolerance, base + tolerance);
  return answer - frozenOffset;
}

// Returns the distance from ScrollTo, or 0 when nothing moves.
int TSheetGeometry::HandleScroll(int code, TScrollBar bar, int thumbPosition) {
  if (bar == TScrollBar::Vertical && !VerticalScrollEnabled())
    return 0;
  const bool horizontal = bar == TScrollBar::Horizontal;
  const int current = ScrollPos(bar);
  const int page = horizontal ? clientWidth_ : clientHeight_;
  const bool planar = report_ && report_->IsPlanar();
  int target = current;
  switch (code) {
  case scLineUp:
    target = SnapScrollPosition(current, bar, HeadAreaLineStep, false);
    break;
  case scPageUp:
    // In a planar report the page commands move by one row or column, like the line commands;
    // other reports move by a window's size.
    target = planar ? SnapScrollPosition(current, bar, HeadAreaLineStep, false)
                    : std::max(0, current - page);
    break;
  case scLineDown:
    target = SnapScrollPosition(current, bar, HeadAreaLineStep, true);
    break;
  case scPageDown:
    target = planar ? SnapScrollPosition(current, bar, HeadAreaLineStep, true) : current + page;
    break;
  case scThumbPosition:
    // Without this return a thumb released where it started would count as a backward move and
    // snap to an earlier edge.
    if (thumbPosition == current)
      return 0;
    target = SnapScrollPosition(thumbPosition, bar, 1, thumbPosition > current);
    break;
  case scTop:
    target = 0;
    break;
  case scBottom:
    // Lies past the last allowed position by the window's size; ScrollTo brings it back to the
    // end.
    target = horizontal ? ScrollExtent().X : ScrollExtent().Y;
    break;
  default: // thumb tracking and anything else: the sheet moves on release only
    return 0;
  }
  return ScrollTo(target, bar);
}

int TSheetGeometry::Wheel(int delta) {
  if (clientHeight_ >= ScrollExtent().Y)
    return 0;
  // The sign alone decides: deltas of 120 and 240 both go up one line.
  return HandleScroll(delta <= 0 ? scLineDown : scLineUp, TScrollBar::Vertical);
}

// Takes a logical rectangle and scrolls just far enough to show it. An axis on which it is larger
// than the window is left alone. With a width of 800, 60 frozen pixels and a Right of 1000 the
// position becomes 140, so the view spans 200 to 1000.
void TSheetGeometry::ScrollRectIntoView(const taskmodel::TRect &rect) {
  const taskmodel::TRect client = VisibleRect();
  const taskmodel::TPoint frozen = FrozenOffset();
  if (rect.Right - rect.Left <= clientWidth_) {
    if (rect.Left < client.Left)
      ScrollTo(rect.Left - frozen.X, TScrollBar::Horizontal);
    else if (rect.Right > client.Right)
      ScrollTo(rect.Right - frozen.X - clientWidth_, TScrollBar::Horizontal);
  }
  if (rect.Bottom - rect.Top <= clientHeight_) {
    if (rect.Top < client.Top)
      ScrollTo(rect.Top - frozen.Y, TScrollBar::Vertical);
    else if (rect.Bottom > client.Bottom)
      ScrollTo(rect.Bottom - frozen.Y - clientHeight_, TScrollBar::Vertical);
  }
}

double TSheetGeometry::ZoomFactorOf(int index) {
  if (index <= 0 || index >= ZoomIndexCount)
    return 1.0;
  return kZoomFactors[index];
}

double TSheetGeometry::FitZoomFactor(int windowWidth, int windowHeight, int vBarWidth,
                                     int hBarHeight) const {
  if (!report_)
    return 1.0;
  const float savedX = report_->ZoomX, savedY = report_->ZoomY;
  // The extent must be measured at zoom 1, or the factor would depend on the zoom now in force.
  // The report's own values are put back straight after.
  report_->ZoomX = report_->ZoomY = 1.0f;
  const taskmodel::TPoint extent = report_->Geometry().SheetExtent();
  report_->ZoomX = savedX;
  report_->ZoomY = savedY;
  if (extent.X <= 0 || extent.Y <= 0)
    return 1.0;
  const double fx = double(windowWidth - vBarWidth - 5) / extent.X;
  const double fy = double(windowHeight - hBarHeight - 5) / extent.Y;
  // A planar report is fitted by width and may still scroll vertically; others must fit both ways.
  // A width of 1025 less a bar of 20 and the margin of 5, over an extent of 2000, gives 0.5. A
  // window too small for its bars falls back to 0.25.
  const double factor = report_->IsPlanar() ? fx : std::min(fx, fy);
  return factor > 0 ? factor : ZoomFactorOf(1);
}

void TSheetGeometry::SetSheetZoom(int index, int windowWidth, int windowHeight) {
  if (!report_)
    return;
  // Fitting again at the same index, as after a resize, does not mark the definition as changed.
  if (index != report_->viewRate)
    report_->DefinitionChanged = true;
  report_->viewRate = index;
  SetZoomFactor(index == 0 ? FitZoomFactor(windowWidth, windowHeight) : ZoomFactorOf(index));
}

void TSheetGeometry::SetZoomFactor(double factor) {
  if (!report_)
    return;
  report_->ZoomX = report_->ZoomY = static_cast<float>(factor);
  // The position is kept in pixels and not scaled; a smaller zoom shrinks the range, so it may
  // need pulling back.
  ClampScroll();
}

} // namespace sheet::model
