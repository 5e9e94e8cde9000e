// Sizes of multi-line texts (lines separated by CR LF) in a font, as the
// system's boxes size themselves by them. Texts are GBK.
#pragma once

#include <QSize>

#include <string_view>

class QFont;

namespace controls {

// Width of the line with the most bytes (the first such) and the line
// height times the number of lines; a final CR LF adds an empty line.
// Without a font the application's default font is used.
QSize TextExtent(std::string_view text, const QFont *font = nullptr);

// Each line counts its height plus 2 pixels once, or (width / limit + 1)
// times when wider than the limit, which then becomes the width; else the
// width is that of the widest line. The limit must be above 0.
QSize WrappedTextExtent(std::string_view text, int limit, const QFont *font = nullptr);

} // namespace controls
