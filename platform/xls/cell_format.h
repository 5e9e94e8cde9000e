// How a workbook cell looks: its font, alignment, borders and fill. The
// writer (xlsx_book.h) takes these and the layout reader (sheet_layout.h)
// gives them, so a sheet read can be written back as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace xls {

// Line styles, numbered as the file format numbers them.
enum TLineStyle : std::uint8_t {
  lsNone = 0,
  lsThin = 1,
  lsMedium = 2,
  lsDashed = 3,
  lsDotted = 4,
  lsThick = 5,
  lsDouble = 6,
  lsHair = 7,
  lsMediumDashed = 8,
  lsDashDot = 9,
  lsMediumDashDot = 10,
  lsDashDotDot = 11,
  lsMediumDashDotDot = 12,
  lsSlantDashDot = 13,
};

enum class THorzAlign : std::uint8_t {
  General,
  Left,
  Centre,
  Right,
  Fill,
  Justify,
  CentreAcross, // centred across the selection
  Distributed,
};
enum class TVertAlign : std::uint8_t { Top, Centre, Bottom, Justify, Distributed };
enum class TDiagonal : std::uint8_t { None, Up, Down }; // Up: bottom-left to top-right

// Colours are 0xRRGGBB.
struct TXlsFont {
  std::string Name = "宋体"; // GBK
  double Size = 9;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  std::uint32_t Color = 0;
  bool operator==(const TXlsFont &) const = default;
};

struct TXlsBorder {
  std::uint8_t Style = lsNone;
  std::uint32_t Color = 0;
  bool operator==(const TXlsBorder &) const = default;
};

struct TXlsFormat {
  TXlsFont Font;
  std::array<TXlsBorder, 4> Borders; // left, top, right, bottom
  std::string NumberFormat;          // empty: general
  bool WrapText = false;
  bool ShrinkToFit = false;
  THorzAlign Horizontal = THorzAlign::General;
  TVertAlign Vertical = TVertAlign::Bottom;
  TDiagonal Diagonal = TDiagonal::None;
  TXlsBorder DiagonalLine;
  // Text turned by degrees anticlockwise, -90 to 90; Stacked: upright
  // characters one below the other.
  int Rotation = 0;
  bool Stacked = false;
  bool Filled = false; // a solid fill of FillColor
  std::uint32_t FillColor = 0xFFFFFF;
  bool operator==(const TXlsFormat &) const = default;
};

// Border sides as TXlsFormat::Borders holds them.
inline constexpr int SideLeft = 0, SideTop = 1, SideRight = 2, SideBottom = 3;

} // namespace xls
