/*
 * Breaks a GBK text into lines for a given width and shrinks the font until the lines fit the
 * height. LayoutWrappedText drives the loop: it wraps, counts the visible lines, lets ShrinkFont
 * take off one pixel and wraps again, since a smaller font breaks lines elsewhere. What still
 * doesn't fit is cut at the end.
 */
#include "controls/document/wrapped_text.h"

#include <cmath>

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/gui/font_service.h"

namespace controls {

namespace {

constexpr std::string_view kSample = "啊";

int PixelHeight(const QFont &font) {
  // A font set in points reports no positive pixel size, so its height is converted instead.
  return font.pixelSize() > 0
             ? font.pixelSize()
             : gui::PointsToPixels(static_cast<int>(std::lround(font.pointSizeF())));
}

int Points(const QFont &font) {
  return static_cast<int>(std::lround(PixelHeight(font) * 72.0 / 96.0));
}

// One pixel smaller when that makes the sample narrower; else the font is
// left as it was and false tells that shrinking no longer helps.
bool ShrinkFont(QFont &font) {
  const int height = PixelHeight(font);
  const int before = gui::TextWidth(font, kSample);
  if (height <= 1)
    return false;
  QFont smaller = font;
  smaller.setPixelSize(height - 1);
  if (gui::TextWidth(smaller, kSample) >= before)
    return false;
  font = smaller;
  return true;
}

} // namespace

std::vector<std::string> WrapText(const QFont &font, int width, std::string_view text) {
  if (gui::TextWidth(font, text) < width)
    return {std::string(text)};
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = gbk::CharLen(text, i);
    const std::string_view ch = text.substr(i, len);
    // A character wider than the whole width still gets a line of its own, because an empty line
    // accepts anything; the loop therefore moves on at any width.
    if (!line.empty() && gui::TextWidth(font, line + std::string(ch)) > width - 1) {
      lines.push_back(std::move(line));
      line.clear();
    }
    line += ch;
    i += len;
  }
  lines.push_back(std::move(line));
  return lines;
}

TWrappedText LayoutWrappedText(const QFont &font, QSize size, std::string_view text) {
  TWrappedText out{font, WrapText(font, size.width(), text), 0};
  for (;;) {
    out.LineHeight = gui::LineHeight(out.Font) + 1;
    if (out.Lines.size() <= 1)
      return out;
    const std::size_t visible = static_cast<std::size_t>(size.height() / out.LineHeight);
    // The size is tested before shrinking: 9 pixels round to 7 points and may still shrink, 8
    // pixels make 6 and stop.
    if (out.Lines.size() <= visible || Points(out.Font) < 7 || !ShrinkFont(out.Font))
      break;
    out.Lines = WrapText(out.Font, size.width(), text);
  }
  const std::size_t visible = static_cast<std::size_t>(std::max(0, size.height() / out.LineHeight));
  if (out.Lines.size() > visible) {
    out.Lines.resize(visible);
    if (!out.Lines.empty()) {
      std::string &last = out.Lines.back();
      // A last line of 10 bytes keeps at most 6 before the dots; one of 4 bytes or fewer becomes
      // just "...".
      const int keep = std::max(0, static_cast<int>(last.size()) - 4);
      last = common::CopyWholeChars(last, 1, keep) + "...";
    }
  }
  return out;
}

} // namespace controls
