/*
 * Gathers the open tables of the named reports and hands them, with an overwrite question shown
 * over the owner window, to the routine in units that copies the records.
 */
#include "units/forms/tasks/unit_record_copy_task.h"

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/records/data_module.h"
#include "units/forms/list/unit_list_transfer_forms.h"
#include "units/records/unit_record_copy.h"

namespace units::forms {

void CopyUnitRecordsToDataset(QWidget *owner, calc::TTaskCalc &calc, const std::string &bbq,
                              const std::string &targetFolder,
                              const std::vector<std::string> &reportNames,
                              std::vector<long> &recNos) {
  taskmodel::TTask &task = calc.Task();
  std::vector<TCopiedReport> reports;
  TCopiedReport unitReport;
  for (const std::string &name : reportNames) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, name);
    taskmodel::TReportTable *table = report ? calc.Tables().TableOf(*report) : nullptr;
    // A name without a report or an open table is passed over; the other reports are still copied.
    if (!table || !table->IsOpen())
      continue;
    reports.push_back({report, &table->Table()});
    // The unit report stays in the list and is also passed on its own.
    if (task.Reports().IsUnitReportName(name))
      unitReport = reports.back();
  }
  // The question lives for this call only, so no answer carries over to the next copy.
  TOverwriteQuestion ask;
  ask.Ask = [owner](const std::string &message) { return AskOverwriteInBox(owner, message); };
  // The units:: prefix is needed: the bare name would find the function being defined here.
  units::CopyUnitRecordsToDataset(bbq, targetFolder, reports, unitReport, calc.Tables().Options(),
                                  dm().CBEngine1, ask, recNos);
}

} // namespace units::forms
