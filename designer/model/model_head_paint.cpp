/*
 * Draws the designer's head objects with QPainter: texts, data items, charts, pictures, lines and
 * rectangle frames. The three Paint functions take an object and a printing flag; on the screen
 * they add selection handles through DrawHandles, and PaintHeadObject also adds prompts.
 * PaintHeadObject works out colours, text and size first, stores a changed rectangle back in the
 * object, and then draws by kind, so painting on the screen can change the model while printing
 * leaves the rectangle alone. Data items and line objects send their border lines through
 * DrawBorderLine. Rectangles are half-open: Right and Bottom lie one past the last pixel.
 */
#include "designer/model/model_head_paint.h"

#include <algorithm>
#include <cmath>

#include "designer/model/model_grid_paint.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"
#include "platform/gui/font_service.h"
#include "platform/gui/pen_styles.h"
#include "sheet/model/sheet/cell_paint.h"
#include "sheet/model/sheet/picture_cell.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// Odd, so that a handle has a middle pixel to sit on its point.
constexpr int kHandleSize = 5;
// A line record of this style gets no line from DrawBorderLine, and no outline but still a fill
// from PaintRectFrame.
constexpr std::uint8_t kHeadNoLineStyle = 5;

QRect QRectOf(const taskmodel::TRect &r) {
  return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

QColor ColorOf(std::int32_t color) {
  return gui::ToQColor(static_cast<gui::TColor>(color));
}

// An empty or inverted rectangle is skipped, as its width or height would be zero or negative.
void FillHeadRect(QPainter &painter, const taskmodel::TRect &r, std::int32_t color) {
  if (r.Right > r.Left && r.Bottom > r.Top)
    painter.fillRect(QRectOf(r), ColorOf(color));
}

// The rectangle's outline with a pen of the line's width and colour.
void OutlineRect(QPainter &painter, const taskmodel::TRect &r, const taskmodel::TLineRecord &line,
                 std::int32_t color) {
  // A one-pixel outline drawn by drawRect reaches one pixel past the rectangle's width and height,
  // so both are cut by 1: Left 0 and Right 10 give a width of 9 and touch pixels 0 to 9. The pen
  // is at least 1 wide because Qt treats width 0 as a cosmetic pen, which ignores the painter's
  // scaling.
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ColorOf(color), std::max<int>(1, line.Width)));
  painter.drawRect(QRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1));
  painter.restore();
}

// The selected object's frame: the outer rectangle hatched over its
// background.
void FillHatched(QPainter &painter, const taskmodel::TRect &r, Qt::BrushStyle pattern,
                 std::int32_t background) {
  // The background has to go first: the pattern paints just its black dots or strokes, and the
  // gaps show what lies beneath.
  FillHeadRect(painter, r, background);
  painter.fillRect(QRectOf(r), QBrush(Qt::black, pattern));
}

// A text wrapped from the top of the rectangle with the alignment given.
void DrawTextBox(QPainter &painter, const taskmodel::TRect &r, const std::string &text,
                 int horizontal, const QFont &font, std::int32_t color) {
  // Alignment 1 is centred and 2 is right; any other value falls back to left.
  taskmodel::TLayout layout;
  layout.WordWrap = true;
  layout.VAlign = taskmodel::TLayout::vaTop;
  layout.HAlign = horizontal == 1   ? taskmodel::TLayout::haCenter
                  : horizontal == 2 ? taskmodel::TLayout::haRight
                                    : taskmodel::TLayout::haLeft;
  sheet::model::DrawCellText(painter, r, text, layout, font, static_cast<gui::TColor>(color));
}

// One unwrapped line from the given corner. The box is 16384 wide, so the text is not held to the
// width of the object it belongs to.
void DrawTextAt(QPainter &painter, int x, int y, const std::string &text, const QFont &font,
                std::int32_t color) {
  painter.save();
  painter.setFont(font);
  painter.setPen(ColorOf(color));
  painter.drawText(QRect(x, y, 1 << 14, gui::LineHeight(font)), Qt::AlignLeft | Qt::AlignTop,
                   gbk::ToQString(text));
  painter.restore();
}

// Lays out prefix, value box and suffix in one row. The box gets the width the two texts leave,
// less 5. For an object 100 wide with a prefix of 20 and a suffix of 15, w is 60: the box runs
// from Left + 23 to Left + 83 and the suffix starts at Left + 86.
void PaintDataItem(QPainter &painter, TRPDataHead &object, const taskmodel::TRect &r,
                   std::int32_t back, const QFont &font, std::int32_t fontColor, bool printing) {
  const taskmodel::TDataCell *def = object.Data().Def();
  const std::string prefix = def && def->Exts ? def->Extras().Prefix : std::string();
  const std::string suffix = def && def->Exts ? def->Extras().Suffix : std::string();
  FillHeadRect(painter, r, back);
  const int m = 5;
  int w = (r.Right - r.Left) - (gui::TextWidth(font, prefix) + gui::TextWidth(font, suffix)) - m;
  // Prefix and suffix can use up the whole width; a box 5 wide then remains, and the suffix may
  // run past the object's right edge.
  if (w < 1)
    w = m;
  // The row is centred on the height of a sample with a Chinese character, a capital and a
  // descender, not on the item's own text. With a height of 30 and a sample of 16, t is Top + 7; a
  // sample taller than the object starts at Top.
  const int s = gui::TextExtent(font, "啊Ag").Height;
  const int h = r.Bottom - r.Top;
  const int t = h < s ? r.Top : r.Top + (h - s) / 2;
  const int d = 2;
  int boxLeft = r.Left;
  if (!prefix.empty()) {
    DrawTextAt(painter, r.Left, t + d, prefix, font, fontColor);
    boxLeft = r.Left + gui::TextWidth(font, prefix) + 3;
  }
  // The left line's record serves for all four sides and for the underline.
  const taskmodel::TLineRecord &pen = object.LeftLine();
  const std::uint8_t edges = object.Edges();
  if (edges == edSingle) {
    const int top = t - d, bottom = t + s + d, right = boxLeft + w;
    DrawBorderLine(painter, 1, {boxLeft, top}, {boxLeft, bottom}, pen);
    DrawBorderLine(painter, 2, {right, top}, {right, bottom}, pen);
    DrawBorderLine(painter, 3, {boxLeft, top}, {right, top}, pen);
    DrawBorderLine(painter, 4, {boxLeft, bottom}, {right, bottom}, pen);
  } else if (edges == edBottom) {
    // Bottom is exclusive, so the underline lies on the object's last pixel row.
    DrawBorderLine(painter, 4, {boxLeft, r.Bottom - 1}, {boxLeft + w + m, r.Bottom - 1}, pen);
  } else if (edges == 0 && !printing && !object.IsSelfNamedVariable()) {
    // A borderless item would be invisible while designing, so a dotted grey box marks where its
    // value goes. It is left out on paper.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ColorOf(EmptyBoxColor), 1, Qt::DotLine));
    painter.drawRect(QRect(boxLeft, t - d, w, s + 2 * d));
    painter.restore();
  }
  if (!suffix.empty())
    DrawTextAt(painter, boxLeft + w + 3, t + d, suffix, font, fontColor);
}

} // namespace

// Each handle is centred on its point: at x = 100 it covers pixels 98 to 102.
void DrawHandles(QPainter &painter, const taskmodel::TRect &r, bool all, bool grey) {
  const int midX = (r.Left + r.Right) / 2, midY = (r.Top + r.Bottom) / 2;
  // The first two points must stay opposite corners, since they are the ones drawn when `all` is
  // false.
  const QPoint corners[] = {{r.Left, r.Top},    {r.Right, r.Bottom}, {r.Right, r.Top},
                            {r.Left, r.Bottom}, {r.Left, midY},      {r.Right, midY},
                            {midX, r.Top},      {midX, r.Bottom}};
  const QColor color = grey ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
  for (int i = 0; i < (all ? 8 : 2); ++i)
    painter.fillRect(QRect(corners[i].x() - kHandleSize / 2, corners[i].y() - kHandleSize / 2,
                           kHandleSize, kHandleSize),
                     color);
}

void DrawBorderLine(QPainter &painter, int side, QPoint from, QPoint to,
                    const taskmodel::TLineRecord &line, bool doubleLine, bool black) {
  // Tested before anything else, so a double line of this style draws nothing either.
  if (line.Style == kHeadNoLineStyle)
    return;
  taskmodel::TLineRecord pen = line;
  if (black)
    pen.Color = 0;
  if (!doubleLine) {
    sheet::model::DrawLineRecord(painter, from, to, pen);
    return;
  }
  // The record's own width is given up here. A horizontal double line at y = 40 becomes one-pixel
  // lines at 39 and 41, with row 40 left open between them.
  pen.Width = 1;
  const QPoint across = side <= 2 ? QPoint(1, 0) : QPoint(0, 1);
  sheet::model::DrawLineRecord(painter, from - across, to - across, pen);
  sheet::model::DrawLineRecord(painter, from + across, to + across, pen);
}

// Paints one object by its kind. On the screen it first fits the rectangle to font and text and
// stores it, so the object must be writable and its rectangle may differ after the call.
void PaintHeadObject(QPainter &painter, TRPDataHead &object, bool printing) {
  taskmodel::THeadMainCell &head = object.Head();
  const QFont font = sheet::model::CellFont(head);
  const std::uint8_t kind = object.HeadKind();
  const bool selfNamed = object.IsSelfNamedVariable();
  taskmodel::TRect r = object.Rect();
  // Charts and pictures keep the height they were given; the rest follow the font. With a sample
  // height of 16 a data item becomes 20 high and a text 33.
  if (!printing && kind != hkChart && kind != hkPicture) {
    r.Bottom = r.Top + gui::TextExtent(font, ObjectHeightSample).Height + 4;
    if (selfNamed)
      r.Right = r.Left + gui::TextWidth(font, "@@" + object.Name());
    if (kind == hkText)
      r.Bottom += 13;
  }
  // A self-named variable leaves nothing on paper, not even its background.
  if (selfNamed && printing)
    return;
  // Paper gets black on white whatever the cell's colours are, and the cell's display text in
  // place of the raw text shown while designing.
  const std::int32_t back = printing ? 0xFFFFFF : head.BkColor;
  const std::int32_t fontColor = printing ? 0 : head.Font.Color;
  std::string text = printing ? sheet::model::CellDisplayText(head) : head.Text;
  if (kind == hkText)
    text = UnitText(text, object.Sheet().AmountUnitOn, object.Sheet().AmountUnitText);
  // The width can grow but not shrink, and the two reserve characters leave room behind the text.
  // A self-named variable was first cut to its name's width above, so it starts again from there.
  if (!printing)
    r.Right = r.Left + std::max(r.Right - r.Left, gui::TextWidth(font, text + ObjectWidthReserve));
  // SetRect is called just when the size really changed, so repainting a settled object does not
  // touch it.
  if (!printing && (r.Right != object.Rect().Right || r.Bottom != object.Rect().Bottom))
    object.SetRect(r);
  // These are asked for after SetRect, once the object holds its final rectangle.
  const taskmodel::TRect frame = object.FrameRect(), outer = object.OuterRect(),
                         inner = object.InnerRect();
  // The prompt stands in for drawing alone; the width above was measured without it and the
  // object's text stays empty.
  const std::string shown = text.empty() && !printing ? std::string(EmptyTextPrompt) : text;
  const int horizontal = object.Layout().Horizontal();
  switch (kind) {
  case hkText:
    if (printing || (!object.TextActive && !object.Focused)) {
      FillHeadRect(painter, frame, back);
      if (object.Edges() == edSingle)
        OutlineRect(painter, inner, object.LeftLine(), object.LeftLine().Color);
      DrawTextBox(painter, frame, shown, horizontal, font, fontColor);
    } else {
      // The hatch covers the outer rectangle and the inner one is then filled over it, leaving a
      // hatched rim. The outline is drawn here even for an object without edges, and the text when
      // the object is focused.
      FillHatched(painter, outer, object.Focused ? Qt::Dense5Pattern : Qt::BDiagPattern, back);
      FillHeadRect(painter, inner, back);
      OutlineRect(painter, inner, object.LeftLine(), object.LeftLine().Color);
      if (object.Focused)
        DrawTextBox(painter, frame, shown, horizontal, font, fontColor);
    }
    break;
  case hkChart:
    DrawTextAt(painter, frame.Left, frame.Top, ChartCellText, font, fontColor);
    break;
  case hkPicture: {
    // The object's own picture comes before one found in the report by name.
    const taskmodel::TRPpicture *picture =
        object.Picture() ? &object.Picture()->Graphic
                         : sheet::model::FindPicture(object.Sheet().Report(), head.PictureName);
    sheet::model::DrawPicture(painter, picture, r);
    if (!printing)
      DrawTextAt(painter, frame.Left, frame.Top, PictureObjectLabel, font, fontColor);
    break;
  }
  default:
    PaintDataItem(painter, object, r, back, font, fontColor, printing);
    break;
  }
  if (printing)
    return;
  // Black handles win over grey when an object is both focused and part of a multiple selection.
  if (object.TextActive || object.Focused)
    DrawHandles(painter, r, true, false);
  else if (object.MultiSelected)
    DrawHandles(painter, r, true, true);
}

void PaintLineObject(QPainter &painter, const TRPLine &line, bool printing) {
  const QPoint from(line.X1, line.Y1), to(line.X2, line.Y2);
  // Sides 1 and 3 stand for vertical and horizontal; they decide which way the two halves of a
  // double line move apart.
  DrawBorderLine(painter, line.IsVertical() ? 1 : 3, from, to, line.Line, line.DoubleLine);
  if (printing || (!line.Selected && !line.MultiSelected))
    return;
  // The end points are passed as a rectangle's opposite corners, so the two handles land on the
  // line's ends whichever way it runs.
  DrawHandles(painter, {line.X1, line.Y1, line.X2, line.Y2}, false, !line.Selected);
}

void PaintRectFrame(QPainter &painter, const TRPRectFrame &frame, bool printing) {
  painter.save();
  // Set explicitly so that a fill or line colour blends over what is already painted, whatever
  // mode the painter came with; restore puts the former mode back.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPen pen(ColorOf(frame.Line.Color), std::max<int>(1, frame.Line.Width));
  pen.setStyle(gui::ToQtPenStyle(frame.Line.Style));
  painter.setPen(frame.Line.Style == kHeadNoLineStyle ? QPen(Qt::NoPen) : pen);
  painter.setBrush(ColorOf(frame.FillColor));
  const taskmodel::TRect &r = frame.Rect;
  painter.drawRect(QRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1));
  painter.restore();
  if (!printing && (frame.Selected || frame.MultiSelected))
    DrawHandles(painter, r, true, !frame.Selected);
}

} // namespace designer::model
