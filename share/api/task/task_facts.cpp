/*
 * Answers questions about an open task from its context, registration and registry, and turns a
 * refused refresh into an exception.
 */
#include "taskmodel/task_tools/task_facts.h"

#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

TTaskKindFlags TaskKindFlags(const TTask &task) {
  const TTaskContext &context = task.Context();
  TTaskKindFlags flags;
  flags.SurveyTask = context.IsSdmsTask();
  flags.RegionalTask = context.IsRegionalTask();
  flags.TjTask = context.IsTjTask();
  // Register type 0 is the summary unit, stored as "9".
  flags.SummaryRegistration = task.RegInfo.RegisterType == 0;
  flags.OwnUnitCode = task.RegInfo.UserId;
  return flags;
}

bool IsTaskRegistered(const TTask &task) {
  const ITaskRegistry *registry = task.TaskRegistry();
  // The registry is asked only when there is one and the task has a file path, so a task without a
  // file counts as not installed.
  return registry && !task.TaskFile.empty() && registry->HoldsTaskFile(task.TaskFile);
}

void ConfirmRefreshDataSet(const TTask &task) {
  if (!task.Context().IsSdmsTopUnit())
    return;
  const std::string question =
      std::string(RefreshDataSetLead) + "\"" + task.DataSetName + "\"" + RefreshDataSetTail;
  // A missing question handler counts as "no": the refresh stops rather than going ahead unasked.
  if (!task.AskYesNo || !task.AskYesNo(question))
    throw rtl::Exception(std::string());
}

} // namespace taskmodel
