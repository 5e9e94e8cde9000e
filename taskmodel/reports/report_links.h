// Links of label cells to variable-length reports: a label with blank text
// may stand for the rows of a variable-length report, shown and printed in
// the label's place.
//
// A label owns its link (TMainCell::Link), made anew every time the cell
// reads its property text; the link keeps the four "LinkedPlanar"
// keys of that text and writes them back. The linked report is looked up
// by name through the report's task each time it is asked for, so a link
// read before its report was opened resolves once the report is there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/text/name_value_text.h"

namespace taskmodel {

class TMainCell;
class TReport;

inline constexpr const char *LinkTextKey = "LinkedPlanar";
inline constexpr const char *LinkNeedHjKey = "LinkedPlanar_NeedHj";
inline constexpr const char *LinkSortByKeyCellKey = "LinkedPlanar_SortByKeyCell";
inline constexpr const char *LinkPrintRowCountKey = "LinkedPlanar_PrintRowcount";
// The record number of a link whose table has no rows.
inline constexpr std::int32_t EmptyLinkRecNo = -9;

class TlinkInfor {
public:
  explicit TlinkInfor(TMainCell *mainCell) : MainCell(mainCell) {}

  const std::string &LinkText() const { return linkText_; }
  // Takes the linked report's name as the text up to its first blank,
  // starts again at the first linked row and lets the task refresh it.
  void SetLinkText(const std::string &text);
  // The report the link names, of any kind; nullptr when the task has none.
  TReport *LinkedReport() const;
  // The label's own text is blank and the link names a variable-length
  // report of the task.
  bool IsLinked() const;
  // The linked rows are shown with the linked report's total row.
  bool IsPlanarLink() const;
  // The linked rows are shown in the order of the linked report's aux key.
  bool IsIndexedLink() const;

  bool NeedHj = true;
  bool SortByKeyCell = false;
  std::string LinkedReportName;
  std::int32_t PrintRowCount = 0;
  std::int32_t LinkedRecNo = 1;
  TMainCell *MainCell;

private:
  std::string linkText_;
};

// Property text of a main cell: a new link is made for a label (a data
// cell keeps none) and, when the cell can carry a link, filled from the
// four keys.
// The form taking the text already split into its keys, and the writing
// side, are declared with the cell (sheet_cell.h), which calls them.
void ReadLinkProperties(TMainCell &cell);

// A label with blank text whose link names a variable-length report.
bool IsLinkCell(const TMainCell &cell);
// Appends the grid's main cells that are link cells, row by row.
void LinkCellsOf(const TReport &report, std::vector<TMainCell *> &cells);

} // namespace taskmodel
