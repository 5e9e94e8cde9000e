// Grid operations beside the plain structure edits: the line tool, which
// sets border lines along block edges or cuts a row or column in two;
// long fixed texts spread over the empty cells to their right (a sheet
// read from a workbook); the first layout of a new record sheet.
#pragma once

#include "designer/model/model_grid.h"

namespace taskmodel {
class ITextMeasure;
}

namespace designer::model {

// A line shorter than this does nothing.
inline constexpr int MinGridLineLength = 10;
// A line this near a row's (column's) edge acts on the edge.
inline constexpr int GridLineEdgeReach = 4;
// Rows and columns a line cuts are at least this high or wide.
inline constexpr int MinSplitSize = 15;

enum : int { glNothing = 0, glBorders = 1, glInserted = 2 };

// The columns a horizontal line from x1 to x2 covers along `row`: from
// the columns holding its ends; with `extend` out to whole blocks of the
// row; otherwise, unless `raw` or in row 1, out to where a vertical block
// edge of the row or the row above meets it. False when the line lies
// beside the grid.
bool SnapColumns(const TRPdatagrid &grid, bool raw, bool extend, int row, int x1, int x2,
                 int &firstCol, int &lastCol);
// The same for a vertical line along `col`.
bool SnapRows(const TRPdatagrid &grid, bool raw, bool extend, int col, int y1, int y2,
              int &firstRow, int &lastRow);

// The line tool: a horizontal or vertical line of at least 10 pixels in
// sheet pixels sets `pen` on the block edges within 4 pixels of it (the
// grid's outer edge included) or cuts the row (column) it crosses in two,
// each part at least 15 pixels. glNothing for a short or slanted line,
// one beside the grid or a cut refused.
int DrawGridLine(TRPdatagrid &grid, taskmodel::TPoint from, taskmodel::TPoint to,
                 const taskmodel::TLineRecord &pen);

// A single fixed cell whose trimmed text is wider than its column takes in
// the single cells after it in its row that are not fixed, until the
// text fits.
void AutoSpanTexts(TRPdatagrid &grid, const taskmodel::ITextMeasure &measure);

// A new variable-length table or list query: the last row (the one
// before it when withTotal and there are two rows or more) holds data
// cells of the task's numeric default, every other cell is a centred
// fixed cell, wrapped except in the total row.
void InitRecordLayout(TRPdatagrid &grid, bool withTotal);

} // namespace designer::model
