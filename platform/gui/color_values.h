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

// A stored system colour is 0x80000000 plus the colour's index; it paints
// as the desktop's standard colour of that index (button face light grey,
// window white, window text black, tool-tip yellow, ...).
constexpr TColor kSystemColorBit = 0x80000000u;

constexpr bool IsSystemColor(TColor color) {
  return (color & 0xFF000000u) == kSystemColorBit && (color & 0x00FFFFFFu) <= 30;
}

// The standard colour of a system colour index (0 to 30), as 0x00BBGGRR.
constexpr TColor SystemColorValue(unsigned index) {
  constexpr TColor standard[31] = {
      RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
      RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
      RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
      RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
      RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
      RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};
  return index < 31 ? standard[index] : RGB(0, 0, 0);
}

inline QColor ToQColor(TColor color) {
  if (IsSystemColor(color))
    color = SystemColorValue(color & 0xFFu);
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

inline TColor ToColorValue(const QColor &color) {
  return RGB(color.red(), color.green(), color.blue());
}

} // namespace gui
