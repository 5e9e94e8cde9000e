// The validity check a sheet passes before it is saved, in its order:
// the steps other parts own (the information table's unit-name cell, the
// fill condition, the field names, the analysis object and areas, the
// formulas) come as functions; the key cells of record sheets, the header
// variables they may not have, and the limits of a sheet's table (2046
// data cells, a record of 65500 bytes) are checked here. The first failure
// shows its message and ends the check.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "designer/surface/sheet_surface.h"

namespace designer::surface {

inline constexpr int MaxDataCells = 2046;
inline constexpr int MaxRecordLength = 65500;
// Key cells together must stay below this width.
inline constexpr int MaxKeyWidth = 240;

// A step of another part: false after it has shown why; an empty one
// passes.
using TValidityStep = std::function<bool(TSheetSurface &)>;
struct TValiditySteps {
  TValidityStep UnitNameCell;  // information tables
  TValidityStep FillCondition; // sheets of a task of type 0 but information tables
  TValidityStep FieldNames;    // sheets that are no analysis sheets
  TValidityStep Analysis;      // sheets with an analysis object
  TValidityStep Formulas;
};

// The data cells of the sheet: the grid's and the header variables.
int DataCellCount(const taskmodel::TReport &report);
// The widths of the data cells (numeric ones with their decimals and one)
// and the key fields: the unit code and 23 for kinds 0, 1 and 5, twice
// the unit code and 22 for the others.
int RecordLength(const taskmodel::TReport &report, int kind, int unitCodeLength);

// The key cells of a comma list: each item a grid cell name without "->"
// naming a character data cell, their widths below MaxKeyWidth. The first
// error's text (after the prefix), or empty.
std::string CheckKeyCellList(taskmodel::TReport &report, std::string_view prefix,
                             std::string_view list);
// The count and length limits of kinds 0, 1, 4 and 5: the first error's
// text, or empty.
std::string CheckTableLimits(std::string_view code, int dataCells, int recordLength);

// The whole check; true when the sheet may be saved (ValidFlag is set).
bool CheckValidity(TSheetSurface &surface, const TValiditySteps &steps = {});

} // namespace designer::surface
