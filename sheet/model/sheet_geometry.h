// Geometry of a report sheet: the scroll position over the report's grid,
// the frozen part, the zoom choices and the rules by which scroll requests
// move and snap. Headless: the view feeds it the client size and scroll
// requests and repaints by the deltas it answers.
//
// Coordinates. Logical coordinates are the report's zoomed pixels; the
// client (device) point d shows the logical point d + Origin(), where the
// origin is the scroll position plus the frozen offset (the pixel offset of
// the first unfrozen column and row; the frozen part is shown elsewhere).
// The scroll range of an axis is 0 .. extent - client size, the extent
// being the report's sheet extent times 1.2.
#pragma once

#include "taskmodel/reports/report.h"

namespace sheet::model {

enum class TScrollBar { Horizontal, Vertical };

// Scroll request codes of the scroll bars.
enum TScrollCode : int {
  scLineUp = 0,
  scLineDown = 1,
  scPageUp = 2,
  scPageDown = 3,
  scThumbPosition = 4,
  scThumbTrack = 5,
  scTop = 6,
  scBottom = 7,
};

// Index 0 fits the window; 5 is 1.0.
inline constexpr int ZoomIndexCount = 10;
inline constexpr int DefaultZoomIndex = 5;
// Line scrolling outside the grid moves at most this far.
inline constexpr int HeadAreaLineStep = 60;

class TSheetGeometry {
public:
  explicit TSheetGeometry(taskmodel::TReport *report = nullptr) : report_(report) {}

  void SetReport(taskmodel::TReport *report);
  taskmodel::TReport *Report() const { return report_; }
  void SetClientSize(int width, int height);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

  taskmodel::TPoint ScrollExtent() const;
  taskmodel::TPoint FrozenOffset() const;
  taskmodel::TPoint ScrollPos() const { return {scrollX_, scrollY_}; }
  int ScrollPos(TScrollBar bar) const;
  int MaxScroll(TScrollBar bar) const;
  taskmodel::TPoint Origin() const;
  taskmodel::TPoint ToLogical(taskmodel::TPoint device) const;
  taskmodel::TPoint ToDevice(taskmodel::TPoint logical) const;
  taskmodel::TRect ToDevice(const taskmodel::TRect &logical) const;
  taskmodel::TRect ToLogical(const taskmodel::TRect &device) const;
  // The client area in logical coordinates.
  taskmodel::TRect VisibleRect() const;

  // Moves to the position, clamped to the range; the pixel delta (old
  // minus new; 0 when nothing moved).
  int ScrollTo(int position, TScrollBar bar);
  // A scroll bar request; the delta as ScrollTo. A vertical request is
  // ignored while the whole sheet fits the client height; thumb tracking
  // never moves.
  int HandleScroll(int code, TScrollBar bar, int thumbPosition = 0);
  // One line down for a delta of 0 or less, up otherwise, whatever its size.
  int Wheel(int delta);
  // The row or column edge at or after (forward) or before the position;
  // outside the grid at most `tolerance` away.
  int SnapScrollPosition(int position, TScrollBar bar, int tolerance, bool forward) const;
  // Scrolls an axis only where the rectangle fits the client area.
  void ScrollRectIntoView(const taskmodel::TRect &logical);
  bool VerticalScrollEnabled() const;

  // Zoom.
  static double ZoomFactorOf(int index);
  // The factor that fits the sheet at zoom 1 into a window of the size,
  // less the scroll bars: the width only for variable-length tables.
  double FitZoomFactor(int windowWidth, int windowHeight, int vBarWidth = 16,
                       int hBarHeight = 16) const;
  // Stores the index (a new one marks the definition changed) and applies
  // its factor; the scroll position is kept inside the new range.
  void SetSheetZoom(int index, int windowWidth, int windowHeight);
  void SetZoomFactor(double factor);

private:
  void ClampScroll();

  taskmodel::TReport *report_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  int scrollX_ = 0;
  int scrollY_ = 0;
};

} // namespace sheet::model
