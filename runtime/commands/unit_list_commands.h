// The main window's commands over the task's unit list and unit codes:
// "报表户管理" (the unit-list editor with its tools), "成批修改报表户代码"
// (re-coding units over every data set), "代码定位" (going to a unit by
// its code) and "整体舍位平衡", which copies the main set's unit records
// of a period into the rounding-balance set before balancing them there.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace runtime {

class ICommandHost;
class TCommandRegistry;
class TOstrelSession;

inline constexpr const char *BatchBalanceQuestion =
    "即将进行整体舍位平衡，可能会花费一定时间，是否继续?";

// Balances the units of the rounding-balance set whose unit-report
// records the copy gave (record numbers in that set's unit table). Filled
// by totals and balancing; without it "整体舍位平衡" says that part is
// missing and copies nothing.
using TBalanceAllUnits = std::function<void(TOstrelSession &session, const std::vector<long> &)>;
void SetBalanceAllUnits(TBalanceAllUnits balance);
// What "整体舍位平衡" says when it ends in the rounding-balance set: how many
// units were balanced, which set is shown and the way back.
std::string BalanceSetShownText(std::size_t units);

// The windows that change many units' codes at once: by formulas over
// chosen periods (TUnitCodeUpdateWay::Formulas, "成批修改报表户代码"), by a
// list of old and new codes (List) and to the credit codes the unit
// report's cells hold (Cells). True when codes changed. Filled by the data
// set and batch tools; meanwhile the three commands say that part is
// missing.
enum class TUnitCodeUpdateWay { Formulas, List, Cells };
using TUnitCodeUpdate = std::function<bool(TOstrelSession &session, TUnitCodeUpdateWay way)>;
void SetUnitCodeUpdate(TUnitCodeUpdate update);

// The dialog "批量设置UpId" and its change of many base units' parent
// codes. Filled by the data set and batch tools; meanwhile the command
// says that part is missing.
using TBatchSetUpId = std::function<void(TOstrelSession &session)>;
void SetBatchSetUpId(TBatchSetUpId run);

// Copies the shown set's units of the current period (every report's
// records, asking before a unit the target holds is overwritten) into the
// data set, made when missing, and shows that set.
void CopyUnitsToDataSet(ICommandHost &form, const std::string &set);

// Gives the commands their work (ICommandHost::SetCommandHandler).
void InstallUnitListCommands(TCommandRegistry &registry);

} // namespace runtime
