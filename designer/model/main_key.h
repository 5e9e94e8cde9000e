// The main key of a variable-length sheet: the ordered data cells that
// identify a row, stored as their names each followed by "," ("A1,B1,").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace designer::model {

class TRPForm;

// The names of a stored key, in order (blank names dropped).
std::vector<std::string> MainKeyNames(std::string_view text);
// Each name followed by ","; no names give an empty text.
std::string MainKeyText(const std::vector<std::string> &names);
// The names of the sheet's data cells in the order of their cell ids.
std::vector<std::string> DataCellNamesById(TRPForm &sheet);
// The sheet's stored key, and setting it (the report's key cells follow;
// the sheet is marked modified).
std::string SheetMainKey(const TRPForm &sheet);
void SetSheetMainKey(TRPForm &sheet, const std::string &text);

} // namespace designer::model
