/*
 * Turns the style and colour indexes of the line tool into the values a border line stores. Both
 * functions work on their arguments alone, and an index outside the table falls back to a plain
 * line or to 0 instead of failing.
 */
#include "designer/surface/table_line_styles.h"

#include <array>

namespace designer::surface {

namespace {

// Red goes into the lowest byte: Rgb(255, 0, 0) is 255 and Rgb(0, 0, 255) is 16711680.
constexpr std::int32_t Rgb(int r, int g, int b) {
  return static_cast<std::int32_t>(r | g << 8 | b << 16);
}

} // namespace

TBorderLine ApplyLineStyle(TBorderLine line, int index) {
  line.Double = index == 8 ? 1 : 0;
  line.Width = index == 6 ? 2 : index == 7 ? 3 : 1;
  line.Style = index >= 0 && index <= 5 ? static_cast<std::uint8_t>(index) : 0;
  return line;
}

std::int32_t TableLineColour(int index, std::int32_t tooltip) {
  // Entry 2 just holds the place, as that index returns the caller's tooltip colour before the
  // table is read.
  static constexpr std::array<std::int32_t, TableLineColourCount> kColours = {
      Rgb(0, 0, 0),       Rgb(255, 255, 255), 0,
      Rgb(128, 128, 128), Rgb(192, 192, 192), Rgb(0, 255, 255),
      Rgb(255, 0, 255),   Rgb(0, 0, 255),     Rgb(255, 255, 0),
      Rgb(0, 255, 0),     Rgb(255, 0, 0),     Rgb(192, 192, 192),
      Rgb(128, 128, 128), Rgb(0, 128, 128),   Rgb(128, 0, 128),
      Rgb(0, 0, 128),     Rgb(128, 128, 0),   Rgb(0, 128, 0),
      Rgb(128, 0, 0)};
  if (index == 2)
    return tooltip;
  return index >= 0 && index < TableLineColourCount ? kColours[static_cast<std::size_t>(index)] : 0;
}

} // namespace designer::surface
