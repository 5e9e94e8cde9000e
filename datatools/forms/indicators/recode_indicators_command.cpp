/*
 * Keeps a task's list of recode indicators in a text file, one per line, and lets the user edit it
 * with the cell picker. The command reads the file, passes the lines through PickUpCells, writes
 * them back and then marks the task as changed.
 */
#include "datatools/forms/indicators/recode_indicators_command.h"

#include "datatools/forms/indicators/pick_up_cells_form.h"
#include "datatools/forms/scripts/copy_relation_forms.h"
#include "datatools/indicators/indicator_pick.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"

namespace datatools {

std::vector<std::string> ReadRecodeIndicators(const taskmodel::TTask &task) {
  std::vector<std::string> lines;
  const std::string file = RecodeZbFileName(task);
  if (!fs::FileExists(file))
    return lines;
  rtl::TStringList list;
  list.LoadFromFile(file);
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list[i]);
  return lines;
}

void WriteRecodeIndicators(const taskmodel::TTask &task, const std::vector<std::string> &lines) {
  // The refusal comes first, so a read-only login does not even create the folder.
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyEditText);
  fs::ForceDirectories(task.Paths().ResourcePath());
  rtl::TStringList list;
  for (const std::string &line : lines)
    list.Add(line);
  list.SaveToFile(RecodeZbFileName(task));
}

void DefineRecodeIndicatorsCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  taskmodel::TTask &task = host.Session().Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!units)
    return;
  // Tested before the window opens, so that no picking is done which the write would then refuse.
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyEditText);
  std::vector<std::string> lines = ReadRecodeIndicators(task);
  // Cancelling leaves the file and the changed mark untouched.
  if (!PickUpCells(host.Session().Calc(), *units, lines, RecodeZbLetters, false, host.Owner()))
    return;
  WriteRecodeIndicators(task, lines);
  runtime::MarkTaskChanged(host.Session().Book());
}

} // namespace datatools
