// Size and place of the balloon hint, kept apart from the window so the
// rules are tested without a screen. Tails: 0 top left (the balloon lies
// below and right of the point), 1 top right, 2 bottom right, 3 bottom
// left, 4 none.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <string_view>

class QFont;

namespace controls {

enum : int { kTailTopLeft = 0, kTailTopRight, kTailBottomRight, kTailBottomLeft, kTailNone };

// The text's size in the hint's font: lines split at CR LF; a line under
// 30 pixels counts once without widening; a wider one gains 20 and, past
// the screen width less 10, wraps to ceil(width / (screen width - 10))
// lines at that width. Width at least 50; height lines x (line height + 2)
// + 20, at least 25.
QSize MeasureBalloonText(const QFont &font, std::string_view text, int screenWidth);

struct TBalloonPlace {
  QRect Window; // screen coordinates
  QRect Body;   // window coordinates, the part without the tail
  int Tail = kTailNone;
};

// Places a text size at a point: the window grows by 4 on each side (2
// without the balloon), gains 20 for the tail, is at least 55 wide and lies
// by the tail; a side past the screen flips the tail to the other side of
// the point, and a balloon with a tail is finally shifted inside.
TBalloonPlace PlaceBalloon(QPoint point, QSize text, int preferredTail, bool balloon,
                           const QRect &screen);

} // namespace controls
