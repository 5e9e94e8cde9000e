// The main window's commands of floating tables: "刷新分析表"
// (aRefreshAnalysis) lays the current floating table out afresh and
// computes it (other analysis tables are refreshed as the workbook does);
// "恢复成浮动分析表" (aRestoreFloat) puts a refreshed table's saved
// definition back, enabled while the current table has one.
#pragma once

namespace runtime {
class TCommandRegistry;
class TOstrelSession;
} // namespace runtime
namespace taskmodel {
class TReport;
}

namespace analysis::forms {

// Also gives the window the state of "恢复成浮动分析表"
// (RegisterFloatBackupSource).
void InstallFloatCommands(runtime::TCommandRegistry &registry);

// The report's saved floating definition put back, its open sheet bound
// to the restored cells and computed. False when it has none.
bool RestoreFloatTable(runtime::TOstrelSession &session, taskmodel::TReport &report);

} // namespace analysis::forms
