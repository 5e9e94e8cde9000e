/*
 * Derives texts from the labels that surround a report's cells. CollectHeadTexts walks in a
 * straight line from one cell to the grid's edge and joins the labels it meets.
 * NameDataCellsFromHeads finds the first data cell, then gives the data cells in the rectangle
 * from there to the grid's end a DetailName, made of that walk's text and one label just outside
 * the rectangle.
 */
#include "taskmodel/reports/report_head_texts.h"

#include <algorithm>

namespace taskmodel {

std::string CollectHeadTexts(const TReport &report, const TMainCell &cell, int direction) {
  // Row and column steps, indexed by htLeft, htRight, htUp and htDown, so the order must match
  // those constants.
  static constexpr int kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  if (direction < 0 || direction > 3 || !cell.HeadCell() || cell.HeadCell()->IsHeadCell())
    return cell.GetName();
  std::vector<const TMainCell *> met;
  std::string text;
  int r = cell.HeadCell()->Row + kSteps[direction][0];
  int c = cell.HeadCell()->Col + kSteps[direction][1];
  for (; r >= 0 && c >= 0 && r < report.RowCount && c < report.ColCount;
       r += kSteps[direction][0], c += kSteps[direction][1]) {
    const TMainCell *label = report.CoveringMainCellAt(r, c);
    // A label spanning several rows or columns covers several steps of the walk; `met` makes it
    // count once.
    if (!label || !label->IsLabel() || std::find(met.begin(), met.end(), label) != met.end())
      continue;
    met.push_back(label);
    // Walking left over "B" and then "A" gives "AB".
    text = label->Text + text;
  }
  // Tests `met`, not `text`: labels met with empty texts give an empty string, not the cell's
  // name.
  return met.empty() ? cell.GetName() : text;
}

void NameDataCellsFromHeads(TReport &report, bool headsAbove) {
  int firstRow = -1, firstCol = -1;
  for (int r = 0; r < report.RowCount && firstRow < 0; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      if (report.IsMainCellAt(r, c) && !report.CellAt(r, c)->MainCell()->IsLabel()) {
        firstRow = r;
        firstCol = c;
        break;
      }
  if (firstRow < 0)
    return;
  auto textAt = [&](int r, int c) -> std::string {
    const TMainCell *main = r >= 0 && c >= 0 ? report.CoveringMainCellAt(r, c) : nullptr;
    if (!main)
      return std::string();
    // DataCell() is not const because it makes the data part on first use, hence the cast.
    return main->IsLabel() ? main->Text : const_cast<TMainCell *>(main)->DataCell()->DisplayedText;
  };
  for (int r = firstRow; r < report.RowCount; ++r)
    for (int c = firstCol; c < report.ColCount; ++c) {
      if (!report.IsMainCellAt(r, c))
        continue;
      TMainCell *main = report.CellAt(r, c)->MainCell();
      if (main->IsLabel())
        continue;
      const std::string name =
          headsAbove ? CollectHeadTexts(report, *main, htUp) + textAt(r, firstCol - 1)
                     : CollectHeadTexts(report, *main, htLeft) + textAt(firstRow - 1, c);
      main->DataCell()->DetailName = name.empty() ? main->GetName() : name;
    }
}

} // namespace taskmodel
