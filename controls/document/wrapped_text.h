// Captions and placeholders in a cell's rectangle: a text broken into lines
// that fit the width, with the font shrunk a pixel at a time until the lines
// fit the height or the font reaches 7 points. Kept apart from the painting
// so the rule is tested without a screen; widths go through the font
// service. Texts are GBK.
#pragma once

#include <QFont>
#include <QSize>

#include <string>
#include <string_view>
#include <vector>

namespace controls {

// The text's lines within width: the whole text when it is narrower;
// else characters (never split) are added until the next one would make the
// line wider than width - 1, and it starts the next line.
std::vector<std::string> WrapText(const QFont &font, int width, std::string_view text);

struct TWrappedText {
  QFont Font;                     // the font to draw with
  std::vector<std::string> Lines; // the lines to draw, from the top
  int LineHeight = 0;             // of each line, "啊"'s height + 1
};

// What DrawWrappedText draws into a rectangle of that size: one line as it
// is; more lines shrink the font while they do not all fit; lines that
// still do not fit are dropped, and the last one shown loses its last 4
// bytes (whole characters) for "...".
TWrappedText LayoutWrappedText(const QFont &font, QSize size, std::string_view text);

} // namespace controls
