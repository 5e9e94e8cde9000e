// Painting the objects above and below a designer sheet's grid: texts,
// data items, charts, pictures, lines and rectangle frames, on the screen
// with their handles and prompts and on paper in black on white. On the
// screen a text or data item fits its height to its font and grows to its
// text while painted. Scaled painting for paper is the painter's
// transform.
#pragma once

#include <QPainter>

#include "designer/model/model_head_objects.h"

namespace designer::model {

inline constexpr const char *EmptyTextPrompt = "单击此处添加文本";
inline constexpr const char *PictureObjectLabel = "图形";
inline constexpr const char *ObjectHeightSample = "啊Ag外y";
inline constexpr const char *ObjectWidthReserve = "但是";
inline constexpr std::int32_t EmptyBoxColor = 0x808080;

// Squares at the four corners and four edge midpoints (all), else at the
// two ends of the rectangle's diagonal; black, or grey.
void DrawHandles(QPainter &painter, const taskmodel::TRect &rect, bool all, bool grey);
// A border line from `from` to `to`; black when asked. A double line is
// two one-pixel lines one pixel apart across it (side 1, 2 vertical; 3, 4
// horizontal).
void DrawBorderLine(QPainter &painter, int side, QPoint from, QPoint to,
                    const taskmodel::TLineRecord &line, bool doubleLine = false,
                    bool black = false);

void PaintHeadObject(QPainter &painter, TRPDataHead &object, bool printing);
void PaintLineObject(QPainter &painter, const TRPLine &line, bool printing);
void PaintRectFrame(QPainter &painter, const TRPRectFrame &frame, bool printing);

} // namespace designer::model
