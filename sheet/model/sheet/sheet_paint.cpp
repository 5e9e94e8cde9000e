/*
 * Draws a report's cells into a painter that works in the report's logical pixels. PaintReport is
 * the entry for a whole view: it turns the clip into a range of rows and columns, paints each
 * merged block in it through PaintMainCellAt, then adds linked reports, sort-area outlines, head
 * and tail cells, selection frames and the current cell's frame. That order matters, as later
 * marks lie over earlier painting. PaintMainCellAt lays one cell down as background, borders,
 * content and selection, and leaves the choice between document, picture, slanted header, check
 * boxes and text to PaintCellContent. Fonts come from CellFont, so measuring and painting a check
 * group use the same zoomed size. The state kept between calls is CellFont's table of made fonts
 * and the registered source of sort areas.
 */
#include "sheet/model/sheet/sheet_paint.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QFontMetrics>
#include <tuple>

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/cell_paint.h"
#include "sheet/model/sheet/check_group.h"
#include "sheet/model/sheet/document_cell.h"
#include "sheet/model/sheet/picture_cell.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/text/key_value_text.h"

namespace sheet::model {

namespace {

// TColor holds blue in the high byte and red in the low one, so kRed is 0x0000FF and kBlue
// 0xFF0000. Values pass through gui::ToQColor before they reach a QPainter.
constexpr gui::TColor kSilver = 0xC0C0C0;
constexpr gui::TColor kWhite = 0xFFFFFF;
constexpr gui::TColor kBlack = 0x000000;
constexpr gui::TColor kRed = 0x0000FF;
constexpr gui::TColor kBlue = 0xFF0000;
constexpr gui::TColor kYellow = 0x00FFFF;

// Offset along an edge: 0, 1/3, 1/2 or 2/3 of its length.
int EdgeOffset(int length, int fraction) {
  // Only the low two bits of the fraction code count, so the table index stays within 0..3. For a
  // length of 100 the codes 0, 1, 2 and 3 give 0, 33, 50 and 67.
  static constexpr double kFractions[4] = {0, 1.0 / 3, 0.5, 2.0 / 3};
  return static_cast<int>(common::RoundHalfAwayInt(length * kFractions[fraction & 3]));
}

// The edges run clockwise and each is measured from the corner where the one before ends, so
// fraction 0 names a corner: edge 0 is bottom left, 1 top left, 2 top right and 3 bottom right.
// Higher bits of the edge code are dropped.
QPoint EdgePoint(const taskmodel::TRect &r, int edge, int fraction) {
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  switch (edge & 3) {
  case 0: // left edge, up from the bottom
    return {r.Left, r.Bottom - EdgeOffset(h, fraction)};
  case 1: // top edge, from the left
    return {r.Left + EdgeOffset(w, fraction), r.Top};
  case 2: // right edge, down from the top
    return {r.Right, r.Top + EdgeOffset(h, fraction)};
  default: // bottom edge, from the right
    return {r.Right - EdgeOffset(w, fraction), r.Bottom};
  }
}

// Places the labels and lines in proportion to the rectangle, so the header keeps its shape when
// the cell is resized. XRate and YRate are shares of the width and height: an XRate of 0.25 in a
// cell 80 pixels wide starts the label 20 pixels from the left. Lines are drawn after the labels
// and so lie over them.
void PaintSlantHeader(QPainter &painter, taskmodel::TMainCell &cell, const taskmodel::TRect &rect,
                      const QFont &font) {
  const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  painter.save();
  painter.setClipRect(ToQRect(rect), Qt::IntersectClip);
  painter.setFont(font);
  painter.setPen(gui::ToQColor(static_cast<gui::TColor>(cell.Font.Color)));
  const int lineHeight = gui::LineHeight(font);
  for (const taskmodel::TBiasLabelInfo &label : cell.SlantLabels) {
    const int x = rect.Left + static_cast<int>(common::RoundHalfAwayInt(w * label.XRate));
    const int y = rect.Top + static_cast<int>(common::RoundHalfAwayInt(h * label.YRate));
    // The box is far wider than a cell so that it does not cut the label itself; the clip set
    // above ends the text at the cell's edge.
    painter.drawText(QRect(x, y, 1 << 14, lineHeight), Qt::AlignLeft | Qt::AlignTop,
                     gbk::ToQString(label.Text));
  }
  for (const taskmodel::TSlantLine &line : cell.SlantLines) {
    QPoint from, to;
    SlantLinePoints(rect, static_cast<std::uint16_t>(line.Position), from, to);
    DrawLineRecord(painter, from, to, line.Line);
  }
  painter.restore();
}

// Layout and painting both take their rectangle from here. The button offsets are relative to it,
// so a change in one place only would shift the boxes away from where they were laid out.
taskmodel::TRect CheckGroupRect(taskmodel::TMainCell &cell) {
  const taskmodel::TRect r = cell.PixelRect();
  return {r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3};
}

} // namespace

void LayoutCheckGroup(TCheckGroup &group, taskmodel::TMainCell &cell) {
  LayoutCheckGroupIn(group, cell, CheckGroupRect(cell));
}

void PaintCheckGroup(QPainter &painter, const TCheckGroup &group, taskmodel::TMainCell &cell,
                     int focused) {
  PaintCheckGroupIn(painter, group, cell, CheckGroupRect(cell), focused);
}

// Must run before PaintCheckGroupIn, which reads the button positions and the line height stored
// in the group. Captions are measured with the zoomed cell font, so the layout has to be repeated
// after a change of zoom, font or rectangle size.
void LayoutCheckGroupIn(TCheckGroup &group, taskmodel::TMainCell &cell, const taskmodel::TRect &r) {
  const taskmodel::TLayout layout(cell.Flags);
  group.HorizontalText = layout.HorizontalText;
  group.HAlign = layout.HAlign;
  const QFont font = CellFont(cell);
  group.Layout(r.Right - r.Left, r.Bottom - r.Top, gui::LineHeight(font),
               [&](const std::string &caption) { return gui::TextWidth(font, caption); });
}

// Expects a group already laid out for a rectangle of the same size as r. The buttons hold offsets
// from its top left corner, so the rectangle may lie elsewhere than the one used for the layout.
void PaintCheckGroupIn(QPainter &painter, const TCheckGroup &group, taskmodel::TMainCell &cell,
                       const taskmodel::TRect &r, int focused) {
  QFont font = CellFont(cell);
  int line = gui::LineHeight(font);
  // The font shrinks in the same ratio as the line: a 16-pixel font with a line of 20, laid out at
  // 10, is drawn at 8 pixels. Multiplying before dividing keeps the integer ratio from falling to
  // 0. pixelSize() is usable here because CellFont sets the size in pixels, not points.
  if (group.LaidLineHeight() > 0 && group.LaidLineHeight() < line) {
    // The layout shrank the text to fit the cell.
    font.setPixelSize(std::max(1, font.pixelSize() * group.LaidLineHeight() / line));
    line = group.LaidLineHeight();
  }
  painter.save();
  painter.setClipRect(ToQRect(r), Qt::IntersectClip);
  painter.setFont(font);
  for (const TGroupButton &b : group.Buttons()) {
    // A button without width was given no place by the layout, so neither its mark, its caption
    // nor its focus rectangle is drawn.
    if (b.Right <= b.Left)
      continue;
    const QRect mark(r.Left + b.Left, r.Top + b.Top, line, line);
    painter.setPen(QPen(Qt::black));
    painter.setBrush(Qt::white);
    if (group.SingleChoice())
      painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    else
      painter.drawRect(mark.adjusted(1, 1, -1, -1));
    // The tick is a filled square 3 pixels inside the mark on each side; a line of 16 leaves a
    // tick of 10 by 10. It has this form for single-choice circles too.
    if (b.Ticked)
      painter.fillRect(mark.adjusted(3, 3, -3, -3), Qt::black);
    // QRect::right() is the last pixel inside the rectangle, so adding 5 leaves 4 free pixels: a
    // mark over 0..15 puts the caption at 20.
    const QRect caption(mark.right() + 5, mark.top(), 1 << 14, line);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, gbk::ToQString(b.Caption));
    // The index comes from the button's address within the array, so skipped buttons are counted
    // as well. The loop has to bind by reference; with a copy the subtraction would be
    // meaningless. A focus of -1 matches no button.
    if (&b - group.Buttons().data() == focused) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      const int width = painter.fontMetrics().horizontalAdvance(gbk::ToQString(b.Caption));
      painter.drawRect(QRect(caption.left() - 1, caption.top(), width + 2, line - 1));
    }
  }
  painter.restore();
}

// For example, 0x0020 starts on edge 0 at fraction 0 and ends on edge 2 at fraction 0, a line from
// bottom left to top right. 0x1030 runs from top left to bottom right.
void SlantLinePoints(const taskmodel::TRect &rect, int code, QPoint &from, QPoint &to) {
  from = EdgePoint(rect, (code >> 12) & 0xF, (code >> 8) & 0xF);
  to = EdgePoint(rect, (code >> 4) & 0xF, code & 0xF);
}

// Unlike CellFont, this applies no zoom, so the measured width does not depend on the zoom the
// report is shown at.
int TSheetTextMeasure::TextWidth(const taskmodel::TCellFont &font, std::string_view text) const {
  return gui::TextWidth(gui::MakeFont({font.Name, font.Size, font.Style}), text);
}

int TSheetTextMeasure::TextHeight(const taskmodel::TCellFont &font, std::string_view text) const {
  return gui::TextExtent(gui::MakeFont({font.Name, font.Size, font.Style}), text).Height;
}

std::string CellDisplayText(taskmodel::TMainCell &cell) {
  if (cell.IsLabel()) {
    taskmodel::TReport *report = cell.OwnerReport();
    // Macro expansion needs the report's task and is tried only when the text holds a '%'; without
    // either the label is shown as stored.
    if (!report || !report->Task || cell.Text.find('%') == std::string::npos)
      return cell.Text;
    return report->Task->ExpandLabelMacros(cell.Text,
                                           taskmodel::GetKeyValue(cell.Props.str(), "ABBQ"));
  }
  taskmodel::TDataCell *data = cell.DataCell();
  return data ? data->SheetText() : std::string();
}

namespace {

constexpr gui::TColor kFloatMarkColor = 0x808080;
constexpr const char *kLowerUnitCodeHead = "下级单位代码";
constexpr const char *kLowerUnitNameHead = "下级单位名称";
constexpr const char *kUnitCodeName = "单位代码";
constexpr const char *kUnitNameName = "单位名称";
// The totals mode that lists the direct lower units' total rows.
constexpr std::uint8_t kListLowerUnitTotals = 2;

} // namespace

std::string PaintedCellText(taskmodel::TMainCell &cell) {
  taskmodel::TReport *report = cell.OwnerReport();
  if (!report)
    return CellDisplayText(cell);
  const taskmodel::IReportTask *task = report->Task;
  // The adjust-data cell is recognised by its name. When the task's adjust text is empty or the
  // report is not balanced, control falls through and the cell is treated like any other.
  if (task && !report->AdjustDatahead.empty() &&
      gbk::SameText(cell.CellName(), report->AdjustDatahead)) {
    const std::string adjust = task->AdjustStr();
    const bool balanced = report->IsBalancing() ||
                          (cell.IsHeadTailCell() &&
                           gbk::SameText(report->DataSetName(), taskmodel::BalancedDataSetName));
    if (!adjust.empty() && balanced)
      return adjust;
  }
  const int dataRow = report->DataRowIndex();
  // Applies only to labels in the grid above the first data row of a planar report, and only for a
  // unit whose type is "9" with the totals mode that lists lower units. Any other label keeps its
  // own text.
  if (cell.IsLabel() && !cell.IsHeadTailCell() && report->Kind == taskmodel::rkPlanar && task &&
      task->CurrentBtype() == "9" && report->D2GatherType == kListLowerUnitTotals &&
      cell.Position && cell.Position->Row < dataRow) {
    // The column's meaning is read from its character cell in the first data row, not from the
    // label. If that cell's detail name is "单位代码", a label above it reads "下级单位代码", whatever text
    // the label holds. The lookup goes straight to the data row, so with several heading rows each
    // qualifying label in the column changes.
    taskmodel::TCell *below = report->CellAt(dataRow, cell.Position->Col);
    taskmodel::TMainCell *data = below ? below->LinkedMaincell() : nullptr;
    if (data && !data->IsLabel() && data->DataCell()->DataType == taskmodel::dtChar) {
      const std::string name = rtl::Trim(data->DataCell()->DetailName);
      if (name == kUnitCodeName)
        return kLowerUnitCodeHead;
      if (name == kUnitNameName)
        return kLowerUnitNameHead;
    }
  }
  return CellDisplayText(cell);
}

std::string FloatMarkText(taskmodel::TMainCell &cell) {
  const taskmodel::TReport *report = cell.OwnerReport();
  if (!report || report->Kind != taskmodel::rkFloatCalc || !cell.Position || cell.IsHeadTailCell())
    return std::string();
  // Positions count from 0 while FloatRowCols counts from 1, hence the col + 1 in the search: the
  // cell at column 2 floats when the list holds 3.
  const int row = cell.Position->Row, col = cell.Position->Col;
  // The model keeps no orientation of the floating lines: they are columns.
  if (const auto *floating =
          dynamic_cast<const taskmodel::TFloatFormatCal *>(report->AnalyseObj.get());
      floating && InAnalysisArea(*report, row, col) &&
      std::find(floating->FloatRowCols.begin(), floating->FloatRowCols.end(), col + 1) !=
          floating->FloatRowCols.end())
    return "浮动";
  // Reached only when the cell is not on a floating line, so a floating indicator inside such a
  // line shows "浮动".
  if (!cell.IsLabel() &&
      dynamic_cast<const taskmodel::TFloatZb *>(cell.DataCell()->LinkedObject.get()))
    return "浮动表元";
  return std::string();
}

std::string GroupHint(const taskmodel::TMainCell &cell) {
  const taskmodel::TReport *report = cell.OwnerReport();
  if (!report || (report->Kind != taskmodel::rkList && report->Kind != taskmodel::rkHoriList) ||
      cell.IsLabel() || !cell.Data)
    return std::string();
  // A cell linked to nothing, or to an object that is not a TZb, fails the cast and gets no hint.
  const auto *zb = dynamic_cast<const taskmodel::TZb *>(cell.Data->LinkedObject.get());
  return zb ? zb->Name + "  " + zb->Caption : std::string();
}

QFont CellFont(const taskmodel::TMainCell &cell) {
  const taskmodel::TReport *report = cell.OwnerReport();
  const double zoom = report ? report->Geometry().ZoomFactor() : 1.0;
  // Zoom is applied to the pixel size before rounding, so 12 pixels at a zoom of 1.5 become 18.
  // The minimum of 1 is needed because setPixelSize requires a positive size, and a small font at
  // a low zoom could round to 0.
  const int pixels = std::max(1, RoundEven(gui::PointsToPixels(cell.Font.Size) * zoom));
  // Mapping a font name to installed families asks the font database; a
  // sheet uses a handful of fonts, so each is made once (painting runs on
  // the main thread only).
  using TFontKey = std::tuple<std::string, int, int, int>;
  // The pixel size is part of the key, so each zoom level in use adds its own entry, and entries
  // stay until the program ends. Callers receive a copy, which lets PaintCheckGroupIn shrink its
  // font without changing the stored one.
  static std::map<TFontKey, QFont> made;
  const TFontKey key{cell.Font.Name, cell.Font.Size, cell.Font.Style, pixels};
  auto it = made.find(key);
  if (it == made.end()) {
    QFont font = gui::MakeFont({cell.Font.Name, cell.Font.Size, cell.Font.Style});
    font.setPixelSize(pixels);
    it = made.emplace(key, font).first;
  }
  return it->second;
}

bool IsComputedNow(taskmodel::TMainCell &cell) {
  if (cell.IsLabel())
    return false;
  taskmodel::TDataCell *data = cell.DataCell();
  taskmodel::TReport *report = cell.OwnerReport();
  // One formula of the two is enough to ask the report, which has the last word; a cell with
  // neither is never taken as computed.
  return data && report && !(data->FormulaZz.empty() && data->FormulaHz.empty()) &&
         report->IsComputedCell(*data);
}

// The first matching case wins: a document face given by the caller comes before the cell's kind,
// and check boxes are tried only for data cells that are neither picture nor slanted header. The
// text passed in is drawn only in the last case.
void PaintCellContent(QPainter &painter, taskmodel::TMainCell &cell, const taskmodel::TRect &rect,
                      const std::string &text, int focused, const TDocumentFace *document) {
  const QFont font = CellFont(cell);
  if (document) {
    PaintDocumentFace(painter, cell, rect, *document);
  } else if (cell.Kind == taskmodel::ckPicture) {
    const taskmodel::TReport *report = cell.OwnerReport();
    DrawPicture(painter, report ? FindPicture(*report, cell.PictureName) : nullptr, rect);
  } else if (cell.Kind == taskmodel::ckSlant) {
    PaintSlantHeader(painter, cell, rect, font);
  } else if (TCheckGroup group; !cell.IsLabel() && group.BindCell(*cell.DataCell())) {
    LayoutCheckGroup(group, cell);
    PaintCheckGroup(painter, group, cell, focused);
  } else {
    const taskmodel::TRect textRect{rect.Left + 2, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    DrawCellText(painter, textRect, text, taskmodel::TLayout(cell.Flags), font,
                 static_cast<gui::TColor>(cell.Font.Color));
  }
}

gui::TColor CellBackColor(const taskmodel::TMainCell &cell) {
  // The cells a failed check reads; a variable-length table marks them on
  // its grid row instead.
  const taskmodel::TReport *report = cell.OwnerReport();
  // Check marks take precedence over balance highlights and the cell's own colour. On a planar
  // report a marked cell goes on to those instead.
  if (cell.Mark != 0 && report && !report->IsPlanar())
    return cell.Mark == 1 ? kYellow : kRed;
  if (report && report->Task && report->Task->HighlightsBalanceRoots() && !cell.IsHeadTailCell()) {
    const std::string name = cell.GetName();
    // The delayed list is asked first, so a cell named in both lists gets the delayed colour.
    if (report->DelayBalanceRoots.IndexOf(name) >= 0)
      return DelayedBalanceRootColor;
    if (report->BalanceRoots.IndexOf(name) >= 0)
      return BalanceRootColor;
  }
  return static_cast<gui::TColor>(cell.BkColor);
}

void PaintMainCell(QPainter &painter, taskmodel::TMainCell &cell, bool highlightSelected,
                   int focused) {
  PaintMainCellAt(painter, cell, cell.PixelRect(), highlightSelected, focused);
}

void PaintDocumentFace(QPainter &painter, taskmodel::TMainCell &cell, const taskmodel::TRect &rect,
                       const TDocumentFace &face) {
  const taskmodel::TRect icon = DocumentIconRect(rect);
  const QRect box = ToQRect(icon);
  // A box of 2 pixels or less has no room for the page outline, so the icon is dropped while the
  // caption is still drawn.
  if (face.ShowIcon && box.width() > 2 && box.height() > 2) {
    // A sheet of paper with a folded corner; a broken document's is
    // crossed out in red.
    painter.save();
    painter.setClipRect(ToQRect(rect), Qt::IntersectClip);
    // The page is narrower than the icon box by a sixth on each side. A box of 16 by 16 gives a
    // page 12 wide and 15 high with a fold of 4 pixels.
    const QRect page = box.adjusted(box.width() / 6, 0, -box.width() / 6, -1);
    const int fold = std::max(2, page.width() / 3);
    // The outline leaves out the top right corner, cutting it off diagonally; the polyline below
    // then draws the two inner sides of the fold.
    const QPoint outline[] = {page.topLeft(),
                              {page.right() - fold, page.top()},
                              {page.right(), page.top() + fold},
                              page.bottomRight(),
                              page.bottomLeft()};
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPolygon(outline, 5);
    const QPoint corner[] = {{page.right() - fold, page.top()},
                             {page.right() - fold, page.top() + fold},
                             {page.right(), page.top() + fold}};
    painter.drawPolyline(corner, 3);
    if (face.Broken) {
      painter.setPen(QPen(QColor(0xE0, 0x20, 0x20), 2));
      painter.drawLine(page.topLeft() + QPoint(2, 2), page.bottomRight() - QPoint(2, 2));
      painter.drawLine(page.bottomLeft() + QPoint(2, -2), page.topRight() + QPoint(-2, 2));
    } else {
      painter.setPen(QPen(QColor(0x20, 0x40, 0xC0), 1));
      // The text lines start below the fold, so they never cross the turned corner.
      for (int y = page.top() + fold + 2; y < page.bottom() - 1; y += 3)
        painter.drawLine(page.left() + 2, y, page.right() - 2, y);
    }
    painter.restore();
  }
  if (face.Caption.empty())
    return;
  // The document's name fills the cell beside the icon.
  const int left = face.ShowIcon ? icon.Right + 2 : rect.Left + 2;
  DrawCellText(painter, {left, rect.Top + 1, rect.Right - 1, rect.Bottom - 1}, face.Caption,
               taskmodel::TLayout(cell.Flags), CellFont(cell),
               static_cast<gui::TColor>(cell.Font.Color));
}

// The order is fixed by overlap: the solid background would hide anything drawn before it, and the
// selection must come last because it recolours the finished pixels. With a null `document` the
// content follows the cell's kind and data.
void PaintMainCellAt(QPainter &painter, taskmodel::TMainCell &cell, const taskmodel::TRect &rect,
                     bool highlightSelected, int focused, const TDocumentFace *document) {
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top)
    return;
  // A grid cell with area is visible; head and tail cells have conditions.
  if (cell.IsHeadTailCell() && !cell.IsVisible())
    return;
  taskmodel::TReport *report = cell.OwnerReport();
  // While query conditions are being entered, data cells are plain white: check and balance
  // colours are left out, and so is the hatching of computed cells. Labels keep their usual
  // background.
  const bool queryInput = report && report->IsQueryInputMode();
  const bool computed = !queryInput && IsComputedNow(cell);
  const gui::TColor back = queryInput && !cell.IsLabel() ? kWhite : CellBackColor(cell);
  taskmodel::TRect fill = rect;
  // The fill leaves the leftmost pixel column alone, except when the left border has style 5.
  if (cell.Borders[taskmodel::bdLeft].Style != 5)
    fill.Left += 1;
  FillCellBackground(painter, fill, back, Qt::SolidPattern, back);
  // The hatch goes over the solid fill in a second pass, before borders and text, so it stays
  // behind both.
  if (computed)
    FillCellBackground(painter, fill, back, Qt::BDiagPattern, kSilver);

  const bool labelHighlight = cell.IsLabel() && report && report->LabelsButtonFace;
  DrawCellBorders(painter, rect, cell.Borders, labelHighlight);

  // A floating mark replaces the cell's content altogether; PaintCellContent is not called for
  // such a cell.
  if (const std::string mark = FloatMarkText(cell); !mark.empty())
    DrawCellText(painter, {rect.Left + 2, rect.Top + 1, rect.Right - 1, rect.Bottom - 1}, mark,
                 taskmodel::TLayout(cell.Flags), CellFont(cell), kFloatMarkColor);
  else
    PaintCellContent(painter, cell, rect, PaintedCellText(cell), focused, document);
  if (highlightSelected && cell.Selected) {
    // A selection spanning reports is tinted, any other inverted.
    const bool across = report && report->Task && report->Task->CrossReportSelection();
    const QPainter::CompositionMode mode = painter.compositionMode();
    // Exclusive-or with white flips every colour bit, so black text on white turns white on black.
    // The not-xor with the tint turns a white pixel into the tint itself and a black one into its
    // complement, which keeps the text readable. The previous mode is put back because the same
    // painter goes on to the next cells.
    painter.setCompositionMode(across ? QPainter::RasterOp_NotSourceXorDestination
                                      : QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(ToQRect(rect),
                     across ? gui::ToQColor(CrossSelectionColor) : QColor(Qt::white));
    painter.setCompositionMode(mode);
  }
}

taskmodel::TRect DropDownButtonRect(const taskmodel::TMainCell &cell) {
  return DropDownButtonRectIn(cell, cell.PixelRect());
}

taskmodel::TRect DropDownButtonRectIn(const taskmodel::TMainCell &cell, const taskmodel::TRect &r) {
  const QFontMetrics metrics(CellFont(cell));
  // The side is limited by the cell's width and height. A font 15 pixels high asks for 18; in a
  // cell 100 by 20 the button takes the last 18 pixels and starts 1 pixel below the top, while a
  // cell 12 high reduces it to 12.
  const int side = std::min(
      {static_cast<int>(std::lround(metrics.height() * 1.2)), r.Right - r.Left, r.Bottom - r.Top});
  const int top = r.Top + (r.Bottom - r.Top - side) / 2;
  return {r.Right - side, top, r.Right, top + side};
}

void PaintDropDownButton(QPainter &painter, const taskmodel::TRect &box) {
  const QRect r = ToQRect(box);
  painter.save();
  painter.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
  painter.setPen(QColor(0xA0, 0xA0, 0xA0));
  // QPainter draws a one-pixel outline one pixel beyond a QRect's right and bottom, so the frame
  // is reduced by one to stay in the filled square.
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  // The arrow is a third of the button wide, at least 2 pixels. For a button of 18, w is 6 and the
  // triangle runs from 3 pixels left to 4 right of the centre, with its tip 2 below.
  const int w = std::max(2, r.width() / 3);
  const QPoint c = r.center();
  const QPoint arrow[] = {{c.x() - w / 2, c.y() - w / 4},
                          {c.x() + w / 2 + 1, c.y() - w / 4},
                          {c.x(), c.y() + w / 4 + 1}};
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawPolygon(arrow, 3);
  painter.restore();
}

void DrawDragBand(QPainter &painter, const taskmodel::TRect &band) {
  DrawXorFrame(painter, band, kBlue, 2);
}

void DrawHeadCellOutline(QPainter &painter, const taskmodel::TRect &rect) {
  DrawXorFrame(painter, rect, kBlue, 1);
}

namespace {

// A static inside the function is built on first use, so a source can be registered even while
// other global objects are still being constructed.
TSortAreaSource &SortAreaSource() {
  static TSortAreaSource source;
  return source;
}

} // namespace

// There is one source for the program: a second registration replaces the first, and an empty
// function switches the outlines off.
void RegisterSortAreaSource(TSortAreaSource source) {
  SortAreaSource() = std::move(source);
}

void DrawSortAreas(QPainter &painter, taskmodel::TReport &report) {
  if (report.Kind != taskmodel::rkFormatCalc || !SortAreaSource())
    return;
  for (const taskmodel::TRect &c : SortAreaSource()(report)) {
    // Both ends are inside the area, so equal ends mean a single row or column; only an end before
    // its start marks an empty area.
    if (c.Right < c.Left || c.Bottom < c.Top)
      continue;
    // The inclusive ends become counts by adding 1, and rows come before columns among the counts:
    // Left 2, Top 1, Right 4, Bottom 1 gives {2, 1, 1, 3}, one row by three columns.
    DrawXorFrame(painter,
                 report.Geometry().RangePixelRect(
                     {c.Left, c.Top, c.Bottom - c.Top + 1, c.Right - c.Left + 1}),
                 kYellow, 5);
  }
}

void DrawCurrentCellFrame(QPainter &painter, const taskmodel::TRect &r) {
  // Moved in from the top left by 2 pixels, whereas the head-cell frame below goes outside the
  // cell.
  DrawXorFrame(painter, {r.Left + 2, r.Top + 2, r.Right, r.Bottom}, kBlack, 2);
}

void DrawHeadCellFrame(QPainter &painter, const taskmodel::TRect &r) {
  DrawXorFrame(painter, {r.Left - 2, r.Top - 2, r.Right + 4, r.Bottom + 4}, kRed, 2);
}

namespace {

// Cells that show a linked report: white inside their frame, the linked
// rows drawn over it.
void PaintLinkedCells(QPainter &painter, const std::vector<taskmodel::TMainCell *> &cells,
                      const TSheetMarks &marks) {
  for (taskmodel::TMainCell *cell : cells) {
    // Each cell here has a link, as PaintReport collects only those; the Link pointer is used
    // without a test.
    const taskmodel::TRect r = cell->PixelRect();
    taskmodel::TReport *linked = cell->Link->LinkedReport();
    const taskmodel::TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    painter.fillRect(ToQRect(inner), Qt::white);
    if (!marks.PaintLinkedRows)
      continue;
    // The save and restore enclose the try block, so a clip or pen set by the callback does not
    // carry over to the next cell even when it throws. Exceptions of other types are not caught
    // here and end the painting.
    painter.save();
    try {
      marks.PaintLinkedRows(painter, *cell, *linked, inner);
    } catch (const rtl::Exception &) {
      // One linked cell that cannot be drawn leaves the rest of the sheet.
    }
    painter.restore();
  }
}

} // namespace

void PaintReport(QPainter &painter, taskmodel::TReport &report, const taskmodel::TRect &clip,
                 const TSheetMarks &marks) {
  if (report.RowCount > 0 && report.ColCount > 0) {
    std::vector<taskmodel::TMainCell *> linkCells;
    // Clamping keeps the indexes valid when the clip reaches beyond the grid. It relies on the
    // test above: with no rows or columns the upper limit would be -1, below the lower one.
    const int c0 = std::clamp(report.Geometry().ColAtPixel(clip.Left), 0, report.ColCount - 1);
    const int c1 = std::clamp(report.Geometry().ColAtPixel(clip.Right), 0, report.ColCount - 1);
    const int r0 = std::clamp(report.Geometry().RowAtPixel(clip.Top), 0, report.RowCount - 1);
    const int r1 = std::clamp(report.Geometry().RowAtPixel(clip.Bottom), 0, report.RowCount - 1);
    // The edges of the rows and columns in view, walked once a frame: a
    // cell's own rectangle walks every row above it.
    std::vector<int> tops{report.Geometry().RowTopPixels(r0)},
        lefts{report.Geometry().ColLeftPixels(c0)};
    // The lists get one entry more than there are rows or columns in view, so each has a far edge
    // too. Heights 20, 20 and 30 from a top of 100 give 100, 120, 140, 170, and the second row
    // lies between 120 and 140.
    for (int r = r0; r <= r1; ++r)
      tops.push_back(tops.back() + report.Geometry().RowHeightPixels(r));
    for (int c = c0; c <= c1; ++c)
      lefts.push_back(lefts.back() + report.Geometry().ColWidthPixels(c));
    // Looks a block's edges up in those lists. A merged block that reaches out of the view has an
    // edge missing from them, so its own slower PixelRect is used; one ending exactly at the last
    // row or column still fits because of the extra entry.
    auto rectOf = [&](taskmodel::TMainCell &cell, const taskmodel::TCellRange &b) {
      if (b.Row < r0 || b.Col < c0 || b.Row + b.RowSpan > r1 + 1 || b.Col + b.ColSpan > c1 + 1)
        return cell.PixelRect();
      return taskmodel::TRect{lefts[static_cast<std::size_t>(b.Col - c0)],
                              tops[static_cast<std::size_t>(b.Row - r0)],
                              lefts[static_cast<std::size_t>(b.Col + b.ColSpan - c0)],
                              tops[static_cast<std::size_t>(b.Row + b.RowSpan - r0)]};
    };
    // Row by row, each merged cell once at its first covered position.
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        taskmodel::TMainCell *cell = report.CoveringMainCellAt(r, c);
        if (!cell)
          continue;
        const taskmodel::TCellRange block = cell->CellRange();
        // The first position is taken within the view, not within the block. A block starting in
        // row 2 is painted at row 5 when the view begins there; testing its true start alone would
        // leave it out.
        if (std::max(block.Row, r0) != r || std::max(block.Col, c0) != c)
          continue;
        const taskmodel::TRect rect = rectOf(*cell, block);
        // A cell painted by the callback skips everything below, so it shows no document face,
        // selection inversion or linked report. Cells without area are not offered to it.
        if (marks.CellFace && rect.Right > rect.Left && rect.Bottom > rect.Top &&
            marks.CellFace(painter, *cell, rect)) {
          DrawCellBorders(painter, rect, cell->Borders, false);
          continue;
        }
        TDocumentFace face;
        // When the document is not at hand the callback returns false and a null face is passed,
        // so whatever it wrote into `face` is ignored.
        const bool document = marks.DocumentFace && !cell->IsLabel() &&
                              cell->DataCell()->DataType == taskmodel::dtDocument &&
                              marks.DocumentFace(*cell->DataCell(), face);
        // The current cell is not inverted even when selected, because it gets its own frame at
        // the end. It is also the only cell that can show a focused check box.
        PaintMainCellAt(painter, *cell, rect, cell != marks.Current,
                        cell == marks.Current ? marks.CheckFocus : -1, document ? &face : nullptr);
        // Linked cells wait until the whole grid is painted, so no neighbour painted later can
        // draw over their rows.
        if (cell->Link && taskmodel::IsLinkCell(*cell))
          linkCells.push_back(cell);
      }
    PaintLinkedCells(painter, linkCells, marks);
  }
  DrawSortAreas(painter, report);
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i) {
    taskmodel::TMainCell *cell = report.Labels().HeadCellAt(i)->MainCell();
    const taskmodel::TRect r = cell->PixelRect();
    // Touching the clip's edge counts as meeting it, so a head cell on the border is painted
    // rather than missed.
    if (r.Right < clip.Left || r.Left > clip.Right || r.Bottom < clip.Top || r.Top > clip.Bottom)
      continue;
    // The callback replaces all painting of the cell. Otherwise it is drawn without inversion, as
    // a selected head cell is shown by the red frame in the next loop.
    if (marks.HeadCell)
      marks.HeadCell(painter, *report.Labels().HeadCellAt(i)->HeadMainCell());
    else
      PaintMainCell(painter, *cell, false);
  }
  // A second pass, so that a head cell painted later cannot cover the frame of an earlier one.
  // Frames are drawn whether or not the cell meets the clip.
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i) {
    taskmodel::THeadMainCell *cell = report.Labels().HeadCellAt(i)->HeadMainCell();
    if (cell->Selected && cell->IsVisible())
      DrawHeadCellFrame(painter, cell->PixelRect());
  }
  // Drawn last to lie over everything else. During editing both the frame and the drop-down button
  // are left out, and a current head or tail cell gets neither.
  if (marks.Current && !marks.Editing && !marks.Current->IsHeadTailCell()) {
    DrawCurrentCellFrame(painter, marks.Current->PixelRect());
    if (marks.DropDown)
      PaintDropDownButton(painter, DropDownButtonRect(*marks.Current));
  }
}

} // namespace sheet::model
