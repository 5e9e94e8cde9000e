// Painting a report's cells: every main cell meeting a rectangle, with its
// background, borders, text, diagonal header or picture, plus the sheet's
// own marks (selection inversion, the current cell's frame, head-cell
// frames). The painter works in the report's logical pixels; the caller
// translates for scrolling.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QPainter>

#include "platform/gui/color_values.h"
#include "taskmodel/reports/report.h"

namespace sheet::model {

// Text widths of cell fonts at their own size, as stored layouts take
// them.
class TSheetTextMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &font, std::string_view text) const override;
  int TextHeight(const taskmodel::TCellFont &font, std::string_view text) const override;
};

// What a cell shows: a label's text with the task's macros expanded, a data
// cell's sheet text.
std::string CellDisplayText(taskmodel::TMainCell &cell);
// What a sheet paints in a cell: the display text, except that the
// report's adjust-data cell shows the task's "Adjuststr" while the report
// is balanced (a head or tail cell also on the balanced data set), and the
// column heads of a summary unit's table that lists its lower units'
// totals name the lower units' code and name.
std::string PaintedCellText(taskmodel::TMainCell &cell);
// A floating analysis table marks its floating rows or columns "浮动" and
// its floating indicator cells "浮动表元" (painted grey); empty elsewhere.
std::string FloatMarkText(taskmodel::TMainCell &cell);
// The hint of an indicator cell of a list or horizontal list: the
// indicator's code, two blanks and its caption; empty elsewhere.
std::string GroupHint(const taskmodel::TMainCell &cell);
// The colour a selection spanning reports is painted in.
inline constexpr gui::TColor CrossSelectionColor = 0xCEB2AD; // RGB(173, 178, 206)

// The cell's font at the report's zoom.
QFont CellFont(const taskmodel::TMainCell &cell);
// A data cell whose value the report computes now.
bool IsComputedNow(taskmodel::TMainCell &cell);
// The colours of rounding-balance roots while the task highlights them.
inline constexpr gui::TColor DelayedBalanceRootColor = 0x00FF00;
inline constexpr gui::TColor BalanceRootColor = 0xE1FFFF; // the system's tooltip background
// The background: yellow for a cell marked 1 by the selected failed check,
// red for mark 2 (not on variable-length tables); while the task
// highlights rounding-balance roots, a delayed root's or a root's colour;
// else its own colour.
gui::TColor CellBackColor(const taskmodel::TMainCell &cell);

// The drop-down button of a cell: a square at its right edge, centred,
// as tall as the font's "g啊" times 1.2, never beyond the cell.
taskmodel::TRect DropDownButtonRect(const taskmodel::TMainCell &cell);
// The same on a rectangle of its own (a grid row's cell).
taskmodel::TRect DropDownButtonRectIn(const taskmodel::TMainCell &cell, const taskmodel::TRect &r);
// The combo-box arrow in that square.
void PaintDropDownButton(QPainter &painter, const taskmodel::TRect &box);
// The blue 2-pixel rubber band of a drag, and the blue outline of a head
// cell being moved.
void DrawDragBand(QPainter &painter, const taskmodel::TRect &band);
void DrawHeadCellOutline(QPainter &painter, const taskmodel::TRect &rect);

class TCheckGroup;
// Lays a cell's check-box group out in the cell's rectangle (shrunk by 3
// pixels, as the group lies over the cell) at the cell's font.
void LayoutCheckGroup(TCheckGroup &group, taskmodel::TMainCell &cell);
// The group's buttons: a square mark (ticked or not) and the caption; the
// focused button (-1 none) gets a focus rectangle round its caption.
void PaintCheckGroup(QPainter &painter, const TCheckGroup &group, taskmodel::TMainCell &cell,
                     int focused = -1);
// The same in a rectangle of its own (a grid row's cell), at the cell's
// font and layout.
void LayoutCheckGroupIn(TCheckGroup &group, taskmodel::TMainCell &cell, const taskmodel::TRect &r);
void PaintCheckGroupIn(QPainter &painter, const TCheckGroup &group, taskmodel::TMainCell &cell,
                       const taskmodel::TRect &r, int focused = -1);

// What a document cell shows: the small cell icon (the broken-document
// one after a load or insertion failed; none on paper) and the name of the
// document it holds (empty: none).
struct TDocumentFace {
  bool ShowIcon = true;
  bool Broken = false;
  std::string Caption;
};
// The face of a document cell's loaded document; false when the cell's
// document is not at hand.
using TDocumentFaceOf = std::function<bool(taskmodel::TDataCell &, TDocumentFace &)>;
// The icon into its rectangle (DocumentIconRect), and the name beside it.
void PaintDocumentFace(QPainter &painter, taskmodel::TMainCell &cell, const taskmodel::TRect &rect,
                       const TDocumentFace &face);

// The inside of a cell on a rectangle: its picture, diagonal header,
// check boxes (`focused` as below), document (`document`, when at hand)
// or the text given.
void PaintCellContent(QPainter &painter, taskmodel::TMainCell &cell, const taskmodel::TRect &rect,
                      const std::string &text, int focused = -1,
                      const TDocumentFace *document = nullptr);

// One main cell on its pixel rectangle; `focused` is the focused button
// of a check-box group cell that takes keys now.
void PaintMainCell(QPainter &painter, taskmodel::TMainCell &cell, bool highlightSelected,
                   int focused = -1);
// The same on a rectangle the caller already knows.
void PaintMainCellAt(QPainter &painter, taskmodel::TMainCell &cell, const taskmodel::TRect &rect,
                     bool highlightSelected, int focused = -1,
                     const TDocumentFace *document = nullptr);

// Draws the rows of a cell's linked report into the cell's rectangle.
using TPaintLinkedRows = std::function<void(QPainter &, taskmodel::TMainCell &,
                                            taskmodel::TReport &linked, const taskmodel::TRect &)>;

// A program that shows cells its own way (the design program's display
// modes and marks) paints a grid cell's background and content itself:
// true when it did, and the sheet then draws only the cell's borders over
// them; false leaves the cell to the sheet. The sheet still chooses the
// cells meeting the clip and paints each merged block once.
using TCellFacePainter =
    std::function<bool(QPainter &, taskmodel::TMainCell &, const taskmodel::TRect &)>;
// The same for a head or tail cell meeting the clip: it paints the whole
// object.
using THeadCellPainter = std::function<void(QPainter &, taskmodel::THeadMainCell &)>;

struct TSheetMarks {
  const taskmodel::TMainCell *Current = nullptr;
  bool Editing = false;
  // The current cell's focused check-box button.
  int CheckFocus = -1;
  // The current cell's drop-down button.
  bool DropDown = false;
  TPaintLinkedRows PaintLinkedRows;
  TDocumentFaceOf DocumentFace;
  TCellFacePainter CellFace;
  THeadCellPainter HeadCell;
};

// Every grid and head/tail cell that meets the logical rectangle, the
// sort areas' outlines, then the marks.
void PaintReport(QPainter &painter, taskmodel::TReport &report, const taskmodel::TRect &clip,
                 const TSheetMarks &marks);

// The sort areas of a fixed statistics table (kind 2): rectangles of
// 0-based grid columns and rows, both ends inside. The analysis side keeps
// them with its analysis object and registers where the sheet finds them;
// without it a table has none.
using TSortAreaSource = std::function<std::vector<taskmodel::TRect>(taskmodel::TReport &)>;
void RegisterSortAreaSource(TSortAreaSource source);
// The yellow 5-pixel not-xor outline of every sort area of a fixed
// statistics table.
void DrawSortAreas(QPainter &painter, taskmodel::TReport &report);

// Black 2-pixel not-xor frame of the current grid cell.
void DrawCurrentCellFrame(QPainter &painter, const taskmodel::TRect &cellRect);
// Red 2-pixel not-xor frame of a selected head/tail cell.
void DrawHeadCellFrame(QPainter &painter, const taskmodel::TRect &cellRect);

// The end points of a diagonal line by its position code: four 4-bit
// fields from the highest, start edge, start fraction, end edge, end
// fraction.
void SlantLinePoints(const taskmodel::TRect &rect, int code, QPoint &from, QPoint &to);

} // namespace sheet::model
