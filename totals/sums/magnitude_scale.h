// Magnitude adjustment ("数量级调整"): the numeric cells marked for
// adjustment of chosen units divided by a factor and stored in their
// report tables, rounded to each cell's own decimals.
//
// Invariants: a unit's new values are made into their stored texts before
// the first of its records changes; a value its field cannot hold refuses
// the unit with a message naming unit, report and cell, and the unit's
// records stay as they were. Units done before a stop or a refusal stay
// adjusted (there is no undo). Writes refuse a protected task, a
// read-only login and a read-only data set before anything is written.
//
// Life cycle: one call per run; the unit table's tag and position are
// back on every way out.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace calc {
class TTaskCalc;
}

namespace totals {

inline constexpr const char *ScalingUnitsText = "正在对所选报表户进行数量级调整...";
inline constexpr const char *AdjustDoneText = "调整完成!";
inline constexpr const char *ScaleTooWideText =
    "数量级调整结果超出表元宽度，没有保存：报表户%s，报表%s，表元%s，值%s";

// The stored value divided by the factor and rounded half away from zero
// to `decimals`: a text that is no number, or empty, counts as 0.
std::string ScaledValueText(const std::string &stored, double factor, int decimals);

// Divides every data report's adjustable numeric cells (all rows of a
// variable-length table) of each unit record of the unit table by the
// factor; `progress` (may be null) steps once per unit and may stop the
// run between units.
void ScaleUnitsMagnitude(calc::TTaskCalc &calc, double factor, const std::vector<long> &unitRecords,
                         lib::IProgress *progress);

} // namespace totals
