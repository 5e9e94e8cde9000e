// The chart control's state as plain data: what a chart shows (title,
// legend, axes, series and their points, colours, marks), filled by the
// system's drawing code and painted by TChartView. Kept free of the
// toolkit so the drawing rules are checked on the data itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/font_service.h"

namespace chart {

using TColor = std::uint32_t; // 0x00BBGGRR

enum class TSeriesKind { Bar, HorizBar, Pie, Line, FastLine, PointLine, Area };

// Marker shapes of line-with-marker series.
enum class TPointerStyle {
  Triangle,
  DiagCross,
  Circle,
  Cross,
  Rectangle,
  DownTriangle,
  Star,
  Diamond,
  SmallDot
};

enum class TLegendDock { Left, Right, Top, Bottom, Custom };

// Hatch patterns, in the order the chart files number them.
enum class THatch { None = -1, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

struct TChartFont {
  gui::TFontSpec Spec;
  TColor Color = 0;
};

struct TChartPoint {
  double Value = 0;
  std::string Label; // GBK
  TColor Color = 0;
};

struct TChartSeries {
  TSeriesKind Kind = TSeriesKind::Bar;
  std::string Title; // GBK
  TColor Color = 0;
  std::vector<TChartPoint> Points;
  bool MarksVisible = true;
  bool MarksPercent = false;
  bool MarksFramed = true;
  TChartFont MarkFont;
  int ExplodeBiggest = 0; // percent of the radius
  int PenStyle = 0;       // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 clear, 6 solid
  TPointerStyle Pointer = TPointerStyle::Rectangle;
  bool PointerFilledBlack = false;
  THatch Hatch = THatch::None;
};

struct TChartAxis {
  bool Visible = true;
  std::string Title; // GBK
  TChartFont LabelFont;
  int LabelAngle = 0; // degrees, counter-clockwise
  bool Grid = true;
  bool Automatic = true, AutomaticMaximum = true, AutomaticMinimum = true;
  double Minimum = 0, Maximum = 0, Increment = 0; // 0 increment: automatic step
};

struct TChart {
  std::string Title; // GBK, one line
  TChartFont TitleFont;
  int MarginLeft = 5, MarginTop = 5, MarginRight = 5, MarginBottom = 5; // pixels
  bool LegendVisible = true;
  TLegendDock LegendDock = TLegendDock::Right;
  int LegendX = 0, LegendY = 0; // pixels, for TLegendDock::Custom
  TChartFont LegendFont;
  TColor Background = 0xFFFFFF;
  bool Is3d = false; // kept; drawn flat
  int Depth3d = 20;
  TChartAxis LeftAxis;   // values
  TChartAxis BottomAxis; // categories
  std::vector<TChartSeries> Series;

  // Back to an empty chart (no title, no series), look kept.
  void Clear();
};

// Colours the system names.
inline constexpr TColor kColorBlack = 0x000000;
inline constexpr TColor kColorSilver = 0xC0C0C0;

// The rectangle a chart of w x h pixels is printed into on a page of
// pw x ph: scaled to at most 80 % of the page, centred across, a tenth of
// the page from the top; rounded half to even.
struct TPrintRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TPrintRect &) const = default;
};
TPrintRect ChartPrintRect(int pageWidth, int pageHeight, int chartWidth, int chartHeight);

} // namespace chart
