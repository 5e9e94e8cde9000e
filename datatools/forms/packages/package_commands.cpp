/*
 * Writes unit packages into a folder the user picks, split either by unit or by the units of a
 * list query. Both commands check their preconditions and post changes, then hand their split
 * function to RunSplit, which asks for the folder, fills the job, runs it under a wait window and
 * reports the result.
 */
#include "datatools/forms/packages/package_commands.h"

#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "datatools/packages/unit_packages.h"
#include "exchange/access/net_task.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace datatools {

namespace {

// The packer's questions in the question box, "以后不再询问" under them.
exchange::packages::TAskEvent PackerQuestionBox(QWidget *owner) {
  return [owner](const std::string &text, const std::vector<std::string> &buttons, bool &dontAsk) {
    std::string captions;
    // Joins the captions with line breaks, as AskWithButtons takes them: "A" and "B" become
    // "A\r\nB", with no break at the front.
    for (const std::string &button : buttons)
      captions += (captions.empty() ? "" : "\r\n") + button;
    const int answer = controls::AskWithButtons(text, "请确定", "以后不再询问", captions, owner);
    dontAsk = (answer & controls::kAskCheck1) != 0;
    const int pressed[] = {controls::kAskButton1, controls::kAskButton2, controls::kAskButton3};
    // Returns the 1-based number of the pressed button, so the second button gives 2, and 0 when
    // none of the three bits is set.
    for (int i = 0; i < 3; ++i)
      if (answer & pressed[i])
        return i + 1;
    return 0;
  };
}

template <class Split> void RunSplit(runtime::ICommandHost &host, Split split) {
  TUnitPackagesJob job;
  if (!controls::AskFolder(host.Owner(), ExportFolderCaption, "", "", job.Folder))
    return;
  job.Task = &exchange::TaskAccessOf(host.Session().Task());
  job.Ask = PackerQuestionBox(host.Owner());
  TUnitPackagesResult result;
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, MakingPackagesText);
    // The wait object ends with this block, so the job must not be used after it.
    job.Progress = &wait;
    result = split(job);
  }
  runtime::ShowOstrelMessage(UnitPackagesDoneText(result));
}

} // namespace

void SplitDataByUnitCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  RunSplit(host, [](const TUnitPackagesJob &job) { return SplitDataByUnit(job); });
}

void SplitDataByQueryCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  sheet::model::TBookModel &book = host.Session().Book();
  taskmodel::TReport *report = book.CurrentReport();
  // No current report and a report of another kind are refused alike, before changes are posted.
  if (!report || report->Kind != taskmodel::rkList)
    throw rtl::Exception(NotListQueryText);
  host.PostChanges();
  // Refused before the folder is asked for.
  const std::vector<std::string> codes = QueryUnitCodes(*report, book.TableOf(*report));
  // The lambda takes codes and name by reference, which works because RunSplit calls it before
  // returning.
  const std::string name = report->Name;
  RunSplit(host, [&](const TUnitPackagesJob &job) { return SplitDataByQuery(job, codes, name); });
}

void InstallUnitPackageCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aSplitData", [&host] { SplitDataByUnitCommand(host); });
  // Both actions run the same split by unit.
  registry.Install("aUploadByUser", [&host] { SplitDataByUnitCommand(host); });
  registry.Install("aSplitData2", [&host] { SplitDataByQueryCommand(host); });
}

} // namespace datatools
