// The rows a link cell shows (report_links.h): where they start, and moving
// them a row or a page at a time.
//
// A link remembers the record number of the first row it shows
// (TlinkInfor::LinkedRecNo; EmptyLinkRecNo when the linked table has no
// rows). The rows follow each other in the link's order: the linked
// table's "AuxIndex" for a link in key order (IsIndexedLink), else its
// "MainIndex", within the key range of the current unit's rows. Painting
// starts at that record and walks in the same order, so a step here moves
// exactly the rows the cell shows.
//
// The routines reach the open workbook through ILinkWorkbook and leave the
// linked table's tag and record as they found them, its own tag scoped to
// the current unit's rows as the sheets scope it.
#pragma once

#include <string>

namespace taskmodel {

class TMainCell;
class TReport;
class TRpDataset;
class TlinkInfor;

// What the link routines need of the open workbook.
class ILinkWorkbook {
public:
  virtual ~ILinkWorkbook() = default;
  // The open table of a variable-length report; nullptr when it has none.
  virtual TRpDataset *LinkedTable(TReport &linked) = 0;
  // The key range of the rows a link shows: those of the current unit and
  // period, as the linked report's sheet shows them.
  virtual std::string LinkedRowsRange(TReport &linked) = 0;
  // Finds the sheet of the report, creating it when there is none.
  virtual void FindSheet(TReport &report) = 0;
  // Loads the report's sheet again for the current period and unit.
  virtual void ReloadSheetData(TReport &report) = 0;
  // Rows per page of the link area's page layout: how many rows the cell
  // shows (0 when none fit).
  virtual int LinkPageRows(TMainCell &cell, TReport &linked) = 0;
};

// The tag of the order the link shows its rows in.
const char *LinkOrderTag(const TlinkInfor &link);

enum class TLinkStep { RowBack = 0, RowForward = 1, PageBack = 2, PageForward = 3 };

// Moves the first row the cell shows. A step forward happens only when at
// least one page of rows lies after the first shown row; a step back stops
// at the first row; with no row per page nothing moves. A record number
// that is no row of the link (deleted, another unit's, past the end)
// starts again at the first row. True when the first shown row changed.
bool StepLinkCell(TMainCell &cell, TLinkStep step, ILinkWorkbook &book);

// The link shows the linked rows of the current unit from the first
// (EmptyLinkRecNo when there are none); nothing when the linked table is
// not open.
void ShowLinkFromFirstRow(TlinkInfor &link, ILinkWorkbook &book);

// For every link cell of the report whose linked table is open: the linked
// report's sheet is found or made and loaded again, and the cell shows the
// linked rows from the first (EmptyLinkRecNo when there are none).
void RefreshLinkCells(TReport &report, ILinkWorkbook &book);

} // namespace taskmodel
