// Field names of a sheet's data cells made from their captions, and
// cleared. Every changed cell is recorded in the open undo operation.
#pragma once

#include <string>
#include <string_view>

namespace designer::model {
class TRPForm;
}

namespace designer::surface {

inline constexpr std::size_t FieldNameLimit = 30;

// "GYCZ" gives "GYCZ001", "GYCZ001" "GYCZ002", "F2009" "F2010"; the
// number keeps its width.
std::string IncrementTrailingNumber(std::string_view name);

// Every data cell in the order of its id: the caption's field name
// (designer::common::MakeFieldName); a name of 30 characters or more is cut
// to 27 and given "001"; a name already given to an earlier cell of this
// run has its number increased. A cell whose caption makes no name keeps
// its field name. The sheet is marked changed.
void GenerateFieldNames(model::TRPForm &sheet);
// Clears every data cell's field name; true.
bool ClearFieldNames(model::TRPForm &sheet);

} // namespace designer::surface
