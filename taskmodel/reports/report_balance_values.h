// The rounding-balance values of reports' data cells: their text, the
// file of them and the balance-root lists.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/streams.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {

std::string BalanceValueText(TDataCell &cell);
// One string per report: every data cell's balance value escaped
// (backslash, CR, LF), quoted when it holds "," or a quote, and followed
// by ",". Reading decodes the same escapes, so every value comes back as
// written.
void WriteBalanceValues(const std::vector<TReport *> &reports, rtl::TStream &stream);
void ReadBalanceValues(const std::vector<TReport *> &reports, rtl::TStream &stream);
void ClearBalanceValues(TReport &report);
// Drops from "DelayBalanceRoots" the names "BalanceRoots" lacks.
void CleanDelayBalanceRoots(const std::vector<TReport *> &reports);

} // namespace taskmodel
