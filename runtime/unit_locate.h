// Finding a unit of the open task's current data set in its unit list and
// showing it in the workbook.
#pragma once

#include <optional>
#include <string>

namespace runtime {

class TOstrelSession;

// The unit's parent code (UPID) when the unit-list table of the current
// data set holds the period's record of that unit and type; the table then
// stands on it.
std::optional<std::string> SeekUnitInDirectory(TOstrelSession &session, const std::string &period,
                                               const std::string &unit, const std::string &type);

// Moves the workbook to the unit at the period; false (nothing moves) when
// no task is open or the unit list has no such record.
bool LocateUnit(TOstrelSession &session, const std::string &period, const std::string &unit,
                const std::string &type);

} // namespace runtime
