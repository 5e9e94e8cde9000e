/*
 * Connects temporary indicator tables to the command host. A list report's rows are copied into a
 * named table, new or existing, and the adjusting tool then opens on it. The installed handlers
 * test for an open task before touching the session.
 */
#include "totals/forms/tempzb_commands.h"

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "controls/progress/long_run_wait.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "totals/forms/tempzb_forms.h"
#include "totals/indicators/tempzb_calc.h"
#include "totals/indicators/tempzb_tables.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

// A negative tag asks the clerk for a name; otherwise the given name is used. Nothing happens
// unless the current report is a list with a user id cell.
void OpenTempIndicatorTable(runtime::ICommandHost &host, int tag, const std::string &name) {
  if (!host.IsTaskOpen())
    return;
  // Pending edits are posted before the report's rows are fetched for copying.
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  sheet::model::TBookModel &book = session.Book();
  taskmodel::TTask &task = book.Task();
  CheckSumWritable(task);
  taskmodel::TReport *source = book.CurrentReport();
  if (!source || source->Kind != taskmodel::rkList || !taskmodel::FindUserIdCell(*source))
    return;
  TTempzbTables &tables = TempzbTables(task);
  std::string chosen = name;
  if (tag < 0) {
    const std::size_t matching = tables.SameLayoutNames(*source).size();
    // The menu holds "新建...", then a separator and the matching tables.
    const int entries = 1 + (matching > 0 ? 1 + static_cast<int>(matching) : 0);
    // With three matching tables entries is 1 + 1 + 3 = 5; with none it is 1, as the separator is
    // absent too.
    chosen = ProposedTempzbName(entries);
    if (!InputName(TempzbMenuCaption, TempzbNameLabel, chosen, nullptr, host.Owner()) ||
        chosen.empty())
      return;
  }
  calc::TTaskReportTables &reportTables = session.Calc().Tables();
  // A table already open is reused; only a missing or closed one is opened.
  taskmodel::TReportTable *rows = reportTables.TableOf(*source);
  if (!rows || !rows->IsOpen())
    rows = &reportTables.OpenListTable(*source, false);
  {
    // The inner block ends the wait before the tool's window appears. An existing table is
    // refilled, an unknown name creates one.
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait,
                                 sheet::model::FillPlaceholders(TempzbFillingText, {source->Name}));
    if (TTempzbTable *table = tables.Find(chosen))
      TtempzbCalcFactory(task, table->Report(), table->Table().Table())
          .FillFromReport(*source, rows->Table(), &wait);
    else
      tables.Create(chosen, *source, rows->Table(), &wait);
  }
  ShowZbAdjustTool(book, chosen, host.Owner());
}

void InstallTempzbCommands(runtime::TCommandRegistry &registry) {
  // The handlers capture the host by reference, so it must outlive them.
  runtime::ICommandHost &host = registry.Host();
  registry.Install("atempzbtool", [&host] {
    if (host.IsTaskOpen())
      ShowZbAdjustTool(host.Session().Book(), std::string(), host.Owner());
  });
  // Gives an empty list while no task is open.
  host.TempIndicatorTables = [&host](taskmodel::TReport &report) {
    return host.IsTaskOpen() ? TempzbTables(host.Session().Task()).SameLayoutNames(report)
                             : std::vector<std::string>();
  };
  host.OpenTempIndicatorTable = [&host](int tag, const std::string &name) {
    OpenTempIndicatorTable(host, tag, name);
  };
}

} // namespace totals
