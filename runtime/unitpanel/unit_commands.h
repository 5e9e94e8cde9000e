// The main window's unit commands: moving between units in the unit panel
// (prior, next, locating by code, the list and tree views), deleting the
// returns of units, changing a unit's code, listing the lower units' rows,
// and the refusals these commands give: a command module that reaches the
// window only through ICommandHost.
#pragma once

#include <string>

#include "units/codes/unit_change_rules.h"

namespace taskmodel {
class TTask;
}

namespace runtime {

class ICommandHost;
class TCommandRegistry;
struct TActionStateInput;

inline constexpr const char *AddUnitNoPeriodText = "请先增加报表期，然后才能录入报表！";
using units::AddUnitProtectedText;
using units::AddUnitReadonlyText;
using units::DeleteProtectedText;
using units::DeleteQueryModeText;
using units::DeleteReadonlySetText;
using units::DeleteReadonlyText;
using units::ReadonlySetEditText;
using units::RecodeProtectedText;
using units::RecodeReadonlyText;
inline constexpr const char *UnitNotFoundText = "没有找到符合条件的报表户！";
inline constexpr const char *CollectSummaryOnlyText = "只有汇总节点才能\"罗列的下级数据行\"!";
inline constexpr const char *SaveSelectiveSumQuestion = "是否保存选择汇总数据?";
inline constexpr const char *AddUnitFeature = "增加单位";
inline constexpr const char *FindUnitCodeFeature = "报表户代码查找";
inline constexpr const char *UnitCodeCheckFeature = "自编国标单位代码";

// The refusals of the commands that add, delete and re-code units: each
// raises its text (rtl::Exception) and changes nothing.
using TUnitChange = units::TUnitRecordChange;
using units::CheckUnitChangeAllowed;

// When units may be added and deleted: never in the rounding-balance set,
// and no unit is added while query-by-example conditions select the units.
bool MayAddUnits(const TActionStateInput &in);
bool MayDeleteUnits(const TActionStateInput &in);

// Creates the unit's records in the period and shows it: code rows and the
// prior period's rows where the variable-length tables ask for them (go),
// the fixed tables calculated, the name and codes written to the unit
// report, the panel refreshed, initialisation plans run.
void AddUnitRecordTo(ICommandHost &host, const std::string &period, const std::string &upid,
                     bool go, const std::string &taxpayer, const std::string &credit,
                     const std::string &name, const std::string &btype, const std::string &code);

// Gives the unit commands their work and their enabled state.
void InstallUnitCommands(TCommandRegistry &registry);

} // namespace runtime
