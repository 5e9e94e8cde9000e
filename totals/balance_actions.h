// The main window's rounding-balance commands, given to the runtime through
// its command door: "舍位平衡" (aBalance) enters and leaves the balance
// state of the current unit, and the balance of every unit that
// "整体舍位平衡" copied into the rounding-balance set.
#pragma once

#include <string>
#include <vector>

namespace runtime {
class ICommandHost;
class TCommandRegistry;
class TOstrelSession;
} // namespace runtime

namespace totals {

inline constexpr const char *BalanceStateText = "舍位平衡";
inline constexpr const char *BrowseText = "浏览修改";

// "舍位平衡": in the balance state leaves it; otherwise enters it and
// balances the current unit (the book balances again after every reload).
// An incomplete balance is shown as an error box.
void RunBalanceCommand(runtime::ICommandHost &host);

// The balance of the rounding-balance set's units (record numbers of its
// unit table), under the wait window; an incomplete unit is shown at the
// end, every other unit stays written.
void BalanceUnitsOfBalanceSet(runtime::TOstrelSession &session, const std::vector<long> &records);

void InstallBalanceActions(runtime::TCommandRegistry &registry);

} // namespace totals
