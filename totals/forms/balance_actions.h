// The main window's rounding-balance commands, given to the runtime through
// its command door: "舍位平衡" (aBalance) enters and leaves the balance
// state of the current unit, "保存舍位平衡数据" and "装入舍位平衡数据" keep
// and read its result, and the balance of every unit that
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
inline constexpr const char *OverwriteBalanceQuestion = "确实要覆盖先前保存的舍位平衡结果码？";
inline constexpr const char *BalanceSavedText = "保存成功！";
inline constexpr const char *NoBalanceFileText = "没找到数据文件!";

// "舍位平衡": in the balance state leaves it; otherwise enters it and
// balances the current unit and the analysis reports (the book balances
// again after every reload), or, when the unit has a saved result and the
// user chooses it, loads that. An incomplete balance is shown as an error
// box.
void RunBalanceCommand(runtime::ICommandHost &host);
// "保存舍位平衡数据" (asking before a saved result is overwritten) and
// "装入舍位平衡数据".
void SaveBalanceCommand(runtime::ICommandHost &host);
void LoadBalanceCommand(runtime::ICommandHost &host);

// The balance of the rounding-balance set's units (record numbers of its
// unit table), under the wait window; an incomplete unit is shown at the
// end, every other unit stays written.
void BalanceUnitsOfBalanceSet(runtime::TOstrelSession &session, const std::vector<long> &records);

void InstallBalanceActions(runtime::TCommandRegistry &registry);

} // namespace totals
