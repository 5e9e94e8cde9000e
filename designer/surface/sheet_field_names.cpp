/*
 * Gives a sheet's data cells database field names derived from their captions, or empties those
 * names again. Both passes walk the same list of cells, ordered by id, and write through one
 * helper that records undo before it touches a cell. Names are compared in upper case within a
 * run, so two that differ only in case count as the same name.
 */
#include "designer/surface/sheet_field_names.h"

#include <algorithm>
#include <set>
#include <vector>

#include "designer/common/design_texts.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/gbk.h"

namespace designer::surface {

namespace {

// The main data cells of the sheet by id.
std::vector<model::TRPCell *> DataCellsById(model::TRPForm &sheet) {
  std::vector<model::TRPCell *> cells;
  model::TRPdatagrid &grid = sheet.Grid();
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c)
      if (model::TRPCell *cell = grid.Cell(r, c);
          cell && cell->IsMainCell() && cell->Kind() == model::ckDataCell && cell->Data().Def())
        cells.push_back(cell);
  // The sort is stable, so cells with equal ids keep their row-by-row grid order and a repeated
  // run numbers them the same way.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const model::TRPCell *a, const model::TRPCell *b) {
                     return a->Data().CellId() < b->Data().CellId();
                   });
  return cells;
}

void SetFieldName(model::TRPCell &cell, const std::string &name) {
  taskmodel::TDataCell &def = *cell.Data().Def();
  // A cell without extras counts as having an empty name, so clearing it ends here and leaves no
  // undo record.
  if ((def.Exts ? def.Extras().DBFieldName : std::string()) == name)
    return;
  cell.RecordUndo();
  def.SetExtraText(&taskmodel::TDataCellExtras::DBFieldName, name);
}

} // namespace

std::string IncrementTrailingNumber(std::string_view name) {
  std::size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
    --digits;
  if (digits == name.size())
    return std::string(name) + "001";
  std::string number(name.substr(digits));
  // Decimal increment in place; a carry out of the front widens it.
  std::size_t i = number.size();
  // "A099" turns both nines to 0 and raises the 0, giving "A100"; "A99" runs out of digits on a
  // carry and gets a 1 in front, also "A100".
  while (i > 0) {
    --i;
    if (number[i] != '9') {
      ++number[i];
      break;
    }
    number[i] = '0';
    if (i == 0)
      number.insert(number.begin(), '1');
  }
  return std::string(name.substr(0, digits)) + number;
}

void GenerateFieldNames(model::TRPForm &sheet) {
  sheet.SetModified(true);
  std::set<std::string> used;
  for (model::TRPCell *cell : DataCellsById(sheet)) {
    std::string name = designer::common::MakeFieldName(model::CellCaptionOf(*cell->Data().Def()));
    if (name.empty())
      continue;
    if (name.size() >= FieldNameLimit)
      name = name.substr(0, FieldNameLimit - 3) + "001";
    // Three captions that all make "JE" give "JE", "JE001" and "JE002" in id order.
    while (used.contains(gbk::UpperCase(name)))
      name = IncrementTrailingNumber(name).substr(0, FieldNameLimit);
    used.insert(gbk::UpperCase(name));
    SetFieldName(*cell, name);
  }
}

bool ClearFieldNames(model::TRPForm &sheet) {
  for (model::TRPCell *cell : DataCellsById(sheet))
    SetFieldName(*cell, std::string());
  sheet.SetModified(true);
  return true;
}

} // namespace designer::surface
