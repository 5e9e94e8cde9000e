/*
 * Pairs the named reports with their open tables, singles out the unit report, and hands both to
 * units::CopyUnitRecordsToDataset, which does the copying.
 */
#include "units/forms/tasks/unit_record_copy_task.h"

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/task/task.h"
#include "units/records/data_module.h"
#include "units/forms/list/unit_list_transfer_forms.h"
#include "units/records/unit_record_copy.h"

namespace units::forms {

void CopyUnitRecordsToDataset(QWidget *owner, calc::TTaskCalc &calc, const std::string &bbq,
                              const std::string &targetFolder,
                              const std::vector<std::string> &reportNames,
                              std::vector<long> &recNos) {
  share::api::TTask &task = calc.Task();
  std::vector<TCopiedReport> reports;
  TCopiedReport unitReport;
  for (const std::string &name : reportNames) {
    share::api::TReport *report = share::api::FileReportOf(task, name);
    share::api::TReportTable *table = report ? calc.Tables().TableOf(*report) : nullptr;
    // A name without a report, or with a missing or closed table, is skipped without a message.
    if (!table || !table->IsOpen())
      continue;
    reports.push_back({report, &table->Table()});
    // If no usable name is the unit report, unitReport stays as default-constructed.
    if (task.Reports().IsUnitReportName(name))
      unitReport = reports.back();
  }
  TOverwriteQuestion ask;
  ask.Ask = [owner](const std::string &message) { return AskOverwriteInBox(owner, message); };
  // The units:: qualifier matters: this wrapper has the same name in the inner namespace.
  units::CopyUnitRecordsToDataset(bbq, targetFolder, reports, unitReport, calc.Tables().Options(),
                                  dm().CBEngine1, ask, recNos);
}

} // namespace units::forms
