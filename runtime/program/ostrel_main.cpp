// The runtime program: reads its command line (runtime/session/start_options.h),
// hands a task that another copy already has open over to that copy, and
// otherwise shows the splash and runs the main window (runtime/window/main_form.h)
// on the request. The later parts' hooks are installed first, whatever the
// start (their windows' as soon as the application object exists).
#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "common/system/qt_translations.h"
#include "common/system/system_info.h"
#include "common/widgets/file_list_dates.h"
#include "datatools/forms/data_tool_commands.h"
#include "exchange/forms/exchange_commands.h"
#include "exchange/start_up.h"
#include "import/forms/import_commands.h"
#include "platform/chart/chart_module.h"
#include "platform/gbk/codec.h"
#include "reports/forms/publish_browser_module.h"
#include "reports/forms/report_commands.h"
#include "runtime/commands/small_commands.h"
#include "runtime/session/help_key.h"
#include "runtime/session/instance_protocol.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/session/start_options.h"
#include "runtime/window/main_form.h"
#include "runtime/window/splash_window.h"
#include "totals/forms/totals_commands.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[]) {
  exchange::InstallExchangeHooks();
  QApplication app(argc, argv);
  common::system::InstallQtTranslations();
  common::widgets::InstallFileListDates();
  // The exchange's windows and commands need the application object.
  exchange::forms::InstallExchangeCommands();
  totals::InstallTotalsCommands();
  analysis::InstallAnalysis();
  analysis::forms::InstallAnalysisCommands();
  reports::InstallReportCommands();
  // The browser module beside the program, loaded when first needed.
  reports::InstallPublishBrowserModule(common::system::GetProgramDir());
  chart::InstallChartModule(common::system::GetProgramDir());
  datatools::InstallDataToolCommands();
  import::InstallImportCommands();
  runtime::PrepareProgram();
  const runtime::TStartOptions options =
      runtime::ParseStartOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (options.Kind == runtime::TStartKind::PackageTest) {
    runtime::InstallProgramHooks();
    try {
      runtime::TestLoadTaskPackage(options.TestPackage, options.TestTarget);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "%s\n", gbk::ToUtf8(e.what()).c_str());
      return 1;
    }
    return 0;
  }
  // The task is open in another copy already: that copy shows the place.
  if (options.Kind == runtime::TStartKind::TaskFolder &&
      runtime::HandOverToRunningCopy(options.Request))
    return 0;

  // The splash frees itself when it closes.
  if (options.ShowsSplash()) {
    auto *splash = new runtime::TFmabout;
    if (splash->HasPicture()) {
      splash->show();
      splash->StartTimer();
    } else {
      delete splash;
    }
  }
  runtime::THelpKeyFilter helpKey([] { runtime::ShowHelpFile(runtime::hkSystem); });
  app.installEventFilter(&helpKey);
  runtime::ApplyProgramIcon();
  return runtime::RunMainWindow(options.Request);
}
