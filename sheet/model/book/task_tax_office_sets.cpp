/*
 * Connects the workbook's tax-office operations to the task model's functions, using calc_ to find
 * a report's open table when the flagged sets are linked. Only a reference to the calculation is
 * kept, so it must outlive this object.
 */
#include "sheet/model/book/task_tax_office_sets.h"

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/units/tax_office_tables.h"
#include "taskmodel/units/unit_tax_deletes.h"

namespace sheet::model {

void TTaskTaxOfficeSets::OpenReportTables(taskmodel::TTask &task, taskmodel::TReport &report,
                                          bool recreate) {
  // The lookup goes by name, so the address is compared as well: another report object of the same
  // name is silently skipped.
  auto *file = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().ReportByName(report.Name));
  if (file && &file->Report() == &report)
    taskmodel::OpenReportTaxOfficeTables(task, *file, recreate);
}

void TTaskTaxOfficeSets::OpenFlaggedSets(taskmodel::TTask &task) {
  taskmodel::LinkTaxOfficeTables(task,
                                 [this](taskmodel::TReport &report) -> taskmodel::TRpDataset * {
                                   // A report whose table is missing or closed yields nullptr.
                                   taskmodel::TReportTable *table = calc_.Tables().TableOf(report);
                                   return table && table->IsOpen() ? &table->Table() : nullptr;
                                 });
}

void TTaskTaxOfficeSets::DeleteUnitData(taskmodel::TTask &task,
                                        const std::vector<long> &unitRecords,
                                        lib::IProgress *progress) {
  taskmodel::DeleteTaxRecords(task, unitRecords, progress);
}

} // namespace sheet::model
