// Where a report's data cells are: the first row and column holding one,
// and the check of a cell mapping text, "<report>=<item>,<item>,...", in
// which each item is a cell reference or a cell array "X:Y" and every cell
// must be a data cell of that report (numeric when asked).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace taskmodel {

class TReport;
class TTask;

inline constexpr const char *MappingReportMissingText = "定义非法,找不到所属报表!";
inline constexpr const char *MappingLeadText = "表元对应设置:";
inline constexpr const char *MappingInvalidText = "定义非法!";
inline constexpr const char *MappingCellInvalidText = "定义非法:";

// The first grid row (from the top) holding the main position of a data
// cell and, apart from it, the first such column (0-based); each stays as
// given when the report has no data cell.
void FirstDataCellRowCol(const TReport &report, int &row, int &col);

// Raises, with the message the user sees: MappingReportMissingText for a
// blank or unknown report; MappingLeadText + the items + the item +
// MappingInvalidText for an array naming no cell; the whole text +
// MappingCellInvalidText + the reference for a reference that is no data
// cell of the report, or no numeric (I, N) one when `numeric`.
void CheckCellMapping(const TTask &task, std::string_view text, bool numeric);
// CheckCellMapping's message, shown through `showError` (the program's
// error box) and returned; empty when the text is sound.
std::string CheckCellMappingText(const TTask &task, std::string_view text, bool numeric,
                                 const std::function<void(const std::string &)> &showError);

} // namespace taskmodel
