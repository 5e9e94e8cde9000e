// Checks a sheet passes before it is saved that need no compiler: the
// information table's unit-name cell (offering a likely cell when it is
// not set right) and the field names of its data cells. They are steps of
// the sheet's validity check (validity_check.h).
#pragma once

#include <string>

#include "designer/model/unit_name_cell.h"
#include "designer/surface/validity_check.h"

namespace designer::model {
class TRPForm;
}
namespace taskmodel {
class TMainCell;
}

namespace designer::surface {

// The information table's unit-name cell, as the task's own check has it.
using model::CheckUnitNameCell;
using model::FindUnitNameCandidate;
using model::UnitNameCaptionWord;
using model::UnitNameCellError;
using model::UnitNameCellMissingText;
using model::UnitNameCellTypeText;

// Every data cell with a field name (grid cells row by row, then header
// and footer items): a valid name, and none twice ignoring case. The
// first failure stops the check, with its message when asked.
bool CheckFieldNames(model::TRPForm &sheet, bool messages);

// The unit-name and field-name steps of the validity check.
void AddUpkeepSteps(TValiditySteps &steps);

} // namespace designer::surface
