// The main window's commands on temporary indicator tables: "指标调整工具"
// (atempzbtool) and the entries of the sheet menu's "临时指标表", given to
// the runtime through its command door.
#pragma once

#include <string>

namespace runtime {
class ICommandHost;
class TCommandRegistry;
} // namespace runtime

namespace totals {

inline constexpr const char *TempzbMenuCaption = "临时指标表";
inline constexpr const char *TempzbNameLabel = "名称:";

// Installs atempzbtool and gives the window the tables of the submenu and
// the opening of an entry.
void InstallTempzbCommands(runtime::TCommandRegistry &registry);

// An entry of "临时指标表" on the current list sheet: tag -1 asks for a new
// table's name (an empty answer cancels); a table of that name is filled
// again from the sheet's rows, another is made from them. The tool then
// opens on it. Refuses a protected task, a read-only login or data set.
void OpenTempIndicatorTable(runtime::ICommandHost &host, int tag, const std::string &name);

} // namespace totals
