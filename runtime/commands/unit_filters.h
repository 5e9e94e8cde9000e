// The unit pane's subsets: the filter commands (units that failed their
// checks or their reasonableness checks, base units, returned data), the
// query by example typed into the sheets and "显示所有记录". A filter keeps
// the task's query collection and a list of unit-table records (the units
// to show) with its label, which the window title shows; an empty list
// shows every unit.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

class ICommandHost;
class TCommandRegistry;
class TOstrelSession;

inline constexpr const char *QueryResultLabel = "【示例查询结果】";
inline constexpr const char *NoQueryResultText = "找不到符合条件的报表户!";
inline constexpr const char *QueryInputStateText = "示例查询";
inline constexpr const char *BackUserField = "BACKUSER";
inline constexpr const char *BackUpdateField = "BACKUPDATE";
inline constexpr const char *NoBackUserCellText = "任务中未设置退回标记字段";
inline constexpr const char *NoBackUpdateCellText = "任务中未设置退回修改字段";

// The hourglass while a pane command runs, back on every way out.
class TBusyCursor {
public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor &) = delete;
  TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// The unit-table records of the current period's units that meet the
// task's query collection, in unit order, tested on their stored records.
std::vector<long> QueryUnitRecords(TOstrelSession &session);

// The condition of the returned-data lists, on the unit report's cells
// bound to BACKUSER (and BACKUPDATE when `updated`); raises the refusal
// when the unit report has no such cell.
std::string ReturnedDataCondition(TOstrelSession &session, bool updated);

// "浏览修改": ends the query input, runs the query collection into the
// filter and shows the unit pane.
void ApplyUnitFilter(ICommandHost &form);

// The windows of query by example, given by the queries part: the settings
// window shown while query input lasts (closed when it ends), and the step
// before a query runs that stores the settings, adds their condition to the
// items collected from the sheets and asks for the confirmation (false: the
// query does not run, input goes on). Until they are given, a query runs
// on the cells' examples alone.
struct TQueryByExampleWindows {
  std::function<void(ICommandHost &form)> ShowSettings;
  std::function<void()> CloseSettings;
  // The workbook's select-all button in query input: hides the settings
  // window when it is shown, else shows it again.
  std::function<void()> ToggleSettings;
  std::function<bool(ICommandHost &form)> Confirm;
};
void SetQueryByExampleWindows(TQueryByExampleWindows windows);
// What the workbook's button calls; nothing until the windows are given.
void ToggleQueryByExampleSettings();

// Gives the filter and query commands their work.
void InstallUnitFilters(TCommandRegistry &registry);

} // namespace runtime
