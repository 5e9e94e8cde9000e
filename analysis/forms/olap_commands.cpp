#include "analysis/forms/olap_commands.h"

#include <functional>
#include <memory>

#include "analysis/olap/olap_presets.h"
#include "analysis/olap_definition.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"

namespace analysis::forms {

namespace {

using TOlapPreset = std::function<std::unique_ptr<TOlapAnalyseObj>(taskmodel::TTask &)>;

// Builds the preset, shows its sheet and keeps its definition. With
// `boxed` a failing build is told in an error box and shows nothing.
void RunOlapPreset(runtime::ICommandHost &host, const TOlapPreset &preset, bool boxed) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  std::unique_ptr<TOlapAnalyseObj> olap = preset(task);
  if (olap->Indicators.empty()) {
    common::widgets::ShowMessageBox(OlapNoIndicatorText, "提示",
                                    lib::MB_OK | lib::MB_ICONINFORMATION, host.Owner());
    return;
  }
  taskmodel::TReport *sheet = nullptr;
  try {
    sheet = CreateDynamicReport(*olap, task);
  } catch (const rtl::Exception &e) {
    if (!boxed || lib::IsCancelException(e))
      throw;
    common::widgets::ShowMessageBox(e.Message, "错误", lib::MB_OK | lib::MB_ICONERROR,
                                    host.Owner());
    return;
  }
  if (!sheet)
    return;
  TdynamicAnalyseObj &kept = TaskDynamicAnalyses(task).Add(std::move(olap));
  SaveAnalyseObj(kept);
  sheet::model::TBookModel &book = session.Book();
  book.ShowReport(sheet);
  // A temporary analysis table is not refreshed by the unit commands:
  // compute its areas once now.
  if (sheet::model::TBookSheet *shown = book.CurrentSheet(); shown && shown->Report == sheet)
    book.RefreshAnalysis(*shown);
  host.UpdateActionStates();
}

} // namespace

void InstallOlapCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aOlap_DW", [&host] { RunOlapPreset(host, DefineLowerUnitOlap, true); });
  registry.Install("aOlap_BBQ", [&host] { RunOlapPreset(host, DefinePeriodOlap, false); });
  registry.Install("aolap_history", [&host] { RunOlapPreset(host, DefinePastYearsOlap, false); });
}

} // namespace analysis::forms
