/*
 * Pure functions that turn mouse coordinates into decisions. A point is first classified into a
 * zone number, and that number then selects the cursor, the fixed and moving corners of a resize,
 * and the way the moving corner follows the mouse. The zone numbers are thus shared by several
 * switches here and must change together. The remaining functions hold a drawn line to an axis,
 * pick a scroll step and place the text editor.
 */
#include "designer/surface/mouse_zones.h"

#include <algorithm>
#include <cmath>

namespace designer::surface {

using taskmodel::TPoint;
using taskmodel::TRect;

bool InHandle(int hx, int hy, int x, int y) {
  return x >= hx - 3 && x < hx + 3 && y >= hy - 3 && y < hy + 3;
}

// Handles are tested before the outside check, so a point up to 3 pixels outside can still hit
// one; on a tiny rectangle the earlier entry wins. For {10, 10, 50, 30}, (8, 9) gives 1, (12, 25)
// gives 10 and (13, 25) gives 9.
int HandleZoneAt(const TRect &rect, int x, int y) {
  const int midX = (rect.Left + rect.Right) / 2, midY = (rect.Top + rect.Bottom) / 2;
  const struct {
    int x, y, zone;
  } handles[] = {{rect.Left, rect.Top, 1},  {rect.Right, rect.Bottom, 2},
                 {rect.Right, rect.Top, 3}, {rect.Left, rect.Bottom, 4},
                 {rect.Left, midY, 5},      {midX, rect.Top, 7},
                 {rect.Right, midY, 6},     {midX, rect.Bottom, 8}};
  for (const auto &handle : handles)
    if (InHandle(handle.x, handle.y, x, y))
      return handle.zone;
  if (x < rect.Left || x >= rect.Right || y < rect.Top || y >= rect.Bottom)
    return 0;
  const bool deep =
      x >= rect.Left + 3 && x < rect.Right - 3 && y >= rect.Top + 3 && y < rect.Bottom - 3;
  return deep ? 9 : 10;
}

// On a box of no width the left and right corners coincide, so either top corner means the upper
// end and either bottom corner the lower one; a flat box works likewise. A line flagged both ways
// counts as vertical.
int LineZoneAt(const TRect &box, bool vertical, bool horizontal, int x, int y) {
  const int zone = HandleZoneAt(box, x, y);
  if (vertical)
    return zone == 1 || zone == 3 ? 7 : zone == 4 || zone == 2 ? 8 : 0;
  if (horizontal)
    return zone == 1 || zone == 4 ? 5 : zone == 3 || zone == 2 ? 6 : 0;
  return 0;
}

TCursor CursorForZone(int zone, bool overTextObject) {
  switch (zone) {
  case 1:
  case 2:
    return TCursor::SizeNWSE;
  case 3:
  case 4:
    return TCursor::SizeNESW;
  case 5:
  case 6:
    return TCursor::SizeWE;
  case 7:
  case 8:
    return TCursor::SizeNS;
  case 9:
    return overTextObject ? TCursor::IBeam : TCursor::Default;
  case 10:
    return overTextObject ? TCursor::SizeAll : TCursor::Default;
  default:
    return TCursor::Default;
  }
}

// For an edge zone the moving corner is one that lies on that edge, so ResizeFollow can change one
// coordinate and keep the other. Zone 7 of {10, 10, 50, 30} holds (10, 30) and moves (50, 10); a
// mouse at (33, 4) takes it to (50, 4).
void ResizePoints(int zone, const TRect &r, TPoint &origin, TPoint &point) {
  const TPoint tl{r.Left, r.Top}, br{r.Right, r.Bottom}, tr{r.Right, r.Top}, bl{r.Left, r.Bottom};
  switch (zone) {
  case 1:
    origin = br, point = tl;
    break;
  case 3:
  case 7:
    origin = bl, point = tr;
    break;
  case 4:
  case 5:
    origin = tr, point = bl;
    break;
  default: // 2, 6, 8
    origin = tl, point = br;
    break;
  }
}

TPoint ResizeFollow(int zone, const TRect &dragRect, bool isLine, bool vertical, TPoint mouse) {
  if (isLine)
    return vertical ? TPoint{dragRect.Right, mouse.Y} : TPoint{mouse.X, dragRect.Bottom};
  if (zone == 5 || zone == 6)
    return {mouse.X, dragRect.Bottom};
  if (zone == 7 || zone == 8)
    return {dragRect.Right, mouse.Y};
  return mouse;
}

// Across is tested first, so a move of (12, 40) is horizontal.
std::uint8_t DecideAxis(int dx, int dy) {
  if (std::abs(dx) >= 11)
    return axHorizontal;
  if (std::abs(dy) > 10)
    return axVertical;
  return axNone;
}

TPoint OnAxis(std::uint8_t axis, TPoint from, TPoint to) {
  if (axis == axHorizontal)
    return {to.X, from.Y};
  if (axis == axVertical)
    return {from.X, to.Y};
  return to;
}

// One direction per call, down before right before up before left. With a height of 300, Y 301
// does not scroll yet and 302 does, while -1 already scrolls up.
TPoint AutoScrollStep(TPoint point, int clientWidth, int clientHeight, std::uint8_t axis) {
  const bool vertical = axis != axHorizontal, horizontal = axis != axVertical;
  if (vertical && point.Y > clientHeight + 1)
    return {0, AutoScrollPixels};
  if (horizontal && point.X > clientWidth + 1)
    return {AutoScrollPixels, 0};
  if (vertical && point.Y < 0)
    return {0, -AutoScrollPixels};
  if (horizontal && point.X < 0)
    return {-AutoScrollPixels, 0};
  return {0, 0};
}

// Relies on the default floating-point rounding mode: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

// Text 41 wide and 15 high, centred in {0, 0, 100, 20}, gives {30, 2, 100, 17}: 29.5 rounds to 30
// and 2.5 to 2. Text wider than the area starts at its left whatever the alignment.
TRect LabelEditorRect(const TRect &area, int textWidth, int lineHeight, int alignment) {
  const int w = std::max(1, textWidth), h = lineHeight;
  const int areaWidth = area.Right - area.Left, areaHeight = area.Bottom - area.Top;
  int left = area.Left;
  if (alignment == 2)
    left = area.Right - std::min(areaWidth, w);
  else if (alignment != 0 && areaWidth >= w)
    left = area.Left + RoundHalfEven((areaWidth - w) / 2.0);
  const int top = areaHeight < h ? area.Top : area.Top + RoundHalfEven((areaHeight - h) / 2.0);
  return {left, top, area.Right, top + std::min(h, areaHeight)};
}

} // namespace designer::surface
