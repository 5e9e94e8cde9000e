// The keys of report-table records: a unit's key is period (8 bytes) +
// unit code (the task's code width) + unit type (1 byte), each part cut and
// padded in bytes, never inside a double-byte character. The tags that
// callers seek on ("MainIndex") begin with this key.
#pragma once

#include <string>
#include <string_view>

#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"

namespace units {

using taskmodel::TRpDataset;

// Cut to n bytes (a double-byte character that does not fit is left out)
// or blank-padded to exactly n.
std::string PadToWidth(std::string_view text, int n);
inline std::string PadBbqKey(std::string_view period) {
  return PadToWidth(period, 8);
}
inline std::string PadUserIdKey(std::string_view code, int width) {
  return PadToWidth(code, width);
}
inline std::string PadUnitCodeKey(std::string_view code, int width) {
  return PadToWidth(code, width);
}
inline std::string PadBtypeKey(std::string_view type) {
  return PadToWidth(type, 1);
}
// Period (8) + unit code (width) + unit type (1).
using taskmodel::MakeUnitKey;

} // namespace units
