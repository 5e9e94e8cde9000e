// Colours as the system stores them: 32-bit values 0x00BBGGRR (red in the
// low byte). -1 (all bits set) marks a colour that is not set.
#pragma once

#include <cstdint>

#include <QColor>

namespace gui {

using TColor = std::uint32_t;

constexpr TColor kColorNone = 0xFFFFFFFFu;

constexpr TColor RGB(int red, int green, int blue) {
  return static_cast<TColor>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

inline QColor ToQColor(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

inline TColor ToColorValue(const QColor &color) {
  return RGB(color.red(), color.green(), color.blue());
}

} // namespace gui
