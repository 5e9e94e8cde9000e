// The two listings of the keyboard only: "列出数据表元编号" (Shift+Ctrl+Z),
// the data cells of every sheet with their ids and the cells that share an
// id, and "列出表元公式" (Shift+Ctrl+X), every data cell's formula, default
// value and condition with their control characters made visible. Each is
// written to "aaa.txt" in the user's private temporary folder and opened on
// the desktop.
#pragma once

#include <string>

namespace designer::model {
class TRpProject;
}

namespace designer::shell {

class TMainForm;
class TTaskCommands;

inline constexpr const char *DumpFileName = "aaa.txt";

std::string UniqueIdDump(const model::TRpProject &task);
std::string FormulaDump(const model::TRpProject &task);

void InstallDumpCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
