/*
 * Installs the refresh and restore commands for floating tables and the callback that tells
 * whether a report has a saved definition. Refresh wraps the handler found under its name and
 * passes reports of other kinds on to it, so that handler has to be registered earlier. The
 * current report is looked up when a command runs, not at installation. The handlers hold the host
 * by reference, so it must outlive them.
 */
#include "analysis/forms/float_commands.h"

#include <functional>

#include "analysis/floating/float_report.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/window/action_states.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace analysis::forms {

void InstallFloatCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  auto currentReport = [&host]() -> taskmodel::TReport * {
    return host.IsTaskOpen() ? host.Session().Book().CurrentReport() : nullptr;
  };
  // Another part's refresh, installed before this one, keeps the tables
  // that are no floating ones.
  const std::function<void()> *before = registry.Find("aRefreshAnalysis");
  // Copied, because the pointer leads into the registry and the entry of that name is about to be
  // installed anew.
  std::function<void()> otherRefresh = before ? *before : std::function<void()>();
  registry.Install("aRefreshAnalysis", [&host, currentReport, otherRefresh] {
    taskmodel::TReport *report = currentReport();
    if (!report)
      return;
    // Without an earlier handler, reports of other kinds go on to the refresh below too.
    if (report->Kind != taskmodel::rkFloatCalc && otherRefresh) {
      otherRefresh();
      return;
    }
    sheet::model::TBookModel &book = host.Session().Book();
    sheet::model::TBookSheet *sheet = book.CurrentSheet();
    if (!sheet || sheet::model::SheetGroupOf(*report) != 1)
      return;
    book.PostChanges(false, false);
    host.Guarded([&] { book.RefreshAnalysis(*sheet); });
    host.UpdateActionStates();
  });
  // The open check comes first, so the session's task is not asked for while none is open.
  runtime::RegisterFloatBackupSource([&host](const taskmodel::TReport &report) {
    return host.IsTaskOpen() && HasFloatBackup(host.Session().Task(), report);
  });
  registry.Install("aRestoreFloat", [&host, currentReport] {
    taskmodel::TReport *report = currentReport();
    if (!report)
      return;
    // Stays false when the guarded call ends early, so the action states are updated only after a
    // real restore.
    bool restored = false;
    host.Guarded([&] { restored = RestoreFloatTable(host.Session(), *report); });
    if (restored)
      host.UpdateActionStates();
  });
}

bool RestoreFloatTable(runtime::TOstrelSession &session, taskmodel::TReport &report) {
  if (!RestoreFloatReport(session.Calc(), report))
    return false;
  // The sheet takes up the definition's cells in place of the table's.
  sheet::model::TBookModel &book = session.Book();
  // A report without a sheet is still restored and still gives true; only binding and computing
  // are left out.
  if (sheet::model::TBookSheet *sheet = book.FindSheet(&report, false)) {
    sheet->Model->SetReport(&report);
    book.Recalculate(*sheet);
  }
  return true;
}

} // namespace analysis::forms
