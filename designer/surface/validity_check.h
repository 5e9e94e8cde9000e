// The validity check a sheet passes before it is saved, in its order:
// the steps other parts own (the information table's unit-name cell, the
// fill condition, the field names, the analysis object and areas, the
// formulas) come as functions; the key cells of record sheets, the header
// variables they may not have, and the limits of a sheet's table (2046
// data cells, a record of 65500 bytes) are the model's
// (designer/model/model_sheet_limits.h), which the task's save checks too. The first failure
// shows its message and ends the check.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "designer/model/model_sheet_limits.h"
#include "designer/surface/sheet_surface.h"

namespace designer::surface {

using model::CheckKeyCellList;
using model::CheckTableLimits;
using model::DataCellCount;
using model::MaxDataCells;
using model::MaxKeyWidth;
using model::MaxRecordLength;
using model::RecordLength;

// A step of another part: false after it has shown why; an empty one
// passes.
using TValidityStep = std::function<bool(TSheetSurface &)>;
struct TValiditySteps {
  TValidityStep UnitNameCell;  // information tables
  TValidityStep FillCondition; // sheets of a task of type 0 but information tables
  TValidityStep FieldNames;    // sheets that are no analysis sheets
  TValidityStep Analysis;      // sheets with an analysis object
  TValidityStep Formulas;
  // The wait window the check speaks through: each stage's text as the
  // check reaches it (ValidityCheckText and the code, then with
  // "检查分析区!" before the areas and "检查公式" before the formulas); hidden
  // when the check ends, whatever its result.
  std::function<void(const std::string &)> ShowText;
  std::function<void()> HideText;
};

inline constexpr const char *ValidityCheckText = "正在检查合法性...";

// The whole check; true when the sheet may be saved (ValidFlag is set).
bool CheckValidity(TSheetSurface &surface, const TValiditySteps &steps = {});

} // namespace designer::surface
