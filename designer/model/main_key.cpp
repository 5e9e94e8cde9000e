/*
 * Converts a sheet's main key between its stored text and a list of names, lists the data cells in
 * id order, and reads or replaces the stored key.
 */
#include "designer/model/main_key.h"

#include <algorithm>

#include "common/text/text_routines.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/text_case.h"

namespace designer::model {

// The text " A1, ,B1," gives A1 and B1; the trailing comma that MainKeyText writes adds no name.
std::vector<std::string> MainKeyNames(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string &piece : ::common::SplitToArray(rtl::Trim(text), ","))
    if (!rtl::Trim(piece).empty())
      names.push_back(rtl::Trim(piece));
  return names;
}

std::string MainKeyText(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += name + ",";
  return text;
}

std::vector<std::string> DataCellNamesById(TRPForm &sheet) {
  std::vector<std::pair<int, std::string>> cells;
  TRPdatagrid &grid = sheet.Grid();
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      // Covered positions of a merged cell are skipped, so its name appears once.
      TRPCell *cell = grid.Cell(r, c);
      if (cell && cell->IsMainCell() && cell->Kind() == ckDataCell)
        cells.emplace_back(cell->Data().CellId(), cell->CellName());
    }
  // Cells with equal ids keep their row by row order.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (auto &cell : cells)
    names.push_back(std::move(cell.second));
  return names;
}

std::string SheetMainKey(const TRPForm &sheet) {
  return sheet.Report().MainKeyCells;
}

void SetSheetMainKey(TRPForm &sheet, const std::string &text) {
  // Storing the same text again does not mark the sheet modified.
  if (sheet.Report().MainKeyCells == text)
    return;
  sheet.Report().MainKeyCells = text;
  sheet.SetModified(true);
}

} // namespace designer::model
