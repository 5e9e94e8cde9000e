// Painting what the mouse shows over a sheet: the lines and frames among
// the header and footer objects, the handles of the selected object (black)
// and of the group (grey), and the outlines of a drag under way (dotted,
// not-xor; the red highlight of a table line that can be erased).
#pragma once

#include <QPainter>

namespace designer::surface {

class TSurfaceMouse;

// On a painter whose origin is the sheet's.
void PaintMouseMarks(QPainter &painter, TSurfaceMouse &mouse);

} // namespace designer::surface
