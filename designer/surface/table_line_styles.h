// The line styles and colours of the table-line tool ("表格和边框") and of
// the line style dialog ("线型设置"): nine styles by index (0-5 one pixel
// in the pen style of that number, 6 two pixels, 7 three pixels, 8 a double
// line) and nineteen colours, and the tool's edit states.
#pragma once

#include <cstdint>

#include "designer/common/drawing.h"

namespace designer::surface {

// The line the tool draws and the dialog edits: the design program's
// border line (colour, width code, pen style, double byte).
using TBorderLine = designer::common::TBorderLine;

inline constexpr int LineStyleCount = 9;
// The tool offers the first eight, the dialog all nine.
inline constexpr int ToolLineStyleCount = 8;
inline constexpr int TableLineColourCount = 19;

// The style of an index (0..8); the colour is kept.
TBorderLine ApplyLineStyle(TBorderLine line, int index);
// The index of a style is designer::common::BorderLineStyleCode.
// The tool's colour of an index (0..18) as a platform colour; `tooltip` is
// entry 2, the platform's tooltip background.
std::int32_t TableLineColour(int index, std::int32_t tooltip);

} // namespace designer::surface
