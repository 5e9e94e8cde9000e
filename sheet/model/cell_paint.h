// Cell painting primitives: background, borders and the text of a cell as
// its layout places it, the same on screen, in previews and on paper, plus
// the not-xor frames of selections and drags and cell addresses.
//
// Text layout is computed apart from drawing (LayoutCellText) so that where
// each line lands can be checked without a display. Measuring goes through
// the font service (gui::FontMetrics), so tests get fixed metrics. Texts are
// GBK; a double-byte character is never split. Every rounding here sends
// halves to the even integer, as the painting always did.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QPainter>

#include "platform/gui/color_values.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/model/model_stream.h"

namespace sheet::model {

QRect ToQRect(const taskmodel::TRect &rect);

// Nothing for Qt::NoBrush; a hatch is drawn in the brush colour over the
// background colour.
void FillCellBackground(QPainter &painter, const taskmodel::TRect &rect, gui::TColor background,
                        Qt::BrushStyle style, gui::TColor brushColor);
// Nothing for width 0 or style 5 (no line).
void DrawLineRecord(QPainter &painter, QPoint from, QPoint to, const taskmodel::TLineRecord &line);
// Borders in the order left, top, right, bottom. The left border of width 2
// reaches one pixel higher; highlight adds white inner lines left and top.
void DrawCellBorders(QPainter &painter, const taskmodel::TRect &rect,
                     const std::array<taskmodel::TLineRecord, 4> &borders, bool highlight);

// Where each piece of a cell's text is drawn.
struct TTextPiece {
  int X = 0;
  int Y = 0;
  std::string Text;
  bool operator==(const TTextPiece &) const = default;
};
struct TTextLayout {
  QFont Font; // shrunk to fit when the layout does not wrap
  std::vector<TTextPiece> Pieces;
};

TTextLayout LayoutCellText(const taskmodel::TRect &rect, std::string_view text,
                           const taskmodel::TLayout &layout, const QFont &font);
// Draws the text clipped to the rectangle; nothing for an empty text.
void DrawCellText(QPainter &painter, const taskmodel::TRect &rect, std::string_view text,
                  const taskmodel::TLayout &layout, const QFont &font, gui::TColor color);

// Helpers of the layout, kept visible for their tests.
// Lines no wider than `width`; an empty line stays one empty line.
std::vector<std::string> WrapLineByWidth(const QFont &font, std::string_view line, int width);
// Pieces of n characters; nothing for an empty line or n below 1.
std::vector<std::string> WrapLineByChars(std::string_view line, int n);
// The font made smaller, one pixel at a time, until the text block fits;
// never below 1 pixel.
QFont ShrinkFontToFit(const QFont &font, int width, int height, std::string_view text);
int CharCount(std::string_view text);
// Half to even.
int RoundEven(double value);

// Frames drawn twice vanish: selection and drag feedback.
void DrawXorFrame(QPainter &painter, const taskmodel::TRect &rect, gui::TColor color, int width);
void FillXorRect(QPainter &painter, const taskmodel::TRect &rect, gui::TColor color);

// "[REPORT->]B3": 0-based row and column; false for fewer than two
// characters, more than two letters or a missing row.
bool ParseCellAddress(std::string_view text, int &row, int &col);

} // namespace sheet::model
