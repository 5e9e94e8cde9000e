// Which cells of a report a user may enter and edit, where the cursor goes
// next, what is selected, which rows, columns and cells the task's hide and
// edit conditions switch off, and which cells repaint when a value their
// style expressions read changed. The sheet window calls these and keeps
// the keyboard and mouse handling for itself.
//
// Ranges are TCellRange (first column, first row, row span, column span).
// Marks live on the main cells (TMainCell::Selected); the report keeps its
// last selection in `Selection`, and the task remembers whether the last
// selection on any report was made in range mode.
//
// Conditions. The task's compiled "rowvisible", "colvisible", "celledit"
// and "cellvisible" texts name their subject through the markers "@rpt",
// "@row", "@col" and "@cell". Names go in as text literals of the formula
// language and numbers bare (FillCodeMarkers), so a name read from a
// report file never adds formula text of its own; a name that has no
// literal leaves the condition unanswered (the cell stays editable and
// shown, the row or column shown). A result "T" (or "TRUE") switches the
// subject off.
#pragma once

#include <string>
#include <string_view>

#include "taskmodel/reports/report.h"

namespace taskmodel {

// --- Entering and editing --------------------------------------------------------------------

// False for hidden cells and labels, and for a cell the evaluator computes
// now, unless the task takes queries by example or the report is being
// balanced.
bool IsEnterable(TReport &report, TMainCell &cell);
// The cell may be typed into (the task's per-cell edit condition aside).
bool CanEditCell(TReport &report, TMainCell &cell);
// The current record is a summary unit's totals on a data report.
bool IsTotalsRecord(const TReport &report);
// A position of the total row right under a variable-length table's data
// row whose column sums an automatic-sum number cell.
bool IsPlanarSumCell(const TCell &position);
// The unit-code cell of a temporary indicator table: the first data cell
// linked to the indicator ID() or USERID() (any case); nullptr when none.
TDataCell *FindUserIdCell(const TReport &report);

// --- Moving ----------------------------------------------------------------------------------

// The next qualifying main position after `start` inside `range`, or
// nullptr. A null start, a head/tail start or one outside the range starts
// at the range's first position, which is then itself a candidate; the
// start is otherwise the answer only when the walk comes back to it.
// Across: a data cell (any cell with includeLabels), enterable when asked;
// columns left to right, then the next row, wrapping when asked.
TCell *NextAcross(TReport &report, const TCellRange &range, TCell *start, bool enterableOnly,
                  bool includeLabels, bool wrap);
// Enterable cells, rows top to bottom, then the next column; always wraps.
TCell *NextDown(TReport &report, const TCellRange &range, TCell *start);
// The reverse walks of NextAcross (always wrapping) and NextDown.
TCell *PriorAcross(TReport &report, const TCellRange &range, TCell *start);
TCell *PriorDown(TReport &report, const TCellRange &range, TCell *start);

// --- Selecting -------------------------------------------------------------------------------

// The top-left position of the selection, else the focused head/tail cell,
// else nullptr.
TCell *CurrentCell(const TReport &report);
// Outside the frozen rows and columns.
inline TCellRange EditableRange(const TReport &report) {
  return report.Geometry().ScrollRange();
}
inline bool IsValidRange(const TCellRange &range) {
  return range.Col >= 0 && range.Row >= 0 && range.RowSpan >= 1 && range.ColSpan >= 1;
}
// Sets the selected mark of the main positions in the range; with repaint
// the cells whose mark changed are repainted.
void MarkRange(TReport &report, const TCellRange &range, bool mark, bool repaint);
// No main position of the range is a label other than a total-row cell.
bool RangeHasNoLabels(const TReport &report, const TCellRange &range);
// Selects a range. Range mode adds label-free ranges to what is marked and
// refuses ranges holding labels; otherwise the range replaces every mark of
// the task's reports.
void SetSelection(TReport &report, const TCellRange &range, bool rangeMode);
// Selects the block of a grid position; a null or head/tail position
// selects nothing.
void SelectCell(TReport &report, TCell *position);
// From the block at the range's top left to the end of the block at its
// bottom right; that block alone when the result is not made of whole
// blocks.
TCellRange WholeBlockRange(const TReport &report, const TCellRange &range);

// --- Repainting ------------------------------------------------------------------------------

void InvalidatePixelRect(TReport &report, const TRect &rect);
// Invalid ranges are ignored; a range of exactly one block is moved by
// (1, 1) as the grid paints its blocks.
void InvalidateRange(TReport &report, const TCellRange &range);
void RepaintCell(TReport &report, TMainCell &cell);

// --- Conditions ------------------------------------------------------------------------------

bool IsCellEditAllowed(TReport &report, std::string_view cellName);
bool IsCellShownByCondition(TReport &report, std::string_view cellName);
// Fills RowHidden and ColHidden of data reports and view tables.
void EvaluateHideConditions(TReport &report);

// --- Style dependents ------------------------------------------------------------------------

// The guard of cells whose dependents are being repainted: push adds the
// cell's full name when absent (true then), pop drops the last entry.
bool PushStyleCell(TReport &report, const TMainCell &cell);
void PopStyleCell(TReport &report);
// Repaints every cell whose style expression reads the cell; a cell whose
// dependents are being repainted already is skipped, so style expressions
// that read each other end.
void RepaintStyleDependents(TReport &report, TMainCell &cell);
// Repaints the targets of the sequence's entries that read the named cell
// (a name without report gets the report's).
void RepaintStyleTargets(TReport &report, std::string_view cellName,
                         const TStyleExpSequence &sequence);

} // namespace taskmodel
