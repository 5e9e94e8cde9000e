/*
 * Runs the chart commands on the open task and registers them under their action names. Both
 * runners return at once when no task is open, and post pending changes before they read the
 * session. The row source and a new chart are locals that the dialogs use by reference, which
 * works because those dialogs are run to their end before the runner returns.
 */
#include <memory>

#include "analysis/areas/indicator_rules.h"
#include "reports/charts/chart_build.h"
#include "reports/forms/chart_book_rows.h"
#include "reports/forms/chart_forms.h"
#include "reports/forms/report_commands.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace reports {

void RunNewChart(runtime::ICommandHost &host, bool fromSelection) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TReport *report = session.Book().CurrentReport();
  if (!report)
    return;
  // Stays empty unless the command works from the selection; BuildChartInfo then gets the report
  // alone to go by.
  std::vector<TChartIndicator> list;
  if (fromSelection) {
    std::vector<std::unique_ptr<taskmodel::TZb>> picked;
    analysis::SelectedCellsAsIndicators(session.Task(), picked, analysis::MakeRuleSet("IN"));
    for (const auto &zb : picked)
      list.push_back({zb->Name, zb->Caption});
  }
  auto chart = std::make_unique<TChatInfo>();
  if (!BuildChartInfo(*report, list, false, *chart,
                      [&host](bool &rows) { return ChooseSeriesDirection(rows, host.Owner()); }))
    return; // the direction question cancelled: nothing is said
  TBookChartRows rows(session.Book());
  DefineChart(session.Task(), *chart, true, &rows, host.Owner());
}

void RunManageCharts(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  TBookChartRows rows(host.Session().Book());
  ManageCharts(host.Session().Task(), &rows, host.Owner());
}

void InstallChartCommands(runtime::TCommandRegistry &registry) {
  // The handlers keep this reference, so the host has to live as long as the commands stay
  // registered.
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aChat", [&host] { RunNewChart(host, false); });
  registry.Install("aRpChat", [&host] { RunNewChart(host, true); });
  registry.Install("aManageChart", [&host] { RunManageCharts(host); });
}

} // namespace reports
