// The font service: fonts of the system's font records as QFonts, and every
// text measurement whose result decides a stored or computed layout (label
// widths, box sizes, hint sizes, line heights).
//
// Layouts are kept in pixels at 96 dots per inch, as they were made, so
// fonts are sized in those pixels (a point size p is MulDiv(p, 96, 72)
// pixels) and measured the same way on every screen.
//
// Measurements go through one metrics service for the process: the
// installed fonts by default; TScopedFixedMetrics switches to fixed metrics
// for as long as it lives, so tests get the same widths and heights on
// every machine. Texts are GBK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>

namespace gui {

// Style bits as the system's font records store them.
enum : std::uint8_t { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4, kFontStrikeOut = 8 };

// A font as the system's font records hold it.
struct TFontSpec {
  std::string Name = "宋体"; // Windows font name, GBK
  int Size = 9;              // points
  std::uint8_t Style = 0;    // kFontBold | kFontItalic | ...
  bool operator==(const TFontSpec &) const = default;
};

// Pixels of a point size at 96 dots per inch, rounded as Windows' MulDiv
// does; at least 1.
int PointsToPixels(int points);

// The font for a record: its name mapped to installed families
// (FontFamilies), its size in pixels, its style.
QFont MakeFont(const TFontSpec &spec);
// 宋体 9 points, the default font of Chinese Windows dialogs.
QFont DefaultGuiFont();

// What every measurement asks.
class TFontMetricsService {
public:
  virtual ~TFontMetricsService() = default;
  // Width in pixels of one line of text.
  virtual int TextWidth(const QFont &font, std::string_view gbk) const = 0;
  // Height of a line of text (ascent plus descent).
  virtual int LineHeight(const QFont &font) const = 0;
};

// Fixed metrics: with e the font's pixel size, every single-byte character
// is e / 2 pixels wide (at least 1), every double-byte character twice
// that, and a line is e pixels high. Style and family change nothing.
class TFixedFontMetrics final : public TFontMetricsService {
public:
  int TextWidth(const QFont &font, std::string_view gbk) const override;
  int LineHeight(const QFont &font) const override;
};

// The service in use.
const TFontMetricsService &FontMetrics();

// Switches the process to fixed metrics until destroyed, then restores the
// service that was in use.
class TScopedFixedMetrics {
public:
  TScopedFixedMetrics();
  ~TScopedFixedMetrics();
  TScopedFixedMetrics(const TScopedFixedMetrics &) = delete;
  TScopedFixedMetrics &operator=(const TScopedFixedMetrics &) = delete;

private:
  TFixedFontMetrics fixed_;
  const TFontMetricsService *previous_;
};

struct TTextSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TTextSize &) const = default;
};

// The lines of a text separated by CR LF; a final CR LF adds an empty line
// and an empty text is one empty line.
std::vector<std::string_view> SplitCrLfLines(std::string_view text);

// One line through the service in use.
int TextWidth(const QFont &font, std::string_view gbk);
int LineHeight(const QFont &font);

// A text of lines separated by CR LF (a final CR LF adds an empty line):
// the width of the line with the most bytes (the first such) and the line
// height times the number of lines.
TTextSize TextExtent(const QFont &font, std::string_view gbk);
// The same text wrapped at a width limit: each line counts once, or, when
// wider than the limit, (width / limit + 1) times and the width becomes the
// limit; else the width is the widest line. The height is the count times
// (line height + 2). A limit below 1 wraps nothing.
TTextSize WrappedTextExtent(const QFont &font, std::string_view gbk, int limit);

} // namespace gui
