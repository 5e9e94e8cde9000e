// Line styles as the system stores them (0 solid, 1 dash, 2 dot,
// 3 dash-dot, 4 dash-dot-dot, 5 none, 6 inside-frame) and the toolkit's
// pen styles for them.
#pragma once

#include <Qt>

namespace gui {

inline constexpr int kPenStyleNone = 5;

inline Qt::PenStyle ToQtPenStyle(int style) {
  switch (style) {
  case 1:
    return Qt::DashLine;
  case 2:
    return Qt::DotLine;
  case 3:
    return Qt::DashDotLine;
  case 4:
    return Qt::DashDotDotLine;
  case kPenStyleNone:
    return Qt::NoPen;
  default:
    return Qt::SolidLine;
  }
}

} // namespace gui
