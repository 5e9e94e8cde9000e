// Finding a unit of the open task's current data set in its unit list and
// showing it in the workbook.
#pragma once

#include <optional>
#include <string>

namespace runtime {

class TOstrelSession;

// One record of the unit list.
struct TUnitRow {
  std::string UnitId; // USERID
  std::string Upid;   // UPID
  std::string Btype;  // BTYPE
};

// The first record of the current data set's unit-list table whose
// "MainIndex" key starts with `key` (a period, or a whole key as
// MakeRecordKey builds it); the table then stands on it. Nothing without
// an open task, a unit-list table or such a record.
std::optional<TUnitRow> SeekUnitRow(TOstrelSession &session, const std::string &key);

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
