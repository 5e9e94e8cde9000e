/*
 * Turns a hint's text into a size, and that size plus a screen point into a window rectangle, a
 * body rectangle and a final tail. The caller measures first and passes the result on to the
 * placing step, which may change the tail it was asked for. Neither step keeps state between
 * calls.
 */
#include "controls/hints/balloon_layout.h"

#include <algorithm>

#include "platform/gui/font_service.h"

namespace controls {

namespace {

constexpr int kTailHeight = 20;

bool TailOnTop(int tail) {
  return tail == kTailTopLeft || tail == kTailTopRight;
}

} // namespace

QSize MeasureBalloonText(const QFont &font, std::string_view text, int screenWidth) {
  const int widest = screenWidth - 10;
  int width = 0;
  int lines = 0;
  for (std::string_view line : gui::SplitCrLfLines(text)) {
    int w = gui::TextWidth(font, line);
    // A short or blank line still takes up a row, but leaves the width to the longer lines or to
    // the floor of 50.
    if (w < 30) {
      ++lines;
      continue;
    }
    w += 20;
    if (widest > 0 && w > widest) {
      // Rounds up: on a screen 1000 wide, a line of 2000 becomes 2020 and takes (2020 + 989) / 990
      // = 3 rows.
      lines += (w + widest - 1) / widest;
      width = widest;
    } else {
      ++lines;
      width = std::max(width, w);
    }
  }
  const int height = lines * (gui::TextExtent(font, "啊").Height + 2) + 20;
  return QSize(std::max(width, 50), std::max(height, 25));
}

TBalloonPlace PlaceBalloon(QPoint point, QSize text, int preferredTail, bool balloon,
                           const QRect &screen) {
  TBalloonPlace place;
  place.Tail = balloon ? preferredTail : kTailTopLeft;
  const int grow = balloon ? 4 : 2;
  const int width = std::max(text.width() + 2 * grow, 55);
  const int bodyHeight = text.height() + 2 * grow;
  // Fixed before the flips below, which swap one tail for another but never add or remove one, so
  // the height stays right.
  const bool hasTail = balloon && place.Tail != kTailNone;
  const int height = bodyHeight + (hasTail ? kTailHeight : 0);

  const int px = point.x();
  const int py = point.y();
  QPoint topLeft;
  // Puts the tail's tip, 10 pixels in from the window's side, on the point. With tail 3, a 108 x
  // 66 window for point (500, 300) starts at (490, 234) and its last row is 299.
  switch (place.Tail) {
  case kTailTopRight:
    topLeft = {px - width + 10, py};
    break;
  case kTailBottomRight:
    topLeft = {px - width + 10, py - height};
    break;
  case kTailBottomLeft:
    topLeft = {px - 10, py - height};
    break;
  default:
    topLeft = {px - 10, py};
  }
  QRect window(topLeft, QSize(width, height));
  if (window.top() < screen.top()) {
    if (place.Tail == kTailBottomLeft)
      place.Tail = kTailTopLeft;
    else if (place.Tail == kTailBottomRight)
      place.Tail = kTailTopRight;
    window.moveTop(py);
  }
  // Runs after the top check, so when neither side has room the window ends up above the point.
  if (window.bottom() > screen.bottom()) {
    if (place.Tail == kTailTopLeft)
      place.Tail = kTailBottomLeft;
    else if (place.Tail == kTailTopRight)
      place.Tail = kTailBottomRight;
    window.moveTop(py - height);
  }
  if (window.right() > screen.right()) {
    if (place.Tail == kTailTopLeft)
      place.Tail = kTailTopRight;
    else if (place.Tail == kTailBottomLeft)
      place.Tail = kTailBottomRight;
    window.moveLeft(px - width - 1);
  }
  if (window.left() < screen.left()) {
    if (place.Tail == kTailTopRight)
      place.Tail = kTailTopLeft;
    else if (place.Tail == kTailBottomRight)
      place.Tail = kTailBottomLeft;
    window.moveLeft(px + 1);
  }
  if (hasTail) {
    // Right and bottom go first, so a window larger than the screen keeps its left and top edges
    // visible.
    window.moveRight(std::min(window.right(), screen.right()));
    window.moveLeft(std::max(window.left(), screen.left()));
    window.moveBottom(std::min(window.bottom(), screen.bottom()));
    window.moveTop(std::max(window.top(), screen.top()));
  }
  place.Window = window;
  const int bodyTop = hasTail && TailOnTop(place.Tail) ? kTailHeight : 0;
  place.Body = QRect(0, bodyTop, width, bodyHeight);
  return place;
}

} // namespace controls
