// The main window's multi-dimensional analysis commands: a preset
// definition built into a sheet that the workbook shows, its definition
// kept with the task's dynamic analyses.
#pragma once

namespace runtime {
class TCommandRegistry;
}

namespace analysis::forms {

// "按下级单位分列" (aOlap_DW), "按报表期分列" (aOlap_BBQ), "历年同期分列"
// (aolap_history).
void InstallOlapCommands(runtime::TCommandRegistry &registry);

} // namespace analysis::forms
