// The limits of a sheet's table that every save checks, the design
// surface's before one sheet is saved and the task's before a whole save:
// the key cells of record sheets, the header variables they may not have,
// a record-sheet grid's block structure, 2046 data cells and a record of
// 65500 bytes.
#pragma once

#include <string>
#include <string_view>

namespace taskmodel {
class TReport;
}

namespace designer::model {

class TRPForm;

inline constexpr int MaxDataCells = 2046;
inline constexpr int MaxRecordLength = 65500;
// Key cells together must stay below this width.
inline constexpr int MaxKeyWidth = 240;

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

// The checks above in their order for a sheet of the kind (its code in the
// messages, the task's unit-code length in the record): the first error's
// text, or empty.
std::string CheckSheetTable(TRPForm &sheet, const std::string &code, int kind, int unitCode);

} // namespace designer::model
