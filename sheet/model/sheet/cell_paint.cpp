/*
 * Paints one sheet cell: its background, its borders, its text, and inverted marks over it. Text
 * painting is split in two. Layout first fixes the font and breaks the text into pieces with a
 * top-left position, and drawing then puts those pieces on the painter. Both halves measure
 * through one cache of heights, widths and prepared texts, so they agree on sizes. Rectangles
 * exclude their right and bottom edges, and texts are GBK bytes that are stepped through by
 * character, not by byte.
 */
#include "sheet/model/sheet/cell_paint.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include <QHash>
#include <QStaticText>

#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/gui/pen_styles.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace sheet::model {

namespace {

constexpr std::uint8_t kNoLineStyle = gui::kPenStyleNone;
// Measuring texts of the layout: the line height, the column width of
// vertical text.
constexpr const char *kLineSample = "Ag啊";
constexpr const char *kColumnSample = "啊a";

// Measuring shapes a text each time, and a sheet shows the same few texts
// in a few fonts frame after frame: widths, heights and prepared texts are
// kept per metrics service, font and text. Painting runs on the main thread
// only; the store is emptied when it grows past its bound or the service
// in force changes.
constexpr int kMeasureCacheLimit = 8192;

// Count adds up the misses of the three tables together, so the bound holds for their sum and not
// for one table. The per-font tables themselves are not counted.
struct TMeasureCache {
  const gui::TFontMetricsService *Service = nullptr;
  int Count = 0;
  QHash<QFont, int> Heights;
  QHash<QFont, std::unordered_map<std::string, int>> Widths;
  QHash<QFont, QHash<QString, QStaticText>> Texts;
};

// The bound and the service are checked on entry, before the caller looks anything up. A reference
// into the tables must therefore not be kept across another measuring call, which may empty them.
TMeasureCache &MeasureCache() {
  static TMeasureCache cache;
  const gui::TFontMetricsService *service = &gui::FontMetrics();
  // Sizes measured by another service would not match what is drawn now, so a change of service
  // drops everything, as does a count of 8193 or more.
  if (cache.Service != service || cache.Count > kMeasureCacheLimit) {
    cache.Heights.clear();
    cache.Widths.clear();
    cache.Texts.clear();
    cache.Count = 0;
    cache.Service = service;
  }
  return cache;
}

int LineHeightOf(const QFont &font) {
  (void)kLineSample; // the service measures a line by its font
  TMeasureCache &cache = MeasureCache();
  auto it = cache.Heights.constFind(font);
  if (it != cache.Heights.constEnd())
    return *it;
  ++cache.Count;
  return *cache.Heights.insert(font, gui::LineHeight(font));
}

int TextWidthOf(const QFont &font, const std::string &text) {
  TMeasureCache &cache = MeasureCache();
  std::unordered_map<std::string, int> &widths = cache.Widths[font];
  auto it = widths.find(text);
  if (it != widths.end())
    return it->second;
  ++cache.Count;
  return widths.emplace(text, gui::TextWidth(font, text)).first->second;
}

// The reference points into the cache and holds until the next call that reaches the cache.
// DrawCellText uses it at once within the draw call.
const QStaticText &PreparedText(const QFont &font, const QString &text) {
  TMeasureCache &cache = MeasureCache();
  QHash<QString, QStaticText> &texts = cache.Texts[font];
  auto it = texts.find(text);
  if (it == texts.end()) {
    ++cache.Count;
    QStaticText prepared(text);
    // Without this QStaticText guesses the format, and a cell text that looks like markup, such as
    // a bold tag, would be drawn as rich text instead of as its characters.
    prepared.setTextFormat(Qt::PlainText);
    prepared.setPerformanceHint(QStaticText::AggressiveCaching);
    // Lays the text out now for an untransformed painter. A painter with another scale makes Qt
    // lay it out again when drawing.
    prepared.prepare(QTransform(), font);
    it = texts.insert(text, prepared);
  }
  return *it;
}

// Copies the lines into strings of their own, because the width cache is keyed by std::string and
// the callers keep the lines after splitting.
std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : gui::SplitCrLfLines(text))
    lines.emplace_back(line);
  return lines;
}

// The first of the widest lines.
std::size_t WidestLine(const QFont &font, const std::vector<std::string> &lines) {
  std::size_t widest = 0;
  // Starting at -1 lets a first line of width 0 win, and the strict comparison below keeps the
  // earlier of two equally wide lines.
  int width = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int w = TextWidthOf(font, lines[i]);
    if (w > width) {
      width = w;
      widest = i;
    }
  }
  return widest;
}

// Qt refuses a pixel size of 0 or less and would leave the old size in place, so the size is held
// at 1 or more.
QFont WithPixelSize(const QFont &font, int pixels) {
  QFont result(font);
  result.setPixelSize(std::max(1, pixels));
  return result;
}

// QFont reports a pixel size of -1 when the font was set in points; the line height then serves as
// the starting size.
int PixelSizeOf(const QFont &font) {
  return font.pixelSize() > 0 ? font.pixelSize() : gui::LineHeight(font);
}

} // namespace

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The centring and column sums below
// rely on this rule.
int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value)); // the default mode rounds halves to even
}

// Counts characters, not bytes: "啊a" is three bytes in GBK and counts as 2.
int CharCount(std::string_view text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); i += gbk::CharLen(text, i))
    ++count;
  return count;
}

// A QRect built from two points includes both of them, while a TRect stops before Right and
// Bottom. Left 10 and Right 30 become the pixels 10 to 29, a width of 20.
QRect ToQRect(const taskmodel::TRect &rect) {
  return QRect(QPoint(rect.Left, rect.Top), QPoint(rect.Right - 1, rect.Bottom - 1));
}

// A solid brush covers the cell with brushColor and ignores background. For a pattern the
// background goes first, since Qt leaves the gaps of a pattern brush transparent. With no brush,
// whatever is already on the painter stays.
void FillCellBackground(QPainter &painter, const taskmodel::TRect &rect, gui::TColor background,
                        Qt::BrushStyle style, gui::TColor brushColor) {
  if (style == Qt::NoBrush)
    return;
  const QRect area = ToQRect(rect);
  if (style == Qt::SolidPattern) {
    painter.fillRect(area, gui::ToQColor(brushColor));
    return;
  }
  painter.fillRect(area, gui::ToQColor(background));
  painter.fillRect(area, QBrush(gui::ToQColor(brushColor), style));
}

void DrawLineRecord(QPainter &painter, QPoint from, QPoint to, const taskmodel::TLineRecord &line) {
  // Qt draws a pen of width 0 as a one-pixel line, so a zero width has to be stopped here to stay
  // invisible.
  if (line.Width == 0 || line.Style == kNoLineStyle)
    return;
  QPen pen(gui::ToQColor(line.Color));
  pen.setStyle(gui::ToQtPenStyle(line.Style));
  pen.setWidth(line.Width);
  // A flat cap ends the line at its end point; Qt's default square cap would push it half a pen
  // width into the neighbouring cell. The pen stays set on the painter afterwards.
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.drawLine(from, to);
}

// Draws left, top, right, bottom in that order, so a later side covers an earlier one where they
// meet at a corner. The highlight is a white line one pixel inside the left and top borders, and a
// side without a line style gets none.
void DrawCellBorders(QPainter &painter, const taskmodel::TRect &rect,
                     const std::array<taskmodel::TLineRecord, 4> &borders, bool highlight) {
  const QPainter::CompositionMode mode = painter.compositionMode();
  // Borders must replace what lies beneath even if the caller paints in an inverting mode; the
  // caller's mode is put back at the end.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const taskmodel::TRect &r = rect;
  const taskmodel::TLineRecord white{0xFFFFFF, 1, 0};
  const auto &left = borders[taskmodel::bdLeft];
  if (left.Style != kNoLineStyle) {
    // A 2-pixel left border reaches one pixel higher to close the corner.
    DrawLineRecord(painter, {r.Left, r.Bottom}, {r.Left, left.Width == 2 ? r.Top - 1 : r.Top},
                   left);
    if (highlight)
      DrawLineRecord(painter, {r.Left + 1, r.Bottom - 1}, {r.Left + 1, r.Top + 1}, white);
  }
  const auto &top = borders[taskmodel::bdTop];
  if (top.Style != kNoLineStyle) {
    DrawLineRecord(painter, {r.Left, r.Top}, {r.Right, r.Top}, top);
    if (highlight)
      DrawLineRecord(painter, {r.Left + 1, r.Top + 1}, {r.Right - 1, r.Top + 1}, white);
  }
  DrawLineRecord(painter, {r.Right, r.Top}, {r.Right, r.Bottom}, borders[taskmodel::bdRight]);
  DrawLineRecord(painter, {r.Right, r.Bottom}, {r.Left, r.Bottom}, borders[taskmodel::bdBottom]);
  painter.setCompositionMode(mode);
}

// Fills each line greedily and may break between any two characters, without regard to words. An
// empty line comes back as one empty string, so it still takes up a line's height.
std::vector<std::string> WrapLineByWidth(const QFont &font, std::string_view line, int width) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t len = gbk::CharLen(line, i);
    std::string next = current;
    next.append(line.substr(i, len));
    // The test for an empty current line lets a character wider than the cell stand alone;
    // otherwise an empty line would be put out before it.
    if (!current.empty() && TextWidthOf(font, next) > width) {
      lines.push_back(current);
      current.assign(line.substr(i, len));
    } else {
      current = std::move(next);
    }
    i += len;
  }
  lines.push_back(current);
  return lines;
}

// Cuts the line after every n characters: "abcde" with n = 2 gives "ab", "cd" and "e". An empty
// line, or n below 1, gives no piece at all, so in vertical text a blank line takes no column.
std::vector<std::string> WrapLineByChars(std::string_view line, int n) {
  std::vector<std::string> pieces;
  if (line.empty() || n < 1)
    return pieces;
  std::size_t start = 0;
  int count = 0;
  for (std::size_t i = 0; i < line.size(); i += gbk::CharLen(line, i)) {
    if (count == n) {
      pieces.emplace_back(line.substr(start, i - start));
      start = i;
      count = 0;
    }
    ++count;
  }
  pieces.emplace_back(line.substr(start));
  return pieces;
}

// Takes one pixel off the size until the block of lines fits the height and the widest line the
// width: 14, 13, 12 and so on. The widest line is chosen once, in the starting font, and is the
// one measured again at each size. The loop ends at size 0 at the latest, where WithPixelSize
// still yields a one-pixel font.
QFont ShrinkFontToFit(const QFont &font, int width, int height, std::string_view text) {
  const std::vector<std::string> lines = SplitTextLines(text);
  const std::size_t widest = WidestLine(font, lines);
  int size = PixelSizeOf(font);
  QFont current = WithPixelSize(font, size);
  const int count = static_cast<int>(lines.size());
  // Captures current by reference, so the height is that of the font just tried.
  auto blockHeight = [&] { return LineHeightOf(current) * count; };
  while (size != 0 && (blockHeight() > height || TextWidthOf(current, lines[widest]) > width)) {
    size += size < 1 ? 1 : -1;
    current = WithPixelSize(font, size);
  }
  return current;
}

// Text that does not wrap is shrunk to fit; wrapping text keeps its font and may run past the
// cell. The font in the result is the one the positions were worked out for, so drawing must use
// it and not the font passed in.
TTextLayout LayoutCellText(const taskmodel::TRect &rect, std::string_view text,
                           const taskmodel::TLayout &layout, const QFont &font) {
  TTextLayout result;
  result.Font = font;
  if (text.empty())
    return result;
  const int width = rect.Right - rect.Left;
  const int height = rect.Bottom - rect.Top;
  if (!layout.IsWordWrap())
    result.Font = ShrinkFontToFit(font, width, height, text);
  const QFont &f = result.Font;
  const int charHeight = LineHeightOf(f);

  std::vector<std::string> lines;
  for (const std::string &line : SplitTextLines(text)) {
    // A rectangle that ends above coordinate 0 skips the wrapping, and its lines stay whole.
    if (!layout.IsWordWrap() || rect.Bottom < 0) {
      lines.push_back(line);
      continue;
    }
    // Horizontal text wraps one pixel short of the cell because it starts one pixel in from the
    // edge. A vertical column takes height over line height, rounded: 50 / 20 = 2.5 gives 2
    // characters, while 70 / 20 = 3.5 gives 4, which reach past the cell. A line height of 0 gives
    // no columns.
    const std::vector<std::string> wrapped =
        layout.HorizontalText
            ? WrapLineByWidth(f, line, width - 1)
            : WrapLineByChars(line, charHeight > 0 ? RoundEven(double(height) / charHeight) : 0);
    lines.insert(lines.end(), wrapped.begin(), wrapped.end());
  }
  const int n = static_cast<int>(lines.size());

  if (layout.HorizontalText) {
    const int h = charHeight;
    for (int i = 0; i < n; ++i) {
      const std::string &line = lines[i];
      // Bottom alignment counts back from the last line: with Bottom 100, a height of 16 and three
      // lines, the tops are 52, 68 and 84. Top alignment leaves two pixels free.
      int y = 0;
      if (layout.VAlign == taskmodel::TLayout::vaBottom)
        y = rect.Bottom - h * (n - i);
      else if (layout.VAlign == taskmodel::TLayout::vaCenter)
        y = rect.Top + (height - h * n) / 2 + h * i;
      else
        y = rect.Top + 2 + h * i;
      // An empty line makes no piece, but n and i have counted it, so the lines around it keep
      // their distance.
      if (line.empty())
        continue;
      const int w = TextWidthOf(f, line);
      int x = rect.Left + 1;
      if (layout.HAlign == taskmodel::TLayout::haRight)
        x = rect.Right - w - 1;
      else if (layout.HAlign == taskmodel::TLayout::haCenter)
        x = rect.Left + RoundEven(width / 2.0 - w / 2.0);
      result.Pieces.push_back({x, y, line});
    }
    return result;
  }

  // The column pitch is the width of a wide and a narrow character together, which leaves space
  // between columns of wide characters. Columns run from left to right in line order.
  const int c = TextWidthOf(f, kColumnSample);
  const int total = c * n;
  int x0 = 0;
  if (layout.HAlign == taskmodel::TLayout::haRight)
    x0 = width - total;
  else if (layout.HAlign == taskmodel::TLayout::haCenter)
    x0 = RoundEven(width / 2.0 - total / 2.0);
  for (int j = 0; j < n; ++j) {
    const int columnLeft = rect.Left + x0 + c * j;
    // Columns wholly outside the cell are dropped and partly visible ones kept. Right-aligned in a
    // width of 50, four columns of 24 start at -46: the first ends at -22 and is skipped, the
    // second ends at 2 and stays.
    if (columnLeft + c <= rect.Left || columnLeft >= rect.Right)
      continue;
    const std::string &line = lines[j];
    const int count = CharCount(line);
    int y0 = 0;
    if (layout.VAlign == taskmodel::TLayout::vaBottom)
      y0 = height - count * charHeight;
    else if (layout.VAlign == taskmodel::TLayout::vaCenter)
      y0 = RoundEven(height / 2.0 - count * charHeight / 2.0);
    int k = 0;
    // Each character becomes a piece of its own, centred in its column by its own width, so narrow
    // and wide characters share one axis.
    for (std::size_t i = 0; i < line.size(); i += gbk::CharLen(line, i), ++k) {
      const std::string ch(line.substr(i, gbk::CharLen(line, i)));
      const int x = columnLeft + RoundEven(c / 2.0 - TextWidthOf(f, ch) / 2.0);
      result.Pieces.push_back({x, rect.Top + y0 + k * charHeight, ch});
    }
  }
  return result;
}

void DrawCellText(QPainter &painter, const taskmodel::TRect &rect, std::string_view text,
                  const taskmodel::TLayout &layout, const QFont &font, gui::TColor color) {
  if (text.empty())
    return;
  const TTextLayout placed = LayoutCellText(rect, text, layout, font);
  const int h = LineHeightOf(placed.Font);
  // Clipping costs more than the text; only text reaching past the cell
  // needs it.
  const bool inside = std::all_of(placed.Pieces.begin(), placed.Pieces.end(), [&](const auto &p) {
    return p.X >= rect.Left && p.Y >= rect.Top && p.Y + h <= rect.Bottom &&
           p.X + TextWidthOf(placed.Font, p.Text) <= rect.Right;
  });
  // Clip, font and pen change below; save and restore keep those changes from the caller's
  // painter.
  painter.save();
  if (!inside)
    painter.setClipRect(ToQRect(rect), Qt::IntersectClip);
  painter.setFont(placed.Font);
  painter.setPen(gui::ToQColor(color));
  // drawStaticText takes the top-left corner of the text, not its baseline, which is why the
  // layout gives line tops.
  for (const TTextPiece &piece : placed.Pieces)
    painter.drawStaticText(QPoint(piece.X, piece.Y),
                           PreparedText(placed.Font, gbk::ToQString(piece.Text)));
  painter.restore();
}

// Combines the inverted colour with the pixels by exclusive or, so filling the same rectangle
// again with the same colour restores them. With black a channel of 0x40 turns to 0xBF and back;
// white changes nothing.
void FillXorRect(QPainter &painter, const taskmodel::TRect &rect, gui::TColor color) {
  const QPainter::CompositionMode mode = painter.compositionMode();
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  painter.fillRect(ToQRect(rect), gui::ToQColor(color));
  painter.setCompositionMode(mode);
}

void DrawXorFrame(QPainter &painter, const taskmodel::TRect &rect, gui::TColor color, int width) {
  // Four strips that never overlap, so that every pixel is inverted once
  // and a second drawing restores it.
  const QPainter::CompositionMode mode = painter.compositionMode();
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  const QColor c = gui::ToQColor(color);
  const int w = std::max(1, width);
  const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  // A rectangle without room for a hollow middle is filled as a whole, since opposite strips would
  // overlap in a narrower one and invert pixels twice.
  if (r - l <= 2 * w || b - t <= 2 * w) {
    painter.fillRect(QRect(l, t, r - l, b - t), c);
  } else {
    painter.fillRect(QRect(l, t, r - l, w), c);
    painter.fillRect(QRect(l, b - w, r - l, w), c);
    // The side strips leave the corners to the top and bottom ones: a 20 by 10 frame of width 2
    // has two strips of 20 by 2 and two of 2 by 6.
    painter.fillRect(QRect(l, t + w, w, b - t - 2 * w), c);
    painter.fillRect(QRect(r - w, t + w, w, b - t - 2 * w), c);
  }
  painter.setCompositionMode(mode);
}

// Returns false with row and col at -1 when the text is no address. A part up to the first arrow
// is cut off: of "ab->cd", just "CD" reaches ParseGridAddress.
bool ParseCellAddress(std::string_view text, int &row, int &col) {
  row = -1;
  col = -1;
  if (CharCount(text) < 2)
    return false;
  std::string upper = gbk::UpperCase(text);
  const std::size_t arrow = gbk::Find(upper, "->");
  if (arrow != std::string::npos)
    upper.erase(0, arrow + 2);
  if (taskmodel::ParseGridAddress(upper, row, col))
    return true;
  // Set again because the failed parse was given both variables and may have written to them.
  row = col = -1;
  return false;
}

} // namespace sheet::model
