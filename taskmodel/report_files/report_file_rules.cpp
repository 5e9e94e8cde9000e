#include "taskmodel/report_files/report_file_rules.h"

#include <algorithm>
#include <set>
#include <vector>

#include "taskmodel/reports/report.h"

namespace taskmodel {

namespace {

// The heights and widths the designer gives a head/tail text.
const char *const kHeightSample = "啊Ag外y";
const char *const kWidthTail = "但是";
constexpr int kHeightMargin = 4;

template <class Visit> void ForEachDataCell(TReport &r, Visit visit) {
  for (const auto &head : r.HeadCells)
    if (head->MainCell()->Kind == ckData)
      visit(*head->MainCell()->DataCell());
  for (int row = 0; row < r.RowCount; ++row)
    for (int col = 0; col < r.ColCount; ++col) {
      TCell *cell = r.CellAt(row, col);
      if (cell && cell->IsMaincell() && cell->MainCell()->Kind == ckData)
        visit(*cell->MainCell()->DataCell());
    }
}

} // namespace

const std::vector<std::string> &DesignReportFileChanges() {
  static const std::vector<std::string> changes = {
      // Computed by the checks before saving.
      "calculation order (the text after the analysis areas)",
      "dependent reports (the text after the calculation order, and its repetition)",
      // Refitted to their text.
      "head/tail rectangles of text and data cells",
      // Derived from the blocks.
      "position flags 64 and 16 of the rightmost and lowest blocks with a border there",
      "the visible byte of the extended block",
      // Given to a cell sharing its id with one read before it.
      "ids of data cells that repeat an id",
      // The design flag is set by a sheet's own check.
      "report flags bit 1",
      // The check items' levels and digest follow the items.
      "auditTagPreSet and auditHash in the extended properties",
  };
  return changes;
}

void MakeCellIdsUnique(TReport &r) {
  // Ids mostly follow the grid, and a file's ids rarely repeat: without a
  // repeat nothing changes, which their sorted copy shows.
  std::vector<std::int32_t> ids;
  ids.reserve(r.DataCells.size());
  ForEachDataCell(r, [&](TDataCell &cell) { ids.push_back(cell.Id); });
  if (!std::is_sorted(ids.begin(), ids.end()))
    std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) == ids.end())
    return;
  std::int32_t highest = ids.back();
  std::set<std::int32_t> seen;
  ForEachDataCell(r, [&](TDataCell &cell) {
    if (!seen.insert(cell.Id).second)
      cell.Id = ++highest;
  });
}

TRect FittedHeadRect(const THeadMainCell &main, const ITextMeasure &measure) {
  TRect rect = main.Rect;
  if (main.Kind != ckText && main.Kind != ckData)
    return rect;
  rect.Bottom = rect.Top + measure.TextHeight(main.Font, kHeightSample) + kHeightMargin;
  const std::string text = (main.Kind == ckText ? main.Text : std::string()) + kWidthTail;
  rect.Right = std::max(rect.Right, rect.Left + measure.TextWidth(main.Font, text));
  return rect;
}

void RefitHeadCells(TReport &r, const ITextMeasure &measure) {
  for (const auto &head : r.HeadCells) {
    THeadMainCell &main = *head->HeadMainCell();
    if (main.Kind != ckText && main.Kind != ckData)
      continue;
    main.Rect = FittedHeadRect(main, measure);
    main.SavedRect = main.Rect;
  }
}

void KeepOuterBorders(TReport &r) {
  const TLineRecord noLine;
  // From the far end back: whether a main position lies further right in
  // the row, and further down in each column.
  std::vector<bool> mainBelow(r.ColCount, false);
  for (int row = r.RowCount - 1; row >= 0; --row) {
    bool mainRight = false;
    for (int col = r.ColCount - 1; col >= 0; --col) {
      TCell *cell = r.CellAt(row, col);
      if (!cell || !cell->IsMaincell())
        continue;
      const auto at = static_cast<std::size_t>(col);
      const TMainCell &main = *cell->MainCell();
      if (!mainRight && !(main.Borders[bdRight] == noLine))
        cell->Flags |= cfHasRightBorder;
      if (!mainBelow[at] && !(main.Borders[bdBottom] == noLine))
        cell->Flags |= cfHasBottomBorder;
      mainRight = true;
      mainBelow[at] = true;
    }
  }
}

} // namespace taskmodel
