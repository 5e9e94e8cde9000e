// The plain rules of the mouse on the design surface: handle zones and
// the cursor of each, the axis a drawn line takes, the auto-scroll of a
// band dragged out of the window, the points a resize drags and the
// layout of the header text editor. No state: TSurfaceMouse
// (mouse_editing.h) applies them.
#pragma once

#include <cstdint>

#include "taskmodel/model/model_stream.h"

namespace designer::surface {

// A handle square around (hx, hy): from 3 left and above to 3 right and
// below, the right and bottom edge excluded.
bool InHandle(int hx, int hy, int x, int y);

// Zone of a point on a rectangle: 1 top-left, 2 bottom-right, 3 top-right,
// 4 bottom-left, 5 left middle, 7 top middle, 6 right middle, 8 bottom
// middle (tested in that order), 10 inside within 3 pixels of the edge,
// 9 inside, 0 outside.
int HandleZoneAt(const taskmodel::TRect &rect, int x, int y);
// A line's zone on its box: only its end handles count (7 and 8 on a
// vertical line, 5 and 6 on a horizontal one), anything else is 0.
int LineZoneAt(const taskmodel::TRect &box, bool vertical, bool horizontal, int x, int y);

enum class TCursor : std::uint8_t {
  Default,
  SizeNESW,
  SizeWE,
  SizeNS,
  SizeNWSE,
  IBeam,
  SizeAll,
  Drag,
  Cross,
  DrawLine,
  EraseLine
};
// The cursor over a zone; 9 and 10 only over a text object.
TCursor CursorForZone(int zone, bool overTextObject);

// The fixed and the moving point of a resize from a zone of the rectangle.
void ResizePoints(int zone, const taskmodel::TRect &rect, taskmodel::TPoint &origin,
                  taskmodel::TPoint &point);
// Where the moving point goes when the mouse is at `mouse`: zones 1 to 4
// both ways, 5 and 6 only across (the bottom kept), 7 and 8 only down
// (the right side kept); a line's moving end only along its axis.
taskmodel::TPoint ResizeFollow(int zone, const taskmodel::TRect &dragRect, bool isLine,
                               bool vertical, taskmodel::TPoint mouse);

// 0 none yet, 1 horizontal (11 pixels or more across), 2 vertical (more
// than 10 down).
enum : std::uint8_t { axNone = 0, axHorizontal = 1, axVertical = 2 };
std::uint8_t DecideAxis(int dx, int dy);
// The point held to the axis through `from`.
taskmodel::TPoint OnAxis(std::uint8_t axis, taskmodel::TPoint from, taskmodel::TPoint to);

// The scroll a point outside the client area asks for: 60 pixels down when
// more than one pixel below, else right when more than one right of it,
// else up when above, else left when left of it; `axis` keeps a line's
// scroll along it (axNone allows all).
taskmodel::TPoint AutoScrollStep(taskmodel::TPoint point, int clientWidth, int clientHeight,
                                 std::uint8_t axis = axNone);
inline constexpr int AutoScrollPixels = 60;

// Nearest integer, halves to even.
int RoundHalfEven(double value);
// The header text editor on the text area: `textWidth` (at least 1) and
// `lineHeight` of its text; alignment 0 left, 2 right, others centred.
// Its height is the smaller of the line and the area, its width reaches
// to the area's right.
taskmodel::TRect LabelEditorRect(const taskmodel::TRect &area, int textWidth, int lineHeight,
                                 int alignment);

} // namespace designer::surface
