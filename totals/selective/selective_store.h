// Saving a selective total ("保存选择汇总结果"): what the sheets show after a
// run becomes the returns of a unit of the selective-totals data set
// "Main_SS", under a code and name the user gives, in the current period.
// Fixed reports keep the values their cells show; variable-length reports
// the rows the run wrote into their totals tables "Hz_<report>.Dbf". The
// unit is a base unit (type "0") below the installation's own unit.
//
// Invariants: every table is opened, and an existing unit confirmed,
// before the first record is written; answering no to the question leaves
// the data set as it was. A protected task, a read-only login or data set
// is refused before anything is opened. The main set's tables and the
// reports' changed flags are left as they were.
#pragma once

#include <functional>
#include <string>

#include "totals/run_types.h"

namespace totals {

inline constexpr const char *SelectiveDataSetName = "Main_SS";
// The unit's name goes before it.
inline constexpr const char *SelectiveUnitExistsText = "已存在,是否覆盖?";

// Asked with the question's text when the unit's records exist; true
// replaces them.
using TSelectiveOverwriteQuestion = std::function<bool(const std::string &text)>;

// Stores the shown result as unit `code` named `name`; false when the unit
// exists and the answer is no.
bool StoreSelectiveSumResult(calc::TTaskCalc &calc, const std::string &code,
                             const std::string &name, const TSelectiveOverwriteQuestion &ask);

} // namespace totals
