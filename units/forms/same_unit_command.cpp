/*
 * Offers the same-unit data sets by name and builds the chosen one. RunSameBbhDatasetCommand
 * collects the name and the periods, then passes them to MakeSameBbhDataset, which makes the
 * folder and runs the builder in a wait window. Nothing is created before both questions are
 * answered.
 */
#include "units/forms/tasks/same_unit_command.h"

#include <memory>

#include "common/files/folder_tree.h"
#include "controls/progress/long_run_wait.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"
#include "units/forms/tasks/data_set_dialogs.h"
#include "units/forms/periods/period_dialogs.h"
#include "units/records/same_unit_dataset.h"

namespace units::forms {

rtl::TStringList SameUnitDataSetNames(const taskmodel::TTask &task) {
  const rtl::TStringList reserved = ReservedDataSetNames();
  rtl::TStringList names;
  // The name is upper-cased for the lookup only; the list gets it in its original spelling.
  for (const std::string &name : ListDataSets(task.Paths().DataRootPath()))
    if (reserved.IndexOf(gbk::UpperCase(name)) < 0 && task.DataSets().IsSameUnitSetName(name))
      names.Add(name);
  return names;
}

void MakeSameBbhDataset(taskmodel::TTask &task, const std::string &name,
                        const std::vector<std::string> &periods, controls::THZWaitObj *wait) {
  // A wait window of the command's own unless the caller gives one.
  std::unique_ptr<controls::THZWaitObj> own;
  if (!wait)
    own = std::make_unique<controls::THZWaitObj>();
  controls::THZWaitObj &window = wait ? *wait : *own;
  // The name is appended as it stands, so the root path has to end with its own separator.
  common::ForceDirectoryPath(task.Paths().DataRootPath() + name);
  // Declared after the window's owner, the scope ends first, also when a stop leaves by an
  // exception.
  controls::THZWaitScope scope(window, BuildingSameUnitSetText);
  window.ShowStopButton(true);
  BuildSameBbhDatasetFromList(task, name, periods, &window);
}

void RunSameBbhDatasetCommand(taskmodel::TTask &task, QWidget *owner) {
  const rtl::TStringList offered = SameUnitDataSetNames(task);
  const rtl::TStringList reserved = ReservedDataSetNames();
  const std::string name = AskDatasetName(&offered, &reserved, {}, owner);
  if (name.empty())
    return;
  // Starts with all periods of the task; the selection dialog works on this list, which is read
  // back afterwards.
  rtl::TStringList chosen;
  for (int i = 0; i < task.BbqList.Count(); ++i)
    chosen.Add(task.BbqList[i]);
  if (!RunSelectBbqs(task, chosen, owner))
    return;
  std::vector<std::string> periods;
  for (int i = 0; i < chosen.Count(); ++i)
    periods.push_back(chosen[i]);
  MakeSameBbhDataset(task, name, periods);
}

} // namespace units::forms
